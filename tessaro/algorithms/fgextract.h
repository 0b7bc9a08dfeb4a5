#pragma once
// The foreground extraction's image operations on a document's edit state (its
// FgExtractPreset and working image), and their pure pieces. The tool (tools/fgextracttool.h)
// holds the photo and the work copy they read, and redraws or refits the view afterwards.
// G'MIC commands are built from numbers only.

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>

#include "presets/rgb8.h"

class Document;
class GmicImageList;
class RawCancel;

namespace FgExtractAlgo {

// The segmentation command: a blurred copy's gradient becomes the flooding priority of the
// watershed of the seed labels, and the flooded labels end up as image 2.
QString watershedCommand();
// "-blur <percent>%" with the percent written as QString::number(percent, 'g', 6).
QString blurCommand(float percent);

// Seed label of one ARGB32 stroke pixel: a red byte of 255 seeds the background (127), else a
// fully opaque pixel seeds the object (255), else 0.
int seedLabel(QRgb pixel);
// True when every byte of the image is zero (also for a null image).
bool allZero(const QImage &image);

// Margin around the painted area: (width + height) x 0.028 x 0.5 + 1.
float objectMargin(QSize maskSize);
// Bounding box of the non-zero pixels of a Grayscale8 mask, inclusive corners; a null rect when
// the box is not at least two pixels in each direction.
QRect paintedBounds(const QImage &mask);
// rect grown by the truncated margin and clipped to the photo.
QRect expandedRect(const QRect &rect, QSize maskSize, QSize photoSize);

// The size the step-3 extend and blur work at: half size (rounded) for a cut-out whose width +
// height exceeds 7000 when either value is non-zero, else the size itself.
QSize blurExtendSize(QSize size, int extend, int blur);

// Moves and scales the placement from an old background rectangle to a new background size so
// that the object keeps its relative centre, scales with (Wn + Hn) / (Wo + Ho) and fits inside.
QRectF keepPlacement(const QRectF &currRect, const QRectF &oldBackground, QSizeF newSize);

// Mean of each colour byte over an RGB888 image (black for a null one).
rgb8 meanColor(const QImage &image);

// Reads a background picture within the working-image size limit, decoding large pictures
// straight to the reduced size; false when it cannot be read. RGB888. Any thread: a raised
// `cancel` ends a camera RAW decode at once (false).
bool loadPicture(const QString &path, QImage &image);
bool loadPicture(const QString &path, QImage &image, const RawCancel &cancel);
// How loadBackground gets the picture of a path: loadPicture unless given.
using PictureDecoder = std::function<bool(const QString &path, QImage &image)>;

// Runs a G'MIC job on the list in a GmicThread and waits for it; false (list emptied) when
// G'MIC failed.
bool runJob(const QString &command, GmicImageList &list);
// One-channel blur job on a Grayscale8 image, written back in place: 255 where the blurred
// value is above `threshold` and 0 elsewhere, or the value truncated when `threshold` is
// negative. False, with the image untouched, when the job failed.
bool blurGrey(QImage &image, float percent, int threshold);

// A Grayscale8 copy of `image`, smoothly scaled to `size`.
QImage scaledGrey(const QImage &image, QSize size);

// --- Operations on a document ---

// Watershed segmentation of `work` (the photo's work copy) from the strokes into the mask; with
// nothing painted the whole photo is the object. False, the mask left alone, when G'MIC failed.
bool segment(Document &document, const QImage &work);
// Edge smoothing of the mask into maskSmoothed; false when there was nothing to smooth or the
// job failed.
bool smoothMask(Document &document);
// Rebuilds maskObject from maskPainted cut from `photo`'s frame, extends and blurs it, and puts it
// into the object's alpha.
void blurExtend(Document &document, const QImage &photo);
// Cuts the object out of `photo` at the painted rectangle grown by the margin, and places it there.
void cutObject(Document &document, const QImage &photo);
// Restores the data of the current step to its starting point.
void resetStep(Document &document, const QImage &photo);
// Loads the background picture named by bgPath into the working image (`photo` without one);
// false (logged) when it cannot be read, with the background shown before kept.
bool loadBackground(Document &document, const QImage &photo, bool keepPlacement,
                    const PictureDecoder &decode = PictureDecoder());
// The tone colour: the mean colour of the working image ...
void toneFromBackground(Document &document);
// ... or, in colour mode, the background colour.
void updateToneColor(Document &document);

} // namespace FgExtractAlgo
