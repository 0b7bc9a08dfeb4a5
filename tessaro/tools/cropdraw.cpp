// What the crop tool paints over the view: the darkened outside, the composition guides, the
// two-tone frame and its handles; and the standalone cut of one image.
#include "tools/crop.h"

#include <QPainter>
#include <QPainterPath>
#include <QVector2D>
#include <QWidget>

#include <cmath>

#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"

namespace {

const QColor OutsideShade(0, 0, 0, 127);
const QColor LightFrame(255, 255, 255, 255);
const QColor GreyFrame(127, 127, 127, 255);
const QColor DarkFrame(0, 0, 0, 255);
const QColor GuideDark(0, 0, 0, 85);
const QColor GuideLight(255, 255, 255, 85);

// Half a line width to the right of the direction from p2 to p1.
QPointF sideOffset(QPointF p1, QPointF p2)
{
    const QVector2D u = QVector2D(p1 - p2).normalized();
    return QPointF(u.y(), -u.x()) * (dpiFactor / 2.0f);
}

QPen widePen(const QColor &color, qreal width)
{
    QPen pen(color);
    pen.setWidthF(width);
    return pen;
}

// Each pass cuts 0.618 of the remaining rectangle off its left, top, right or bottom, in that
// cycle, and puts a quarter ellipse in the piece. For 1000 by 618 at the origin the first arc
// joins (0, 618) to (618, 0), and the next, in the 382 by 618 left over, runs on to (1000, 382).
void drawSpiral(QPainter *painter, const QRectF &r)
{
    constexpr double g = 0.618034;
    constexpr double k = 0.381966;
    const float d = dpiFactor;
    QPen dark(GuideDark, 2 * d, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    QPen light(GuideLight, d, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    int state = r.height() > r.width() ? 3 : 0;
    for (int i = 0; i < 13; ++i) {
        QRectF arc;
        int start = 0;
        switch (state) {
        case 0:
            arc = QRectF(x, y, 2 * g * w, 2 * h);
            start = 90;
            x += g * w;
            w -= g * w;
            break;
        case 1:
            arc = QRectF(x - w, y, 2 * w, 2 * g * h);
            start = 0;
            y += g * h;
            h -= g * h;
            break;
        case 2:
            arc = QRectF(x + k * w - g * w, y - h, 2 * g * w, 2 * h);
            start = 270;
            w -= g * w;
            break;
        default:
            arc = QRectF(x, y + k * h - g * h, 2 * w, 2 * g * h);
            start = 180;
            h -= g * h;
            break;
        }
        state = (state + 1) % 4;
        // The dark pass goes first so that the light one, half as wide, keeps a dark rim. drawArc
        // counts in sixteenths of a degree.
        painter->setPen(dark);
        painter->drawArc(arc, start * 16, 90 * 16);
        painter->setPen(light);
        painter->drawArc(arc, start * 16, 90 * 16);
    }
}

} // namespace

// The dark line lies on the n side. For a top edge given left to right at dpiFactor 2, n is (0,
// 1), pointing down into the rectangle, so corners have to come clockwise for the dark line to run
// inside.
void Crop::drawEdge(QPainter *painter, QPointF p1, QPointF p2, bool highlighted)
{
    const QPointF n = sideOffset(p1, p2);
    painter->setPen(widePen(highlighted ? LightFrame : GreyFrame, dpiFactor));
    painter->drawLine(p1 - n, p2 - n);
    painter->setPen(widePen(DarkFrame, dpiFactor));
    painter->drawLine(p1 + n, p2 + n);
}

// The dark lines touch along the centre and span two line widths; the light one goes last over
// their middle, leaving half a width of plain dark on each side.
void Crop::drawGuideLine(QPainter *painter, QPointF p1, QPointF p2)
{
    const QPointF n = sideOffset(p1, p2);
    painter->setPen(widePen(GuideDark, dpiFactor));
    painter->drawLine(p1 + n, p2 + n);
    painter->drawLine(p1 - n, p2 - n);
    painter->setPen(widePen(GuideLight, dpiFactor));
    painter->drawLine(p1, p2);
}

void Crop::drawGrid(QPainter *painter, const QRectF &rect)
{
    const int cell = int(50 * dpiFactor);
    // A zero cell would keep the loops below from ever advancing.
    if (cell < 1)
        return;
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    // The remainder over two cells, halved, puts a line on the middle: for width 330 and cell 50
    // it gives 15, so lines run at 15, 65 and on through 165 to 315, with 15 left at both ends.
    for (int lx = int(x + std::fmod(w, 2.0 * cell) / 2); lx < x + w; lx += cell)
        drawGuideLine(painter, QPointF(lx, y), QPointF(lx, y + h));
    for (int ly = int(y + std::fmod(h, 2.0 * cell) / 2); ly < y + h; ly += cell)
        drawGuideLine(painter, QPointF(x, ly), QPointF(x + w, ly));
}

void Crop::drawOverlay(QPainter *painter, int code, const QRectF &rect)
{
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const auto vertical = [&](double at) { drawGuideLine(painter, QPointF(at, y), QPointF(at, y + h)); };
    const auto horizontal = [&](double at) { drawGuideLine(painter, QPointF(x, at), QPointF(x + w, at)); };
    switch (code) {
    case 1: // rule of thirds
        vertical(x + 0.3333 * w);
        vertical(x + 0.6666 * w);
        horizontal(y + 0.3333 * h);
        horizontal(y + 0.6666 * h);
        break;
    case 2:
        drawGrid(painter, rect);
        break;
    case 3: // diagonals from every corner, as long as the shorter side allows
        if (h > w) {
            drawGuideLine(painter, QPointF(x, y), QPointF(x + w, y + w));
            drawGuideLine(painter, QPointF(x + w, y), QPointF(x, y + w));
            drawGuideLine(painter, QPointF(x, y + h), QPointF(x + w, y + h - w));
            drawGuideLine(painter, QPointF(x + w, y + h), QPointF(x, y + h - w));
        } else {
            drawGuideLine(painter, QPointF(x, y), QPointF(x + h, y + h));
            drawGuideLine(painter, QPointF(x + w, y), QPointF(x + w - h, y + h));
            drawGuideLine(painter, QPointF(x, y + h), QPointF(x + h, y));
            drawGuideLine(painter, QPointF(x + w, y + h), QPointF(x + w - h, y));
        }
        break;
    case 4: { // the diagonal and the perpendiculars onto it from the two other corners
        const float fw = float(w);
        const float fh = float(h);
        const float length = std::sqrt(fw * fw + fh * fh);
        // The sine works out as fw / length, so g is w² / (w² + h²), the fraction of the diagonal
        // where the perpendicular from the top right corner lands. For 400 by 300 it is 0.64,
        // giving feet at (256, 192) and (144, 108). An empty rectangle takes 0.
        const float g = length > 0 ? std::sin(1.570796f - std::asin(fh / length)) * fw / length : 0.0f;
        drawGuideLine(painter, QPointF(x, y), QPointF(x + w, y + h));
        drawGuideLine(painter, QPointF(x, y + h), QPointF(x + w - w * g, y + h - h * g));
        drawGuideLine(painter, QPointF(x + w, y), QPointF(x + g * w, y + g * h));
        break;
    }
    case 5: // golden ratio
        vertical(x + 0.618034 * w);
        vertical(x + 0.381966 * w);
        horizontal(y + 0.618034 * h);
        horizontal(y + 0.381966 * h);
        break;
    case 6:
        drawSpiral(painter, rect);
        break;
    default:
        break;
    }
}

void Crop::drawRoundHandle(QPainter *painter, QPointF point, bool highlighted)
{
    const QColor outer = highlighted ? LightFrame : GreyFrame;
    painter->setPen(outer);
    painter->setBrush(outer);
    painter->drawEllipse(point, 4 * dpiFactor, 4 * dpiFactor);
    painter->setPen(DarkFrame);
    painter->setBrush(DarkFrame);
    painter->drawEllipse(point, 3 * dpiFactor, 3 * dpiFactor);
}

// Sizes come in device pixels and the scale by 1 / dpiFactor turns them into the painter's units:
// at 2, a widget 800 wide arrives as 1600 and is covered exactly. The painter's state is restored
// at the end.
void Crop::paintFrame(QPainter *painter, const QSizeF &deviceSize, const QRectF &rect,
                      int overlay) const
{
    const float d = dpiFactor;
    painter->save();
    painter->scale(1.0 / d, 1.0 / d);

    QPainterPath outside;
    // The crop rectangle lies in both added rectangles, so odd-even counting leaves it clear;
    // winding fill would shade it too.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(QRectF(QPointF(0, 0), deviceSize));
    outside.addRect(rect);
    painter->fillPath(outside, OutsideShade);

    painter->setRenderHint(QPainter::Antialiasing, true);
    drawOverlay(painter, overlay, rect);
    painter->setRenderHint(QPainter::Antialiasing, false);

    const QPointF tl = rect.topLeft();
    const QPointF tr(rect.x() + rect.width(), rect.y());
    const QPointF br(rect.x() + rect.width(), rect.y() + rect.height());
    const QPointF bl(rect.x(), rect.y() + rect.height());
    drawEdge(painter, tl, tr, highlighted);
    drawEdge(painter, tr, br, highlighted);
    drawEdge(painter, br, bl, highlighted);
    drawEdge(painter, bl, tl, highlighted);

    // Half the handle pen's width: at dpiFactor 2 the points move out by 3 for a pen of 6, so the
    // handles sit against the outside of the crop rectangle.
    const double m = 1.5 * d;
    const std::array<QPointF, 8> p = handlePoints(rect.adjusted(-m, -m, m, m));
    painter->setPen(QPen(highlighted ? LightFrame : GreyFrame, int(3 * d)));
    const QPointF a(0, 10 * d); // vertical arm
    const QPointF b(10 * d, 0); // horizontal arm
    const QPointF hv(0, 5 * d);
    const QPointF hh(5 * d, 0);
    painter->drawLine(p[0], p[0] + a);
    painter->drawLine(p[0], p[0] + b);
    painter->drawLine(p[1] - hh, p[1] + hh);
    painter->drawLine(p[2], p[2] + a);
    painter->drawLine(p[2], p[2] - b);
    painter->drawLine(p[3] - hv, p[3] + hv);
    painter->drawLine(p[4], p[4] - a);
    painter->drawLine(p[4], p[4] - b);
    painter->drawLine(p[5] - hh, p[5] + hh);
    painter->drawLine(p[6], p[6] - a);
    painter->drawLine(p[6], p[6] + b);
    painter->drawLine(p[7] - hv, p[7] + hv);
    painter->restore();
}

// Painting also writes to the document: the rectangle, and what refitToRatio makes of it, are
// stored before the frame is drawn. QPainter needs this to run inside the widget's paint event.
void Crop::draw(QWidget *widget, Document *document)
{
    if (!widget || !document)
        return;
    m_view = widget;
    QRectF rect = viewCropRect(document);
    setDocumentCropRect(document, rect);
    rect = refitToRatio(document, rect);

    const float d = dpiFactor;
    QPainter painter(widget);
    paintFrame(&painter, QSizeF(d * widget->width(), d * widget->height()), rect,
               m_grid);
}

// Centres the largest rectangle of the proportion in the current one, then scales it up to the
// size of workingRect, which the mouse handlers store. From 400 by 300, 1:1 gives 300 by 300; 16:9
// then gives 300 by 168.75, scaled to 400 by 225. Without that scaling each change of proportion
// would shrink the crop.
QRectF Crop::refitToRatio(Document *document, const QRectF &rect)
{
    const double t = rect.width();
    const double u = rect.height();
    double q = t;
    double s = u;
    if (workingRect.width() > 0 && workingRect.height() > 0) {
        const QRectF working = mapRectByCorners(workingRect, document->mainTransform);
        q = working.width();
        s = working.height();
    }

    const QSize pair = m_ratio;
    QSize proportion = pair;
    // (-1, 0) leaves the crop free and (0, -1) takes the photo's own proportion; other pairs
    // without two positive sides drop out at the test below.
    if (pair == QSize(-1, 0))
        return rect;
    if (pair == QSize(0, -1))
        proportion = document->preset.originImg.size();
    if (proportion.width() <= 0 || proportion.height() <= 0 || !(t > 0) || !(u > 0) || !(s > 0))
        return rect;

    const float ratio = float(proportion.width()) / float(proportion.height());
    const float current = float(t) / float(u);
    // The tolerance is relative: at a ratio of 1.5, a difference up to 0.000015 counts as equal.
    // Without it, float rounding could make every repaint refit and store the rectangle again.
    if (std::abs(ratio - current) * 100000.0f <= std::min(std::abs(current), std::abs(ratio)))
        return rect;

    QRectF inscribed;
    if (ratio < current)
        inscribed = QRectF(rect.x() + (t - ratio * u) / 2, rect.y(), ratio * u, u);
    else
        inscribed = QRectF(rect.x(), rect.y() + (u - t / ratio) / 2, t, t / ratio);

    const double factor = ratio < float(q) / float(s) ? s / inscribed.height()
                                                       : q / inscribed.width();
    const QPointF centre = inscribed.center();
    const double w = inscribed.width() * factor;
    const double h = inscribed.height() * factor;
    QRectF result(centre.x() - w / 2, centre.y() - h / 2, w, h);
    // The second check has to follow the first: at ratio 0.5 the first leaves 5 by 10, which the
    // second turns into 10 by 20.
    if (result.height() < 10) {
        result.setHeight(10);
        result.setWidth(10 * ratio);
    }
    if (result.width() < 10) {
        result.setWidth(10);
        result.setHeight(10 / ratio);
    }
    setDocumentCropRect(document, result);
    // The new proportion can reach past the turned photo's edges: it is fitted inside as a
    // rotation step fits the rectangle, or the cut keeps empty corners.
    QRectF &stored = document->preset.cropPreset.rect;
    const QRectF fitted = fitIntoRotatedImage(document, stored, QSizeF());
    if (fitted == stored)
        return result;
    stored = fitted;
    // The fit works in document coordinates, so its result is mapped back to the view before draw
    // paints it.
    return mapRectByCorners(fitted, document->mainTransform);
}
