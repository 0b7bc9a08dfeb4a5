#pragma once
// Small helpers shared by the notice dialogs.

#include <QFont>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <initializer_list>

namespace NoticeForm {

inline void setPixelSize(QWidget *widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

// The notices keep the classic desktop look where such a style exists: the first of
// "WindowsVista", "WindowsXP" and "Windows" is set on the given widgets (owned by the first).
inline void useClassicStyle(std::initializer_list<QWidget *> widgets)
{
    for (const char *name : {"WindowsVista", "WindowsXP", "Windows"}) {
        QStyle *style = QStyleFactory::create(QLatin1String(name));
        if (!style)
            continue;
        style->setParent(*widgets.begin());
        for (QWidget *w : widgets)
            w->setStyle(style);
        return;
    }
}

inline QRect availableScreenGeometry()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The top-left corner that centres `size` in `area`, never negative.
inline QPoint centredPosition(const QRect &area, const QSize &size)
{
    const QPoint c = area.center();
    return QPoint(qMax(0, c.x() - size.width() / 2), qMax(0, c.y() - size.height() / 2));
}

} // namespace NoticeForm
