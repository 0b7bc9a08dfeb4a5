#pragma once
// One page of eight colour-range rows (Reds … Magentas), each a name, a slider and a spin box
// that always show the same value. The colour-correction panel sets the ranges and reads and
// writes the values through the two lists; the page knows nothing of the edit state.

#include <QSpinBox>
#include <QVector>
#include <QWidget>

#include "gui/slider.h"

namespace Ui {
class ColorCorrectionComponent;
}

class ColorCorrectionComponent : public QWidget {
    Q_OBJECT
public:
    explicit ColorCorrectionComponent(QWidget *parent = nullptr);
    ~ColorCorrectionComponent() override;

    // Index = colour range; null where a control is missing from the form.
    QVector<Slider *> sliders;
    QVector<QSpinBox *> spinBoxes;

private:
    Ui::ColorCorrectionComponent *ui;
};
