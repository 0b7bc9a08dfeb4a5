/*
 * Cuts a flat list of face landmarks into part polygons and derives a closed skin outline from the
 * jaw. One table ties the polygon members to their index runs, and both filling and clearing walk
 * it. ovalPolygon reads the jaw, so buildPartPolygons has to run after the landmarks change and
 * before the outline is needed.
 */
#include "presets/face.h"

#include <cmath>

namespace {

struct PartRun {
    QPolygonF Face::*polygon;
    int first;
    int last;
};

const PartRun kPartRuns[] = {
    {&Face::jaw, 0, 16},        {&Face::brow1, 17, 21},     {&Face::brow2, 22, 26},
    {&Face::noseBridge, 27, 30}, {&Face::noseBase, 31, 35},  {&Face::eye1, 36, 41},
    {&Face::eye2, 42, 47},      {&Face::outerLips, 48, 59}, {&Face::innerLips, 60, 67},
};

} // namespace

void Face::buildPartPolygons()
{
    rect = landmarks.boundingRect();
    const int n = landmarks.size();
    for (const PartRun &run : kPartRuns) {
        QPolygonF &part = this->*run.polygon;
        part.clear();
        // The polygon is already emptied, so no stale points remain: with 48 landmarks eye2 is
        // still filled and both lip polygons stay empty.
        if (run.last >= n)
            continue;
        part.reserve(run.last - run.first + 1);
        for (int i = run.first; i <= run.last; ++i)
            part.append(landmarks.at(i));
    }
}

void Face::clear()
{
    landmarks.clear();
    for (const PartRun &run : kPartRuns)
        (this->*run.polygon).clear();
    masks.fill(FaceMask());
}

QPolygonF Face::ovalPolygon(float W, float H) const
{
    // The jaw, then the jaw mirrored past the line between its ends to 0.75 of its depth,
    // standing for the forehead.
    QPolygonF oval = jaw;
    if (jaw.size() != 17)
        return oval;
    // Worked in pixels, because equal fractions of W and H differ in length unless the image is
    // square.
    const QPointF F(jaw.at(0).x() * W, jaw.at(0).y() * H);
    const QPointF L(jaw.at(16).x() * W, jaw.at(16).y() * H);
    const QPointF d = L - F;
    const float len = std::sqrt(float(d.x() * d.x() + d.y() * d.y()));
    const QPointF u = len > 0 ? QPointF(-d.y() / len, d.x() / len) : QPointF(0, 0);
    for (int i = 15; i >= 1; --i) {
        const QPointF p(jaw.at(i).x() * W, jaw.at(i).y() * H);
        const float dist =
            len > 0 ? std::fabs(float(d.y() * p.x() - d.x() * p.y() + L.x() * F.y() - F.x() * L.y())) / len : 0.f;
        // Removing dist reaches the line and 0.75 dist more passes it: a point 100 pixels below a
        // level line lands 75 above it.
        oval.append(QPointF((p.x() - 1.75 * dist * u.x()) / W, (p.y() - 1.75 * dist * u.y()) / H));
    }
    return oval;
}
