/*
 * Draws the sticker and text layers of a preset onto a paint device. draw refreshes the sticker
 * cache, ends the caller's painter and passes it to one helper per layer; the helper begins it on
 * the device, draws and ends it, so clip, scale and opacity do not leak into the next layer.
 * Stickers go straight to the device, turned and scaled about their centre. Text is built from
 * glyph paths on a transparent canvas, with shadow and outline, and that canvas is then drawn as
 * one picture.
 */
#include "render/labelpainter.h"

#include "app/globals.h"
#include "app/logcolors.h"
#include "io/guardedimage.h"
#include "presets/preset.h"
#include "render/blur.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>

namespace {

// Negative coordinates become 0, so subtracting the result removes a positive margin but keeps an
// origin that lies off the top or left. An image origin mapped to (30, -20) gives (30, 0), and a
// layer at image position (0, 0) lands at (0, -20) before the offset.
QPointF clampedOrigin(const QTransform &transform)
{
    const QPointF o = transform.map(QPointF(0, 0));
    return QPointF(std::max<qreal>(0, o.x()), std::max<qreal>(0, o.y()));
}

QColor opaque(const rgb8 &c) { return QColor(c.r, c.g, c.b, 255); }

bool isSticker(const LabelPreset &layer) { return !layer.sticker.isEmpty(); }

} // namespace

int LabelPainter::textFlags(const LabelPreset &layer)
{
    int flags = Qt::TextWordWrap;
    if (layer.left)
        flags |= Qt::AlignLeft;
    if (layer.right)
        flags |= Qt::AlignRight;
    if (layer.center)
        flags |= Qt::AlignCenter;
    return flags;
}

QFont LabelPainter::layerFont(const LabelPreset &layer, qreal scale)
{
    QFont font(layer.font);
    // A zero or negative pixel size is refused by QFont; the smallest text is one pixel.
    const qreal px = std::ceil(qreal(layer.size) * scale);
    // NaN fails the comparison and isfinite rules out infinity; both fall back to 1.
    font.setPixelSize(px >= 1 && std::isfinite(px) ? int(px) : 1);
    layer.applyFontStyle(font);
    return font;
}

// The huge layout rectangle keeps word wrap from breaking lines. Alignment moves the measured
// rectangle inside it, so just the size is returned. The painter keeps `font` afterwards.
QRectF LabelPainter::textBounds(const QString &text, const QFont &font, int flags, QPainter &painter)
{
    painter.setFont(font);
    const QRectF r = painter.boundingRect(QRectF(0, 0, 9999999, 9999999), flags, text);
    return QRectF(0, 0, r.width(), r.height());
}

void LabelPainter::updateStickers(Preset &preset)
{
    // Pictures still in use move over from the old cache without being decoded again. A path that
    // fails to load is not stored, so the next call tries it again.
    QMap<QString, QImage> old;
    old.swap(stickers);
    for (const LabelPreset &layer : qAsConst(preset.labelPresets)) {
        if (layer.sticker.isEmpty())
            continue;
        auto it = old.constFind(layer.sticker);
        if (it != old.constEnd()) {
            stickers.insert(layer.sticker, it.value());
            continue;
        }
        const QImage picture = GuardedImage::load(layer.sticker);
        if (!picture.isNull())
            stickers.insert(layer.sticker, picture);
        else
            qDebug().noquote() << LogColor::Warning << layer.sticker << "not found";
    }
}

void LabelPainter::draw(QPainter &painter, Preset *preset, const QTransform &transform,
                 const QPointF &offset, const QRectF &clip, bool onScreen)
{
    if (!preset)
        return;
    updateStickers(*preset);
    const QPointF m = clampedOrigin(transform);
    QPaintDevice *device = painter.device();
    if (!preset->labelPresets.isEmpty() && device) {
        // The helpers call begin themselves, which needs an inactive painter and a device that no
        // other painter is active on.
        painter.end();
        // The horizontal scale serves both directions, so `transform` is expected to scale
        // uniformly and without rotation.
        const float k = float(transform.m11());
        for (const LabelPreset &layer : qAsConst(preset->labelPresets))
            if (isSticker(layer))
                drawSticker(painter, device, layer, transform.map(layer.stickerPos) - m + offset, k,
                            clip, onScreen);
        for (const LabelPreset &layer : qAsConst(preset->labelPresets))
            if (!isSticker(layer))
                drawText(painter, device, layer, transform.map(layer.pos) - m + offset,
                         transform.m11(), clip, onScreen);
    }
    // After the helpers the painter is inactive; the caller gets it back active, with fresh state.
    if (!painter.isActive() && device)
        painter.begin(device);
}

