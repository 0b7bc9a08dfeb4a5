/*
 * Puts the editor under an opacity effect whose level follows the enabled state at each paint.
 */
#include "gui/plaintextedit.h"

#include <QGraphicsOpacityEffect>

PlainTextEdit::PlainTextEdit(QWidget *parent)
    : QPlainTextEdit(parent), opacityEffect(new QGraphicsOpacityEffect(this))
{
    setGraphicsEffect(opacityEffect);
}

qreal PlainTextEdit::opacity() const { return opacityEffect->opacity(); }

void PlainTextEdit::paintEvent(QPaintEvent *e)
{
    // The effect ignores an unchanged value, so this causes no endless repaints.
    opacityEffect->setOpacity(testAttribute(Qt::WA_Disabled) ? 0.6 : 1.0);
    QPlainTextEdit::paintEvent(e);
}
