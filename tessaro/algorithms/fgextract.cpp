// The foreground extraction's image operations: watershed segmentation from the strokes, edge
// smoothing, the cut-out with its extended and blurred edge, the background picture and the
// final composite.

#include "algorithms/fgextract.h"

#include "algorithms/spotremoval/gmicthread.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "io/gmicbridge.h"
#include "io/imageopen.h"
#include "io/rawprocess.h"

#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace FgExtractAlgo {

QString watershedCommand()
{
    // Images 0 and 1 are the photo and the seeds. The blurred copy becomes image 2 and turns into
    // the priority: a gradient of 0 gives 1, a gradient of 3 gives 0.1, so flat areas flood first
    // and edges last. The final reverse swaps the last two images; without it segment() would read
    // the priority instead of the labels.
    return QStringLiteral("+blur[0] 0.2% -gradient_norm[-1] -fill[-1] \"1/(1+i^2)\" "
                          "-watershed[1] [2] -reverse[-2,-1]");
}

QString blurCommand(float percent)
{
    // QString::number writes a decimal point in every locale, which the G'MIC parser needs.
    return QStringLiteral("-blur ") + QString::number(double(percent), 'g', 6) + QLatin1Char('%');
}

int seedLabel(QRgb pixel)
{
    // Tested before the alpha, because an opaque red stroke would pass the object test as well.
    if (qRed(pixel) == 255)
        return 127;
    if (qAlpha(pixel) == 255)
        return 255;
    return 0;
}

bool allZero(const QImage &image)
{
    if (image.isNull())
        return true;
    // Raw bytes are compared, so a pixel with zero alpha but a non-zero colour still counts as
    // painted.
    const int bytes = image.bytesPerLine();
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        for (int i = 0; i < bytes; ++i) {
            if (row[i])
                return false;
        }
    }
    return true;
}

float objectMargin(QSize maskSize)
{
    // A 1000 x 800 mask gives 1800 x 0.014 + 1 = 26.2, which expandedRect() truncates to 26
    // pixels.
    return float(maskSize.width() + maskSize.height()) * 0.028f * 0.5f + 1.0f;
}

QRect paintedBounds(const QImage &mask)
{
    if (mask.isNull())
        return QRect();
    const QImage grey = mask.format() == QImage::Format_Grayscale8
        ? mask : mask.convertToFormat(QImage::Format_Grayscale8);
    // The box starts inside out, so a mask without any painted pixel ends with left >= right and
    // falls into the null return below.
    int left = grey.width(), top = grey.height(), right = 0, bottom = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            if (!row[x])
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // A line one pixel high or wide counts as nothing painted.
    if (top >= bottom || left >= right)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect expandedRect(const QRect &rect, QSize maskSize, QSize photoSize)
{
    // cutObject() and blurExtend() both take their frame from here. With the same rect, mask size
    // and photo size they get the same cut, which keeps the object and its mask aligned pixel for
    // pixel, even where clipping makes the margin uneven.
    const int t = int(objectMargin(maskSize));
    return rect.adjusted(-t, -t, t, t).intersected(QRect(QPoint(0, 0), photoSize));
}

QSize blurExtendSize(QSize size, int extend, int blur)
{
    // The blur strength is a percentage of the image size, so it reaches the same relative
    // distance at half size. A 5001 x 3000 cut-out is worked on at 2501 x 1500; a sum of exactly
    // 7000 stays at full size.
    if (size.width() + size.height() > 7000 && (extend != 0 || blur != 0))
        return QSize(int(std::floor(size.width() * 0.5 + 0.5)), int(std::floor(size.height() * 0.5 + 0.5)));
    return size;
}

QRectF keepPlacement(const QRectF &currRect, const QRectF &oldBackground, QSizeF newSize)
{
    const double wo = oldBackground.width(), ho = oldBackground.height();
    const double wn = newSize.width(), hn = newSize.height();
    if (wo + ho <= 0 || wo <= 0 || ho <= 0)
        return currRect;
    const double oldCx = oldBackground.x() + wo * 0.5, oldCy = oldBackground.y() + ho * 0.5;
    // The centre keeps its ratio to the background's centre. With an old background of 1000 x 800,
    // a new one of 2000 x 1600 and a 200 x 200 object at (100, 100), the centre goes from (200,
    // 200) to (400, 400), k is 2, and the result is 400 x 400 at (200, 200).
    const double cx = (currRect.x() + currRect.width() * 0.5) / oldCx * (wn * 0.5);
    const double cy = (currRect.y() + currRect.height() * 0.5) / oldCy * (hn * 0.5);
    const float k = float((wn + hn) / (wo + ho));
    double w = currRect.width() * k;
    double h = currRect.height() * k;
    // Both limits shrink width and height by one factor, so the proportions hold. The width test
    // sees the size already reduced for the height, and a second reduction cannot break the first
    // limit. Only the size is limited; the centre stays.
    if (h > hn) {
        const float f = float(hn / h);
        w *= f;
        h *= f;
    }
    if (w > wn) {
        const float f = float(wn / w);
        w *= f;
        h *= f;
    }
    return QRectF(cx - w * 0.5, cy - h * 0.5, w, h);
}

rgb8 meanColor(const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return rgb8{0, 0, 0};
    const QImage rgb = image.format() == QImage::Format_RGB888
        ? image : image.convertToFormat(QImage::Format_RGB888);
    // 64-bit sums are needed: at 255 per pixel a signed 32-bit sum overflows after about 8.4
    // million pixels. The division below truncates, so 10 and 11 average to 10.
    qint64 sum[3] = {0, 0, 0};
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            sum[0] += row[3 * x];
            sum[1] += row[3 * x + 1];
            sum[2] += row[3 * x + 2];
        }
    }
    const qint64 n = qint64(rgb.width()) * rgb.height();
    return rgb8{uchar(sum[0] / n), uchar(sum[1] / n), uchar(sum[2] / n)};
}

