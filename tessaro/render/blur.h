#pragma once
// CPU blurs and downscaling.
//
// The main blur is a separable 17-tap Gaussian-like filter whose taps sit at fractional offsets
// r × t (t = -1 .. 1 in steps of 1/8) around each pixel. Radii above 8 are handled on a halved
// copy of the image (the radius halves with it), so the cost does not grow with the radius.
// All routines may be called from any thread and keep no state; src and dst may be one image.

#include <QImage>

// Blurred copy of src as Format_RGB888 of src's size (alpha discarded).
void blurImage(const QImage &src, QImage &dst, float radius);
// The same with the alpha channel blurred too; dst is Format_RGBA8888.
void blurImageRgba(const QImage &src, QImage &dst, float radius);
// Draws src blurred by Qt's own image blur over dst; dst keeps its size and format.
void blurImageQt(const QImage &src, QImage &dst, float radius);

// One horizontal pass of the kernel over every row of a 32-bit image (RGBA8888 in the pipeline;
// any 32-bit format with alpha in the fourth byte works). dst becomes an image of src's size and
// format. blurRowsRgb filters the first three bytes and copies the alpha; blurRowsRgba filters
// all four. Rows are shared among the OpenMP threads.
void blurRowsRgb(const QImage &src, QImage &dst, float radius);
void blurRowsRgba(const QImage &src, QImage &dst, float radius);
// The same pass on the calling thread only.
void blurRowsSerial(const QImage &src, QImage &dst, float radius, bool withAlpha);

// Three-tap smoothing of an RGB888 image (horizontal, then vertical); dst is RGB888.
void smoothImage(const QImage &src, QImage &dst, float strength);

// src scaled to size with the bytes of QImage::scaled(size, Qt::IgnoreAspectRatio,
// Qt::SmoothTransformation). Premultiplied ARGB32 images are scaled here with the rows of the
// result shared among the OpenMP threads (Qt shares its work by the source size, so a small image
// scaled up runs on one thread); other formats go to Qt.
QImage smoothScaled(const QImage &src, QSize size);

// With on, the routines above use only the instructions every x86-64 processor has, as they do
// on one without AVX2 (the results are the same bytes either way). For tests.
void setBlurBaselineOnly(bool on);

// A new RGBA8888 image of half the width and height (rounded down) by 2 × 2 averaging.
QImage downscaleHalf(const QImage &src);
