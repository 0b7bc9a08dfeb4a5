#pragma once
// Background thread of the histogram panel: renders the panel's small copy of the photo with the
// panel's own edit state, counts the histograms into that state and draws the histogram picture.

#include "render/cpurendererthread.h"

#include <QImage>
#include <QThread>

class Preset;

class HistogramThread : public QThread {
    Q_OBJECT
public:
    explicit HistogramThread(QObject *parent = nullptr);

    // `source` is what the renderer writes (RGB888); the histogram image is replaced by the new
    // picture at the end of a run. The panel keeps all three untouched until finished.
    void setParameters(QImage *source, Preset *preset, QImage *histogramImage, float scale);
    // Configured by the panel with its own FxThreads.
    CpuRendererThread &renderer() { return m_renderer; }

    // Dither of a pixel by its index: a fixed value in -2..2.
    static int dither(quint32 index);
    // Counts `image` (RGB888) into the preset's four histogram tables, compressed by n^0.8.
    static void countHistogram(const QImage &image, Preset &preset);
    // The histogram picture of the preset's tables and channel in the given size; a null image
    // for an unknown channel.
    static QImage drawHistogram(const Preset &preset, const QSize &size);

protected:
    void run() override;

private:
    CpuRendererThread m_renderer;
    QImage *source = nullptr;
    QImage *histogramImage = nullptr;
    Preset *preset = nullptr;
    float scale = 1.0f;
};
