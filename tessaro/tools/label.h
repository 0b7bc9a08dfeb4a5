#pragma once
// The text and sticker layer tool: selects, moves, scales and rotates the layers.
//
// STAND-IN, to be completed by the text layer tool's own work: no behaviour yet.

#include "presets/labelpreset.h"
#include "tools/canvastool.h"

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

signals:
    void updateGui(LabelPreset preset);
    void setEnableControl(bool enabled);
    void labelMode();
    void stickerMode();
    void checkLabelButtons();
};
