// The crop tool's document side: the turned working image, the re-fit of the crop rectangle
// after a rotation step, reset, restore and the cut itself.
#include "tools/crop.h"

#include <QDebug>
#include <QPainter>
#include <QPolygon>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/appconfig.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gpu/glwidget.h"
#include "panels/cropwidget.h"
#include "tools/rgbbands.h"

namespace {

Document *currentDocument()
{
    return Engine::instance()->currentDocument();
}

// A rectangle stored in a state file may be anything: only sizes an image can have are cut.
bool usableCutSize(const QRectF &rect)
{
    constexpr double Limit = 1 << 20;
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height()) && std::abs(rect.x()) < Limit && std::abs(rect.y()) < Limit
        && rect.width() < Limit && rect.height() < Limit;
}

} // namespace

QRectF mapRectByCorners(const QRectF &rect, const QTransform &transform)
{
    const QPointF a = transform.map(rect.topLeft());
    const QPointF b = transform.map(QPointF(rect.x() + rect.width(), rect.y() + rect.height()));
    return QRectF(a.x(), a.y(), b.x() - a.x(), b.y() - a.y());
}

Crop::Crop(QObject *parent)
    : CanvasTool(parent)
{
}

// --- Rectangles ---

QRectF Crop::viewCropRect(Document *document) const
{
    const Preset &preset = document->preset;
    if (preset.cropPreset.isValid())
        return mapRectByCorners(preset.cropPreset.rect, document->mainTransform);
    return mapRectByCorners(QRectF(preset.originImg.rect()), document->mainTransform);
}

void Crop::setDocumentCropRect(Document *document, const QRectF &viewRect) const
{
    const QTransform toImage = document->mainTransform.inverted();
    document->preset.cropPreset.rect = mapRectByCorners(viewRect, toImage);
}

bool Crop::insideRotatedImage(Document *document, const QRectF &rect) const
{
    const Preset &preset = document->preset;
    const double w = preset.originImg.width();
    const double h = preset.originImg.height();
    QPolygonF outline(QRectF(0, 0, w, h));
    outline.translate(-w / 2, -h / 2);
    QTransform turn;
    turn.rotate(preset.cropPreset.angle);
    const QPolygon turned = turn.map(outline).toPolygon();

    const QRectF main(preset.mainImg.rect());
    const QRectF centred = rect.translated(-(main.x() + main.width() / 2),
                                           -(main.y() + main.height() / 2));
    const QRect candidate(qRound(centred.x()), qRound(centred.y()), qRound(centred.width()),
                          qRound(centred.height()));
    return QPolygon(candidate, false).subtracted(turned).isEmpty();
}

// --- The turned working image ---

void Crop::rotateImage(float angle, bool preview, bool adjust)
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    Preset &preset = doc->preset;
    const float step = angle - preset.cropPreset.angle;
    const QSize oldSize = preset.mainImg.size();
    preset.cropPreset.angle = angle;

    if (angle == 0.0f) {
        preset.mainImg = preset.originImg;
        preset.mainFileImg = preset.originImg;
    } else if (angle == 180.0f) {
        preset.mainImg = preset.originImg.mirrored(true, true);
        preset.mainFileImg = preset.mainImg;
    } else if (!preset.originImg.isNull()) {
        const QImage &source = preset.originImg;
        const int w = source.width();
        const int h = source.height();
        QTransform turn;
        turn.rotate(angle);
        int maxX = -100500, maxY = -100500, minX = 100500, minY = 100500;
        for (const QPointF corner : {QPointF(0, 0), QPointF(w - 1, 0), QPointF(w - 1, h - 1),
                                     QPointF(0, h - 1)}) {
            const QPointF q = turn.map(corner);
            maxX = std::max(maxX, int(q.x()));
            maxY = std::max(maxY, int(q.y()));
            minX = std::min(minX, int(q.x()));
            minY = std::min(minY, int(q.y()));
        }
        QImage turned(std::abs(maxX - minX), std::abs(maxY - minY), QImage::Format_RGB888);
        if (turned.isNull()) {
            qWarning().noquote() << LogColor::Warning << "crop: can't create the turned image"
                                 << std::abs(maxX - minX) << "x" << std::abs(maxY - minY);
            return;
        }
        renderRotated(angle, source, turned, preview);
        preset.mainImg = turned;
        preset.mainFileImg = turned;
    }

    if (preview && adjust)
        adjustCropToRotation(step, oldSize);
}

