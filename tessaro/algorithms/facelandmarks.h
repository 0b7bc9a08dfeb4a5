#pragma once
// The face model behind detection: dlib's frontal face detector and a 68-point shape predictor.
// dlib's headers stay inside facelandmarks.cpp; its compile cost is paid once.

#include <QImage>
#include <QPolygon>
#include <QString>
#include <QVector>
#include <atomic>
#include <memory>

class FaceLandmarks {
public:
    FaceLandmarks();
    ~FaceLandmarks();
    FaceLandmarks(const FaceLandmarks &) = delete;
    FaceLandmarks &operator=(const FaceLandmarks &) = delete;

    // Reads the shape predictor; on failure error holds the reason (dlib's text) and the
    // predictor stays empty. Writes nothing else.
    bool loadPredictor(const QString &path, QString &error);
    // Builds the detector from dlib's built-in frontal face model. Decoding that model takes
    // over a second of one core, so with `cacheFile` the decoded detector is kept there and
    // read back on the next start; a cache that is missing, damaged, from another dlib or not a
    // sound detector (its window and weights checked before dlib reads it) is
    // decoded anew and written again.
    bool loadDetector(QString &error, const QString &cacheFile = QString());
    // How often the built-in model was decoded in this process (tests).
    static int builtInDecodes();

    // Detects faces on a Grayscale8 image (adjust threshold 0) and predicts each face's shape.
    // One polygon per face in the detector's order (highest score first); points are whole
    // pixels of the image. Throws std::exception on failure. When `cancel` is set between two
    // steps (the search, each face's shape), the search ends early with no faces.
    QVector<QPolygon> detect(const QImage &grey, const std::atomic<bool> *cancel = nullptr) const;

private:
    struct Model;
    std::unique_ptr<Model> model;
};
