/*
 * Paints each clipart layer onto its own transparent canvas and lays that over the target with the
 * layer's opacity. Pictures come from a cache keyed by path, which each draw first brings in line
 * with the layers it was given. The lock covers that update and the copying of the map; the
 * painting then works on the copy, so another thread can change the cache meanwhile.
 */
#include "render/clipartpainter.h"

#include "app/globals.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "io/guardedimage.h"
#include "render/blur.h"

#include <QDebug>
#include <QMutexLocker>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace {

// A negative origin, where the image starts outside the view, counts as 0: (-30, 40) becomes (0,
// 40).
QPointF clampedOrigin(const QTransform &transform)
{
    const QPointF o = transform.map(QPointF(0, 0));
    return QPointF(std::max<qreal>(0, o.x()), std::max<qreal>(0, o.y()));
}

} // namespace

// The caller must hold picturesLock. Only pictures whose path is still used by a layer are carried
// over from the old map; the rest are released with it.
void ClipartPainter::updateLocked(const QSize &imageSize, QVector<ClipartPreset> &presets)
{
    QMap<QString, QImage> old;
    old.swap(pictures);
    for (ClipartPreset &layer : presets) {
        auto it = old.constFind(layer.image);
        if (it != old.constEnd()) {
            pictures.insert(layer.image, it.value());
        } else if (!pictures.contains(layer.image)) {
            const QImage picture = GuardedImage::load(layer.image);
            if (picture.isNull())
                qDebug() << LogColor::Warning << layer.image << "not found";
            // A missing picture is remembered as an empty one: every repaint updates the cache,
            // and the file is neither read nor reported again while a layer keeps its path.
            pictures.insert(layer.image, picture);
        }
        if (layer.size.width() == 0 && layer.size.height() == 0) {
            const QImage picture = pictures[layer.image];
            if (!picture.isNull()) {
                // For a 4000 × 3000 photo n is 700, so a 1000 × 500 picture becomes 700 × 350 and
                // a 500 × 1000 one 350 × 700.
                const int n = int((imageSize.width() + imageSize.height()) * 0.1);
                const float r = float(picture.width()) / float(picture.height());
                if (picture.width() > picture.height())
                    layer.size = QSizeF(n, n / r);
                else
                    layer.size = QSizeF(n * r, n);
            }
        }
    }
}

void ClipartPainter::updateCliparts(const QSize &imageSize, QVector<ClipartPreset> &presets)
{
    QMutexLocker lock(&picturesLock);
    updateLocked(imageSize, presets);
}

void ClipartPainter::refreshPictures(Document *document, QVector<ClipartPreset> &presets)
{
    if (!document)
        return;
    updateCliparts(document->images[DocumentImage::Source].size(), presets);
}

void ClipartPainter::clear()
{
    QMutexLocker lock(&picturesLock);
    pictures.clear();
}

QMap<QString, QImage> ClipartPainter::cachedPictures() const
{
    QMutexLocker lock(&picturesLock);
    return pictures;
}

