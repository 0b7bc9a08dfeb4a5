/*
 * Keeps one colour in two forms, the RGB value and separate saturation, value and hue fractions,
 * and lets the mouse edit the fractions. A press decides whether the field or the hue bar is being
 * dragged; until release, mouse events go to pick(), which updates the fractions, rebuilds the RGB
 * colour from them and emits colorChanged. setColor() goes the other way, from RGB to fractions,
 * and emits nothing. Painting reads the fractions and two cached gradient images.
 */
#include "gui/colorpicker.h"

#include <QColor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <algorithm>

#include "gui/arrowpainter.h"

namespace {

// Hue in 0..1 to whole degrees; anything outside the circle (a grey's -1) reads as red.
int hueDegrees(float hue)
{
    const int degrees = int(hue * 359.0f);
    return (degrees < 0 || degrees > 360) ? 0 : degrees;
}

void setPixel(uchar *line, int x, const QColor &c)
{
    line[3 * x] = uchar(c.red());
    line[3 * x + 1] = uchar(c.green());
    line[3 * x + 2] = uchar(c.blue());
}

float clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

} // namespace

ColorPicker::ColorPicker(QWidget *parent)
    : QWidget(parent)
{
}

// A grey has no hue, so QColor reports -1 and hue comes out as -1/359; 128, 128, 128 gives
// saturation 0 and value 0.502. hueDegrees() later turns that negative hue into 0.
void ColorPicker::toHsv(rgb8 color, float &saturation, float &value, float &hue)
{
    const QColor hsv = QColor(color.r, color.g, color.b).toHsv();
    saturation = float(hsv.hsvSaturation()) / 255.0f;
    value = float(hsv.value()) / 255.0f;
    hue = float(hsv.hsvHue()) / 359.0f;
}

rgb8 ColorPicker::fromHsv(float saturation, float value, float hue)
{
    const QColor rgb = QColor::fromHsv(hueDegrees(hue), int(saturation * 255.0f), int(value * 255.0f), 255).toRgb();
    return rgb8{quint8(rgb.red()), quint8(rgb.green()), quint8(rgb.blue())};
}

rgb8 ColorPicker::screenColor(QPoint pos)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return rgb8{};
    // On a scaled display the area can arrive as more than 5 × 5 device pixels, so it is scaled
    // back before summing; RGB888 then gives the three bytes per pixel that the loop indexes.
    const QImage grabbed = screen->grabWindow(0, pos.x() - 2, pos.y() - 2, 5, 5)
                               .toImage()
                               .scaled(5, 5, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_RGB888);
    if (grabbed.isNull())
        return rgb8{};
    int sum[3] = {0, 0, 0};
    for (int y = 0; y < 5; ++y) {
        const uchar *line = grabbed.constScanLine(y);
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += line[3 * x + c];
    }
    return rgb8{quint8(sum[0] / 25), quint8(sum[1] / 25), quint8(sum[2] / 25)};
}

void ColorPicker::setColor(rgb8 color)
{
    m_color = color;
    toHsv(color, m_saturation, m_value, m_hue);
    update();
}

void ColorPicker::setFieldLeft(float left)
{
    // The right edge must be read before setX(), which changes the rectangle. From the initial
    // 0.03 and 0.8 it is 0.83, so a left of 0 gives a width of 0.83.
    const qreal right = m_fieldArea.x() + m_fieldArea.width();
    m_fieldArea.setX(left);
    m_fieldArea.setWidth(right - left);
    update();
}

QRect ColorPicker::pixelRect(const QRectF &f) const
{
    const qreal w = width();
    const qreal h = height();
    return QRect(int(w * f.x()), int(h * f.y()), int(w * f.width()), int(h * f.height()));
}

QRect ColorPicker::fieldRect() const
{
    return pixelRect(m_fieldArea);
}

QRect ColorPicker::hueBarRect() const
{
    return pixelRect(m_hueArea);
}

