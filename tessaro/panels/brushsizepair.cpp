/*
 * Keeps a slider and a spin box in step by a factor of ten, blocking the receiver's signals so
 * updates cannot echo.
 */
#include "panels/brushsizepair.h"

#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace BrushSizePair {

void spinFollows(QDoubleSpinBox *spin, int sliderValue)
{
    const QSignalBlocker block(spin);
    spin->setValue(sliderValue / 10.0);
}

void sliderFollows(QSlider *slider, double spinValue)
{
    const QSignalBlocker block(slider);
    // Rounds, since truncation could lose a tenth.
    slider->setValue(int(std::lround(spinValue * 10.0)));
}

} // namespace BrushSizePair
