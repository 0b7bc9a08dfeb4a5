#include "algorithms/facerecognize.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QMessageBox>
#include <QStandardPaths>

#include <system_error>
#include <thread>

#include "algorithms/facemasks.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "presets/glamourpreset.h"
#include "presets/packedpicture.h"
#include "presets/preset.h"

namespace {

const char *const OrangeOnWhite = "\033[48;5;166m\033[38;5;15m";

} // namespace

void FaceRecognizeLoader::run()
{
    if (!model)
        return;
    error.clear();
    // The detector is decoded from dlib's built-in model while the predictor is read from its
    // file: each takes about a second of one core, and the first search waits for both.
    QString detectorError;
    bool detectorLoaded = false;
    std::thread detectorThread;
    try {
        detectorThread = std::thread([this, &detectorError, &detectorLoaded] {
            detectorLoaded = model->loadDetector(detectorError, detectorCache);
        });
    } catch (const std::system_error &) {
        // No thread to be had: one after the other.
    }
    const bool predictorLoaded = model->loadPredictor(modelFile, error);
    if (detectorThread.joinable())
        detectorThread.join();
    else
        detectorLoaded = model->loadDetector(detectorError, detectorCache);
    if (!predictorLoaded)
        qDebug().noquote() << LogColor::Warning + error;
    if (!detectorLoaded) {
        error = error.isEmpty() ? detectorError : error + QLatin1Char('\n') + detectorError;
        qDebug().noquote() << LogColor::Warning + error;
    }
}

void Recognizer::run()
{
    detect(QSize(2048, 2048));
}

void Recognizer::detect(const QSize &maxSize)
{
    // Faces of an earlier photo must never survive into this one's result.
    faces.resize(0);
    error.clear();
    if (!model || image.isNull())
        return;
    try {
        // `image` stays: the faces' masks and portraits are made from the very picture searched.
        const QImage scaled = image.scaled(maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_Grayscale8);
        if (cancelled)
            return;
        const float w = scaled.width();
        const float h = scaled.height();
        const QVector<QPolygon> shapes = model->detect(scaled, &cancelled);
        if (cancelled)
            return;
        for (const QPolygon &shape : shapes) {
            if (shape.size() != Face::LandmarkCount)
                continue;
            Face face;
            face.landmarks.reserve(Face::LandmarkCount);
            for (const QPoint &p : shape)
                face.landmarks.append(QPointF(p.x() / w, p.y() / h));
            face.buildPartPolygons();
            faces.append(face);
        }
    } catch (const std::exception &e) {
        faces.resize(0);
        error = QString::fromLocal8Bit(e.what());
    }
}

FaceRecognize::FaceRecognize(QObject *parent) : QObject(parent), recognizer(new Recognizer)
{
    connect(&loader, &QThread::finished, this, &FaceRecognize::innerLoaderFinished);
}

FaceRecognize::~FaceRecognize()
{
    recognizer->cancelled = true;
    for (const std::unique_ptr<Recognizer> &old : abandoned)
        old->cancelled = true;
    loader.wait();
    recognizer->wait();
    for (const std::unique_ptr<Recognizer> &old : abandoned)
        old->wait();
}

bool FaceRecognize::detectionEnabled()
{
    return !qEnvironmentVariableIsSet("TESSARO_NO_FACE_DETECTION");
}

Document *FaceRecognize::currentDocument() const
{
    return documentSource ? documentSource() : nullptr;
}

void FaceRecognize::startLoader()
{
    if (loader.isRunning() || loader.isFinished())
        return;
    loader.model = &model;
    loader.modelFile = modelFile;
    // Looked up only now: the application's name decides the folder.
    if (detectorCache.isNull()) {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        detectorCache = cache.isEmpty() ? QStringLiteral("") : cache + QStringLiteral("/faceDetector.dat");
    }
    loader.detectorCache = detectorCache;
    loader.start(QThread::InheritPriority);
}

bool FaceRecognize::waitLoader()
{
    loader.wait();
    return loader.error.isEmpty();
}

void FaceRecognize::recognize(const QImage &image)
{
    startLoader();
    if (loader.isFinished() && !loader.error.isEmpty())
        return;
    // Each detection searches with its own copy of the detector: an abandoned one may still run
    // beside the new one.
    abandonCurrent();
    filled = false;
    target = currentDocument();
    const quint64 run = ++runs;
    currentRun = run;
    Recognizer *current = recognizer.get();
    current->number = run;
    current->image = image;
    current->model = &model;
    // The end arrives queued, maybe after this detection was abandoned: only the current one fills.
    connect(current, &QThread::finished, this, [this, run] {
        if (run == currentRun)
            waitAndFillPreset();
        else
            dropFinished(run);
    });
    queued = !loader.isFinished();
    if (!queued)
        current->start(QThread::InheritPriority);
}

void FaceRecognize::startQueued()
{
    if (!queued)
        return;
    queued = false;
    if (loader.error.isEmpty())
        recognizer->start(QThread::InheritPriority);
}

