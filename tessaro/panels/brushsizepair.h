#pragma once
// The size pair of the brush panels (spot removal and healing, adjustment brush, colouring): a
// slider in tenths of a pixel and a spin box in pixels, each following the other.

class QDoubleSpinBox;
class QSlider;

namespace BrushSizePair {

// The spin box shows the slider's value in pixels, without its own signal.
void spinFollows(QDoubleSpinBox *spin, int sliderValue);
// The slider shows the spin box's value in tenths, without its own signal.
void sliderFollows(QSlider *slider, double spinValue);

} // namespace BrushSizePair