void ClipartPainter::paintLayer(QPainter &p, QImage picture, const ClipartPreset &layer, float s,
                         const QPointF &t)
{
    // The picture must not be null, since its sides are divisors here; draw() skips null ones
    // before calling.
    const float sx = s * float(layer.size.width()) / float(picture.width());
    const float sy = s * float(layer.size.height()) / float(picture.height());
    // Together with the translation back by -t below, this rotates and scales around the layer's
    // centre, so the drawing can use plain positions near t.
    p.translate(t);
    p.rotate(layer.angle);
    const float W = s * float(layer.size.width());
    const float H = s * float(layer.size.height());
    bool preScaled = false;
    if (picture.width() > W || picture.height() > H) {
        // A 1000 × 500 picture shown at 200 × 100 is resized to just that, and the painter is left
        // unscaled. Lengths given in picture pixels, such as the shadow's, then have to be
        // multiplied by sx and sy (0.2 here) by hand.
        picture = picture.scaled(qRound(W), qRound(H), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
        preScaled = true;
    } else {
        p.scale(sx, sy);
    }
    p.translate(-t);
    if (!picture.isNull()) {
        const QPoint c((picture.width() - 1) / 2, (picture.height() - 1) / 2);
        const QPointF at = t - QPointF(c);

        if (layer.shadowOpacity != 0) {
            float f = float(layer.shadowSoftness);
            if (preScaled)
                f = f * (sx + sy) * 0.5f;
            // The margin of f on each side gives the blur room to spread: a 200 × 100 picture with
            // f = 2 needs 204 × 104.
            QImage shadow(int(picture.width() + 2 * f), int(picture.height() + 2 * f),
                          QImage::Format_ARGB32_Premultiplied);
            if (!shadow.isNull()) {
                shadow.fill(Qt::transparent);
                {
                    // The inner scope ends this painter before the pixels are rewritten and the
                    // blur replaces the image.
                    QPainter sp(&shadow);
                    sp.drawImage(QPoint(int(f), int(f)), picture);
                }
                for (int y = 0; y < shadow.height(); ++y) {
                    QRgb *line = reinterpret_cast<QRgb *>(shadow.scanLine(y));
                    for (int x = 0; x < shadow.width(); ++x)
                        line[x] = qRgba(0, 0, 0, qAlpha(line[x]));
                }
                if (layer.shadowSoftness != 0)
                    blurImageRgba(shadow, shadow, f);
                QTransform turn;
                turn.rotate(layer.shadowAngle);
                // Angle 0 throws the shadow upwards and 90 to the right, by twice the shift. The
                // painter is already rotated, so the shadow turns with the layer.
                QPointF d = turn.map(QPointF(0, -2.0 * layer.shadowShift));
                if (preScaled)
                    d = QPointF(d.x() * sx, d.y() * sy);
                p.setOpacity(layer.shadowOpacity * 0.01);
                p.drawImage(at - QPointF(f, f) + d, shadow);
                p.setOpacity(1);
            }
        }
        p.drawImage(at, picture);
    }
}

void ClipartPainter::draw(QPainter *painter, const QVector<ClipartPreset> &presets,
                   const QTransform &transform, const QSize &imageSize, const QPointF &offset,
                   const QRectF &clip, bool onScreen)
{
    if (!painter)
        return;
    // Sizes still to be taken from the pictures are filled in on a copy: the caller's list is
    // its own edit state.
    QVector<ClipartPreset> layers = presets;
    QMap<QString, QImage> cache;
    {
        QMutexLocker lock(&picturesLock);
        updateLocked(imageSize, layers);
        cache = pictures;
    }
    // Taking this off the mapped position removes the inset of an image that starts inside the
    // view; offset is then added in its place.
    const QPointF m = clampedOrigin(transform);
    if (layers.isEmpty())
        return;
    QPaintDevice *device = painter->device();
    if (!device)
        return;
    painter->end();

    for (const ClipartPreset &layer : qAsConst(layers)) {
        QImage picture = cache.value(layer.image);
        if (picture.isNull())
            continue;
        painter->begin(device);
        painter->save();
        if (clip.width() > 0 && clip.height() > 0)
            painter->setClipRect(clip);
        if (onScreen)
            painter->scale(1.0 / dpiFactor, 1.0 / dpiFactor);

        // Picture and shadow are merged here at full layer opacity first, so a half-transparent
        // layer does not show its shadow through the picture.
        QImage canvas(painter->window().size(), QImage::Format_ARGB32_Premultiplied);
        if (canvas.isNull()) {
            painter->restore();
            painter->end();
            continue;
        }
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

        // Only m11 is passed as the scale, so the transform has to scale both axes alike and must
        // not rotate.
        paintLayer(p, picture, layer, float(transform.m11()), transform.map(layer.pos) - m + offset);
        p.end();
        painter->setOpacity(layer.opacity * 0.01);
        painter->drawImage(QPointF(0, 0), canvas);
        painter->restore();
        painter->end();
    }
    // The loop leaves the painter ended, yet the caller gets it back active on the same device.
    if (!painter->isActive())
        painter->begin(device);
}
