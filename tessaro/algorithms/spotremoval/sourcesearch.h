#pragma once
// Where a spot-removal region takes its pixels from. The usual place, two brush sizes away
// diagonally, lies on the same defect when the defect is long (a scratch, a crease, a hair): the
// copy would carry the defect into the spot. The search judges each candidate place by the
// spot's surroundings: a candidate with pixels that stand out from the surroundings the way the
// spot's own pixels do holds the same kind of damage and is not taken. Nor is one that holds thin
// lines or specks (a scratch, a hair, the edge of a fold) of either tone clearly more than the
// photo's texture around the spot does: those would be copied into the spot as new damage. A
// line that crosses only the soft edge of the brush (a scratch beside the speck the user aimed
// at) goes on through the repair: the source carries it on where it runs.

#include <QImage>
#include <QPointF>
#include <QRect>

#include <array>

namespace SpotSource {

struct Judgement {
    // Share (0..1) of the mask's pixels that stand out from the surroundings in the direction of
    // the spot's defect (darker for a dark defect, lighter for a light one).
    double damage = 1.0;
    // Mean colour distance (0..255) of the candidate's pixels from the surroundings' typical
    // colour, and of its rim from the spot's rim.
    double mismatch = 255.0;
    // Share (0..1) of the mask's pixels on thin lines or specks, the share the spot's rim has
    // (told, not judged by), and the share of the photo within reach around the spot (its
    // texture). Lines that only cross the spot's soft edge are its own and not counted here.
    double lines = 1.0;
    double rimLines = 0.0;
    double areaLines = 0.0;
    // Share (0..1) of the pixels of those lines that the candidate does not carry on.
    double missed = 0.0;
    bool valid = false;
};

// The image (RGB888 or RGB32), the region's mask (Grayscale8, any non-zero sample is copied)
// placed at `target` in the image, the usual source offset `preferred` and the brush radius in
// image pixels. Returns the offset of the source from the target: `preferred` itself when its
// place is as clean as the spot's surroundings, otherwise the best clean candidate around the
// spot, and `preferred` when no candidate is better.
QPointF chooseOffset(const QImage &image, const QImage &mask, const QPoint &target,
                     const QPointF &preferred, double radius);

// How far a dab (one click of the brush) must move to sit centred on the speck it was aimed at:
// from the mask's centre to the middle of the pixels under it that stand out from the
// surroundings, at most half the radius. Nothing when no clear speck lies wholly under the brush.
QPointF defectOffset(const QImage &image, const QImage &mask, const QPoint &target, double radius);

// Pixels of `image` (RGB888 or RGB32) on thin lines or specks within `reach` of what `keep`
// marks (Grayscale8 of the image's size, non-zero pixels), standing out from their neighbourhood
// more than the photo's texture there does: 255 there, 0 elsewhere and on `keep`. The healing
// brush fills them along with its stroke, so no patch is taken from them.
QImage defects(const QImage &image, const QImage &keep, int reach);

// How far (per channel, red, green, blue) a spot's source must be shifted to take on its target's
// tone: the median difference between the target's and the source's pixels where the mask (at
// `target`, the source's pixels at `source`) shows the surroundings, its soft edge and just
// around it. Lines and specks there are few and do not sway it; a difference of a step or two
// (grain) is none. Measured on the picture the spot is laid on, earlier retouch and all: that is
// what the source's pixels come from and what surrounds the target.
std::array<int, 3> toneShift(const QImage &image, const QImage &mask, const QPoint &target, const QPoint &source);

// The part of the picture the tone is measured on for a mask of `maskSize` placed at `at`: the
// mask's box and a few pixels around it.
QRect toneArea(const QSize &maskSize, const QPoint &at);

// The same measure from the two tone areas alone (of the target and of the source, each of
// toneArea's size; RGB32 or ARGB32, transparent where the area leaves the picture), for a view
// that holds the picture elsewhere (the GL view reads them back from its framebuffer).
std::array<int, 3> toneShift(const QImage &targetArea, const QImage &sourceArea, const QImage &mask);

// The pixels a spot pastes: the image under `source` (transparent where that lies outside the
// image) shifted by toneShift, ARGB32_Premultiplied.
QImage tonedSource(const QImage &image, const QRect &source, const QPoint &target, const QImage &mask);

// The same judgement chooseOffset makes of one whole-pixel offset, for tests and tuning.
Judgement judge(const QImage &image, const QImage &mask, const QPoint &target, const QPoint &offset,
                double radius);

} // namespace SpotSource
