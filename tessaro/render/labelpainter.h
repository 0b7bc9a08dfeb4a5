#pragma once
// Paints text and sticker layers onto a view or an image.
//
// Every object that paints owns its own painter (the GL view, the CPU render thread, the
// text-style loader), so the sticker cache needs no lock: each is used by one thread.

#include <QImage>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "presets/labelpreset.h"

class Preset;
class QFont;
class QPaintDevice;
class QPainter;
class QTransform;

class LabelPainter {
public:
    // Paints the sticker layers of `preset`, then its text layers, onto the painter's device.
    // The painter is ended and begun again for every layer (its transform, clip and opacity are
    // gone afterwards) unless the list is empty. `transform` maps image pixels to device pixels,
    // `offset` is added to every mapped position; a clip with positive width and height clips
    // every layer; `onScreen` scales each layer's painter by 1/dpiFactor.
    void draw(QPainter &painter, Preset *preset, const QTransform &transform, const QPointF &offset,
              const QRectF &clip, bool onScreen);
    // Keeps one decoded picture per sticker path of `preset`, dropping the rest.
    void updateStickers(Preset &preset);
    const QMap<QString, QImage> &stickerCache() const { return stickers; }

    // Width and height of `text` laid out with `flags` in `font` (at the origin).
    static QRectF textBounds(const QString &text, const QFont &font, int flags, QPainter &painter);
    // Word wrap plus the layer's alignment.
    static int textFlags(const LabelPreset &layer);
    // The layer's font at a pixel size of ceil(size * scale).
    static QFont layerFont(const LabelPreset &layer, qreal scale);

private:
    void drawSticker(QPainter &painter, QPaintDevice *device, const LabelPreset &layer,
                     const QPointF &at, float k, const QRectF &clip, bool onScreen);
    void drawText(QPainter &painter, QPaintDevice *device, const LabelPreset &layer,
                  const QPointF &at, qreal m11, const QRectF &clip, bool onScreen);

    QMap<QString, QImage> stickers;
};
