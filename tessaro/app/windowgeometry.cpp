/*
 * Chooses a screen by overlapping area, fits the size to it and then shifts the position, in that
 * order because the position depends on the final size. The shorter overload supplies the live
 * screen list.
 */
#include "app/windowgeometry.h"

#include <QGuiApplication>
#include <QScreen>

QRect usableWindowGeometry(const QRect &stored, const QList<QRect> &screens, const QSize &minimum)
{
    if (stored.width() <= 0 || stored.height() <= 0 || screens.isEmpty())
        return QRect();
    // Stays the choice when nothing overlaps. On equal overlaps the earlier screen wins, as the
    // test below asks for a larger one.
    QRect area = screens.first();
    qint64 overlap = 0;
    for (const QRect &screen : screens) {
        const QRect common = screen.intersected(stored);
        const qint64 size = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (size > overlap) {
            overlap = size;
            area = screen;
        }
    }
    // The minimum is applied last and so beats the screen: 3000x500 on a 1920x1080 area with
    // minimum 400x600 gives 1920x600.
    const QSize size = stored.size().boundedTo(area.size()).expandedTo(minimum);
    // Inside the area as far as the size allows, else at its top-left corner.
    const int x = qMax(area.left(), qMin(stored.left(), area.left() + area.width() - size.width()));
    const int y = qMax(area.top(), qMin(stored.top(), area.top() + area.height() - size.height()));
    return QRect(QPoint(x, y), size);
}

QList<QRect> availableScreenAreas()
{
    QList<QRect> areas;
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        areas << primary->availableGeometry();
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen != primary)
            areas << screen->availableGeometry();
    return areas;
}

QRect usableWindowGeometry(const QRect &stored, const QSize &minimum)
{
    return usableWindowGeometry(stored, availableScreenAreas(), minimum);
}
