#pragma once
// The choice of one face in the portrait and face-reshaping tools.
//
// STAND-IN, to be completed by the portrait tools' own work: it carries only its initial state.

#include "tools/canvastool.h"

class FacePicker : public CanvasTool {
    Q_OBJECT
public:
    explicit FacePicker(QObject *parent = nullptr) : CanvasTool(parent) {}

    int selectedFace = -1; // -1: none
    int hoveredFace = -1;  // -1: none
    bool moved = false;

    void resetSelection() { selectedFace = -1; }
};
