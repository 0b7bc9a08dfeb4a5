#pragma once
// Automatic colorization of black-and-white photos, by two roads: the Caffe colorization network
// run here through OpenCV (`colorize`), or the outside colorizer library (`colorizeNew`).

#include <QImage>

// The progress callback handed to the colorizer library; the busy dialog animates on its own.
void colorizeProgress(int value);

class Colorize {
public:
    // RGB888 in, RGB888 out at the input's size, or null on failure (logged). The network
    // predicts the colour from the lightness at 224 × 224; the photo keeps its own lightness.
    // The input is not modified.
    static QImage colorize(QImage &image);
    // RGBA8888 in, RGBA8888 out at the input's size through the colorizer library at the current
    // render factor, or null on failure (logged).
    static QImage colorizeNew(QImage &image);
};
