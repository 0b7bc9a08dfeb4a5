// Slider move to frame on the CPU preview: a 24 MP photo shown in a 1920 × 1080 view. Each step
// changes the edit state, requests a preview and waits until the new frame is on the front
// buffer. Prints the best and median time per frame in milliseconds.

#include "render/cpurenderer.h"
#include "presets/document.h"
#include "presets/preset.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    Document doc;
    QImage photo(6000, 4000, QImage::Format_RGB888);
    for (int y = 0; y < photo.height(); ++y) {
        uchar *row = photo.scanLine(y);
        for (int x = 0; x < photo.width() * 3; ++x)
            row[x] = uchar((x * 7 + y * 13) & 255);
    }
    doc.images[DocumentImage::Source] = photo;
    doc.preset.mainImg = photo;
    doc.images[DocumentImage::MainView] =
        photo.scaled(1620, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    doc.mainTransform = QTransform::fromScale(0.27, 0.27);
    doc.mainVisibleRect = QRectF(150, 0, 1620, 1080);
    doc.preset.saturation.value = 20;
    doc.preset.clarityPreset.value = 30;
    doc.preset.vignettingPreset.amount = -30;
    doc.preset.vignettingPreset.top = -1;
    doc.preset.vignettingPreset.bottom = 1;
    doc.preset.vignettingPreset.left = -1;
    doc.preset.vignettingPreset.right = 1;

    CpuRenderer renderer;
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        doc.preset.contrast.value = i * 5 - 30;
        QElapsedTimer timer;
        timer.start();
        renderer.setParamAndRender(&doc, false);
        while (!renderer.isIdle()) {
            renderer.waitForRender();
            QCoreApplication::processEvents();
        }
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("preview 1620x1080 of 6000x4000: best %.1f ms, median %.1f ms per frame\n",
                times.front(), times[times.size() / 2]);
    return 0;
}
