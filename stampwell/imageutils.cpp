/*
 * Fits a size into a rectangle, loads picture files into premultiplied 32-bit images and resizes
 * or converts such images. ResizeBitmap32 takes its proportional size from FitSizeInRect. Loading
 * reports failure through an error text, resizing through its return value.
 */
#include "imageutils.h"

#include "rounding.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include "io/guardedimage.h"
#include "io/imageopen.h"

// Gives the largest rectangle of the ratio w:h inside `rect`, centred first and then moved to an
// edge if asked. A size below 1 gives `rect` back unchanged.
TRect FitSizeInRect(const TRect &rect, int w, int h, int hAlign, int vAlign)
{
    TRect r = rect;
    if (w < 1 || h < 1)
        return r;
    const double ratio = double(w) / double(h);
    const double rw = rect.Right - rect.Left;
    const double rh = rect.Bottom - rect.Top;
    // Wider than the rectangle, so the width decides: 400 x 200 in 100 x 100 becomes 100 x 50 with
    // Top at 25. In the other branch 200 x 400 becomes 50 x 100 with Left at 25.
    if (ratio > rw / rh) {
        r.Left = rect.Left;
        r.Top = nearestInt((rh - rw / ratio) / 2 + rect.Top);
        r.Right = r.Left + int(rw);
        r.Bottom = r.Top + nearestInt(rw / ratio);
    } else {
        const double fw = rh / (double(h) / double(w));
        r.Left = nearestInt(rect.Left + (rw - fw) / 2);
        r.Top = rect.Top;
        r.Right = r.Left + nearestInt(fw);
        r.Bottom = r.Top + int(rh);
    }
    // Both edges move by the same distance, so the fitted size stays as it is.
    if (hAlign == AlignStart) {
        const int d = rect.Left - r.Left;
        r.Left += d;
        r.Right += d;
    } else if (hAlign == AlignEnd) {
        const int d = rect.Right - r.Right;
        r.Left += d;
        r.Right += d;
    }
    if (vAlign == AlignStart) {
        const int d = rect.Top - r.Top;
        r.Top += d;
        r.Bottom += d;
    } else if (vAlign == AlignEnd) {
        const int d = rect.Bottom - r.Bottom;
        r.Top += d;
        r.Bottom += d;
    }
    return r;
}

// An empty `error` on return means success. A null pointer or a missing file leaves the caller's
// image as it was; later failures leave it null.
void LoadPictureToBitmap32(QImage *bitmap, const QString &fileName, int width, int height, QString &error)
{
    error.clear();
    if (!bitmap) {
        error = QStringLiteral("Bitmap32 for LoadPictureToBitmap32 is nil");
        return;
    }
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isFile()) {
        error = QStringLiteral("File not found");
        return;
    }
    *bitmap = QImage();
    // The editor's guarded reader: the declared size decides before any pixel is decoded, so a
    // small file declaring a huge picture is read reduced or refused instead of taking gigabytes.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Invalid image format");
        return;
    }
    GuardedImage::Options options;
    options.keepAlpha = true;
    // The format comes from the first bytes (a ".mask" file is a JPEG too), the orientation from
    // the header: nothing is decoded for either.
    const ImageOpen::Declared declared = GuardedImage::declare(file);
    const int transformation = declared.transformation;
    if (width > 0 && height > 0 && declared.format == "jpeg" && declared.size.isValid()) {
        // Decoded at 1/2, 1/4 or 1/8 scale, never below the size asked for.
        const QSize full = declared.size;
        // The strongest reduction is tried first and sizes are rounded up. For 4000 x 3000 with
        // 600 x 400 asked, 1/8 gives 500 x 375, too small, and 1/4 gives 1000 x 750, which is
        // taken. If none fits, the options stay as set above.
        for (int d : {8, 4, 2}) {
            const int w = (full.width() + d - 1) / d;
            const int h = (full.height() + d - 1) / d;
            if (w >= width && h >= height) {
                options = GuardedImage::thumbnail(QSize(w, h), true);
                break;
            }
        }
    }
    const QImage img = ImageOpen::applyOrientation(GuardedImage::read(file, fileName, options).image,
                                                   ImageOpen::orientationOfTransformation(transformation));
    if (img.isNull() || img.width() < 1 || img.height() < 1) {
        error = QStringLiteral("Invalid image format");
        return;
    }
    *bitmap = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The conversion gives a null image when its memory cannot be allocated.
    if (bitmap->isNull())
        error = QStringLiteral("LoadPictureToBitmap32: out of memory");
}

// Taken by value and moved on, so Qt can convert in place when no one else shares the pixels.
QImage Bitmap32ToIEBitmap(QImage bitmap)
{
    return std::move(bitmap).convertToFormat(QImage::Format_ARGB32);
}

// On false the image is unchanged. An image already of the size asked for is left alone and counts
// as success.
bool ResizeBitmap32(QImage *bitmap, int width, int height, bool keepProportion)
{
    if (!bitmap || bitmap->isNull())
        return false;
    if (bitmap->width() == width && bitmap->height() == height)
        return true;
    QSize target(width, height);
    if (keepProportion) {
        const TRect r = FitSizeInRect(TRect{0, 0, width, height}, bitmap->width(), bitmap->height(),
                                      AlignCenter, AlignCenter);
        target = QSize(r.width(), r.height());
    }
    // A very flat picture can round down to nothing: 4000 x 10 fitted into 100 x 100 has a height
    // of 0.25, so 0.
    if (target.width() < 1 || target.height() < 1)
        return false;
    QImage out(target, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return false;
    out.fill(Qt::transparent);
    {
        // The block ends the painter before `out` is handed over. Source mode writes colour and
        // alpha as they are instead of blending them.
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRect(QPoint(0, 0), target), *bitmap);
    }
    *bitmap = out;
    return true;
}
