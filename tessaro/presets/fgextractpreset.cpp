/*
 * Moves the extraction masks between editable images and compressed bytes, and decides whether two
 * tool states differ enough to count as separate undo steps. The comparison reads the compressed
 * bytes, so an edited image has to be compressed first or its change goes unnoticed. The same
 * order protects the pixels: dropping or decompressing before compressing loses whatever was
 * painted since the last compression.
 */
#include "presets/fgextractpreset.h"

#include <QDebug>

#include "presets/rle.h"
#include "app/logcolors.h"
#include "presets/presetcompare.h"

namespace {

void compressInto(const QImage &image, QByteArray &target)
{
    // A dropped image must not wipe its stored bytes, so compressAll can run after dropMaskImages
    // without losing data. It also means that nulling an image does not erase its compressed form:
    // the next decompression brings it back.
    if (!image.isNull())
        target = Rle::compress32(image);
}

void decompressInto(const QByteArray &data, QImage::Format format, QImage &target)
{
    if (!data.isNull())
        target = Rle::decompress(data, format);
}

} // namespace

bool FgExtractPreset::isEqual(const FgExtractPreset &preset, bool verbose) const
{
    auto differs = [verbose](const char *what) {
        if (verbose)
            qDebug().noquote() << QString::fromLatin1(LogColor::Reset) + QString::fromLatin1(what);
        return false;
    };

    // QByteArray's comparison treats a null array and an empty one as equal, so nullness is tested
    // separately. These tests are also cheap and settle many differences before any mask bytes are
    // read.
    if (cMask.isNull() != preset.cMask.isNull())
        return differs("   cMask.isNull() != preset.cMask.isNull()");
    if (cMaskSmoothed.isNull() != preset.cMaskSmoothed.isNull())
        return differs("   cMaskSmoothed.isNull() != preset.cMaskSmoothed.isNull()");
    if (cMaskPainted.isNull() != preset.cMaskPainted.isNull())
        return differs("   cMaskPainted.isNull() != preset.cMaskPainted.isNull()");
    if (cMaskObject.isNull() != preset.cMaskObject.isNull())
        return differs("   cMaskObject.isNull() != preset.cMaskObject.isNull()");
    if (cLines.isNull() != preset.cLines.isNull())
        return differs("   cLines.isNull() != preset.cLines.isNull()");

    if (cMask != preset.cMask)
        return differs("   cMask != preset.cMask");
    if (cMaskSmoothed != preset.cMaskSmoothed)
        return differs("   cMaskSmoothed != preset.cMaskSmoothed");
    if (cMaskPainted != preset.cMaskPainted)
        return differs("   cMaskPainted != preset.cMaskPainted");
    if (cMaskObject != preset.cMaskObject)
        return differs("   cMaskObject != preset.cMaskObject");
    if (cLines != preset.cLines)
        return differs("   cLines != preset.cLines");

    if (currStep != preset.currStep)
        return differs("   currStep != preset.currStep");
    if (rect != preset.rect)
        return differs("   rect != preset.rect");
    if (!PresetCompare::rectEqual(currRect, preset.currRect))
        return differs("   currRect != preset.currRect");
    // The placement is compared with a tolerance, so a rotation from 10.0 to 10.1 degrees does not
    // count as a change.
    if (!PresetCompare::floatEqual(angle, preset.angle))
        return differs("   !MathUtils::fuzzyCompare(angle, preset.angle)");
    if (bgColor != preset.bgColor)
        return differs("   !bgColor.isEqual(preset.bgColor)");
    if (toneColor != preset.toneColor)
        return differs("   !toneColor.isEqual(preset.toneColor)");
    // QImage compares pixels here, which can be slow for a full-resolution cut-out of the same
    // size and format, so the cheaper fields are tested first.
    if (object != preset.object)
        return differs("   object != preset.object");
    if (s3Blur != preset.s3Blur)
        return differs("   s3Blur != preset.s3Blur");
    if (s3Extend != preset.s3Extend)
        return differs("   s3Extend != preset.s3Extend");
    if (s3Tone != preset.s3Tone)
        return differs("   s3Tone != preset.s3Tone");
    if (toneMode != preset.toneMode)
        return differs("   toneMode != preset.toneMode");
    // Compared whatever toneMode is, so a different picture path counts even while the plain
    // colour is in use.
    if (bgPath != preset.bgPath)
        return differs("   bgPath != preset.bgPath");
    return true;
}

void FgExtractPreset::compressMask()
{
    compressInto(mask, cMask);
}

void FgExtractPreset::compressMaskSmoothed()
{
    compressInto(maskSmoothed, cMaskSmoothed);
}

void FgExtractPreset::compressMaskPainted()
{
    compressInto(maskPainted, cMaskPainted);
}

void FgExtractPreset::compressMaskObject()
{
    compressInto(maskObject, cMaskObject);
}

void FgExtractPreset::compressLines()
{
    compressInto(lines, cLines);
}

void FgExtractPreset::compressAll()
{
    compressMask();
    compressMaskSmoothed();
    compressMaskPainted();
    compressMaskObject();
    compressLines();
}

void FgExtractPreset::decompressMasks()
{
    // The pixel format is supplied here and has to match the image that was compressed:
    // one-channel masks, but four channels for the strokes, which need colour and transparency. An
    // image without compressed bytes keeps its present pixels.
    decompressInto(cMask, QImage::Format_Grayscale8, mask);
    decompressInto(cMaskSmoothed, QImage::Format_Grayscale8, maskSmoothed);
    decompressInto(cMaskPainted, QImage::Format_Grayscale8, maskPainted);
    decompressInto(cMaskObject, QImage::Format_Grayscale8, maskObject);
    decompressInto(cLines, QImage::Format_ARGB32, lines);
}

void FgExtractPreset::dropMaskImages()
{
    mask = QImage();
    maskSmoothed = QImage();
    maskPainted = QImage();
    maskObject = QImage();
    lines = QImage();
}
