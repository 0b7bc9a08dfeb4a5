/*
 * Stores a source and the last edit state accepted for it.
 */
#include "gui/histogramwidget.h"

HistogramWidget::HistogramWidget(QWidget *parent) : QWidget(parent) {}

HistogramWidget::~HistogramWidget() = default;

void HistogramWidget::setSourceImage(const QImage &image, const QImage &texture)
{
    sourceImage = image;
    toneTexture = texture;
}

void HistogramWidget::compute(Preset &given, bool force)
{
    if (!computeEnabled)
        return;
    // Replacing the source does not clear the stored state, so an equal state is accepted for a
    // new image only when forced.
    if (!force && preset.isEqual(given, false, true))
        return;
    if (sourceImage.isNull())
        return;
    preset = given;
}
