#pragma once
// Face detection: finds the faces of the open photo and their landmarks in threads of its own.
//
// STAND-IN, to be completed by the face detection work: no behaviour yet.

#include <QObject>

class FaceRecognize : public QObject {
    Q_OBJECT
public:
    explicit FaceRecognize(QObject *parent = nullptr) : QObject(parent) {}

    // STAND-INS, to be completed by the face detection: no detection ever runs yet.
    // True while the detection thread runs.
    bool isRunning() const { return false; }
    // Waits for a finished detection and fills the current document's face records.
    void waitAndFillPreset() {}
};