bool loadPicture(const QString &path, QImage &image)
{
    return loadPicture(path, image, RawCancel());
}

bool loadPicture(const QString &path, QImage &image, const RawCancel &cancel)
{
    // The declared size is checked before any pixel is decoded: a picture beyond the working
    // limit is decoded straight to the reduced size, one beyond reason is refused.
    QImage decoded;
    const ImageOpen::DecodeResult result =
        ImageOpen::decodeForOpen(path, ImageOpen::isRawPath(path), decoded, ImageOpen::DecodeLimits(), cancel);
    if (result != ImageOpen::DecodeResult::Full && result != ImageOpen::DecodeResult::Reduced)
        return false;
    if (decoded.isNull())
        return false;
    ImageOpen::limitImage(decoded);
    // Converted in place where the toolkit can, so the 32-bit decode and its 24-bit copy are
    // not both held.
    decoded.convertTo(QImage::Format_RGB888);
    // The caller's image is first touched here, so a refused or unreadable picture leaves it as it
    // was. If the conversion ran out of memory, a null image is handed over together with false.
    image = std::move(decoded);
    return !image.isNull();
}

bool runJob(const QString &command, GmicImageList &list)
{
    bool ok = true;
    GmicThread thread;
    // The thread gets pointers to the local flag and to the caller's list, so neither may be read,
    // nor this function left, before wait() returns. The calling thread is blocked for the whole
    // job.
    thread.setup(command, &list, &ok);
    thread.start(QThread::InheritPriority);
    thread.wait();
    if (!ok)
        list.clear();
    return ok;
}

bool blurGrey(QImage &image, float percent, int threshold)
{
    GmicImageList list;
    if (list.append(image) < 0) {
        qDebug().noquote() << LogColor::Warning << "GMIC error" << "";
        return false;
    }
    if (!runJob(blurCommand(percent), list))
        return false;
    const float *plane = list.plane(0, 0);
    // The size check guards the indexing below, which takes the plane as w floats per row without
    // padding. The QImage rows may be padded and are therefore fetched one by one.
    if (!plane || list.width(0) != image.width() || list.height(0) != image.height())
        return false;
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        // Writing starts only after every check has passed. scanLine() detaches, so another QImage
        // sharing these pixels keeps its old content.
        uchar *row = image.scanLine(y);
        const float *src = plane + qint64(y) * w;
        for (int x = 0; x < w; ++x) {
            if (threshold < 0)
                row[x] = uchar(std::clamp(int(src[x]), 0, 255));
            else
                row[x] = src[x] > float(threshold) ? 255 : 0;
        }
    }
    return true;
}

QImage scaledGrey(const QImage &image, QSize size)
{
    // Converting after the scaling guarantees one byte per pixel whatever format went in. Smooth
    // scaling leaves grey levels along the edge of a black and white mask.
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_Grayscale8);
}

