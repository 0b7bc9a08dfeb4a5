#pragma once
// Helpers shared by the baking and saving tests: a registered CPU renderer and generated photos,
// and the reference full-resolution render of an edit state.

#include <QCoreApplication>
#include <QImage>

#include "app/appconfig.h"
#include "render/cpurenderer.h"
#include "engine/document.h"
#include "engine/engine.h"

namespace BakeFixture {

// Every pixel different, smooth enough for JPEG to keep it close.
inline QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uchar(30 + x * 190 / width);
            row[3 * x + 1] = uchar(40 + y * 170 / height);
            row[3 * x + 2] = uchar(200 - (x + y) * 150 / (width + height));
        }
    }
    return image;
}

// Puts a document holding `image` in every working slot, as opening leaves it.
inline void loadImage(Document &doc, const QImage &image)
{
    doc.images[DocumentImage::Source] = image;
    doc.images[DocumentImage::MainView] = image.scaled(image.width() / 2, image.height() / 2);
    for (Preset *p : {&doc.preset, &doc.initialPreset}) {
        p->originImg = image;
        p->mainFileImg = image;
        p->croppedFileImg = image;
        p->mainImg = image;
    }
}

// The CPU path with a registered CPU view, as the main window sets it up.
class RendererScope {
public:
    RendererScope()
    {
        AppConfig::instance().useGpu = false;
        Engine::instance()->setCpuRenderer(&renderer);
    }
    ~RendererScope()
    {
        renderer.waitForRender();
        QCoreApplication::processEvents();
        Engine::instance()->setCpuRenderer(nullptr);
    }
    CpuRenderer renderer;
};

// The full-resolution CPU render of the document's current edit state, by a renderer of its own.
inline QImage referenceRender(Document &doc)
{
    CpuRenderer renderer;
    renderer.setParamAndRender(&doc, true);
    renderer.waitForRender();
    QImage result = renderer.resultImage() ? renderer.resultImage()->copy() : QImage();
    QCoreApplication::processEvents();
    return result;
}

} // namespace BakeFixture
