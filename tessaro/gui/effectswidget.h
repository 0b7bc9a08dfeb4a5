#pragma once
// The effects catalogue panel.
//
// STAND-IN, to be completed by the effects panel's own work: it carries only the slots the
// engine connects to the effects loader.

#include <QSize>
#include <QWidget>

#include "presets/preset.h"

class EffectsWidget : public QWidget {
    Q_OBJECT
public:
    explicit EffectsWidget(QWidget *parent = nullptr) : QWidget(parent) {}

public slots:
    void addEffect(Effect effect) { Q_UNUSED(effect) }
    void prepareDummy(EffectList effects, QSize size) { Q_UNUSED(effects) Q_UNUSED(size) }
};