bool segment(Document &document, const QImage &work)
{
    FgExtractPreset &fg = document.preset.fgExtractPreset;

    // A null stroke image counts as unpainted too. An existing mask keeps its own size here and is
    // only refilled.
    if (allZero(fg.lines)) {
        // Nothing painted: the whole photo is the object.
        if (fg.mask.isNull())
            fg.mask = QImage(work.size(), QImage::Format_Grayscale8);
        fg.mask.fill(255);
        fg.compressMask();
        return true;
    }

    const int w = fg.lines.width(), h = fg.lines.height();
    const QImage picture = work.size() == fg.lines.size()
        ? work : work.scaled(fg.lines.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    GmicImageList list;
    // The order fixes the indices used by the command: image 0 takes the photo, image 1 the seeds,
    // with the same label in all three channels.
    if (list.append(w, h, 3) < 0 || list.append(w, h, 3) < 0) {
        qDebug().noquote() << LogColor::Warning << "GMIC error" << "";
        return false;
    }
    // ARGB32 is not premultiplied and holds one QRgb per pixel, which the cast below and the tests
    // in seedLabel() rely on.
    const QImage lines = fg.lines.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        const uchar *src = picture.constScanLine(y);
        const QRgb *stroke = reinterpret_cast<const QRgb *>(lines.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const qint64 i = qint64(y) * w + x;
            const float label = float(seedLabel(stroke[x]));
            for (int c = 0; c < 3; ++c) {
                list.plane(0, c)[i] = src[3 * x + c];
                list.plane(1, c)[i] = label;
            }
        }
    }
    if (!runJob(watershedCommand(), list))
        return false;
    // One channel is enough, since all three were seeded alike.
    const float *labels = list.plane(2, 0);
    if (!labels || list.width(2) != w || list.height(2) != h)
        return false;
    QImage mask(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        uchar *row = mask.scanLine(y);
        // Flooding spreads the seed labels 127 and 255; 200 lies between them, so only the object
        // turns white.
        for (int x = 0; x < w; ++x)
            row[x] = labels[qint64(y) * w + x] > 200.0f ? 255 : 0;
    }
    list.clear();
    // Assigned only after the job succeeded, so a failure keeps the previous mask.
    fg.mask = mask;
    fg.compressMask();
    return true;
}

bool smoothMask(Document &document)
{
    FgExtractPreset &fg = document.preset.fgExtractPreset;
    if (fg.mask.isNull())
        return false;
    // Smoothing works on a copy of the unsmoothed mask, so a new value replaces the earlier
    // smoothing instead of adding to it. A setting of 50 blurs by 0.5%.
    QImage smoothed = fg.mask.convertToFormat(QImage::Format_Grayscale8);
    if (!blurGrey(smoothed, float(fg.s1EdgeSmooth) / 100.0f, 127))
        return false;
    fg.maskSmoothed = smoothed;
    fg.compressMaskSmoothed();
    return true;
}

void blurExtend(Document &document, const QImage &photo)
{
    FgExtractPreset &fg = document.preset.fgExtractPreset;
    if (fg.maskPainted.isNull() || fg.rect.isNull() || photo.isNull())
        return;
    const QRect cut = expandedRect(fg.rect, fg.maskPainted.size(), photo.size());
    // Starting again from the painted mask keeps repeated calls from adding up. The cut is in
    // photo coordinates, so maskPainted must have the photo's size, as resetStep() gives it.
    fg.maskObject = fg.maskPainted.copy(cut).convertToFormat(QImage::Format_Grayscale8);

    QImage w = fg.maskObject;
    const QSize workSize = blurExtendSize(w.size(), fg.s3Extend, fg.s3Blur);
    if (workSize != w.size())
        w = scaledGrey(w, workSize);
    if (fg.s3Extend != 0) {
        const float percent = float(std::abs(fg.s3Extend)) * 0.003f;
        // A positive value whitens everything above 1 and grows the object; a negative one keeps
        // only what is above 254 and shrinks it. A value of 100 blurs by 0.3%. If the job fails,
        // maskObject stays the plain cut and the object's alpha is unchanged.
        if (!blurGrey(w, percent, fg.s3Extend > 0 ? 1 : 254))
            return;
    }
    if (fg.s3Blur != 0) {
        const float percent = float(std::abs(fg.s3Blur)) * 0.0042f;
        if (!blurGrey(w, percent, -1))
            return;
    }
    // Back to the size of the cut, because the alpha below is copied pixel by pixel.
    if (w.size() != fg.maskObject.size())
        w = scaledGrey(w, fg.maskObject.size());
    fg.maskObject = w;

    if (fg.object.size() == fg.maskObject.size()) {
        fg.object = fg.object.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < fg.object.height(); ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(fg.object.scanLine(y));
            const uchar *a = fg.maskObject.constScanLine(y);
            // The alpha is replaced, not multiplied, and the colour bits stay, so a later, wider
            // mask can bring hidden pixels back.
            for (int x = 0; x < fg.object.width(); ++x)
                row[x] = (row[x] & 0x00ffffffu) | (QRgb(a[x]) << 24);
        }
    }
    fg.compressMaskObject();
}

