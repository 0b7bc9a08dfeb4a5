// Sun rays, toning and film grain inside the real main window on the offscreen platform: the
// tools opened through their mode slots and driven with the mouse and keyboard.
#include "testsupport.h"
#include "toolrig.h"
#include "mainwindowfixture.h"

#include "../gui/guitest.h"

#include "app/appconfig.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/grainwidget.h"
#include "panels/sunrayswidget.h"
#include "panels/tonewidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "tools/sunrays.h"

#include "ui_mainwindow.h"

#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedLayout>

#include <memory>

// Each test gets a new window with the photo freshly opened by init(). Edits are checked at two
// ends: the values in the document's preset, and the images the CPU renderer or the document
// holds. Rendering has to be settled before those images are compared.
class TestLooksGui : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    // Filled by MainWindowStage::show() and emptied by tearDown(). Panels and controls fetched
    // from it must not be kept beyond one test.
    std::unique_ptr<MainWindow> window;

    Engine *engine() const { return Engine::instance(); }
    // Looked up on each call, since opening a photo changes the engine's current document.
    Document *doc() const { return engine()->currentDocument(); }
    // Both the type and the object name have to match. A missing control ends the whole run
    // through qFatal(), so callers use the result without a null check.
    template <class T = QWidget>
    T *child(QWidget *parent, const char *name) const
    {
        T *w = parent->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }

    void settle() { MainWindowStage::settle(window->cpuRenderer); }

    // Returns null when the engine cannot open the file, which init() turns into a failure. Needs
    // the window, so it runs after MainWindowStage::show().
    Document *openPhoto()
    {
        const QString path = folder.filePath(QStringLiteral("photo.png"));
        // Drawn once and kept in the class's temporary folder; later tests open the same file
        // again.
        if (!QFile::exists(path)) {
            QImage photo = TestSupport::gradientImage(400, 300);
            QPainter painter(&photo);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            // A disc from x 70 to 130 and y 50 to 110, a bright spot in the upper left quarter of
            // the 400 by 300 photo.
            painter.drawEllipse(QPointF(100, 80), 30, 30);
            painter.end();
            photo.save(path);
        }
        if (engine()->open(path) != Engine::OpenSuccess)
            return nullptr;
        // The engine is called directly here, not through the window's open command, so the view
        // and the controls have to be switched on by hand.
        window->viewLayout->setCurrentWidget(window->cpuView);
        window->form()->controlWidget->setEnabled(true);
        // The open command shows the opening state in every panel before the first render.
        window->resetPreset();
        engine()->fitInView();
        engine()->precompute(true);
        settle();
        return engine()->currentDocument();
    }

    // Returns a deep copy, because the front image belongs to the renderer and a later render may
    // change it. Gives a null image when there is no front image.
    QImage shown()
    {
        settle();
        const QImage *front = window->cpuRenderer->frontImage();
        return front ? front->copy() : QImage();
    }

