#pragma once
// The canvas tool tests' common stage: a private working folder, the CPU view registered with the
// engine (shown offscreen) and photos written as files and opened through Engine::open.

#include "testsupport.h"
#include "documents.h"

#include <QDir>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>

#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "cpuviewrig.h"

class ViewStage {
public:
    QTemporaryDir folder;
    CpuViewRig *rig = nullptr;
    CpuView *view = nullptr;

    void setUp(QSize viewSize = QSize(800, 600))
    {
        dpiFactor = 1.0f;
        AppConfig::instance().useGpu = false;
        QDir::setCurrent(folder.path());
        rig = new CpuViewRig;
        view = rig->view;
        view->resize(viewSize);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }

    void tearDown()
    {
        closePhoto();
        dropView();
    }

    // Leaves the engine without a CPU view and renderer.
    void dropView()
    {
        delete rig;
        rig = nullptr;
        view = nullptr;
    }

    // Opens a generated photo (a gradient, so every pixel tells where it came from).
    Document *openPhoto(int width, int height)
    {
        return openPhotoMadeBy(width, height, [](int w, int h) { return TestSupport::gradientImage(w, h); });
    }

    void closePhoto()
    {
        Engine *engine = Engine::instance();
        engine->setMode(ToolMode::ColorCorrection);
        engine->waitRenderer();
        closeAllDocuments();
    }

protected:
    // The photo file of that size in the folder, written by `make` the first time.
    Document *openPhotoMadeBy(int width, int height, QImage (*make)(int, int))
    {
        const QString path = folder.filePath(QStringLiteral("photo_%1x%2.png").arg(width).arg(height));
        if (!QFile::exists(path) && !make(width, height).save(path))
            return nullptr;
        Engine *engine = Engine::instance();
        if (engine->open(path) != Engine::OpenSuccess)
            return nullptr;
        return engine->currentDocument();
    }
};