void cutObject(Document &document, const QImage &photo)
{
    FgExtractPreset &fg = document.preset.fgExtractPreset;
    // The rect must not be null: grown by a margin of t it would still cut t x t pixels at the
    // photo's top left corner. resetStep() checks this first.
    const QRect cut = expandedRect(fg.rect, fg.maskPainted.size(), photo.size());
    fg.object = photo.copy(cut).convertToFormat(QImage::Format_ARGB32);
    fg.currRect = QRectF(cut);
}

void resetStep(Document &document, const QImage &photo)
{
    FgExtractPreset &fg = document.preset.fgExtractPreset;
    switch (fg.currStep) {
    case 0:
        if (!fg.lines.isNull())
            fg.lines.fill(Qt::transparent);
        if (!fg.mask.isNull())
            fg.mask.fill(255);
        // With the strokes cleared and the mask white, the whole photo is the object again.
        fg.maskSmoothed = fg.mask;
        break;
    case 1:
        if (!fg.maskSmoothed.isNull() && !photo.isNull())
            fg.maskPainted = scaledGrey(fg.maskSmoothed, photo.size());
        break;
    case 2:
        document.preset.mainImg = photo;
        // The cut comes before blurExtend(), which writes the alpha into an object of matching
        // size; a fresh cut has only the photo's own alpha. The extend and blur settings are not
        // reset but applied again.
        if (!fg.rect.isNull())
            cutObject(document, photo);
        fg.toneMode = 0;
        blurExtend(document, photo);
        fg.toneColor = fg.bgColor;
        break;
    default:
        break;
    }
    fg.compressAll();
}

bool loadBackground(Document &document, const QImage &photo, bool keepPlacement, const PictureDecoder &decode)
{
    Preset &p = document.preset;
    FgExtractPreset &fg = p.fgExtractPreset;
    // Taken before mainImg is replaced, since the placement is scaled from the old background's
    // size.
    const QRectF old(QPointF(0, 0), QSizeF(p.mainImg.size()));
    if (fg.toneMode == 0)
        return true;
    if (fg.bgPath.isEmpty()) {
        p.mainImg = photo;
        toneFromBackground(document);
        return true;
    }

    QImage picture;
    const bool read = decode ? decode(fg.bgPath, picture) : loadPicture(fg.bgPath, picture);
    if (!read || picture.isNull()) {
        qDebug().noquote() << LogColor::Warning << "can't load background" << fg.bgPath;
        // The background shown before stays; without one, the photo.
        if (p.mainImg.isNull())
            p.mainImg = photo;
        toneFromBackground(document);
        return false;
    }
    p.mainImg = picture;
    fg.loadedBgPath = fg.bgPath;
    // The qualified name is needed because the bool parameter hides the function of the same name.
    if (keepPlacement)
        fg.currRect = FgExtractAlgo::keepPlacement(fg.currRect, old, QSizeF(picture.size()));
    // The crop is in pixels of the working image, so it is reset to the whole new picture.
    p.cropPreset.rect = QRectF(0, 0, picture.width(), picture.height());
    toneFromBackground(document);
    return true;
}

void toneFromBackground(Document &document)
{
    document.preset.fgExtractPreset.toneColor = meanColor(document.preset.mainImg);
}

void updateToneColor(Document &document)
{
    FgExtractPreset &fg = document.preset.fgExtractPreset;
    if (fg.toneMode != 0)
        toneFromBackground(document);
    else
        fg.toneColor = fg.bgColor;
}

} // namespace FgExtractAlgo
