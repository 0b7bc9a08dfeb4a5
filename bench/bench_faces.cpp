// Face detection and face-mask timings: the astronaut photo scaled to 4000 px height inside a
// 6000 × 4000 frame. Prints model load, recognition (goal < 1 s) and mask building at 24 MP
// (goal < 250 ms per face) in milliseconds.

#include "algorithms/facemasks.h"
#include "algorithms/facerecognize.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

// A digest of everything the mask build writes, so a faster build can be checked for equal output.
QByteArray maskDigest(const Face &face)
{
    // The digest depends on the order of the calls below as well as on the values, so digests
    // compare only between builds that hash the same fields in the same order.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const auto addImage = [&hash](const QImage &image) {
        // The size goes in first, so that images with the same bytes but another shape differ,
        // such as 2x8 and 4x4.
        const QByteArray size = QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height());
        hash.addData(size);
        // Hashed row by row because QImage pads each scan line to a multiple of 4 bytes, and the
        // padding may hold anything. Of an 8-bit row 175 pixels wide, 175 bytes count and the
        // 176th is left out.
        for (int y = 0; y < image.height(); ++y)
            hash.addData(reinterpret_cast<const char *>(image.constScanLine(y)),
                         image.width() * image.depth() / 8);
    };
    for (const FaceMask &m : face.masks) {
        addImage(m.mask);
        // 17 significant digits identify a double exactly, so even the smallest shift of a mask
        // changes the digest.
        hash.addData(QByteArray::number(m.pos.x(), 'g', 17) + ',' + QByteArray::number(m.pos.y(), 'g', 17));
    }
    addImage(face.wrinklesMask);
    for (const rgb8 &c : {face.skinColor, face.cheekColor1, face.cheekColor2})
        hash.addData(QByteArray::number(c.r) + ',' + QByteArray::number(c.g) + ',' + QByteArray::number(c.b));
    for (int v : {face.skinALimit, face.skinBLimit, face.eyesMean, face.browsMean, face.lipsMean})
        hash.addData(QByteArray::number(v) + ';');
    return hash.result().toHex().left(16);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString photoPath = QStringLiteral(BENCH_PHOTO_DIR "/astronaut.png");
    const QImage astronaut(photoPath);
    if (astronaut.isNull()) {
        std::fprintf(stderr, "missing %s: run scripts/install-deps.sh\n", qPrintable(photoPath));
        return 1;
    }
    if (!QDir::setCurrent(QStringLiteral(BENCH_BIN_DIR)) || !QFile::exists(QStringLiteral("faces.dat"))) {
        std::fprintf(stderr, "missing faces.dat beside the binaries: install libdlib-data and build\n");
        return 1;
    }
    QImage frame(6000, 4000, QImage::Format_RGB888);
    frame.fill(QColor(40, 45, 50));
    {
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The square fills the frame's height and leaves 1000 px of plain background on either
        // side. The enclosing block ends the painter before the frame is used.
        painter.drawImage(QRect(1000, 0, 4000, 4000), astronaut);
    }

    FaceRecognize recognize;
    QElapsedTimer timer;
    timer.start();
    recognize.startLoader();
    // Waiting here keeps the model load out of the recognition times.
    if (!recognize.waitLoader()) {
        std::fprintf(stderr, "model: %s\n", qPrintable(recognize.loaderError()));
        return 1;
    }
    std::printf("model load:      %6lld ms\n", timer.elapsed());

    qint64 best = -1;
    for (int run = 0; run < 3; ++run) {
        timer.restart();
        recognize.recognize(frame);
        // Polling adds about a millisecond at most to the figure, and the faces are read only
        // after the run has ended.
        while (recognize.isRunning())
            QThread::msleep(1);
        const qint64 ms = timer.elapsed();
        best = best < 0 ? ms : qMin(best, ms);
    }
    std::printf("recognition:     %6lld ms (goal < 1000), %d face(s)\n", best, int(recognize.faces().size()));
    // The mask runs below take the first face, which an empty list does not have.
    if (recognize.faces().isEmpty())
        return 1;

    best = -1;
    QByteArray digest;
    for (int run = 0; run < 3; ++run) {
        // Each run starts from a fresh copy of the recognised face, taken before the clock
        // restarts, so no run builds on the masks of the one before.
        Face face = recognize.faces().first();
        timer.restart();
        FaceMasks::createMasks(face, frame);
        const qint64 ms = timer.elapsed();
        best = best < 0 ? ms : qMin(best, ms);
        // Hashed after the time is read, so the digest does not count towards the mask figure.
        digest = maskDigest(face);
    }
    std::printf("masks at 24 MP:  %6lld ms per face (goal < 250), output %s\n", best, digest.constData());
    return 0;
}