void Crop::renderRotated(float angle, const QImage &from, QImage &to, bool preview)
{
    const Document *doc = currentDocument();
    const float s = doc ? doc->viewScale : 1.0f;
    const int fw = from.width();
    const int fh = from.height();
    const double tw = to.width();
    const double th = to.height();
    const QColor background = AppConfig::instance().background;

    if (preview && s < 1.0f && (fw > 1500 || fh > 1000)) {
        // Interactive turning of a large photo: a nearest-pixel reduced copy, no smoothing.
        const QImage reduced = RgbBands::scaleNearest(from, QSize(qRound(fw * s), qRound(fh * s)));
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

void Crop::adjustCropToRotation(float angleStep, const QSize &oldSize)
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    Preset &preset = doc->preset;
    const QRectF rect = preset.cropPreset.rect;
    const double w = rect.width();
    const double h = rect.height();
    if (!(w > 0) || !(h > 0))
        return;
    const QSize newSize = preset.mainImg.size();

    QTransform step;
    step.translate(newSize.width() * 0.5, newSize.height() * 0.5);
    step.rotate(angleStep);
    step.translate(-oldSize.width() * 0.5, -oldSize.height() * 0.5);
    QPointF centre = step.map(rect.center());

    const QPointF imageCentre = QPointF(preset.mainImg.rect().center());
    const auto around = [](const QPointF &c, double width, double height) {
        return QRectF(c.x() - width / 2, c.y() - height / 2, width, height);
    };
    QRectF candidate = around(centre, w, h);
    for (int i = 1; i <= 100; ++i) {
        if (insideRotatedImage(doc, candidate))
            break;
        const double f = i / 100.0;
        centre += (imageCentre - centre) * f;
        candidate = around(centre, w, h);
    }

    const double k = h / w;
    while (insideRotatedImage(doc, candidate) && candidate.width() <= workingRect.width()
           && candidate.height() <= workingRect.height())
        candidate.setRect(candidate.x() - 2, candidate.y() - 2 * k, candidate.width() + 4,
                          candidate.height() + 4 * k);
    while (!insideRotatedImage(doc, candidate) && candidate.width() > 20 && candidate.height() > 20)
        candidate.setRect(candidate.x() + 2, candidate.y() + 2 * k, candidate.width() - 4,
                          candidate.height() - 4 * k);

    preset.cropPreset.rect = candidate;
}

void Crop::feedGpuViews(Document *document)
{
    Engine *engine = Engine::instance();
    if (!engine->usesGpu())
        return;
    if (GLWidget *main = engine->glWidget())
        main->setImage(document->preset.mainImg);
    if (GLWidget *before = engine->glWidgetOrigin())
        before->setImage(document->preset.mainFileImg);
}

void Crop::fitView()
{
    // In the crop mode the engine replaces the factor by fitFactor.
    Engine::instance()->fitInView(0.99f);
}

// --- Slots ---

void Crop::resizeEvent(QResizeEvent *, Document *) {}

void Crop::reset()
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    Preset fresh;
    fresh.cropPreset.rect = QRectF(doc->preset.originImg.rect());
    workingRect = fresh.cropPreset.rect;
    if (m_cropWidget)
        m_cropWidget->setPreset(fresh);
    Preset &preset = doc->preset;
    preset.cropPreset = fresh.cropPreset;
    preset.mainImg = preset.originImg;
    preset.mainFileImg = preset.originImg;
    feedGpuViews(doc);
    if (Engine::instance()->mode() == ToolMode::Crop)
        fitView();
}

void Crop::restore()
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    Preset &preset = doc->preset;
    if (!preset.cropPreset.isValid()) {
        reset();
        return;
    }
    workingRect = preset.cropPreset.rect;
    if (m_cropWidget)
        m_cropWidget->setPreset(preset);
    preset.mainImg = preset.originImg;
    preset.mainFileImg = preset.originImg;
    rotateImage(preset.cropPreset.angle, false, true);
    feedGpuViews(doc);
}

void Crop::rotate()
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    rotateImage(doc->preset.cropPreset.angle, true, false);
    feedGpuViews(doc);
}

void Crop::rotateAndUpdate(float angle)
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    rotateImage(angle, true, true);
    feedGpuViews(doc);
    fitView();
}

void Crop::crop()
{
    crop(false);
}

void Crop::crop(bool recrop)
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    Preset &preset = doc->preset;
    rotateImage(preset.cropPreset.angle, false, true);

    QRectF r = preset.cropPreset.rect;
    if (!recrop) {
        // Edges within a few screen pixels of the picture's border were meant to be on it.
        const float s = doc->viewScale;
        const double t = s > 1.0f ? 2.0 * s : 2.0 / s;
        const double mw = preset.mainImg.width();
        const double mh = preset.mainImg.height();
        double x = r.x(), y = r.y(), w = r.width(), h = r.height();
        if (std::abs(x) < t) {
            w += x;
            x = 0;
        }
        if (std::abs(y) < t) {
            h += y;
            y = 0;
        }
        if (std::abs((x + w) - mw) < t)
            w = mw - x;
        if (std::abs((y + h) - mh) < t)
            h = mh - y;
        r = QRectF(x, y, w, h);
        preset.cropPreset.rect = r;
    }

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
    QImage cut(qRound(r.width()), qRound(r.height()), QImage::Format_RGB888);
    if (cut.isNull()) {
        qWarning().noquote() << LogColor::Warning << "crop: can't create the cut image"
                             << qRound(r.width()) << "x" << qRound(r.height());
        return;
    }
    cut.fill(AppConfig::instance().background);
    {
        QPainter painter(&cut);
        painter.drawImage(QPointF(-r.x(), -r.y()), preset.mainImg);
    }
    preset.mainImg = cut;
    preset.mainFileImg = cut;
    preset.croppedFileImg = cut;

    // Applied from the tool: the layers keep their place on the picture.
    if (Engine::instance()->mode() == ToolMode::Crop) {
        const QPointF shift(-r.x(), -r.y());
        for (LabelPreset &label : preset.labelPresets) {
            label.pos += shift;
            label.stickerPos += shift;
        }
        for (ClipartPreset &clipart : preset.clipartPresets)
            clipart.pos += shift;
    }
}

QSize Crop::currentRatio() const
{
    return m_cropWidget ? m_cropWidget->currentRatio() : QSize(-1, 0);
}
