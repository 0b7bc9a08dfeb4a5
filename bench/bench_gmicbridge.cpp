// Conversions between a 24 MP photo and G'MIC's float list, and the save road's resize with
// sharpening, as the editor runs them on full-resolution photos.
#include "io/gmicbridge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTextStream>

#include <clocale>

namespace {

// Fills each byte of a row from its position, so neighbouring channels differ, alpha included, and
// swapped channels would show in the exact comparison in main(). For i = 40, y = 2: 286 ^ 1 = 287,
// kept as 31 in a byte.
QImage photo(int width, int height, QImage::Format format)
{
    QImage img(width, height, format);
    for (int y = 0; y < height; ++y) {
        uchar *line = img.scanLine(y);
        const int bytes = width * img.depth() / 8;
        for (int i = 0; i < bytes; ++i)
            line[i] = uchar((i * 7 + y * 3) ^ (i >> 5));
    }
    return img;
}

template<typename F>
double bestOf(int runs, F &&job)
{
    // Starts above any real time, so the first run replaces it.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        job();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Comes after the application object, whose constructor takes the locale from the environment
    // on Unix and would undo it.
    std::setlocale(LC_NUMERIC, "C");
    QTextStream out(stdout);
    const int w = 6000, h = 4000;

    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_ARGB32, QImage::Format_Grayscale8}) {
        const QImage image = photo(w, h, format);
        GmicImageList list;
        const double toList = bestOf(3, [&] {
            // Emptied inside the timed job, so each run appends to a fresh list; toImage() below
            // reads the one the last run left.
            list.clear();
            list.append(image);
        });
        QImage back;
        const double toQImage = bestOf(3, [&] { back = list.toImage(0, format); });
        out << "24 MP format " << int(format) << " (" << list.channels(0) << " channels): QImage->list "
            << QString::number(toList, 'f', 1) << " ms, list->QImage " << QString::number(toQImage, 'f', 1)
            << " ms, round trip " << (back == image ? "exact" : "DIFFERS") << "\n";
    }

    QImage image = photo(w, h, QImage::Format_RGB888);
    const double resize = bestOf(1, [&] {
        // Shares its pixels with image until something writes to it, so image stays as it was.
        QImage copy = image;
        runGmic(QStringLiteral("-resize ") + QString::number(3543) + "," + QString::number(2362)
                    + ",100%,100%,5 -sharpen 50",
                copy);
    });
    out << "save resize 6000x4000 -> 3543x2362 with sharpening: " << QString::number(resize, 'f', 0) << " ms\n";
    return 0;
}
