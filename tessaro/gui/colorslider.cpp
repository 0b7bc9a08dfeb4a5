/*
 * Draws an optional colour strip beneath an ordinary slider. The ramp fillers compute a strip 100
 * pixels wide and one high, mark it as filled and ask for a repaint; paintEvent() stretches it to
 * the widget's width. Pixel i stands for i / 100 of the ramp, so the last one is at 0.99 and the
 * end colour is approached, not reached.
 */
#include "gui/colorslider.h"

#include <QPainter>
#include <QSignalBlocker>
#include <cmath>

namespace {
constexpr int kStripWidth = 100;

uchar toByte(float v)
{
    const int i = static_cast<int>(v);
    return static_cast<uchar>(qBound(0, i, 255));
}

// Channel factors of a hue given in sixths of the circle (0..6), each in -0.5..0.5.
void hueFactors(float h, float &kr, float &kg, float &kb)
{
    // Hue 0 gives 0.5, -0.5, -0.5 (red) and hue 2, a third of the circle, gives -0.5, 0.5, -0.5
    // (green). Hues are not wrapped: beyond either end the result stays red.
    kr = qBound(0.0f, std::fabs(h - 3.0f) - 1.0f, 1.0f) - 0.5f;
    kg = qBound(0.0f, 2.0f - std::fabs(h - 2.0f), 1.0f) - 0.5f;
    kb = qBound(0.0f, 2.0f - std::fabs(h - 4.0f), 1.0f) - 0.5f;
}
} // namespace

ColorSlider::ColorSlider(QWidget *parent)
    : Slider(parent), stripImage(kStripWidth, 1, QImage::Format_RGB888)
{
}

void ColorSlider::setColorRamp(int from, int to)
{
    uchar *line = stripImage.scanLine(0);
    for (int i = 0; i < kStripWidth; ++i) {
        const float t = i / 100.0f;
        for (int k = 0; k < 3; ++k) {
            const int a = (from >> (8 * k)) & 0xff;
            const int b = (to >> (8 * k)) & 0xff;
            line[i * 3 + k] = toByte(a + (b - a) * t);
        }
    }
    stripFilled = true;
    update();
}

// 65793 is 0x010101, so the product repeats the byte in all three channels: 128 becomes 0x808080.
void ColorSlider::setGreyRamp(uchar from, uchar to) { setColorRamp(from * 65793, to * 65793); }

void ColorSlider::setHslRamp(int h1, int s1, int l1, int h2, int s2, int l2)
{
    uchar *line = stripImage.scanLine(0);
    for (int i = 0; i < kStripWidth; ++i) {
        const float t = i / 100.0f;
        const int hue = static_cast<int>(h1 + (h2 - h1) * t);
        const int sat = static_cast<int>(s1 + (s2 - s1) * t);
        const int light = static_cast<int>(l1 + (l2 - l1) * t);
        const float h = hue / 360.0f * 6.0f;
        const float l = light / 255.0f;
        // The colour amount shrinks to 0 toward lightness 0 and 255, so those give black and white
        // whatever the hue.
        const float c = sat / 255.0f * (1.0f - std::fabs(2.0f * l - 1.0f));
        float kr, kg, kb;
        hueFactors(h, kr, kg, kb);
        line[i * 3 + 0] = toByte((l + kr * c) * 255.0f);
        line[i * 3 + 1] = toByte((l + kg * c) * 255.0f);
        line[i * 3 + 2] = toByte((l + kb * c) * 255.0f);
    }
    stripFilled = true;
    update();
}

void ColorSlider::setHueRamp(int from, int to)
{
    uchar *line = stripImage.scanLine(0);
    for (int i = 0; i < kStripWidth; ++i) {
        const float t = i / 100.0f;
        const float h = static_cast<int>(t * 360.0f) / 360.0f * 6.0f;
        // 254 / 255 is the colour amount setHslRamp() gets at lightness 127 and full saturation,
        // matching the grey of 127 added below.
        const float s = static_cast<int>(from + (to - from) * t) / 255.0f * 254.0f / 255.0f;
        float kr, kg, kb;
        hueFactors(h, kr, kg, kb);
        line[i * 3 + 0] = toByte((kr * s + 127.0f / 255.0f) * 255.0f);
        line[i * 3 + 1] = toByte((kg * s + 127.0f / 255.0f) * 255.0f);
        line[i * 3 + 2] = toByte((kb * s + 127.0f / 255.0f) * 255.0f);
    }
    stripFilled = true;
    update();
}

void ColorSlider::setValueSilently(int value)
{
    const QSignalBlocker blocker(this);
    setValue(value);
}

void ColorSlider::paintEvent(QPaintEvent *e)
{
    if (stripFilled && !stripImage.isNull()) {
        // The strip goes first so that the slider paints over it, and this painter ends with the
        // block because a widget takes only one active painter at a time.
        QPainter painter(this);
        const int stripHeight = static_cast<int>(height() * 0.25);
        painter.drawImage(QPoint(0, static_cast<int>(height() * 0.6)),
                          stripImage.scaled(width(), stripHeight, Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation));
    }
    Slider::paintEvent(e);
}
