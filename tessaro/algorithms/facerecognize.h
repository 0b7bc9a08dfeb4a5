#pragma once
// Face detection: finds the faces of the open photo and their 68 landmarks in threads of its own,
// then writes one portrait record per face into the current document and says what it found.

#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <functional>
#include <utility>
#include <memory>
#include <vector>

#include "algorithms/facelandmarks.h"
#include "presets/face.h"

class Document;
class Preset;

// Loads the landmark model once.
class FaceRecognizeLoader : public QThread {
    Q_OBJECT
public:
    QString error;
    QString modelFile;
    // Where the decoded detector is kept between starts (empty: decoded every time).
    QString detectorCache;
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
    // Let go by the run once it has its reduced copy.
    QImage image;
    const FaceLandmarks *model = nullptr;
    // Set by the GUI thread when the result is no longer wanted; read between the run's steps.
    std::atomic<bool> cancelled{false};
    // Which detection this is (FaceRecognize numbers them).
    quint64 number = 0;

    // Searches `image` scaled to fit maxSize (up or down) in grey; landmarks become fractions of
    // the scaled size. On error `faces` is left empty and `error` holds the reason; when
    // cancelled, `faces` is empty.
    void detect(const QSize &maxSize);

protected:
    void run() override;
};

class FaceRecognize : public QObject {
    Q_OBJECT
public:
    explicit FaceRecognize(QObject *parent = nullptr);
    // Cancels the detections and waits for every thread: they use this object's model.
    ~FaceRecognize() override;

    // The model file, relative to the working folder.
    QString modelFile = QStringLiteral("faces.dat");
    // Where the decoded face detector is kept between starts; null: "faceDetector.dat" in the
    // application's cache folder, looked up when the loader starts; empty: not kept.
    QString detectorCache;
    // The auto-portrait values, relative to the working folder.
    QString autoPortraitFile = QStringLiteral("auto/portrait.json");

    // The document the photo being searched belongs to: the current one of whoever owns the
    // recogniser. Without it nothing is ever filled.
    void setDocumentSource(std::function<Document *()> source) { documentSource = std::move(source); }

    // False when the environment variable TESSARO_NO_FACE_DETECTION is set: test executables set
    // it, so a window does not spend a second and a half loading the model unless a test asks.
    static bool detectionEnabled();

    // Loads the model in the background; once only. The first search starts it when nobody did.
    void startLoader();
    // Waits for the loader; true when the model loaded without error.
    bool waitLoader();
    // Starts detection on the current document's working image (the caller's copy or a shared
    // one: the detection only reads it). A detection still running is cancelled and its result
    // dropped. Does nothing after a failed model load. Never waits for the model: while it
    // loads, the detection is queued and starts when the loader ends (or when
    // waitAndFillPreset asks for its result).
    void recognize(const QImage &image);
    // A detection is under way: searching, or queued behind the model's loading.
    bool isRunning() const { return queued || recognizer->isRunning(); }
    // The document is going away: its detection ends at the next step, in the background (nobody
    // waits for it), and its faces are never written anywhere.
    void cancel();
    // Waits for the running detection and, once per detection, writes one portrait record per
    // face (with its masks) into the document it was started for, when that one is still the
    // current document, and prepares the auto portrait values (autoPortraitChosen, then
    // autoPortraitApplied once they are in the edit state). With faces, facesFilled follows.
    void waitAndFillPreset();
    void loadAutoPortrait();

    // The faces of the last finished detection (after waitAndFillPreset, or after waiting).
    const QVector<Face> &faces() const { return recognizer->faces; }
    const QString &loaderError() const { return loader.error; }
    const QString &recognizeError() const { return recognizer->error; }
    // Cancelled detections whose threads have not ended yet.
    int abandonedCount() const { return int(abandoned.size()); }
    bool isFilled() const { return filled; }
    // Marks the last detection as written, so a fill leaves documents alone (for code that puts
    // faces into a document by hand).
    void setFilled(bool value) { filled = value; }
    const QJsonObject &autoPortraitValues() const { return autoPortrait; }

signals:
    // The first faces of a photo without automatic improvement switch the auto portrait on: the
    // flags are set in `preset` (the current document's edit state).
    void autoPortraitChosen(Preset &preset);
    // ... and its values are applied to `preset`; the edit state wants showing and computing.
    void autoPortraitApplied(Preset &preset);
    // Faces were written into `preset`; `searched` is the picture they were found in.
    void facesFilled(const Preset &preset, const QImage &searched);

public slots:
    void innerLoaderFinished();

private:
    // Moves the current detection aside (cancelled) and puts a fresh, idle one in its place.
    void abandonCurrent();
    // Deletes the abandoned detections whose threads have ended, and detection `ended`, which
    // has signalled its end.
    void dropFinished(quint64 ended = 0);
    // Starts the detection queued behind the loader, which has ended; dropped if it failed.
    void startQueued();
    Document *currentDocument() const;

    FaceRecognizeLoader loader;
    std::unique_ptr<Recognizer> recognizer;
    std::vector<std::unique_ptr<Recognizer>> abandoned;
    // Numbers the detections; 0 while none is current.
    quint64 runs = 0;
    quint64 currentRun = 0;
    // The document the current detection was started for.
    const Document *target = nullptr;
    bool filled = false;
    // The current detection waits for the loader to end before it starts.
    bool queued = false;
    QJsonObject autoPortrait;
    FaceLandmarks model;
    std::function<Document *()> documentSource;
};
