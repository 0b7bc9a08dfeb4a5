#pragma once
// The render factor of the colorizer library: chosen in the View menu's "Colorize quality"
// submenu, read by the colorization's worker thread, hence atomic.

#include <atomic>

extern std::atomic<int> renderFactor;

// The factor at start, before the stored quality is applied.
constexpr int DefaultRenderFactor = 33;
