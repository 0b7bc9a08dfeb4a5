#pragma once
// Background loader of an effects catalogue (the effects, or the RAW presets): announces every
// item with a placeholder, then reports each finished item with its rendered preview.
//
// STAND-IN, to be completed by the effects loader's own work: it carries its folder and its
// signals, and run() loads nothing yet.

#include <QSize>
#include <QString>
#include <QThread>

#include "presets/preset.h"

class EffectsLoader : public QThread {
    Q_OBJECT
public:
    EffectsLoader() = default;

    QString folder = QStringLiteral("effects");

signals:
    void prepareDummy(EffectList effects, QSize size);
    void effectLoaded(Effect effect);

protected:
    void run() override {}
};
