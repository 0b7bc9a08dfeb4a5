#pragma once
// The crop's pixel work on an edit state: the working image turned by the straightening angle,
// and the cut to the crop rectangle. Cut-off corners and the turned image's empty corners take
// the background colour of the preferences.

#include <QImage>

class CropPreset;
class Preset;

namespace CropCut {

// Paints `from` turned by `angle` about the centres of both images into `to` (RGB888). With
// `preview`, a large photo is turned from a nearest-pixel copy at `viewScale`, without smoothing.
void renderRotated(float angle, const QImage &from, QImage &to, float viewScale, bool preview);
// Sets the crop angle and rebuilds mainImg and mainFileImg from originImg turned by it; false
// (logged, the working image left as it was) when the turned image cannot be allocated.
bool turnWorkingImage(Preset &preset, float angle, float viewScale, bool preview);
// Cuts mainImg to the crop rectangle into mainImg, mainFileImg and croppedFileImg. Unless
// `recrop`, edges within a few screen pixels (at `viewScale`) of the border first snap to it;
// `shiftLayers` moves the text, sticker and clipart layers with the cut.
void cut(Preset &preset, float viewScale, bool recrop, bool shiftLayers);
// Both: the working image turned at the crop angle, then cut.
void apply(Preset &preset, float viewScale, bool recrop, bool shiftLayers);
// `from` turned by the preset's angle and cut to its rectangle into `to`, which keeps its size.
void cutOne(const QImage &from, QImage &to, const CropPreset &preset);

} // namespace CropCut
