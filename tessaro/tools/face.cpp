/*
 * Splits one flat list of face landmarks into a polygon per facial part, driven by a table of
 * inclusive index runs that building and clearing share.
 */
#include "tools/face.h"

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
        // A part is filled whole or left empty: with 20 landmarks the jaw (0 to 16) is built,
        // while brow1 (17 to 21) stays empty.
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
