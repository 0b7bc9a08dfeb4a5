#pragma once
// The noise reduction's full-image passes.
//
// STAND-IN, to be completed by the noise reduction's own work: no behaviour yet.

#include <QObject>

class Denoise : public QObject {
    Q_OBJECT
public:
    explicit Denoise(QObject *parent = nullptr) : QObject(parent) {}

    // The GPU preview was in use when the tool opened.
    bool gpuWasOn = false;
};
