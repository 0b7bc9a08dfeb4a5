#pragma once
// The foreground extraction against the real engine: a CPU view, the extraction panel
// registered, and a generated photo opened as the current document with the tool initialised.

#include "toolrig.h"
#include "documents.h"
#include <QTemporaryDir>
#include <QWidget>

#include "algorithms/fgextract.h"
#include "presets/rle.h"
#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "presets/toolmode.h"
#include "panels/fgextractwidget.h"
#include "cpuviewrig.h"
#include "tools/fgextracttool.h"

namespace FgExtractFixture {

// Left half dark blue, right half light yellow: two regions the watershed can tell apart.
inline QImage twoRegions(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            row[3 * x] = left ? 20 : 230;
            row[3 * x + 1] = left ? 30 : 220;
            row[3 * x + 2] = left ? 90 : 120;
        }
    }
    return image;
}

inline int countValue(const QImage &grey, int value)
{
    int n = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            n += row[x] == value;
    }
    return n;
}

class Harness {
public:
    QTemporaryDir dir;
    CpuViewRig *cpu = nullptr;
    CpuView *view = nullptr;
    FgExtractWidget *panel = nullptr;

    Engine *engine() const { return Engine::instance(); }
    FgExtract *tool() const { return TestTools::tools()->fgExtract(); }
    Document *document() const { return engine()->currentDocument(); }
    FgExtractPreset &fg() const { return document()->preset.fgExtractPreset; }

    void setUp()
    {
        dpiFactor = 1.0f;
        AppConfig::instance().useGpu = false;
        cpu = new CpuViewRig;
        view = cpu->view;
        view->resize(400, 300);
        panel = new FgExtractWidget;
        panel->setTools(TestTools::tools());
    }

    void tearDown()
    {
        closePhoto();
        delete panel;
        delete cpu;
        cpu = nullptr;
        view = nullptr;
    }

    // Opens the picture as the document and enters the extraction on it.
    Document *open(const QImage &picture, const QString &name = QStringLiteral("photo.png"))
    {
        const QString path = dir.filePath(name);
        if (!picture.save(path))
            return nullptr;
        if (engine()->open(path) != Engine::OpenSuccess)
            return nullptr;
        Document *doc = document();
        engine()->setMode(ToolMode::FgExtract);
        doc->mainTransform = QTransform();
        doc->viewScale = 1.0f;
        tool()->init(doc);
        tool()->view = view;
        return doc;
    }

    void closePhoto()
    {
        engine()->waitRenderer();
        closeAllDocuments();
        engine()->historyEnabled = true;
        tool()->view = nullptr;
        tool()->pressed = false;
    }
};

} // namespace FgExtractFixture
