#pragma once
// Background loader of the LUT catalogue with previews of the photo through each table.
//
// STAND-IN, to be completed by the LUT loader's own work: it carries its folder and its signals,
// and run() loads nothing yet.

#include <QSize>
#include <QString>
#include <QThread>

#include "presets/preset.h"

class LutLoader : public QThread {
    Q_OBJECT
public:
    LutLoader() = default;

    QString folder = QStringLiteral("lut");

signals:
    void prepareDummy(EffectList effects, QSize size);
    void lutLoaded(Effect effect);
    void refresh();

protected:
    void run() override {}
};
