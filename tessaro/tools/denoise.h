#pragma once
// The noise reduction's full-image passes: the settled strength is baked into the working image
// from the unprocessed file image with G'MIC's Haar-wavelet denoiser, and Apply makes the result
// the photo's new base.

#include <QObject>
#include <QString>

class Denoise : public QObject {
    Q_OBJECT
public:
    explicit Denoise(QObject *parent = nullptr) : QObject(parent) {}

    // The G'MIC command for a strength of 1..100: "-denoise_haar σ,0,n" with σ = max(1, v / 10)
    // and n = max(2, v / 15).
    static QString command(int strength);

    // mainImg = mainFileImg denoised at the current strength (strength 0: the file image itself,
    // also as originImg). True on success or with nothing to do; false when G'MIC failed, the
    // working image then being left as it was.
    bool denoiseScaled();
    // The working image becomes the base: originImg, mainFileImg and croppedFileImg. Always true.
    bool commit();

    // The GPU preference when the tool opened.
    bool useGpu = false;
};
