#pragma once
// The colour balance block of the Colors tab: a light and a dark level per colour channel, and
// the handler of the "Color" autocorrection box, which runs the automatic curves and remembers
// the curves it replaced in the edit state.

#include <QWidget>

class Preset;

namespace Ui {
class ColorBalanceWidget;
}

class ColorBalanceWidget : public QWidget {
    Q_OBJECT
public:
    explicit ColorBalanceWidget(QWidget *parent = nullptr);
    ~ColorBalanceWidget() override;

    // Writes the six levels and derives each channel's range.
    void readPreset(Preset &preset);
    // Shows the levels without valueChanged.
    void setPreset(const Preset &preset);
    // Double-click defaults of the six sliders.
    void setDefault(const Preset &preset);
    // The "Color" box: checked runs the automatic curves after remembering the colour balance
    // and the curves; cleared puts the remembered curves back. Nothing without a photo.
    void colorAutoCorrection(bool checked);

signals:
    void valueChanged();

private:
    void setLevels(const Preset &preset);

    Ui::ColorBalanceWidget *ui;
};
