/*
 * Reserves a left text margin for an icon and paints the icon there.
 */
#include "shell/lineediticon.h"

#include <QPainter>

void LineEditIcon::setIcon(const QIcon &icon)
{
    m_icon = icon;
    if (m_icon.isNull())
        setTextMargins(0, 0, 0, 0);
    else
        setTextMargins(20, 0, 0, 0);
}

void LineEditIcon::paintEvent(QPaintEvent *event)
{
    // The base paints first, or its background would cover the icon.
    QLineEdit::paintEvent(event);
    if (m_icon.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(3, 3, m_icon.pixmap(16, 16, QIcon::Normal, QIcon::Off));
}
