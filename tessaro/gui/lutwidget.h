#pragma once
// The LUT catalogue panel.
//
// STAND-IN, to be completed by the LUT panel's own work: it carries only the slots the engine
// connects to the LUT loader, and counts the times the engine empties its list.

#include <QSize>
#include <QWidget>

#include "presets/preset.h"

class LutWidget : public QWidget {
    Q_OBJECT
public:
    explicit LutWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // Removes every item of the preview list.
    void clearList() { ++clearListCalls; }
    int clearListCalls = 0;

public slots:
    void addEffect(Effect effect) { Q_UNUSED(effect) }
    void prepareDummy(EffectList effects, QSize size) { Q_UNUSED(effects) Q_UNUSED(size) }
    void refresh() {}
};