void LabelPainter::drawSticker(QPainter &painter, QPaintDevice *device, const LabelPreset &layer,
                        const QPointF &t, float k, const QRectF &clip, bool onScreen)
{
    auto it = stickers.constFind(layer.sticker);
    if (it == stickers.constEnd()) {
        qDebug().noquote() << LogColor::Warning << "stickers not contain" << layer.sticker;
        return;
    }
    QImage picture = it.value();
    if (picture.isNull()) {
        qDebug().noquote() << LogColor::Warning << "stickers[currPreset.sticker] is null"
                           << layer.sticker;
        return;
    }
    painter.begin(device);
    painter.save();
    if (clip.width() > 0 && clip.height() > 0)
        painter.setClipRect(clip);
    if (onScreen)
        painter.scale(1.0 / dpiFactor, 1.0 / dpiFactor);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setOpacity(layer.stickerOpacity / 100.0);
    // Moving to t, turning and scaling, then moving back by -t makes t the fixed point. The
    // picture is drawn with its middle pixel on t, so it turns about its own centre.
    painter.translate(t);
    painter.rotate(layer.stickerAngle);
    const float w = k * float(layer.stickerSize.width());
    const float h = k * float(layer.stickerSize.height());
    // A picture no larger than the target in both directions is enlarged by the painter; otherwise
    // it is resampled to the target size first. For a 200x100 picture and a 100x50 sticker, k = 3
    // scales the painter by 1.5, while k = 1.5 resamples to 150x75.
    if (!(picture.width() > w) && !(picture.height() > h)) {
        const float sx = k * float(layer.stickerSize.width()) / float(picture.width());
        const float sy = float(layer.stickerSize.height()) / float(picture.height()) * k;
        painter.scale(sx, sy);
    } else {
        picture = picture.scaled(qRound(w), qRound(h), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    }
    painter.translate(-t);
    // scaled returns a null image when the target rounds to zero in a direction.
    if (!picture.isNull()) {
        const QPoint c((picture.width() - 1) / 2, (picture.height() - 1) / 2);
        painter.drawImage(t - QPointF(c), picture);
    }
    painter.restore();
    painter.end();
}

void LabelPainter::drawText(QPainter &painter, QPaintDevice *device, const LabelPreset &layer,
                     const QPointF &at, qreal m11, const QRectF &clip, bool onScreen)
{
    painter.begin(device);
    if (clip.width() > 0 && clip.height() > 0)
        painter.setClipRect(clip);
    if (onScreen)
        painter.scale(1.0 / dpiFactor, 1.0 / dpiFactor);

    const QSize canvasSize = painter.window().size();
    QImage canvas(canvasSize, QImage::Format_RGBA8888);
    // The painter has to be ended here too, or the next layer's begin would fail.
    if (canvas.isNull()) {
        painter.end();
        return;
    }
    canvas.fill(QColor(layer.color.r, layer.color.g, layer.color.b, 0));
    QPainter p(&canvas);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

    const QFont font = layerFont(layer, m11);
    p.setFont(font);
    const qreal px = font.pixelSize();
    const int flags = textFlags(layer);

    const QRectF block = textBounds(layer.text, font, flags, p);
    const qreal bw = block.width();
    const qreal bh = block.height();
    const int W = qRound(bw);
    const int H = qRound(bh);
    // Top left corner of the block when its centre is the local origin, so the text turns about
    // `at`.
    const int gx = qRound(-bw / 2);
    const int gy = qRound(-bh / 2);

    p.resetTransform();
    p.translate(at);
    p.rotate(layer.angle);

    // Line boxes: each line keeps its own measured size; lines are one line spacing apart.
    const QStringList lines = layer.text.split(QLatin1Char('\n'));
    const QFontMetricsF metrics(font, &canvas);
    QVector<QRectF> boxes;
    boxes.reserve(lines.size());
    // linePath puts the baseline on a box's bottom edge, so the first box is raised by the descent
    // to make room for it. Later tops depend on the previous top and not on its height, so an
    // empty line still takes up a row.
    for (int i = 0; i < lines.size(); ++i) {
        const QRectF size = textBounds(lines.at(i), font, flags, p);
        const qreal x = i == 0 ? gx : boxes.at(i - 1).x();
        const qreal y = i == 0 ? gy - metrics.descent() : boxes.at(i - 1).y() + metrics.lineSpacing();
        boxes.append(QRectF(x, y, size.width(), size.height()));
    }
    // The boxes share one left edge until here; r is the right edge of the widest. With widths 100
    // and 60 and a left edge of -50, the shorter line moves to -30 when centred and to -10 when
    // right-aligned. Right runs last and wins if both are set.
    if ((layer.center || layer.right) && !boxes.isEmpty()) {
        float r = float(boxes.first().x());
        for (const QRectF &b : qAsConst(boxes))
            r = std::max(r, float(b.x() + b.width()));
        const qreal x0 = boxes.first().x();
        if (layer.center)
            for (QRectF &b : boxes)
                b.moveLeft((r + x0) / 2 - b.width() / 2);
        if (layer.right)
            for (QRectF &b : boxes)
                b.moveLeft(r - b.width());
    }
    auto linePath = [&](int i) {
        QPainterPath path;
        path.addText(QPointF(boxes.at(i).x(), boxes.at(i).y() + boxes.at(i).height()), font,
                     lines.at(i));
        return path;
    };
    // The pen straddles the glyph edge, so half of this width shows outside it. At 40 pixels and
    // outline 10 the pen is 2 wide and adds 1.
    const float penWidth = float(px) * 0.005f * float(layer.outline);

    if (layer.shadowOpacity != 0) {
        const float o = float(px) * 0.005f * float(layer.outline);
        const float s = float(layer.shadowSoftness) * 0.005f;
        const float r = float(px) * s;
        // Room on each side for the blur radius and the outline. At 40 pixels, outline 10 and
        // softness 20 this is 4 + 2 + 1 = 7.
        const float margin = float(px) * s + o + 1;
        QImage shadow(qRound(W + 2 * margin), qRound(H + 2 * margin), QImage::Format_RGBA8888);
        if (!shadow.isNull()) {
            shadow.fill(QColor(layer.shadowColor.r, layer.shadowColor.g, layer.shadowColor.b, 0));
            QPainter sp(&shadow);
            sp.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            const int whole = int(margin);
            sp.translate(whole - gx, whole - gy);
            const QColor colour = opaque(layer.shadowColor);
            for (int i = 0; i < lines.size(); ++i) {
                QPainterPath path = linePath(i);
                if (layer.outline != 0)
                    sp.strokePath(path, QPen(colour, penWidth, Qt::SolidLine, Qt::RoundCap,
                                             Qt::RoundJoin));
                path.setFillRule(Qt::WindingFill);
                sp.fillPath(path, QBrush(colour));
            }
            sp.end();
            if (layer.shadowSoftness != 0)
                blurImageRgba(shadow, shadow, r);
            // p is already turned by the layer's angle, so subtracting it here leaves the shadow's
            // direction on the canvas at shadowAngle alone. At 40 pixels, shift 25 and shadowAngle
            // 90 the shadow falls 10 pixels to the right, however the text is turned.
            QTransform turn;
            turn.rotate(layer.shadowAngle - layer.angle);
            const QPointF shift = turn.map(QPointF(0, -layer.shadowShift * px * 0.01));
            p.setOpacity(layer.shadowOpacity * 0.01);
            p.drawImage(QPointF(gx - margin, gy - margin) + shift, shadow);
            p.setOpacity(1);
        }
    }

    for (int i = 0; i < lines.size(); ++i) {
        QPainterPath path = linePath(i);
        // The fill comes after the stroke and covers its inner half. simplified() merges
        // overlapping contours, whose inner edges would otherwise be stroked too; the winding rule
        // keeps such overlaps from becoming holes.
        if (layer.outline != 0)
            p.strokePath(path.simplified(), QPen(opaque(layer.outlineColor), penWidth,
                                                 Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        path.setFillRule(Qt::WindingFill);
        p.fillPath(path, QBrush(opaque(layer.color)));
    }
    p.end();
    // Applied to the finished canvas, so overlapping outline, fill and shadow fade together. It
    // multiplies with the shadow's own opacity: 50 and 50 leave a quarter.
    painter.setOpacity(layer.opacity * 0.01);
    painter.drawImage(QPointF(0, 0), canvas);
    painter.end();
}
