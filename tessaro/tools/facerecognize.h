#pragma once
// Face detection: finds the faces of the open photo and their landmarks in threads of its own.
//
// STAND-IN, to be completed by the face detection work: no behaviour yet.

#include <QObject>

class FaceRecognize : public QObject {
    Q_OBJECT
public:
    explicit FaceRecognize(QObject *parent = nullptr) : QObject(parent) {}
};
