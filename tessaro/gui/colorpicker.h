#pragma once
// A saturation/value field beside a vertical hue bar; dragging in either picks a colour.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include "presets/rgb8.h"

class ColorPicker : public QWidget {
    Q_OBJECT
public:
    explicit ColorPicker(QWidget *parent = nullptr);

    // Shows the colour; emits nothing.
    void setColor(rgb8 color);
    rgb8 color() const { return m_color; }

    // Moves the field's left edge to `left` (a fraction of the width), keeping its right edge.
    void setFieldLeft(float left);

    // The field and the hue bar in widget pixels for the current size.
    QRect fieldRect() const;
    QRect hueBarRect() const;

    // The picker's own HSV reading of the colour, each 0..1 (hue -1/359 for greys).
    float saturation() const { return m_saturation; }
    float value() const { return m_value; }
    float hue() const { return m_hue; }

    // The picker's conversions: a colour to saturation, value and hue, and back.
    static void toHsv(rgb8 color, float &saturation, float &value, float &hue);
    static rgb8 fromHsv(float saturation, float value, float hue);
    // The average colour of the 5 × 5 screen pixels around a global position; black without a
    // screen to read.
    static rgb8 screenColor(QPoint pos);

signals:
    void colorChanged(rgb8 color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum DragMode { NoDrag = 0, FieldDrag = 1, HueDrag = 2 };

    QRect pixelRect(const QRectF &fractions) const;
    void pick(QPoint pos);
    const QImage &fieldImage(QSize size);
    const QImage &hueBarImage(QSize size);

    QRectF m_fieldArea{0.03, 0.03, 0.8, 0.94};
    QRectF m_hueArea{0.9, 0.03, 0.06, 0.94};
    rgb8 m_color;
    int m_mode = NoDrag;
    float m_saturation = 0;
    float m_value = 0;
    float m_hue = 0;

    // Both pictures change only with the hue (the field) or the size: every other repaint reuses
    // them instead of converting every field pixel again.
    QImage m_field;
    int m_fieldHue = -1;
    QImage m_hueBar;
};
