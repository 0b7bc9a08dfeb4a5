// Crop and geometry through the real main window on the CPU view: the mode bar's Tools page, the
// hub's buttons, the crop panel's tiles, a corner dragged on the view, a quarter turn and Apply;
// then the geometry tool driven by keys and closed with Apply.
#include "testsupport.h"
#include "documents.h"
#include "toolrig.h"

#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/compositionwidget.h"
#include "panels/cropwidget.h"
#include "panels/geometrywidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "tools/toolset.h"
#include "shell/modepanel.h"
#include "shell/viewcontrolpanel.h"
#include "tools/crop.h"
#include "render/geometrycorrection.h"

#include "ui_mainwindow.h"
#include "ui_modepanel.h"

#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStackedLayout>

#include <memory>

class TestFramingWindow : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;

    Engine *engine() const { return Engine::instance(); }
    QStackedLayout *controls() const { return qobject_cast<QStackedLayout *>(form()->controlWidget->layout()); }
    Ui::MainWindow *form() const { return window->form(); }
    QWidget *page() const { return controls()->currentWidget(); }

    // The photo opened as the open command leaves the window: the CPU view current, the bars on.
    Document *openPhoto(int width, int height)
    {
        const QString path = folder.filePath(QStringLiteral("p%1x%2.png").arg(width).arg(height));
        if (!QFile::exists(path) && !TestSupport::gradientImage(width, height).save(path))
            return nullptr;
        if (engine()->open(path) != Engine::OpenSuccess)
            return nullptr;
        qobject_cast<QStackedLayout *>(form()->viewWidget->layout())->setCurrentWidget(window->tools()->views().cpu->widget());
        form()->modePanel->setGroupButtonsEnabled(true);
        form()->viewControlPanel->setEnabled(true);
        form()->controlWidget->setEnabled(true);
        QCoreApplication::processEvents();
        engine()->fitInView();
        engine()->waitRenderer();
        return engine()->currentDocument();
    }

    void closePhoto()
    {
        Engine *e = engine();
        e->waitRenderer();
        e->setMode(ToolMode::ColorCorrection);
        e->regionsBaked = false;
        e->transformBaked = false;
        e->historyEnabled = true;
        closeAllDocuments();
    }

    // Tools on the mode bar, then a button of the Tools page, both clicked with the mouse.
    void openTool(const char *hubButton)
    {
        QTest::mouseClick(form()->modePanel->form()->compositionButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page(), static_cast<QWidget *>(window->findChild<CompositionWidget *>()), 20000);
        auto *button = window->findChild<CompositionWidget *>()->findChild<QWidget *>(QLatin1String(hubButton));
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // A pointer move over the view with the button held (QTest's move only moves the cursor).
    void dragTo(QWidget *view, const QPoint &pos)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(view->mapToGlobal(pos)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }

private slots:
    void initTestCase()
    {
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        // The ratio lists and the other data files sit beside the built program.
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
    }

    void cleanupTestCase() { QDir::setCurrent(savedCurrent); }

    void init()
    {
        QSettings().clear();
        AppConfig::instance().useGpu = false;
        window = std::make_unique<MainWindow>();
        window->showNormal();
        window->resize(1400, 900);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    void cleanup()
    {
        closePhoto();
        window.reset();
    }

    void cropSquareTurnedAQuarter()
    {
        Document *doc = openPhoto(1200, 800);
        QVERIFY(doc);
        openTool("cropButton");
        QCOMPARE(page(), static_cast<QWidget *>(window->findChild<CropWidget *>()));
        QCOMPARE(engine()->mode(), int(ToolMode::Crop));
        CpuView *view = static_cast<CpuView *>(window->tools()->views().cpu);
        Crop *crop = TestTools::tools()->cropTool();
        view->repaint();

        auto *list = window->findChild<CropWidget *>()->findChild<QListWidget *>(QStringLiteral("cropListWidget"));
        QListWidgetItem *square = nullptr;
        for (const CropRatio &entry : window->findChild<CropWidget *>()->ratios())
            if (entry.width == 1 && entry.height == 1 && !entry.vertical && entry.item)
                square = entry.item;
        QVERIFY(square);
        list->scrollToItem(square);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(square).center());
        QCOMPARE(window->findChild<CropWidget *>()->currentRatio(), QSize(1, 1));
        // The ratio is applied at the next paint, once the view has its frame.
        QRectF shown;
        QTRY_VERIFY_WITH_TIMEOUT((view->repaint(), shown = crop->viewCropRect(doc),
                                  shown.width() > 200 && qAbs(shown.width() - shown.height()) < 1e-6),
                                 10000);

        // The bottom-right corner dragged in by 100 view pixels.
        const QPoint corner = shown.bottomRight().toPoint() - QPoint(1, 1);
        const QPoint target = corner - QPoint(100, 100);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, corner);
        QCOMPARE(crop->activeHandle, int(Crop::BottomRight));
        dragTo(view, target);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, target);
        view->repaint();
        const QRectF dragged = crop->viewCropRect(doc);
        QVERIFY(dragged.width() < shown.width() - 50);
        QVERIFY(qAbs(dragged.width() - dragged.height()) < 1e-6);

        QTest::mouseClick(window->findChild<CropWidget *>()->findChild<QPushButton *>(QStringLiteral("rotateRightButton")),
                          Qt::LeftButton);
        QCOMPARE(doc->preset.cropPreset.angle, 90.0f);
        view->repaint();
        const QRectF rect = doc->preset.cropPreset.rect;
        QVERIFY(crop->insideRotatedImage(doc, rect));

        QTest::mouseClick(window->findChild<CropWidget *>()->findChild<QPushButton *>(QStringLiteral("completeButton")),
                          Qt::LeftButton);
        QCOMPARE(page(), static_cast<QWidget *>(window->findChild<CompositionWidget *>()));
        QCOMPARE(engine()->mode(), int(ToolMode::Composition));
        const QRectF applied = doc->preset.cropPreset.rect;
        QCOMPARE(doc->preset.mainImg.size(), QSize(qRound(applied.width()), qRound(applied.height())));
        QVERIFY(qAbs(applied.width() - applied.height()) <= 1);
        QVERIFY(doc->preset.mainImg.width() < 800);
        QVERIFY(doc->preset.croped);
    }

    void geometryKeysThenFullSizeOnApply()
    {
        Document *doc = openPhoto(1200, 800);
        QVERIFY(doc);
        openTool("geometryButton");
        QCOMPARE(page(), static_cast<QWidget *>(window->findChild<GeometryWidget *>()));
        QCOMPARE(engine()->mode(), int(ToolMode::Geometry));
        GeometryCorrection *geometry = engine()->geometryCorrection();
        QVERIFY(!geometry->source.isNull());

        auto *v = window->findChild<GeometryWidget *>()->findChild<QSlider *>(QStringLiteral("vSlider"));
        QVERIFY(v && v->isVisible());
        v->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(v->hasFocus(), 20000);
        // Up, not Right: the view bar's photo-strip buttons hold Left and Right as window shortcuts.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(v, Qt::Key_Up);
        QCOMPARE(v->value(), 30);
        // The engine reads the panels into the state at its next compute.
        QTRY_COMPARE_WITH_TIMEOUT(doc->preset.geometryPreset.vertical, 30, 10000);
        engine()->waitRenderer();
        QTRY_VERIFY_WITH_TIMEOUT(doc->preset.mainImg.width() < 1200, 10000);

        QTest::mouseClick(window->findChild<GeometryWidget *>()->findChild<QPushButton *>(QStringLiteral("completeButton")),
                          Qt::LeftButton);
        QCOMPARE(page(), static_cast<QWidget *>(window->findChild<CompositionWidget *>()));
        QVERIFY(geometry->source.isNull());
        GeometryCorrection reference;
        QImage expected;
        reference.computeOne(doc->preset.originImg, expected, doc->preset.geometryPreset);
        // Full size: the photo's height is kept, the constrained frame narrows the width.
        QCOMPARE(expected.height(), 800);
        QCOMPARE(doc->preset.mainImg.size(), expected.size());
        QCOMPARE(doc->preset.mainImg, expected);
        QCOMPARE(doc->preset.mainFileImg, doc->preset.mainImg);
    }
};

TESSARO_TEST_MAIN(TestFramingWindow)
#include "tst_framingwindow.moc"
