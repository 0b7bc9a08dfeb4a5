#pragma once
// What the CPU renderer needs to know of the background extraction's panel while it shows the
// cut-out tool's marking steps.

namespace CutoutView {

// Opacity in percent of the object mask over the photo in the marking steps: 0 shows the
// background parts as bare checkerboard, 100 hides the mask. Process-wide, 50 until the
// background-extraction panel sets it; read once per render.
int maskOpacity();
void setMaskOpacity(int percent);

} // namespace CutoutView