private slots:
    void initTestCase()
    {
        // Set before the first window is built, so that sizes do not depend on the machine's
        // screen.
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
    }
    void cleanupTestCase() { QDir::setCurrent(savedCurrent); }
    // The texture flag sits on the engine, which outlives the windows. Left set by an earlier
    // test, it would keep the new window from getting the textures, so it is cleared before the
    // window is shown.
    void init()
    {
        // Each window gets the catalogue's textures once.
        engine()->toneTexturesDone = false;
        QVERIFY(MainWindowStage::show(window, QSize(1200, 800)));
        QVERIFY(openPhoto());
    }
    // Qt Test calls this even after a failed check, so the window is taken down here and not at
    // the end of each test.
    void cleanup()
    {
        MainWindowStage::tearDown(window);
    }

    // Opened by command, dragged on the view, applied: the full-size layer stays.
    void sunraysDragAndApply()
    {
        window->openTool(ToolMode::Sunrays);
        QCOMPARE(engine()->mode(), int(ToolMode::Sunrays));
        QCOMPARE(doc()->preset.sunraysPreset.amount, 60);
        const QPointF placed = doc()->preset.sunraysPreset.pos;
        // Opening the tool must already have placed the rays; the drag is then measured against
        // this position.
        QVERIFY(placed != QPointF(0, 0));
        settle();

        CpuView *view = window->cpuView;
        const QPoint from = view->rect().center();
        const QPoint to = from + QPoint(60, 40);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        // The press alone starts the drag, before the mouse has moved.
        QVERIFY(TestTools::router()->isDragging());
        GuiTest::sendDrag(view, from + QPoint(30, 20));
        GuiTest::sendDrag(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
        QVERIFY(!TestTools::router()->isDragging());
        const QPointF moved = doc()->preset.sunraysPreset.pos;
        QVERIFY(moved != placed);
        // The drag ended 60 pixels right of and 40 below the view's centre, so both coordinates
        // must be past 0.5.
        QVERIFY(moved.x() > 0.5 && moved.y() > 0.5);
        QVERIFY(!doc()->images[DocumentImage::Rays].isNull());
        QVERIFY(!doc()->images[DocumentImage::RaysView].isNull());
        settle();

        QTest::mouseClick(child<QPushButton>(window->sunraysWidget, "completeButton"), Qt::LeftButton);
        settle();
        QCOMPARE(engine()->mode(), int(ToolMode::EffectsMenu));
        // Applying replaces the layer with one of the main image's size, while the dragged
        // position stays in the preset.
        QCOMPARE(doc()->images[DocumentImage::Rays].size(), doc()->preset.mainImg.size());
        QCOMPARE(doc()->preset.sunraysPreset.pos, moved);

        // A full-resolution render computes the rays at full size and blends them: the result
        // differs from the same render with the rays off.
        doc()->images[DocumentImage::Rays] = QImage();
        engine()->renderFinal();
        QImage *result = window->cpuRenderer->resultImage();
        QVERIFY(result && !result->isNull());
        // Copied because the second renderFinal() below may reuse the renderer's result image.
        const QImage withRays = result->copy();
        // The layer was emptied just before the render, so this size can only come from
        // renderFinal() computing it again.
        QCOMPARE(doc()->images[DocumentImage::Rays].size(), doc()->preset.mainImg.size());
        // The view's layer stays the part the view shows, at its size, for the previews after.
        QCOMPARE(doc()->images[DocumentImage::RaysView].size(), doc()->images[DocumentImage::MainView].size());
        child<QSlider>(window->sunraysWidget, "amountSlider")->setValue(0);
        engine()->renderFinal();
        result = window->cpuRenderer->resultImage();
        QVERIFY(result && !result->isNull());
        // Images of different sizes compare unequal, so equal sizes are needed for the next check
        // to speak about pixels.
        QCOMPARE(result->size(), withRays.size());
        QVERIFY(*result != withRays);
        settle();
    }

    // A Coloured tile loads its texture into slot 4 at the photo's size.
    void toningTexture()
    {
        window->openTool(ToolMode::Tone);
        QCOMPARE(engine()->mode(), int(ToolMode::Tone));
        ToneWidget *panel = window->toneWidget;
        QTest::mouseClick(child<QPushButton>(panel, "textureButton"), Qt::LeftButton);
        auto *list = child<QListWidget>(panel, "previewWidget");
        // The tiles arrive some time after the click, so the test waits for the first one, for up
        // to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(list->count() > 0, 10000);
        const QRect tile = list->visualItemRect(list->item(0));
        // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not
        // to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, tile.center());
        settle();
        QVERIFY(doc()->preset.tonePreset.imgName.contains(QStringLiteral("Colored")));
        // Opacity 40 and mode 1 come with the tile; the test sets neither.
        QCOMPARE(doc()->preset.tonePreset.opacity, 40);
        QCOMPARE(doc()->preset.tonePreset.mode, 1);
        QCOMPARE(doc()->images[DocumentImage::ToneTexture].size(), doc()->preset.mainImg.size());
    }

    // Typed strength reaches the edit state and the preview; Cancel takes it back.
    void grainStrength()
    {
        window->openTool(ToolMode::Grain);
        QCOMPARE(engine()->mode(), int(ToolMode::Grain));
        // Taken with the tool already open, so that the strength is all that changes before the
        // second picture.
        const QImage before = shown();
        auto *box = child<QSpinBox>(window->grainWidget, "strengthSpinBox");
        box->setFocus();
        // Typing then replaces the old number instead of adding digits to it.
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("40"));
        QTest::keyClick(box, Qt::Key_Enter);
        QCOMPARE(doc()->preset.grainPreset.value, 40);
        const QImage after = shown();
        // A null picture would also differ from a real one and let the next check pass for
        // nothing.
        QVERIFY(!before.isNull());
        QVERIFY(after != before);
        QTest::mouseClick(child<QPushButton>(window->grainWidget, "cancelButton"), Qt::LeftButton);
        QCOMPARE(doc()->preset.grainPreset.value, 0);
        QCOMPARE(engine()->mode(), int(ToolMode::EffectsMenu));
    }
};

TESSARO_TEST_MAIN(TestLooksGui)
#include "tst_looksgui.moc"
