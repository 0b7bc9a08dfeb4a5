#pragma once
// A window's stored geometry made to fit the screens it may open on (the editor's and the print
// program's windows).

#include <QList>
#include <QRect>
#include <QSize>

// `stored` made to fit the screens' available areas (the primary first): placed on the screen it
// overlaps most, else the primary, no larger than that screen (but not below `minimum`) and
// inside it as far as its size allows. Null when `stored` is no geometry (empty or negative).
QRect usableWindowGeometry(const QRect &stored, const QList<QRect> &screens, const QSize &minimum);

// The available areas of the current screens, the primary first.
QList<QRect> availableScreenAreas();
// `stored` made to fit the current screens, as above; every stored window or dialog geometry
// goes through it before it is applied.
QRect usableWindowGeometry(const QRect &stored, const QSize &minimum);
