// The OpenGL probe on a real GL display (Xvfb with Mesa llvmpipe): the probe passes, the hidden
// test view refuses the software rasteriser, and the window falls back to the CPU views without
// asking anything.
#include "testsupport.h"

#include "engine/engine.h"
#include "gpu/glwidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "tools/toolset.h"

#include "ui_mainwindow.h"

#include <QOpenGLContext>
#include <QStackedLayout>

class TestGlProbe : public QObject {
    Q_OBJECT
    QString savedCurrent;

private slots:
    void initTestCase()
    {
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
    }
    void cleanupTestCase() { QDir::setCurrent(savedCurrent); }

    void probeFindsTheRendererAndFallsBack()
    {
        TestSupport::MessageCatcher catcher;
        MainWindow window;
        const QStringList lines = catcher.messages().filter(QStringLiteral("GPU renderer:"));
        // Once from the shell's probe, once from the hidden view's start-up.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.first().contains(QStringLiteral("llvmpipe")), qPrintable(lines.first()));
        QVERIFY(!catcher.contains(QStringLiteral("Can't create a GL rendering context.")));
        QVERIFY(catcher.contains(QStringLiteral("GPU not support")));
        QCOMPARE(catcher.messages().filter(QStringLiteral("GPU not support")).size(), 1);

        QVERIFY(!window.gpuAvailable);
        QVERIFY(!window.glWidget);
        QVERIFY(!window.glWidgetOrigin);
        QVERIFY(!window.tools()->views().gpu && !Engine::instance()->usesGpu());
        QVERIFY(!window.form()->actionUse_GPU->isVisible());
        QVERIFY(window.viewLayout->indexOf(window.cpuView) >= 0);
        QVERIFY(window.normalViewLayout->indexOf(window.cpuRendererOrigin) >= 0);
        QVERIFY(!QApplication::activeModalWidget());

        // The hidden test view is gone, and no GL view lingers as a window of its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<GLWidget *>(top), "a test view was left behind");
        // The probe let its context go.
        QVERIFY(!QOpenGLContext::currentContext());
    }
};

TESSARO_TEST_MAIN(TestGlProbe)
#include "tst_gl_probe.moc"