void FaceRecognize::cancel()
{
    abandonCurrent();
    filled = true;
    target = nullptr;
}

void FaceRecognize::abandonCurrent()
{
    dropFinished();
    currentRun = 0;
    queued = false;
    // A detection never started, or ended, has nothing to stop.
    if (recognizer->isRunning()) {
        recognizer->cancelled = true;
        abandoned.push_back(std::move(recognizer));
    }
    recognizer.reset(new Recognizer);
}

void FaceRecognize::dropFinished(quint64 ended)
{
    for (auto it = abandoned.begin(); it != abandoned.end();) {
        // A thread that has signalled its end leaves at once: waiting for it costs nothing.
        if ((*it)->number == ended)
            (*it)->wait();
        if ((*it)->wait(0))
            it = abandoned.erase(it);
        else
            ++it;
    }
}

void FaceRecognize::innerLoaderFinished()
{
    startQueued();
    if (loader.error.isEmpty())
        return;
    QMessageBox::warning(nullptr, tr("Error"), loader.error, QMessageBox::Ok, QMessageBox::NoButton);
}

void FaceRecognize::loadAutoPortrait()
{
    if (!autoPortrait.isEmpty())
        return;
    QFile file(autoPortraitFile);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << OrangeOnWhite + QStringLiteral("Couldn't open file:") << autoPortraitFile
                           << file.errorString();
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    if (!doc.isNull())
        autoPortrait = doc.object();
    else
        qDebug().noquote() << OrangeOnWhite + tr("Json is empty:") << autoPortraitFile
                           << parseError.errorString();
}

void FaceRecognize::waitAndFillPreset()
{
    if (filled)
        return;
    if (queued) {
        loader.wait();
        startQueued();
    }
    recognizer->wait();
    filled = true;
    if (!recognizer->error.isEmpty())
        qDebug().noquote() << LogColor::Warning + recognizer->error;

    Document *doc = currentDocument();
    // Faces found on another photo belong to no document now.
    if (!doc || (target && doc != target)) {
        recognizer->image = QImage();
        return;
    }
    loadAutoPortrait();

    Preset &preset = doc->preset;
    AutoImprovePreset &autoImprove = preset.autoImprove;
    preset.glamourPresets.resize(0);
    autoImprove.portraits.resize(0);
    const QImage &working = preset.mainImg;
    for (const Face &face : recognizer->faces) {
        GlamourPreset glamour;
        glamour.face = face;
        FaceMasks::createMasks(glamour.face, recognizer->image);
        preset.glamourPresets.append(glamour);
        if (!autoPortrait.isEmpty())
            autoImprove.portraits.append(glamour);
    }
    if (!autoPortrait.isEmpty())
        glamourPresetsFromJson(autoPortrait, autoImprove.portraits, QString());

    // The steps recorded of this very image while the search ran (the opened state at least)
    // get the faces too: undoing a portrait step must land on the faces as found, not on none.
    if (!preset.glamourPresets.isEmpty()) {
        for (Preset &entry : doc->history) {
            // A step may keep its picture packed: its key still says which picture it is.
            const qint64 key = PackedPictures::key(entry.mainImg);
            if (!entry.glamourPresets.isEmpty() || key == 0 || key != working.cacheKey())
                continue;
            entry.glamourPresets = preset.glamourPresets;
            entry.autoImprove.portraits = autoImprove.portraits;
        }
    }

    if (!recognizer->faces.isEmpty() && autoImprove.value == 0) {
        autoImprove.portrait = true;
        autoImprove.curve = true;
        autoImprove.contrast = true;
        autoImprove.hdr = false;
        autoImprove.exposure = false;
        autoImprove.vibrance = false;
        autoImprove.sky = false;
        emit autoPortraitChosen(preset);
        if (!doc->history.isEmpty()) {
            Preset &last = doc->history.last();
            last.autoImprove = autoImprove;
        }
        AutoImprovePreset &opening = doc->initialPreset.autoImprove;
        opening.portrait = autoImprove.portrait;
        opening.curve = autoImprove.curve;
        opening.contrast = autoImprove.contrast;
        opening.hdr = autoImprove.hdr;
        opening.exposure = autoImprove.exposure;
        opening.vibrance = autoImprove.vibrance;
        opening.sky = autoImprove.sky;
        if (autoImprove.value == 0)
            autoImprove.saveCurrent(preset);
        autoImprove.applyTo(preset);
        emit autoPortraitApplied(preset);
    }
    // The picture the faces were found in (already a copy of its own), not whatever the working
    // image has become meanwhile, such as an extraction's background.
    if (!recognizer->faces.isEmpty())
        emit facesFilled(preset, recognizer->image);
    // The loader holds its own reference; the search's may be an old working image.
    recognizer->image = QImage();
    qDebug().noquote() << LogColor::Reset + QStringLiteral("GlamourWidget::recognizeFinished")
                       << recognizer->faces.size();
}
