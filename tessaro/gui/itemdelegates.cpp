/*
 * The delegates here change only a size or a private copy of the style option, as the option
 * arrives const, and leave the drawing to QStyledItemDelegate.
 */
#include "gui/itemdelegates.h"

#include <QFontDatabase>

QSize ComboBoxPopupItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    return QSize(35, QStyledItemDelegate::sizeHint(option, index).height());
}

void FontComboBoxPopupItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    QStyleOptionViewItem copy(option);
    // Fills in the row's text, which is the family name looked up below.
    initStyleOption(&copy, index);
    QFont font = copy.font;
    font.setPixelSize(16);
    // Symbol and non-Latin families would show as boxes: they keep the default face.
    const QString family = copy.text;
    if (QFontDatabase().writingSystems(family).contains(QFontDatabase::Latin))
        font.setFamily(family);
    // The base paint fills its own option from the index again, so a font supplied by the model
    // for this row would win over the one set here.
    copy.font = font;
    QStyledItemDelegate::paint(painter, copy, index);
}

void PreviewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    QStyleOptionViewItem copy(option);
    if (copy.state & QStyle::State_Selected) {
        copy.state &= ~QStyle::State_Selected;
        copy.state |= QStyle::State_MouseOver;
    } else {
        copy.state &= ~QStyle::State_MouseOver;
    }
    QStyledItemDelegate::paint(painter, copy, index);
}
