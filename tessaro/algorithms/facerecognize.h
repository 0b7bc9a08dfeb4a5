#pragma once
// Face detection: finds the faces of the open photo and their 68 landmarks in threads of its own,
// then writes one portrait record per face into the current document.

#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVector>

#include "algorithms/facelandmarks.h"
#include "tools/face.h"

// Loads the landmark model once.
class FaceRecognizeLoader : public QThread {
    Q_OBJECT
public:
    QString error;
    QString modelFile;
    FaceLandmarks *model = nullptr;

protected:
    void run() override;
};

// Runs detection on one image.
class Recognizer : public QThread {
    Q_OBJECT
public:
    QString error;
    QVector<Face> faces;
    QImage image;
    const FaceLandmarks *model = nullptr;

    // Searches `image` scaled to fit maxSize (up or down) in grey; landmarks become fractions of
    // the scaled size. On error `faces` is left empty and `error` holds the reason.
    void detect(const QSize &maxSize);

protected:
    void run() override;
};

class FaceRecognize : public QObject {
    Q_OBJECT
public:
    explicit FaceRecognize(QObject *parent = nullptr);
    // Waits for both threads: they use this object's model.
    ~FaceRecognize() override;

    // The model file, relative to the working folder.
    QString modelFile = QStringLiteral("faces.dat");
    // The auto-portrait values, relative to the working folder.
    QString autoPortraitFile = QStringLiteral("auto/portrait.json");

    // False when the environment variable TESSARO_NO_FACE_DETECTION is set: test executables set
    // it, so a window does not spend a second and a half loading the model unless a test asks.
    static bool detectionEnabled();

    void startLoader();
    // Waits for the loader; true when the model loaded without error.
    bool waitLoader();
    // Starts detection on a copy of the document's working image. Does nothing after a failed
    // model load. Callers make sure no detection runs (isRunning / waitAndFillPreset).
    void recognize(const QImage &image);
    bool isRunning() const { return recognizer.isRunning(); }
    // Waits for the running detection and, once per detection, writes one portrait record per
    // face (with its masks) into the current document and prepares the auto portrait values.
    // With faces, the portrait preset loader starts again on the document.
    void waitAndFillPreset();
    void loadAutoPortrait();

    // The faces of the last finished detection (after waitAndFillPreset, or after waiting).
    const QVector<Face> &faces() const { return recognizer.faces; }
    const QString &loaderError() const { return loader.error; }
    const QString &recognizeError() const { return recognizer.error; }
    bool isFilled() const { return filled; }
    // Marks the last detection as written, so a fill leaves documents alone (for code that puts
    // faces into a document by hand).
    void setFilled(bool value) { filled = value; }
    const QJsonObject &autoPortraitValues() const { return autoPortrait; }

public slots:
    void innerLoaderFinished();
    void innerRecognizeFinished();

private:
    FaceRecognizeLoader loader;
    Recognizer recognizer;
    bool filled = false;
    QJsonObject autoPortrait;
    FaceLandmarks model;
};
