/*
 * Turns a photo by an angle and cuts a rectangle out of it, leaving the result in the preset's
 * working images. The turn starts from originImg, so changing the angle repeatedly does not add up
 * losses; the cut then replaces mainImg with the part inside the rectangle. The order matters,
 * because the rectangle is measured on the turned picture and a second cut without a new turn
 * would cut what was already cut. A separate path does the same job on a pair of images supplied
 * by the caller, without touching a preset's images.
 */
#include "render/cropcut.h"

#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/appconfig.h"
#include "app/largeimage.h"
#include "app/logcolors.h"
#include "presets/preset.h"
#include "render/rgbbands.h"

namespace {

// A rectangle stored in a state file may be anything: only sizes an image can have are cut.
bool usableCutSize(const QRectF &rect)
{
    // NaN and infinity are refused along with huge values. A negative width or height passes here
    // and is caught by the caller's test of the rounded size.
    constexpr double Limit = 1 << 20;
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height()) && std::abs(rect.x()) < Limit && std::abs(rect.y()) < Limit
        && rect.width() < Limit && rect.height() < Limit;
}

} // namespace

namespace CropCut {

// Draws the source centred in the target, whose size the caller has already chosen; the source is
// turned about its own centre.
void renderRotated(float angle, const QImage &from, QImage &to, float viewScale, bool preview)
{
    const float s = viewScale;
    const int fw = from.width();
    const int fh = from.height();
    const double tw = to.width();
    const double th = to.height();
    const QColor background = AppConfig::instance().background;

    if (preview && s < 1.0f && (fw > 1500 || fh > 1000)) {
        // Interactive turning of a large photo: a nearest-pixel reduced copy, no smoothing.
        const QImage reduced = RgbBands::scaleNearest(from, QSize(qRound(fw * s), qRound(fh * s)));
        // QTransform applies the last call first: the reduced copy is centred on the origin,
        // turned, enlarged and moved to the middle of the target. A 4000x3000 photo at scale 0.25
        // becomes 1000x750 and is drawn 4 times larger, so it covers the same area as the full
        // picture would.
        QTransform transform;
        transform.translate(tw / 2, th / 2);
        transform.scale(1 / s, 1 / s);
        transform.rotate(angle);
        transform.translate(-reduced.width() / 2.0, -reduced.height() / 2.0);
        RgbBands::drawTransformed(to, reduced, transform, QPainter::RenderHints(), background);
        return;
    }
    QTransform transform;
    transform.translate(tw / 2, th / 2);
    transform.rotate(angle);
    transform.translate(-fw / 2.0, -fh / 2.0);
    RgbBands::drawTransformed(to, from, transform,
                              QPainter::Antialiasing | QPainter::SmoothPixmapTransform, background);
}

// Returns false only when the turned image can't be allocated; the working images then stay as
// they were, though the new angle is already stored. A null original with an angle other than 0 or
// 180 changes no image and still returns true.
bool turnWorkingImage(Preset &preset, float angle, float viewScale, bool preview)
{
    preset.cropPreset.angle = angle;

    if (angle == 0.0f) {
        preset.mainImg = preset.originImg;
        preset.mainFileImg = preset.originImg;
    } else if (angle == 180.0f) {
        // A half turn is a flip on both axes: the size stays the same and no pixel is resampled.
        preset.mainImg = preset.originImg.mirrored(true, true);
        preset.mainFileImg = preset.mainImg;
    } else if (!preset.originImg.isNull()) {
        const QImage &source = preset.originImg;
        const int w = source.width();
        const int h = source.height();
        QTransform turn;
        turn.rotate(angle);
        // The corner (0, 0) maps to itself, so these starting values are always replaced and the
        // box of the turned corners includes zero.
        int maxX = -100500, maxY = -100500, minX = 100500, minY = 100500;
        for (const QPointF corner : {QPointF(0, 0), QPointF(w - 1, 0), QPointF(w - 1, h - 1),
                                     QPointF(0, h - 1)}) {
            const QPointF q = turn.map(corner);
            maxX = std::max(maxX, int(q.x()));
            maxY = std::max(maxY, int(q.y()));
            minX = std::min(minX, int(q.x()));
            minY = std::min(minY, int(q.y()));
        }
        QImage turned = LargeImage::create(QSize(std::abs(maxX - minX), std::abs(maxY - minY)),
                                           QImage::Format_RGB888);
        if (turned.isNull()) {
            qWarning().noquote() << LogColor::Warning << "crop: can't create the turned image"
                                 << std::abs(maxX - minX) << "x" << std::abs(maxY - minY);
            return false;
        }
        renderRotated(angle, source, turned, viewScale, preview);
        preset.mainImg = turned;
        preset.mainFileImg = turned;
    }
    return true;
}

void cut(Preset &preset, float viewScale, bool recrop, bool shiftLayers)
{
    QRectF r = preset.cropPreset.rect;
    if (!recrop) {
        // Edges within a few screen pixels of the picture's border were meant to be on it.
        const float s = viewScale;
        // The tolerance is in image pixels: at scale 0.25 it is 2 / 0.25 = 8.
        const double t = s > 1.0f ? 2.0 * s : 2.0 / s;
        const double mw = preset.mainImg.width();
        const double mh = preset.mainImg.height();
        double x = r.x(), y = r.y(), w = r.width(), h = r.height();
        if (std::abs(x) < t) {
            // Moving the left edge to 0 must not move the right one: x = 3, w = 100 becomes x = 0,
            // w = 103.
            w += x;
            x = 0;
        }
        if (std::abs(y) < t) {
            h += y;
            y = 0;
        }
        // Uses the x already snapped above; the old one would give a wrong width.
        if (std::abs((x + w) - mw) < t)
            w = mw - x;
        if (std::abs((y + h) - mh) < t)
            h = mh - y;
        r = QRectF(x, y, w, h);
        preset.cropPreset.rect = r;
    }

    // The range test comes first because rounding a non-finite or huge value to int is undefined.
    // A side under half a pixel rounds to 0 and is refused.
    if (!usableCutSize(r) || qRound(r.width()) < 1 || qRound(r.height()) < 1) {
        qWarning().noquote() << LogColor::Warning << "crop: unusable crop rectangle" << r
                             << "- the picture is left uncut";
        return;
    }
    // A rectangle of the whole opaque picture (every photo as it opens) cuts out the picture
    // itself: it is kept, shared, instead of painted pixel for pixel into a copy.
    if (r == QRectF(preset.mainImg.rect()) && preset.mainImg.format() == QImage::Format_RGB888) {
        preset.mainFileImg = preset.mainImg;
        preset.croppedFileImg = preset.mainImg;
        return;
    }
    QImage cut = LargeImage::create(QSize(qRound(r.width()), qRound(r.height())), QImage::Format_RGB888);
    if (cut.isNull()) {
        qWarning().noquote() << LogColor::Warning << "crop: can't create the cut image"
                             << qRound(r.width()) << "x" << qRound(r.height());
        return;
    }
    // The background, then the picture moved by the rectangle's corner, drawn in bands of rows
    // on all cores: the same pixels one painter draws.
    RgbBands::drawTransformed(cut, preset.mainImg, QTransform::fromTranslate(-r.x(), -r.y()),
                              QPainter::RenderHints(), AppConfig::instance().background);
    preset.mainImg = cut;
    preset.mainFileImg = cut;
    preset.croppedFileImg = cut;

    // Applied from the tool: the layers keep their place on the picture.
    if (shiftLayers) {
        // With the corner at (100, 50), a label at (150, 80) moves to (50, 30). The shift is added
        // to the stored positions, so it must be applied once per cut.
        const QPointF shift(-r.x(), -r.y());
        for (LabelPreset &label : preset.labelPresets) {
            label.pos += shift;
            label.stickerPos += shift;
        }
        for (ClipartPreset &clipart : preset.clipartPresets)
            clipart.pos += shift;
    }
}

void apply(Preset &preset, float viewScale, bool recrop, bool shiftLayers)
{
    turnWorkingImage(preset, preset.cropPreset.angle, viewScale, false);
    cut(preset, viewScale, recrop, shiftLayers);
}

// The target must already be allocated, as it is painted in place. If the turned copy can't be
// created, the target is left untouched.
void cutOne(const QImage &from, QImage &to, const CropPreset &preset)
{
    QImage turned;
    if (preset.angle != 0.0f) {
        turned = QImage(to.size(), QImage::Format_RGB888);
        if (turned.isNull())
            return;
        renderRotated(preset.angle, from, turned, 1.0f, false);
    }
    QPainter painter(&to);
    painter.fillRect(preset.rect, AppConfig::instance().background);
    painter.drawImage(QPointF(-preset.rect.x(), -preset.rect.y()),
                      preset.angle != 0.0f ? turned : from);
}

} // namespace CropCut
