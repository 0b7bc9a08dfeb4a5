// The real main window with the test override on Xvfb: its GPU views start, the engine renders
// through them and an opened photo shows through OpenGL.
#include "testsupport.h"

#include "app/appconfig.h"
#include "engine/engine.h"
#include "gpu/glwidget.h"
#include "shell/mainwindow.h"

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
        QVERIFY(engine->glWidget() == main);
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
};

TESSARO_TEST_MAIN(TestGlMainWindow)
#include "tst_gl_mainwindow.moc"
