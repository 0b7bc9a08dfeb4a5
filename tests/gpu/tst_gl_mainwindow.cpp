// The real main window with the test override on Xvfb: its GPU views start, the engine renders
// through them and an opened photo shows through OpenGL.
#include "testsupport.h"

#include "app/appconfig.h"
#include "engine/engine.h"
#include "gpu/glwidget.h"
#include "panels/sunrayswidget.h"
#include "shell/mainwindow.h"
#include "tools/toolset.h"

#include <QSettings>
#include <QTemporaryDir>

class TestGlMainWindow : public QObject {
    Q_OBJECT
    QString savedCurrent;

private slots:
    void initTestCase()
    {
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        GLWidget::setSoftwareRendererAllowed(true);
    }

    void cleanupTestCase()
    {
        GLWidget::setSoftwareRendererAllowed(false);
        QDir::setCurrent(savedCurrent);
    }

    void openedPhotoShowsThroughGl()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        const QColor colour(200, 80, 40);
        QVERIFY(TestSupport::solidImage(320, 240, colour).save(path));

        // The one-time question whether the GPU view looks right was answered.
        QSettings().setValue(QStringLiteral("CheckGpuWindow"), true);
        MainWindow window;
        QVERIFY(window.gpuAvailable);
        const QList<GLWidget *> views = window.findChildren<GLWidget *>();
        QCOMPARE(views.size(), 2);
        GLWidget *main = views[0]->isOrigin ? views[1] : views[0];
        GLWidget *before = views[0]->isOrigin ? views[0] : views[1];
        QVERIFY(before->isOrigin && !main->isOrigin);
        Engine *engine = Engine::instance();
        QVERIFY(window.tools()->views().gpu == main);
        QVERIFY(AppConfig::instance().useGpu);

        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 10000));
        QCOMPARE(engine->open(path), Engine::OpenSuccess);
        // The open command shows the opening state in every panel before the first render.
        window.resetPreset();
        window.rendererChanged();
        QTRY_VERIFY_WITH_TIMEOUT(main->isVisible() && main->isInitialized(), 10000);
        QVERIFY(engine->usesGpu());
        QCOMPARE(main->maxTexSize, 16384);
        QVERIFY(main->builtPrograms.size() == GLWidget::ProgramCount);

        engine->compute();
        QVERIFY(main->needRecompute);
        const QImage frame = main->grabFramebuffer();
        QVERIFY(main->lastFrameFull);
        QCOMPARE(main->resultSize, QSize(320, 240));
        QCOMPARE(frame.pixelColor(frame.width() / 2, frame.height() / 2), colour);
        engine->closeDocument();
    }

    // The sun-rays tool previews on the CPU: opening it turns the GPU preference off, applying
    // turns it back on, and the GPU view then gets the full-size rays layer.
    void sunraysPreviewOnTheCpu()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        QVERIFY(TestSupport::gradientImage(320, 240).save(path));
        QSettings().setValue(QStringLiteral("CheckGpuWindow"), true);
        AppConfig::instance().useGpu = true;
        MainWindow window;
        QVERIFY(window.gpuAvailable);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 10000));
        QCOMPARE(engine()->open(path), Engine::OpenSuccess);
        window.resetPreset();
        window.rendererChanged();
        QVERIFY(engine()->usesGpu());

        window.openTool(ToolMode::Sunrays);
        QCOMPARE(engine()->mode(), int(ToolMode::Sunrays));
        QVERIFY(!AppConfig::instance().useGpu);
        QVERIFY(!engine()->usesGpu());
        auto *panel = window.findChild<SunraysWidget *>();
        QVERIFY(panel);
        emit panel->completeButtonClicked(); // the panels stay disabled without the open command
        QCOMPARE(engine()->mode(), int(ToolMode::EffectsMenu));
        QVERIFY(AppConfig::instance().useGpu);
        QVERIFY(engine()->usesGpu());
        Document *doc = engine()->currentDocument();
        QCOMPARE(doc->images[DocumentImage::Rays].size(), QSize(320, 240));
        engine()->waitRenderer();
        engine()->closeDocument();
    }

private:
    Engine *engine() const { return Engine::instance(); }
};

TESSARO_TEST_MAIN(TestGlMainWindow)
#include "tst_gl_mainwindow.moc"
