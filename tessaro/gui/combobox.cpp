#include "gui/combobox.h"

#include <QWheelEvent>

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent)
{
    // No wheel focus: turning the wheel over an unfocused box never focuses it.
    setFocusPolicy(Qt::StrongFocus);
}

void ComboBox::wheelEvent(QWheelEvent *e)
{
    if (hasFocus())
        QComboBox::wheelEvent(e);
    else
        e->ignore();
}

void ComboBox::mousePressEvent(QMouseEvent *e)
{
    QComboBox::mousePressEvent(e);
    emit clicked();
}
