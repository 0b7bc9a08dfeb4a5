// The background extraction's view: the photo through the object mask over a checkerboard while
// the object is marked, then the extracted object placed on its new background.

#include "render/cpurendererthread.h"

#include "render/cutoutview.h"
#include "app/globals.h"
#include "presets/preset.h"

#include <QBrush>
#include <QPainter>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> g_maskOpacity{50};

// The tile of the transparency checkerboard: squares of 10 device-independent pixels.
QImage checkerTile()
{
    const int n = int(20.0f * dpiFactor);
    const int h = int(10.0f * dpiFactor);
    QImage tile(n, n, QImage::Format_RGB32);
    tile.fill(QColor(Qt::lightGray));
    QPainter painter(&tile);
    painter.fillRect(QRect(0, h, h, n - h), QColor(Qt::darkGray));
    painter.fillRect(QRect(h, 0, n - h, h), QColor(Qt::darkGray));
    return tile;
}

} // namespace

int CutoutView::maskOpacity()
{
    return g_maskOpacity.load();
}

void CutoutView::setMaskOpacity(int percent)
{
    g_maskOpacity.store(percent);
}

QImage CpuRendererThread::withAlphaChannel(const QImage &image, const QImage &alpha)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    if (alpha.isNull() || out.isNull())
        return out;
    const QImage grey = alpha.format() == QImage::Format_Grayscale8 ||
                                alpha.format() == QImage::Format_Alpha8
                            ? alpha
                            : alpha.convertToFormat(QImage::Format_Grayscale8);
    // The alpha is replaced, not multiplied in as QImage::setAlphaChannel does: an image that
    // already has an alpha channel gets exactly the given one back.
    const int width = std::min(out.width(), grey.width());
    const int height = std::min(out.height(), grey.height());
    for (int y = 0; y < height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        const uchar *a = grey.constScanLine(y);
        for (int x = 0; x < width; ++x)
            row[x] = (row[x] & 0x00ffffffu) | (QRgb(a[x]) << 24);
    }
    return out;
}

void CpuRendererThread::renderCutout()
{
    if (!destination || destination->isNull())
        return;
    const FgExtractPreset &fg = preset->fgExtractPreset;
    if (fg.currStep == 2) {
        renderCutoutComposite();
        return;
    }

    QImage maskView;
    if (fg.currStep == 0 || fg.currStep == 1) {
        maskView = QImage(destination->size(), QImage::Format_Grayscale8);
        maskView.fill(255);
        QPainter painter(&maskView);
        painter.setOpacity((100 - CutoutView::maskOpacity()) / 100.0);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(transform);
        if (fg.currStep == 0) {
            // The smoothed mask is kept at a reduced width: without it (or without a photo to
            // measure it against) there is no scale to draw it with.
            const int mainWidth = preset->mainImg.width();
            const float k = mainWidth > 0 ? float(fg.maskSmoothed.width()) / float(mainWidth) : 0.0f;
            if (!fg.maskSmoothed.isNull() && k > 0.0f) {
                painter.scale(1.0 / k, 1.0 / k);
                painter.drawImage(QPointF(-visibleRect.x() / viewScale * k,
                                          -visibleRect.y() / viewScale * k),
                                  fg.maskSmoothed);
            }
        } else if (!fg.maskPainted.isNull()) {
            painter.drawImage(
                QPointF(-visibleRect.x() / viewScale, -visibleRect.y() / viewScale),
                fg.maskPainted);
        }
    }

    const QImage photo = withAlphaChannel(preset->sourceImg, maskView);
    QPainter painter(destination);
    painter.fillRect(destination->rect(), QBrush(checkerTile()));
    painter.drawImage(QPointF(0, 0), photo);
}

void CpuRendererThread::renderCutoutComposite()
{
    const FgExtractPreset &fg = preset->fgExtractPreset;
    const QPointF o = clampedOrigin(transform);

    QImage layer(destination->size(), QImage::Format_ARGB32);
    layer.fill(Qt::transparent);
    if (!fg.object.isNull()) {
        QPainter painter(&layer);
        painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
        painter.setTransform(transform * QTransform::fromTranslate(-o.x(), -o.y()));
        const qreal s = fg.currRect.width() / fg.object.width();
        const QPointF half(fg.object.width() / 2.0, fg.object.height() / 2.0);
        painter.translate(fg.currRect.topLeft());
        painter.scale(s, s);
        painter.translate(half);
        painter.rotate(fg.angle);
        painter.translate(-half);
        painter.drawImage(QPointF(0, 0), fg.object);
    }

    if (fg.s3Tone != 0) {
        // Tint only the object: the fill covers the whole layer, the object's alpha is put back.
        const QImage alpha = layer.convertToFormat(QImage::Format_Alpha8);
        {
            const rgb8 c = fg.toneMode != 0 ? fg.toneColor : fg.bgColor;
            QPainter painter(&layer);
            painter.setOpacity(fg.s3Tone / 100.0);
            painter.setCompositionMode(QPainter::CompositionMode_Overlay);
            painter.fillRect(layer.rect(), QColor(c.r, c.g, c.b));
        }
        layer = withAlphaChannel(layer, alpha);
    }

    if (fg.transparentRender)
        destination->fill(Qt::transparent);
    else
        *destination = preset->sourceImg.copy();
    if (destination->isNull())
        return;

    QPainter painter(destination);
    if (fg.toneMode == 0 && !fg.transparentRender)
        painter.fillRect(destination->rect(),
                         QColor(fg.bgColor.r, fg.bgColor.g, fg.bgColor.b));
    painter.drawImage(QPointF(0, 0), layer);
}