const QImage &ColorPicker::fieldImage(QSize size)
{
    const int degrees = hueDegrees(m_hue);
    // Compared in whole degrees, so a smaller hue change reuses the picture. m_fieldHue starts at
    // -1, which hueDegrees() never returns.
    if (m_field.size() == size && m_fieldHue == degrees)
        return m_field;

    QImage image(size, QImage::Format_RGB888);
    // Dividing by the size minus one lets the last column and row reach 255; the lower limit of 1
    // avoids dividing by zero in a field one pixel wide or high.
    const float xd = float(std::max(1, size.width() - 1));
    const float yd = float(std::max(1, size.height() - 1));
    for (int y = 0; y < size.height(); ++y) {
        uchar *line = image.scanLine(y);
        const int v = int(float(y) / yd * 255.0f);
        for (int x = 0; x < size.width(); ++x) {
            const int s = int(float(x) / xd * 255.0f);
            setPixel(line, x, QColor::fromHsv(degrees, s, v, 255).toRgb());
        }
    }
    m_field = image.mirrored(false, true); // value grows upward
    m_fieldHue = degrees;
    return m_field;
}

const QImage &ColorPicker::hueBarImage(QSize size)
{
    if (m_hueBar.size() == size)
        return m_hueBar;

    QImage image(size, QImage::Format_RGB888);
    const float yd = float(std::max(1, size.height() - 1));
    for (int y = 0; y < size.height(); ++y) {
        const QColor c = QColor::fromHsv(hueDegrees(float(y) / yd), 255, 255, 255).toRgb();
        uchar *line = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            setPixel(line, x, c);
    }
    m_hueBar = image.mirrored(false, true); // hue grows upward, red at the bottom
    return m_hueBar;
}

void ColorPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    const QRect f = fieldRect();
    const QRect b = hueBarRect();
    if (!f.isEmpty())
        painter.drawImage(f.topLeft(), fieldImage(f.size()));
    if (!b.isEmpty())
        painter.drawImage(b.topLeft(), hueBarImage(b.size()));

    const int mx = f.left() + int(float(f.width()) * m_saturation);
    const int my = f.top() + int((1.0f - m_value) * float(f.height()));
    const QRect marker(QPoint(mx - 6, my - 6), QPoint(mx + 5, my + 5));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 150), 3));
    painter.drawEllipse(marker);
    painter.setPen(QPen(QColor(255, 255, 255), 1));
    painter.drawEllipse(marker);

    // Two head-only arrows, one each side of the bar, pointing at the current hue.
    const int hy = b.top() + int((1.0f - m_hue) * float(b.height()));
    ArrowPainter pointer(false);
    pointer.setHeadSize(9);
    pointer.drawHead(&painter, QPointF(b.left() - 2, hy), QPointF(b.left() - 3, hy));
    pointer.drawHead(&painter, QPointF(b.right() + 3, hy), QPointF(b.right() + 4, hy));
}

void ColorPicker::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->pos();
    // The field's hit area grows by 6 pixels, the marker's radius, so a marker on the edge can be
    // grabbed. The bar is tested last and wins an overlap: at width 100 the grown field ends at x
    // 88 and the grown bar starts at 87.
    const QRect f = fieldRect().adjusted(-6, -6, 6, 6);
    const QRect b = hueBarRect().adjusted(-3, 0, 13, 0);
    m_mode = NoDrag;
    if (f.contains(pos))
        m_mode = FieldDrag;
    if (b.contains(pos))
        m_mode = HueDrag;
    if (m_mode != NoDrag)
        pick(pos);
}

void ColorPicker::mouseMoveEvent(QMouseEvent *event)
{
    if (m_mode != NoDrag)
        pick(event->pos());
}

void ColorPicker::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_mode != NoDrag)
        pick(event->pos());
    m_mode = NoDrag;
}

void ColorPicker::pick(QPoint pos)
{
    // Counted from the bottom because value and hue grow upward. Subtracting the top margin works
    // only while the margin below is the same: at height 200 the field starts at 6 and is 188
    // high, so y 100 gives (100 - 6) / 188 = 0.5.
    const float up = float(height() - pos.y());
    if (m_mode == FieldDrag) {
        const QRect f = fieldRect();
        if (f.isEmpty())
            return;
        m_saturation = clamp01(float(pos.x() - f.left()) / float(f.width()));
        m_value = clamp01((up - float(f.top())) / float(f.height()));
    } else if (m_mode == HueDrag) {
        const QRect b = hueBarRect();
        if (b.isEmpty())
            return;
        m_hue = clamp01((up - float(b.top())) / float(b.height()));
    } else {
        return;
    }
    // The fractions are not read back from the rounded colour, so dragging through grey or black
    // keeps the hue.
    m_color = fromHsv(m_saturation, m_value, m_hue);
    update();
    emit colorChanged(m_color);
}
