#pragma once
// Background loader of the portrait presets.
//
// STAND-IN, to be completed by the portrait preset loader's own work: it carries its folder, and
// run() loads nothing yet.

#include <QString>
#include <QThread>

class GlamourLoader : public QThread {
    Q_OBJECT
public:
    GlamourLoader() = default;

    QString folder = QStringLiteral("perfectPortrait");

protected:
    void run() override {}
};
