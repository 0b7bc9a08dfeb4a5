#pragma once
// The healing brush's inpainting: a freshly painted stroke of a document's region list is filled
// by G'MIC's patch matching, from around it in the picture as it currently looks (earlier healed
// strokes included). The job works on the part of the picture the patch search can reach, and
// its worker makes the copies, so a stroke on a large photo does not hold the GUI thread. A stroke
// with many pixels to fill is healed in overlapping tiles on all cores, each going on from what
// its neighbours healed, which keeps a stroke across a large photo to seconds without seams.

#include <QImage>
#include <QRect>
#include <QString>
#include <QVector>

#include <functional>

class Document;
class QThread;
class RegionPreset;
struct InpaintParams;

namespace HealingBrush {

enum class HealOutcome {
    NothingToHeal, // the stroke lies outside the picture or has no painted pixel
    NoMemory,      // an image could not be allocated, or G'MIC failed
    Cancelled,     // the wait was given up; the job ends on its own in the background
    Healed,
};

struct HealResult {
    HealOutcome outcome = HealOutcome::NothingToHeal;
    // The healed pixels of the region's bounding rectangle.
    QImage heal;
};

// Called once the job runs, with its worker; returns false to give the job up. It may show
// progress and wait (the work is awaited afterwards in any case).
using WaitForJob = std::function<bool(QThread *worker)>;

// The G'MIC command for the parameters ("-inpaint[0] [1],...").
QString inpaintCommand(const InpaintParams &params);
// How far from a stroke's bounds the inpainting with these parameters can take patches from.
int reach(const InpaintParams &params);
// The part of the picture a stroke's job works on: its bounds grown by the parameters' `radius`,
// at most by the reach, within the picture.
QRect workArea(const QRect &image, const QRect &stroke, const InpaintParams &params);
// Heals `stroke` from the document's working image with the earlier healed regions of
// `regions` drawn over it (the list of the document's edit state the stroke belongs to), with
// the document's inpainting parameters. Only reads its inputs.
HealResult heal(const Document &document, const RegionPreset &stroke,
                const QVector<RegionPreset> &regions, const WaitForJob &waitForJob);
// Given-up jobs whose worker has not ended yet (each frees itself when it ends).
int abandonedJobs();

} // namespace HealingBrush
