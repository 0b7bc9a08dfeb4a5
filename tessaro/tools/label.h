#pragma once
// The text and sticker layer tool: selects, moves, scales and rotates the layers.
//
// STAND-IN, to be completed by the text layer tool's own work: no behaviour yet.

#include "presets/labelpreset.h"
#include "tools/canvastool.h"

class Preset;
class QPainter;
class QPointF;
class QRectF;
class QTransform;

class Label : public CanvasTool {
    Q_OBJECT
public:
    explicit Label(QObject *parent = nullptr) : CanvasTool(parent) {}

    // STAND-IN, to be completed by the text layer tool: copies the working text-layer record into
    // the selected layer.
    void updateSelected(Document *document) { Q_UNUSED(document) }
    // STAND-IN, to be completed by the text layer tool: removes every text and sticker layer of
    // the current document.
    void reset() {}

    // STAND-IN, to be completed by the text layer tool: layer commands and the selection.
    void addLabel() {}
    void addSticker() {}
    void deleteLabel() {}
    void resetSelection() { selectedIndex = -1; }
    bool selected() const { return selectedIndex >= 0; }
    int selectedIndex = -1;

    // STAND-IN, to be completed by the text layer rendering: paints the text and sticker layers
    // of `preset`; nothing yet.
    void draw(QPainter &painter, Preset *preset, const QTransform &transform, const QPointF &offset,
              const QRectF &visible, bool onScreen)
    {
        Q_UNUSED(painter) Q_UNUSED(preset) Q_UNUSED(transform) Q_UNUSED(offset) Q_UNUSED(visible)
        Q_UNUSED(onScreen)
    }

signals:
    void updateGui(LabelPreset preset);
    void setEnableControl(bool enabled);
    void labelMode();
    void stickerMode();
    void checkLabelButtons();
};
