#pragma once
// A slider with a colour strip under its groove. The panels give their colour sliders groove
// pictures through the style sheet; the strip fillers are for callers that want a computed ramp.

#include "gui/slider.h"

#include <QImage>

class ColorSlider : public Slider {
    Q_OBJECT
public:
    explicit ColorSlider(QWidget *parent = nullptr);

    // from and to pack red, green and blue bytes, red in the lowest byte.
    void setColorRamp(int from, int to);
    void setGreyRamp(uchar from, uchar to);
    // Hue in degrees, saturation and lightness 0..255.
    void setHslRamp(int h1, int s1, int l1, int h2, int s2, int l2);
    // The whole hue circle at an amount running from `from` to `to` (0 gives grey 127).
    void setHueRamp(int from, int to);
    void setValueSilently(int value);

    const QImage &strip() const { return stripImage; }

protected slots:
    void paintEvent(QPaintEvent *e) override;

private:
    QImage stripImage;
    // Whether a filler has written the strip; an unwritten strip is not drawn.
    bool stripFilled = false;
};
