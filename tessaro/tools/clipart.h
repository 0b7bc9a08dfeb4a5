#pragma once
// The clipart layer tool: selects, moves, scales and rotates the picture layers.
//
// STAND-IN, to be completed by the clipart tool's own work: no behaviour yet.

#include <QVector>

#include "presets/clipartpreset.h"
#include "tools/canvastool.h"

class QPainter;
class QPointF;
class QRectF;
class QSize;
class QTransform;

class Clipart : public CanvasTool {
    Q_OBJECT
public:
    explicit Clipart(QObject *parent = nullptr) : CanvasTool(parent) {}

    // Removes every clipart layer of the list. STAND-IN, to be completed by the clipart tool: the
    // picture cache and the panel's controls are not touched yet.
    void reset(QVector<ClipartPreset> &presets) { presets.clear(); }
    // No clipart selected and no handle active. STAND-IN, to be completed by the clipart tool.
    void resetSelection()
    {
        selectedIndex = -1;
        emit checkUiEnable();
    }
    int selectedIndex = -1;

    // STAND-IN, to be completed by the clipart rendering: paints the clipart layers; nothing yet.
    void draw(QPainter *painter, const QVector<ClipartPreset> &presets, const QTransform &transform,
              const QSize &imageSize, const QPointF &offset, const QRectF &clip, bool onScreen)
    {
        Q_UNUSED(painter) Q_UNUSED(presets) Q_UNUSED(transform) Q_UNUSED(imageSize)
        Q_UNUSED(offset) Q_UNUSED(clip) Q_UNUSED(onScreen)
    }

signals:
    void setUi(ClipartPreset preset);
    void checkUiEnable();
};
