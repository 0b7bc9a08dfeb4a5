#pragma once
// The histogram panel.
//
// STAND-IN, to be completed by the histogram panel's own work: it keeps the source and the edit
// state it is handed, with the request rules of the real panel, but renders and draws nothing.

#include <QImage>
#include <QWidget>

#include "presets/preset.h"

class HistogramWidget : public QWidget {
    Q_OBJECT
public:
    explicit HistogramWidget(QWidget *parent = nullptr);
    ~HistogramWidget() override;

    // The source the histogram is rendered from (the real panel reduces it to 512 pixels and
    // paints the patch regions on it) and the toning texture laid over it.
    void setSourceImage(const QImage &image, const QImage &toneTexture);
    // Requests a histogram of the source rendered with the edit state; unless forced, nothing
    // happens when it equals the last one (mode not compared, images compared).
    void compute(Preset &preset, bool force);

    // While false, compute does nothing (cleared while a canvas tool drags).
    bool computeEnabled = true;

    QImage sourceImage;
    QImage toneTexture;
    // The edit state of the last accepted request.
    Preset preset;
};
