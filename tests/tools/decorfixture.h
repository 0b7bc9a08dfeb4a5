#pragma once
// The text and clipart tool tests' stage: the CPU view registered with the engine (shown
// offscreen, 800 x 600), photos written as files and opened through Engine::open, and mouse
// helpers in the view's logical pixels.

#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "app/appconfig.h"
#include "app/globals.h"
#include "engine/document.h"
#include "engine/engine.h"
#include "render/cpurenderer.h"

class DecorStage {
public:
    QTemporaryDir folder;
    CpuRenderer *view = nullptr;

    void setUp()
    {
        dpiFactor = 1.0f;
        AppConfig::instance().useGpu = false;
        QDir::setCurrent(folder.path());
        view = new CpuRenderer;
        view->resize(800, 600);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        Engine::instance()->setCpuRenderer(view);
    }

    void tearDown()
    {
        closePhoto();
        Engine::instance()->setCpuRenderer(nullptr);
        delete view;
        view = nullptr;
    }

    Document *openPhoto(int width, int height)
    {
        const QString path = folder.filePath(QStringLiteral("photo_%1x%2.png").arg(width).arg(height));
        if (!QFile::exists(path) && !TestSupport::gradientImage(width, height).save(path))
            return nullptr;
        Engine *engine = Engine::instance();
        if (engine->open(path) != Engine::OpenSuccess)
            return nullptr;
        return engine->currentDocument();
    }

    void closePhoto()
    {
        Engine *engine = Engine::instance();
        engine->setMode(ToolMode::ColorCorrection);
        engine->waitRenderer();
        qDeleteAll(engine->documents);
        engine->documents.clear();
        engine->currentIndex = -1;
    }

    // A picture file of the given size in the stage's folder.
    QString picture(const QString &name, int width, int height, QColor colour = Qt::red)
    {
        const QString path = folder.filePath(name);
        TestSupport::solidImage(width, height, colour, QImage::Format_ARGB32).save(path);
        return path;
    }

    // The view point (logical pixels) that shows an image point.
    static QPoint viewPoint(Document *doc, const QPointF &imagePoint)
    {
        const QPointF device = doc->mainTransform.map(imagePoint)
            - QPointF(std::max<qreal>(0, doc->mainTransform.map(QPointF()).x()),
                      std::max<qreal>(0, doc->mainTransform.map(QPointF()).y()))
            + doc->mainVisibleRect.topLeft();
        return (device / dpiFactor).toPoint();
    }

    void press(const QPoint &p) { QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, p); }
    void release(const QPoint &p) { QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, p); }
    void move(const QPoint &pos)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(view->mapToGlobal(pos)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    void drag(const QPoint &from, const QPoint &to)
    {
        press(from);
        move(to);
        release(to);
    }
};
