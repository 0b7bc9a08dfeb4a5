// The main window's view area on the offscreen platform without OpenGL: the CPU views, the scroll
// bars, the hints, the before and after views, the input filter and the stored window state,
// driven with real photos through the engine and the CPU renderer.
#include "testsupport.h"
#include "documents.h"

#include "app/appconfig.h"
#include "app/globals.h"
#include "app/pathkey.h"
#include "app/renderfactor.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/histogramwidget.h"
#include "gui/popupwidget.h"
#include "shell/tutorialpanel.h"
#include "notices/noticescheduler.h"
#include "notices/startupwidget.h"
#include "shell/tutorialwidget.h"
#include "panels/coloringwidget.h"
#include "panels/redeyeswidget.h"
#include "panels/spotremovalwidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "tools/toolset.h"
#include "shell/preview.h"
#include "shell/searchwidget.h"
#include "shell/viewcontrolpanel.h"
#include "app/windowgeometry.h"

#include "ui_mainwindow.h"
#include "ui_viewcontrolpanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QStackedLayout>

#include <functional>
#include <memory>

namespace {

// Answers the next modal dialogs by clicking the named button; records what each showed.
class DialogAnswerer : public QObject {
public:
    // Works by polling: a modal dialog runs its own event loop and blocks the test function that
    // opened it, but a timer still fires inside that loop. The answerer must therefore exist
    // before the call that opens the dialog.
    explicit DialogAnswerer(const QString &button) : button(button)
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            // An answered dialog can still be the active modal widget on the next tick, so it is
            // remembered and neither clicked nor recorded twice.
            if (!modal || modal == last)
                return;
            // A dialog that lacks the named button, or has not shown it yet, is left alone and
            // looked at again on the next tick. Nothing is recorded for it, so a wrong button name
            // leaves the test waiting in the dialog's loop.
            auto *target = modal->findChild<QPushButton *>(this->button);
            if (!target || !target->isVisible())
                return;
            last = modal;
            // The label texts are joined into one string per dialog, so that a test can look for a
            // sentence with contains() whichever label carries it.
            QStringList texts;
            for (QLabel *label : modal->findChildren<QLabel *>())
                texts << label->text();
            // Texts and title are read before the click, because the click may close the dialog
            // and take its labels with it.
            shown << texts.join(QLatin1Char('|'));
            titles << modal->windowTitle();
            QTest::mouseClick(target, Qt::LeftButton);
        });
        timer.start(20);
    }
    QStringList shown;
    QStringList titles;

private:
    QString button;
    QTimer timer;
    // A QPointer turns null when the dialog is destroyed, so a later dialog that happens to get
    // the same address is not mistaken for the answered one.
    QPointer<QWidget> last;
};

// Builds a wheel event at the widget's centre with only an angle delta, as a notched mouse wheel
// sends it: 120 is one notch away from the user, -120 one notch back.
QWheelEvent wheelAt(QWidget *widget, int delta)
{
    const QPoint local(widget->width() / 2, widget->height() / 2);
    return QWheelEvent(QPointF(local), QPointF(widget->mapToGlobal(local)), QPoint(), QPoint(0, delta), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
}

// Delivers the event synchronously, so its effect can be checked on the next line. The result
// tells whether a filter or the widget consumed it.
bool sendWheel(QWidget *widget, int delta)
{
    QWheelEvent event = wheelAt(widget, delta);
    return QApplication::sendEvent(widget, &event);
}

// Sends one key event straight to the widget. Press, release and the auto-repeat flag are set
// separately, so that a test can imitate a key that is held down.
bool sendKey(QWidget *widget, QEvent::Type type, Qt::Key key, bool autoRepeat)
{
    QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString(), autoRepeat);
    return QApplication::sendEvent(widget, &event);
}

} // namespace

// Tests share the process-wide engine, settings and configuration, so init() resets the stored
// state and cleanup() takes the photo and the window away again. A test builds its window with
// makeWindow() and, if it needs a photo, calls openPhoto() afterwards, because that function
// switches the window's layout.
class TestViewArea : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    // Owned here and empty in tests that only check arithmetic. Some tests reset and rebuild it to
    // imitate a restart.
    std::unique_ptr<MainWindow> window;
    // Filled by the sink that initTestCase() installs and emptied before each test, so a test
    // finds only the reports of its own actions.
    QList<QStringList> reports;

    Ui::MainWindow *form() const { return window->form(); }

    // A window as start-up builds it, shown and filtering the application's events.
    MainWindow *makeWindow(bool show = true)
    {
        // The new window is built before the assignment destroys an old one. Tests that reopen the
        // window therefore reset the pointer first, so that the old window is gone when the new
        // one reads the settings.
        window = std::make_unique<MainWindow>();
        // The notice chain would open the welcome page: only its own test starts it.
        window->noticesStarted = true;
        // Installed on the application, the filter sees events addressed to other widgets too. The
        // wheel, key and click tests below depend on it.
        qApp->installEventFilter(window.get());
        if (show) {
            window->showNormal();
            window->resize(1100, 800);
            window->activateWindow();
            // On a timeout the result is null, yet the member still holds the window, so cleanup()
            // can remove its filter as usual.
            if (!QTest::qWaitForWindowActive(window.get()))
                return nullptr;
        }
        return window.get();
    }

    // Opens a gradient photo of the given size, fitted and fully rendered, and returns its
    // document, or null if the engine can't open it. The window must exist already.
    Document *openPhoto(int width, int height)
    {
        // The name carries the size, so 400 by 300 gives p400x300.png. Later tests that ask for
        // the same size reuse the file instead of writing it again.
        const QString path = folder.filePath(QStringLiteral("p%1x%2.png").arg(width).arg(height));
        if (!QFile::exists(path))
            TestSupport::gradientImage(width, height).save(path);
        Engine *engine = Engine::instance();
        if (engine->open(path) != Engine::OpenSuccess)
            return nullptr;
        Document *doc = engine->currentDocument();
        // The open command shows the renderer and fits the photo.
        window->viewLayout->setCurrentWidget(window->cpuView);
        // Lets the switched layout take effect before the fit, whose scale depends on the size of
        // the view.
        QCoreApplication::processEvents();
        engine->fitInView();
        // Waits for the render started by the fit, so that a test begins with an idle renderer.
        engine->waitRenderer();
        return doc;
    }

    // A document without a file, for the bar arithmetic: only the photo size and the view geometry.
    Document *fakeDocument(int width, int height, double scale, const QRectF &viewRect)
    {
        Engine *engine = Engine::instance();
        auto *doc = new Document;
        // The pixels stay uninitialised, so a test with this document may use the photo's size but
        // not its content.
        doc->preset.mainImg = QImage(width, height, QImage::Format_RGB888);
        doc->viewScale = float(scale);
        doc->mainVisibleRect = viewRect;
        // The document goes straight into the engine's list and becomes current without the open
        // command. No view is told about it, so the test has to call the window's update itself.
        engine->documents.append(doc);
        engine->currentIndex = engine->documents.size() - 1;
        return doc;
    }

    void closePhoto()
    {
        // Also called in the middle of a test. The renderer is waited for first, because a running
        // render may still be reading the document that is about to go.
        Engine *engine = Engine::instance();
        engine->waitRenderer();
        // The engine outlives the window, so the mode and the view flags are put back by hand. A
        // split view or a held Space left over from one test would otherwise change the next one.
        engine->setMode(ToolMode::ColorCorrection);
        engine->panning = false;
        engine->showOriginal = false;
        engine->splitView = false;
        closeAllDocuments();
    }

    // Moves the real cursor, because the window's filter goes by the cursor's position and not
    // only by the widget that gets the event. A failed check here marks the test as failed but
    // returns from this helper only, so the caller runs on.
    void placeCursor(QWidget *widget, const QPoint &at)
    {
        QCursor::setPos(widget->mapToGlobal(at));
        QCOMPARE(widget->mapFromGlobal(QCursor::pos()), at);
    }

private slots:
    void initTestCase()
    {
        // The pixel sizes checked below, such as the 92 pixels of the preview strip, hold for a
        // factor of 1.
        dpiFactor = 1.0f;
        // The working directory belongs to the whole process, so the old one is kept for
        // cleanupTestCase().
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        UsageTracker::setSink([this](const QStringList &report) { reports << report; });
    }

    void cleanupTestCase()
    {
        // The sink captured this object, so it must be taken out before the object is destroyed.
        UsageTracker::setSink({});
        QDir::setCurrent(savedCurrent);
    }

    void init()
    {
        reports.clear();
        // Window geometry, remembered hints, the GPU answer and the colorize quality are all read
        // from the settings. A value left by one test would change how the next window starts.
        QSettings().clear();
        // Not a first run: the start screen, not the tour invitation, is the empty view.
        QSettings().setValue(QStringLiteral("CountRuns"), 2);
        // The configuration is a singleton that outlives the window, so the value is set again for
        // each test.
        AppConfig::instance().useGpu = true;
    }

    void cleanup()
    {
        // The order matters: the filter goes first so that closing the photo sends no events
        // through it, then the photo is closed while the window and its renderer still exist, and
        // the window goes last. The pointer may be empty, since some tests build no window or
        // reset it themselves.
        if (window)
            qApp->removeEventFilter(window.get());
        closePhoto();
        window.reset();
    }

    // Without any GL the probe stops at the context, and only the CPU views exist.
    void probeWithoutGlUsesTheCpuViews()
    {
        // The catcher has to exist before the window, because the probe runs and writes its
        // message while the window is being constructed.
        TestSupport::MessageCatcher catcher;
        makeWindow(false);
        QVERIFY(catcher.contains(QStringLiteral("Can't create a GL rendering context.")));
        QVERIFY(!catcher.contains(QStringLiteral("GPU renderer:")));
        QVERIFY(!window->gpuAvailable);
        QVERIFY(!window->glWidget);
        QVERIFY(!window->glWidgetOrigin);
        QVERIFY(!QApplication::activeModalWidget());

        // indexOf() gives -1 for a widget that is not in the layout, so these checks prove that
        // the CPU views were added although none of them is the current page.
        QVERIFY(window->viewLayout->indexOf(window->cpuView) >= 0);
        QVERIFY(window->viewLayout->indexOf(window->originalView) >= 0);
        QVERIFY(window->normalViewLayout->indexOf(window->cpuRendererOrigin) >= 0);
        QCOMPARE(window->viewLayout->currentWidget(), static_cast<QWidget *>(window->startupWidget));
        QVERIFY(window->cpuRendererOrigin->drawAsPixmap);
        QVERIFY(window->originalView->drawAsPixmap);

        Engine *engine = Engine::instance();
        const EditViews &views = window->tools()->views();
        QCOMPARE(views.renderer, window->cpuRenderer);
        QCOMPARE(views.cpu, static_cast<EditView *>(window->cpuView));
        QVERIFY(!views.gpu && !engine->usesGpu());

        for (QWidget *view : {static_cast<QWidget *>(window->cpuView), static_cast<QWidget *>(window->cpuRendererOrigin),
                              static_cast<QWidget *>(window->originalView)}) {
            // Without a photo a view paints only its background, so the middle pixel of a 40 by 30
            // grab, at (20, 15), must have exactly that colour.
            view->resize(40, 30);
            QCOMPARE(view->grab().toImage().pixelColor(20, 15), QColor(27, 29, 31));
        }
    }

    void startScreenButtons()
    {
        makeWindow(false);
        // The start screen's signal is expected to trigger the menu action, so the spy watches the
        // action and not the button.
        QSignalSpy tutorial(form()->actionOnline_tutorial, &QAction::triggered);
        emit window->startupWidget->tutorialButtonClicked();
        QCOMPARE(tutorial.count(), 1);
    }

    void scrollBarRanges_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRectF>("view");
        QTest::addColumn<int>("hMax");
        QTest::addColumn<int>("hPage");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("vMax");
        QTest::addColumn<int>("vPage");
        QTest::addColumn<int>("hValue");
        // At scale 1 the page is the view's 1000 by 800 pixels and the maximum is what remains of
        // the photo: 4000 - 1000 = 3000 and 3000 - 800 = 2200. The photo starts centred, hence the
        // value 3000 / 2 = 1500.
        QTest::newRow("s=1") << 1.0 << QRectF(0, 0, 1000, 800) << 3000 << 1000 << 75 << 2200 << 800 << 1500;
        // The bars count photo pixels, so the view's size is divided by the scale: 1000 / 2 = 500
        // and 800 / 2 = 400. The step is 75 / 2 = 37.5, cut to 37.
        QTest::newRow("s=2") << 2.0 << QRectF(0, 0, 1000, 800) << 3500 << 500 << 37 << 2600 << 400 << 1750;
        // Zoomed out, a view of only 100 by 80 pixels covers the same 1000 by 800 photo pixels as
        // the first row. Only the step differs: 75 / 0.1 = 750.
        QTest::newRow("s=0.1") << 0.1 << QRectF(0, 0, 100, 80) << 3000 << 1000 << 750 << 2200 << 800 << 1500;
        // The whole photo fits: drawn in the middle of a 1000 x 800 view.
        QTest::newRow("fits") << 0.2 << QRectF(100, 100, 800, 600) << 0 << 4000 << 375 << 0 << 3000 << 0;
    }

    void scrollBarRanges()
    {
        QFETCH(double, scale);
        QFETCH(QRectF, view);
        makeWindow(false);
        fakeDocument(4000, 3000, scale, view);
        // Called by hand because the fake document bypassed the engine calls that would normally
        // announce a new zoom.
        window->zoomChanged();
        QScrollBar *h = form()->horizontalViewScrollBar;
        QScrollBar *v = form()->verticalViewScrollBar;
        QTEST(h->maximum(), "hMax");
        QTEST(h->pageStep(), "hPage");
        QTEST(h->singleStep(), "step");
        QTEST(v->maximum(), "vMax");
        QTEST(v->pageStep(), "vPage");
        QTEST(h->value(), "hValue");
        // isHidden() is used because the window is never shown: isVisible() would be false for
        // both bars, while isHidden() still tells whether a bar was hidden on its own.
        QCOMPARE(h->isHidden(), h->maximum() == 0);
        QCOMPARE(v->isHidden(), v->maximum() == 0);
    }

    // A bar moved by the user pans the view and stays where it was put; crop and geometry keep
    // the view; without a photo nothing moves.
    void scrollBarMovesTheView()
    {
        makeWindow();
        Engine *engine = Engine::instance();
        Document *doc = openPhoto(2400, 1800);
        QVERIFY(doc);
        // At 100 % the 2400 by 1800 photo is larger than a view inside a window of 1100 by 800, so
        // both bars have a range to move in.
        engine->view100();
        QScrollBar *h = form()->horizontalViewScrollBar;
        QScrollBar *v = form()->verticalViewScrollBar;
        QVERIFY(!h->isHidden());
        QVERIFY(!v->isHidden());

        // At s = 1 the bar's value is the photo column at the view's left edge.
        const QPointF before = doc->viewPos;
        const QRectF view = doc->mainVisibleRect;
        h->setValue(h->value() + 100);
        const int moved = h->value();
        // viewPos is measured from the photo's centre, column 1200 of 2400, to the centre of the
        // view. With a view 1000 wide starting at 0, a bar value of 800 puts the view's centre at
        // column 1300, so viewPos.x is 500 + 800 - 1200 = 100.
        QCOMPARE(doc->viewPos.x(), view.width() / 2 + view.x() + moved - 1200);
        QCOMPARE(doc->viewPos.y(), before.y());
        // The flag must be down again once the move is handled, or a later update of the bars
        // would still be taken for the user's scrolling.
        QVERIFY(!window->userScrolled);
        // Makes the bars be computed again from the view position. The value must survive this
        // round trip, or the bar would creep away from where the user left it.
        engine->moved(false);
        QCOMPARE(h->value(), moved);

        v->setValue(v->value() - 50);
        // The same sum for the rows, with 900 as half of the photo's 1800.
        QCOMPARE(doc->viewPos.y(), view.height() / 2 + view.y() + v->value() - 900);

        engine->setMode(ToolMode::Geometry);
        // Read after the mode switch, so that the comparison covers only what the bar does and not
        // what entering the tool may do.
        const QPointF held = doc->viewPos;
        h->setValue(h->value() - 200);
        QCOMPARE(h->value(), moved - 200);
        QCOMPARE(doc->viewPos, held);
        engine->setMode(ToolMode::ColorCorrection);

        // A resize with a photo renders again.
        engine->waitRenderer();
        // Counted while the renderer is idle, so that a render left over from the steps above is
        // not taken for the one the resize starts.
        const int renders = window->cpuRenderer->renderCount();
        window->resize(window->width() - 40, window->height() - 30);
        QTRY_VERIFY_WITH_TIMEOUT(window->cpuRenderer->renderCount() > renders, 20000);
        engine->waitRenderer();

        // With the document gone, the zoom update, the bar's own signal and the resize must each
        // return early. The unchanged maximum shows that the bars were not computed again.
        closePhoto();
        const int maximum = h->maximum();
        const int value = h->value();
        window->zoomChanged();
        h->setValue(value / 2);
        window->resize(window->width() + 40, window->height() + 30);
        QCOMPARE(h->maximum(), maximum);
        QCOMPARE(window->userScrolled, false);
    }

    void navigationHint()
    {
        makeWindow();
        Engine *engine = Engine::instance();
        Document *doc = openPhoto(1600, 1200);
        QVERIFY(doc);
        PopupWidget *hint = window->navigatePopup;
        QVERIFY(hint && hint->isHidden());
        // The hint belongs to the brush tools, where a plain drag paints instead of panning.
        engine->setMode(ToolMode::SpotRemoval);

        // Fitted: the whole photo is in the view.
        engine->fitInView();
        QVERIFY(hint->isHidden());
        // A fitted photo gives nothing to navigate, so the one showing must not be used up here.
        QVERIFY(!hint->shownOnce);

        engine->view100();
        QVERIFY(hint->isVisible());
        QVERIFY(hint->shownOnce);
        // Hides the hint without touching shownOnce. The zoom that follows must therefore leave it
        // hidden because of the flag alone.
        hint->hideAfter(0);
        engine->zoomIn();
        QVERIFY(hint->isHidden());

        // Closing a tool clears the flag: the next brush tool may show it again.
        hint->shownOnce = false;
        engine->zoomOut();
        QVERIFY(hint->isVisible());
        window->hideNavigatePopup();
        QVERIFY(hint->isHidden());
    }

    void miniViewHint()
    {
        makeWindow();
        PopupWidget *hint = window->miniViewPopup;
        window->showMiniViewPopup();
        QVERIFY(hint->isHidden()); // no photo
        QVERIFY(openPhoto(400, 300));

        // Started before the hint is shown, so the measured time can come out longer than the
        // display time but not shorter.
        QElapsedTimer shown;
        shown.start();
        window->showMiniViewPopup();
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->height(), 90);
        // The hint won't return in any case, so its checkbox for showing it again has no purpose
        // and stays hidden.
        QVERIFY(hint->findChild<QCheckBox *>(QStringLiteral("showAgainCheckbox"))->isHidden());
        // Remembered for good at once.
        QCOMPARE(QSettings().value(QStringLiteral("Popup/") + pathKey(QStringLiteral(
                                       "Select a fragment of the image for detailed viewing."))).toBool(),
                 true);
        // It stays about seven seconds (a coarse timer may end 5 % early); a loaded machine only
        // makes it later.
        QTRY_VERIFY_WITH_TIMEOUT(hint->isHidden(), 30000);
        // Seven seconds less 5 % are 6650 ms, so the bound of 6500 leaves a little slack below the
        // earliest regular end.
        QVERIFY2(shown.elapsed() >= 6500, qPrintable(QString::number(shown.elapsed())));

        // The stored entry stops a second showing, although the photo is still open and the hint
        // itself has ended.
        window->showMiniViewPopup();
        QVERIFY(hint->isHidden());
    }

    void windowServices()
    {
        makeWindow(false);
        window->setWindowTitle(QStringLiteral("photo.jpg"));
        window->resetWindowTitle();
        QCOMPARE(window->windowTitle(), QStringLiteral("Tessaro"));

        Ui::ViewControlPanel *bar = form()->viewControlPanel->form();
        // The first of two photos has a next one and no previous one.
        QTemporaryDir photos;
        for (const char *name : {"a.png", "b.png"})
            QVERIFY(TestSupport::gradientImage(16, 12).save(photos.filePath(QLatin1String(name))));
        Preview *strip = form()->previewWidget;
        strip->loadFolder(photos.path());
        // The strip may fill its list only after loadFolder() has returned, so the test waits
        // until both files are there.
        QTRY_COMPARE_WITH_TIMEOUT(strip->files().size(), 2, 10000);
        // First and last are taken from the strip's own list, so the test doesn't depend on how
        // the files are sorted.
        strip->selectFile(photos.path() + QLatin1Char('/') + strip->files().first());
        window->updateFileButtons();
        // isEnabledTo() looks at the button and its parents only up to the panel, so a panel or
        // window that is disabled for another reason doesn't falsify the answer.
        QVERIFY(bar->rightFileButton->isEnabledTo(form()->viewControlPanel));
        QVERIFY(!bar->leftFileButton->isEnabledTo(form()->viewControlPanel));
        strip->selectFile(photos.path() + QLatin1Char('/') + strip->files().last());
        window->updateFileButtons();
        QVERIFY(!bar->rightFileButton->isEnabledTo(form()->viewControlPanel));
        QVERIFY(bar->leftFileButton->isEnabledTo(form()->viewControlPanel));
    }

    // Holding the source button shows the photo as opened and gives the edits back on release.
    void sourceButton()
    {
        makeWindow();
        Engine *engine = Engine::instance();
        ViewControlPanel *bar = form()->viewControlPanel;
        HistogramWidget *histogram = form()->histogram;

        // Without a photo nothing happens.
        emit bar->normalViewButtonPressed();
        QVERIFY(histogram->computeEnabled);
        QCOMPARE(window->viewLayout->currentWidget(), static_cast<QWidget *>(window->startupWidget));
        emit bar->normalViewButtonReleased();

        Document *doc = openPhoto(800, 600);
        QVERIFY(doc);
        doc->preset.blur.value = 40;
        // A copy is needed, because the press replaces the document's preset with the one from
        // opening.
        const Preset edited = doc->preset;
        QVERIFY(!edited.isEqual(doc->initialPreset));

        // The press swaps the preset, stops the histogram and changes the view's page together.
        // The release has to undo all three.
        emit bar->normalViewButtonPressed();
        QVERIFY(engine->showOriginal);
        QVERIFY(!histogram->computeEnabled);
        QVERIFY(doc->preset.isEqual(doc->initialPreset));
        QCOMPARE(window->viewLayout->currentWidget(), static_cast<QWidget *>(window->originalView));
        // Compares addresses: the view shows the document's own stored image, not a copy of it.
        QCOMPARE(window->originalView->currentImage(), &doc->images[DocumentImage::BeforeView]);
        QVERIFY(!doc->images[DocumentImage::BeforeView].isNull());
        // A second press before the release keeps the held edits.
        emit bar->normalViewButtonPressed();

        emit bar->normalViewButtonReleased();
        QVERIFY(!engine->showOriginal);
        QVERIFY(histogram->computeEnabled);
        // Had the second press stored the current preset again, it would have kept the opened
        // state, and the blur of 40 would be lost at this point.
        QVERIFY(doc->preset.isEqual(edited));
        QCOMPARE(window->viewLayout->currentWidget(), static_cast<QWidget *>(window->cpuView));
        // A stray release changes nothing.
        emit bar->normalViewButtonReleased();
        QVERIFY(doc->preset.isEqual(edited));
    }

    void splitView()
    {
        makeWindow();
        Engine *engine = Engine::instance();
        ViewControlPanel *bar = form()->viewControlPanel;
        Document *doc = openPhoto(900, 600);
        QVERIFY(doc);

        // Begins with a fit at another factor, so that the 0.99 checked below can only come from
        // switching the split on.
        engine->fitInView(0.5f);
        emit bar->splitViewButtonToggled(true);
        QVERIFY(engine->splitView);
        // The pane is opened and closed through its maximum width: a huge limit lets the layout
        // give it room, and 0 shuts it without removing it.
        QCOMPARE(form()->normalViewWidget->maximumWidth(), 999999);
        QCOMPARE(form()->viewSpacer->sizeHint(), QSize(3, 10));
        QCOMPARE(engine->fitFactor, 0.99f);
        QCOMPARE(window->normalViewLayout->currentWidget(), static_cast<QWidget *>(window->cpuRendererOrigin));
        QVERIFY(window->cpuRendererOrigin->isBeforeCaptionVisible());
        // No events are processed since the toggle, so the layout must have been applied within
        // the call. Raising the limit alone would not give the pane a width yet.
        QVERIFY(form()->normalViewWidget->width() > 100);

        emit bar->splitViewButtonToggled(false);
        QVERIFY(!engine->splitView);
        QCOMPARE(form()->normalViewWidget->maximumWidth(), 0);
        QCOMPARE(form()->viewSpacer->sizeHint(), QSize(0, 10));
        QVERIFY(!window->cpuRendererOrigin->isBeforeCaptionVisible());
        QCOMPARE(form()->normalViewWidget->width(), 0);

        // A zoom of the user's own stays.
        engine->setScale(1.5f);
        emit bar->splitViewButtonToggled(true);
        QCOMPARE(doc->viewScale, 1.5f);
        // A scale set by hand leaves the fit factor at -1, which marks that no fit is in force.
        // That is why the split must not fit the photo again here.
        QCOMPARE(engine->fitFactor, -1.0f);
        emit bar->splitViewButtonToggled(false);
    }

    // Pauses in the input become undo steps.
    void historyDebounce()
    {
        makeWindow();
        Engine *engine = Engine::instance();
        // One timer serves all kinds of input: a wheel turn starts it with 250 ms, a key release
        // with 750 ms, and a step is added when it runs out.
        QTimer *timer = engine->historyTimer();
        Document *doc = openPhoto(400, 300);
        QVERIFY(doc);
        // Records the photo as opened, so that the counts below start from a known number of
        // steps.
        engine->addToHistory();
        const int steps = doc->history.size();

        // Three wheel turns over a panel: one step once the wheel rests.
        doc->preset.blur.value = 10;
        for (int i = 0; i < 3; ++i)
            sendWheel(form()->histogram, 120);
        // The preset was changed directly above. The wheel turns only supply the input whose pause
        // is being waited for.
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 250);
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 20000);
        // Three turns make one step, since the turns keep a single timer pending and the step
        // comes only after it ends.
        QCOMPARE(doc->history.size(), steps + 1);

        // Tab's release adds the step at once.
        doc->preset.blur.value = 20;
        QTest::keyRelease(form()->histogram, Qt::Key_Tab);
        QCOMPARE(doc->history.size(), steps + 2);
        // Nothing may stay pending after the immediate step, or the same change could be handled a
        // second time.
        QVERIFY(!timer->isActive());
        // Any other key waits 750 ms.
        QTest::keyRelease(form()->histogram, Qt::Key_A);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 750);

        // A slider drag: the press drops the pending step, the release schedules none.
        auto *slider = new QSlider(Qt::Horizontal, window->centralWidget());
        slider->show();
        QTest::mousePress(slider, Qt::LeftButton);
        // The timer started by the key release above is still running at the press. If it ran on,
        // it could fire in the middle of the drag and record a half-finished value as a step.
        QVERIFY(!timer->isActive());
        QTest::mouseRelease(slider, Qt::LeftButton);
        QVERIFY(!timer->isActive());

        // Typing into a plain-text editor schedules nothing.
        auto *editor = new QPlainTextEdit(window->centralWidget());
        editor->show();
        editor->setFocus();
        // Focus can arrive late, so it is waited for. Typing before that would not show how the
        // filter treats an editor that really has the focus.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(editor), 20000);
        QTest::keyClick(editor, Qt::Key_B);
        sendWheel(editor, 120);
        QVERIFY(!timer->isActive());
        // Both widgets are children of the central widget. Deleting them here also takes them out
        // of it, so the window doesn't delete them again.
        delete editor;
        delete slider;
    }

    void wheelOverTheView_data()
    {
        // Growth is the change of brush size for one wheel notch, which differs between the two
        // tools.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("growth");
        QTest::newRow("spot removal") << int(ToolMode::SpotRemoval) << 3;
        QTest::newRow("red eyes") << int(ToolMode::RedEyes) << 1;
    }

    // In the brush modes the wheel sizes the brush, held button or not it is consumed.
    void wheelOverTheView()
    {
        QFETCH(int, mode);
        QFETCH(int, growth);
        makeWindow();
        Engine *engine = Engine::instance();
        Document *doc = openPhoto(800, 600);
        QVERIFY(doc);
        auto *spot = window->spotRemovalWidget;
        auto *eyes = window->redEyesWidget;
        // Reads the brush of whichever tool the row names, as a double in both cases, so that the
        // checks below can be shared.
        const auto size = [&] { return mode == ToolMode::RedEyes ? double(eyes->size()) : spot->brushSize(); };
        engine->setMode(mode);
        CpuView *view = window->cpuView;
        // The cursor has to be over the view, as the filter checks its position before it treats a
        // wheel turn as the view's.
        placeCursor(view, QPoint(view->width() / 2, view->height() / 2));
        const float scale = doc->viewScale;

        const double start = size();
        QVERIFY(sendWheel(view, 120));
        QCOMPARE(size(), start + growth);
        QVERIFY(sendWheel(view, -120));
        QVERIFY(sendWheel(view, -120));
        // One notch up and two down end one notch below the start: with a growth of 3, a brush of
        // 20 goes to 23, then 20, then 17.
        QCOMPARE(size(), start - growth);
        // In these modes the wheel must size the brush instead of zooming, so the scale has to be
        // untouched.
        QCOMPARE(doc->viewScale, scale);

        // A button held elsewhere: consumed, unchanged.
        QTest::mousePress(form()->histogram, Qt::LeftButton);
        // The result is still true although the size stays: the turn is swallowed, so it doesn't
        // fall through to zooming either.
        QVERIFY(sendWheel(view, 120));
        QCOMPARE(size(), start - growth);
        QTest::mouseRelease(form()->histogram, Qt::LeftButton);
    }

    // Elsewhere the wheel zooms around the cursor: the photo point under it stays put.
    void wheelZoomsAroundTheCursor()
    {
        makeWindow();
        Engine *engine = Engine::instance();
        Document *doc = openPhoto(3000, 2400);
        QVERIFY(doc);
        engine->view100();
        CpuView *view = window->cpuView;
        // Lies away from the view's centre on purpose. A zoom around the centre would move the
        // photo point under the cursor by about 60 - 60 / 1.15 = 7.8 pixels sideways, far beyond
        // the tolerance of 1.
        const QPoint at(view->width() / 2 + 60, view->height() / 2 - 40);
        placeCursor(view, at);
        // mainTransform leads from the photo to the view, so its inverse gives the photo point
        // under the cursor.
        const QPointF under = doc->mainTransform.inverted().map(QPointF(at));

        QVERIFY(sendWheel(view, 120));
        // One notch multiplies the scale by 1.15, and the notch back divides by it. The float
        // result may miss 1 by a rounding error, hence the tolerance further down.
        QCOMPARE(doc->viewScale, 1.15f);
        const QPointF after = doc->mainTransform.inverted().map(QPointF(at));
        QVERIFY2(qAbs(after.x() - under.x()) < 1 && qAbs(after.y() - under.y()) < 1,
                 qPrintable(QStringLiteral("%1,%2 -> %3,%4").arg(under.x()).arg(under.y()).arg(after.x()).arg(after.y())));

        QVERIFY(sendWheel(view, -120));
        QVERIFY(qAbs(doc->viewScale - 1.0f) < 1e-5f);
        // Outside the view the wheel is not the view's.
        placeCursor(view, QPoint(-20, -20));
        // The event is still addressed to the view and only the cursor is outside, so this shows
        // that the cursor's position decides. The result is not checked, because the view itself
        // may accept the event.
        sendWheel(view, 120);
        QVERIFY(qAbs(doc->viewScale - 1.0f) < 1e-5f);
    }

    // Space lends a brush tool the hand: the drag pans, the release gives the cursor back.
    void spacePansInABrushMode()
    {
        makeWindow();
        Engine *engine = Engine::instance();
        Document *doc = openPhoto(3000, 2400);
        QVERIFY(doc);
        engine->view100();
        engine->setMode(ToolMode::SpotRemoval);
        CpuView *view = window->cpuView;
        const QPoint centre(view->width() / 2, view->height() / 2);
        placeCursor(view, centre);
        // Stands for the brush tool's own cursor. It must be set before Space is pressed, since
        // that is the cursor to be given back on release.
        view->setCursor(Qt::CrossCursor);
        view->setFocus();

        QVERIFY(sendKey(view, QEvent::KeyPress, Qt::Key_Space, false));
        QVERIFY(engine->panning);
        QCOMPARE(view->cursor().shape(), Qt::OpenHandCursor);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view));
        // Held down: nothing changes.
        QVERIFY(sendKey(view, QEvent::KeyRelease, Qt::Key_Space, true));
        // A held key arrives as pairs of release and press marked as auto-repeat. Taking such a
        // release for a real one would end the panning while the key is still down.
        QVERIFY(sendKey(view, QEvent::KeyPress, Qt::Key_Space, true));
        QVERIFY(engine->panning);
        QCOMPARE(view->cursor().shape(), Qt::OpenHandCursor);

        const QPointF start = doc->viewPos;
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, centre);
        QCOMPARE(view->cursor().shape(), Qt::ClosedHandCursor);
        // Built by hand so that the left button counts as held during the move, which is what
        // makes it a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(centre + QPoint(30, 20)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QVERIFY(QApplication::sendEvent(view, &move));
        // The view's centre moves against the drag: pulling the photo 30 right and 20 down at
        // scale 1 shows what lies 30 further left and 20 further up.
        QCOMPARE(doc->viewPos, start + QPointF(-30, -20));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, centre + QPoint(30, 20));
        // Ending the drag doesn't end the panning. Space is still down, so the open hand returns
        // and not yet the tool's cursor.
        QCOMPARE(view->cursor().shape(), Qt::OpenHandCursor);

        QVERIFY(sendKey(view, QEvent::KeyRelease, Qt::Key_Space, false));
        QVERIFY(!engine->panning);
        QCOMPARE(view->cursor().shape(), Qt::CrossCursor);
    }

    // Without the hand a drag pans outside the brush modes, at any scale by delta / s, never in
    // crop or geometry.
    void dragPans()
    {
        makeWindow();
        Engine *engine = Engine::instance();
        Document *doc = openPhoto(3000, 2400);
        QVERIFY(doc);
        engine->setScale(2.0f);
        CpuView *view = window->cpuView;
        const QPoint centre(view->width() / 2, view->height() / 2);
        placeCursor(view, centre);

        // Runs a complete press, move and release from the view's centre, all delivered before it
        // returns.
        const auto drag = [&](const QPoint &by) {
            QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, centre);
            QMouseEvent move(QEvent::MouseMove, QPointF(centre + by), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view, &move);
            QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, centre + by);
        };
        const QPointF start = doc->viewPos;
        drag(QPoint(-40, 10));
        // Dragging by (-40, 10) at scale 2 covers (-20, 5) photo pixels, and the view moves the
        // opposite way, by (20, -5).
        QCOMPARE(doc->viewPos, start + QPointF(20, -5));
        QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);

        for (int mode : {int(ToolMode::Geometry), int(ToolMode::Crop)}) {
            engine->setMode(mode);
            // Position and scale are read after the tool is entered, so that only the drag is
            // tested.
            const QPointF held = doc->viewPos;
            const float scale = doc->viewScale;
            drag(QPoint(50, 50));
            QCOMPARE(doc->viewPos, held);
            QCOMPARE(doc->viewScale, scale);
            // Each round begins in the ordinary mode, so that the second tool is not entered
            // straight from the first.
            engine->setMode(ToolMode::ColorCorrection);
        }
    }

    // Alt picks a screen colour while colouring; its release takes the old colour back.
    void altPicksAScreenColour()
    {
        makeWindow();
        Engine *engine = Engine::instance();
        QVERIFY(openPhoto(400, 300));
        auto *panel = window->coloringWidget;
        // Gives the brush a known colour, which must be the one that comes back when Alt is
        // released.
        panel->brushColor = rgb8{255, 0, 0};

        // Outside manual colouring Alt picks nothing.
        sendKey(window.get(), QEvent::KeyPress, Qt::Key_Alt, false);
        QVERIFY(!panel->picking);

        engine->setMode(ToolMode::Coloring);
        sendKey(window.get(), QEvent::KeyPress, Qt::Key_Alt, false);
        QVERIFY(panel->picking);
        QCOMPARE(window->cpuView->cursor().shape(), Qt::CrossCursor);
        panel->brushColor = rgb8{0, 255, 0}; // what the pick showed under the cursor
        sendKey(window.get(), QEvent::KeyRelease, Qt::Key_Alt, false);
        QVERIFY(!panel->picking);
        // Red was put aside at the press and returns because Alt was let go without a click.
        // Without the restore the brush would stay green.
        QVERIFY(panel->brushColor == (rgb8{255, 0, 0}));
    }

    // The folder tip closes on a click outside it, the plain tip does not.
    void folderTipClosesOnAClickOutside()
    {
        makeWindow();
        QVERIFY(openPhoto(400, 300));
        auto *tip = window->tutorialWidget;
        // Fixes the tip's place and size, so that (50, 30) is its middle and the click further
        // down surely lands inside it.
        tip->setGeometry(10, 10, 100, 60);
        tip->show();
        QWidget *elsewhere = form()->histogram;
        placeCursor(elsewhere, QPoint(5, 5));

        QTest::mouseClick(elsewhere, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // folderTip has not been set yet, so the same click outside that closes the tip at the end
        // must leave it open here.
        QVERIFY(tip->isVisible());
        tip->folderTip = true;
        // The cursor is moved along with the click, so that the position and the clicked widget
        // agree on what is inside the tip.
        placeCursor(tip, QPoint(50, 30));
        QTest::mouseClick(tip, Qt::LeftButton, Qt::NoModifier, QPoint(50, 30));
        QVERIFY(tip->isVisible());
        placeCursor(elsewhere, QPoint(5, 5));
        QTest::mouseClick(elsewhere, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QVERIFY(tip->isHidden());
    }

    void noticesStartOnFirstActivation()
    {
        makeWindow(false);
        // Takes back the value that makeWindow() sets to keep the notices quiet in the other
        // tests.
        window->noticesStarted = false;
        QTimer *chain = NoticeScheduler::instance()->noticesTimer();
        QVERIFY(!chain->isActive());
        // The filter is called directly with made-up events, so the test needs neither a shown
        // window nor a real activation.
        QEvent activate(QEvent::WindowActivate);
        QEvent other(QEvent::WindowActivate);
        // Only the window's own activation counts.
        window->eventFilter(form()->histogram, &other);
        QVERIFY(!chain->isActive());
        window->eventFilter(window.get(), &activate);
        QVERIFY(window->noticesStarted);
        QVERIFY(chain->isActive());
        // Stopping the chain keeps it from opening anything during the test, and makes a wrong
        // restart by the second activation visible.
        chain->stop();
        window->eventFilter(window.get(), &activate);
        QVERIFY(!chain->isActive());
    }

    // A click outside a search that found nothing clears it; a text without Latin letters is
    // reported first.
    void searchNotFound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reported");
        // The spaces around the word show that the report carries the trimmed text.
        QTest::newRow("cyrillic") << QStringLiteral("  \u0444\u043E\u0442\u043E ") << true;
        QTest::newRow("latin") << QStringLiteral("fotka") << false;
        // Blank text has no Latin letters either, but after trimming nothing is left to report.
        QTest::newRow("blank") << QStringLiteral("   ") << false;
    }

    void searchNotFound()
    {
        QFETCH(QString, text);
        QFETCH(bool, reported);
        makeWindow();
        QVERIFY(openPhoto(400, 300));
        SearchWidget *search = window->searchWidget;
        search->setEnabled(true);
        search->show();
        search->lineEdit()->setText(text);
        // The visible message is what marks the search as having failed. The test sets it directly
        // instead of running a search.
        search->setNotFoundVisible(true);
        search->lineEdit()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(search->lineEdit()->hasFocus(), 20000);

        QWidget *elsewhere = form()->histogram;
        placeCursor(elsewhere, QPoint(5, 5));
        QTest::mouseClick(elsewhere, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // The field is emptied in each row, whether or not the text was reported.
        QVERIFY(search->lineEdit()->text().isEmpty());
        QVERIFY(!search->isNotFoundVisible());
        // A report has a fixed form of nine fields, here the category, the event and the text,
        // followed by six empty ones. QStringList compares the whole list, so a missing empty
        // field would count as a different report.
        const QStringList expected{QStringLiteral("Search"), QStringLiteral("Not_Found"), text.trimmed(),
                                   QString(), QString(), QString(), QString(), QString(), QString()};
        // Looks for this one report among those received, so other reports sent during the test
        // don't disturb the result.
        QCOMPARE(reports.contains(expected), reported);
    }

    void firstStartSize_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QSize>("size");
        // The size is the screen less 10 in width and 82 in height, at most 1280 by 720: 800 - 10
        // = 790 and 600 - 82 = 518.
        QTest::newRow("offscreen") << QRect(0, 0, 800, 600) << QSize(790, 518);
        QTest::newRow("at most") << QRect(0, 0, 1289, 801) << QSize(1279, 719);
        // The first screen that reaches the limit in both directions: 1290 - 10 = 1280 and 802 -
        // 82 = 720. The row above stays one pixel short of it.
        QTest::newRow("one wider") << QRect(0, 0, 1290, 802) << QSize(1280, 720);
        QTest::newRow("large, second screen") << QRect(1920, 0, 2560, 1440) << QSize(1280, 720);
    }

    void firstStartSize()
    {
        QFETCH(QRect, screen);
        QTEST(MainWindow::firstStartSize(screen), "size");
    }

    // A stored geometry goes to the screen it overlaps most (else the primary, listed first),
    // no larger than that screen and inside it; one that is no geometry is dropped.
    void usableGeometry_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("usable");
        const QRect second(1920, 0, 2560, 1440);
        QTest::newRow("fits") << QRect(100, 50, 800, 600) << QSize() << QRect(100, 50, 800, 600);
        // The rectangle covers both screens completely, so the larger one wins by overlap, and the
        // size is cut down to that screen.
        QTest::newRow("2e9") << QRect(0, 0, 2000000000, 2000000000) << QSize() << second;
        QTest::newRow("1e5") << QRect(0, 0, 100000, 100000) << QSize() << second;
        QTest::newRow("40000 x 30000") << QRect(10, 10, 40000, 30000) << QSize() << second;
        // Only the height is too large, so the width of 1000 stays. The height becomes 1080, which
        // forces the top to 0, and the left edge moves from -50 to 0.
        QTest::newRow("wider than the primary") << QRect(-50, 100, 1000, 5000) << QSize() << QRect(0, 0, 1000, 1080);
        QTest::newRow("off every screen") << QRect(-5000, -5000, 800, 600) << QSize() << QRect(0, 0, 800, 600);
        // The size stays and only the position moves: the second screen ends at 4480 and 1440, so
        // the corner goes to 4480 - 800 = 3680 and 1440 - 600 = 840.
        QTest::newRow("partly off the second") << QRect(4000, 1000, 800, 600) << QSize() << QRect(3680, 840, 800, 600);
        QTest::newRow("below the minimum") << QRect(30, 40, 100, 100) << QSize(640, 480) << QRect(30, 40, 640, 480);
        QTest::newRow("negative size") << QRect(0, 0, -800, -600) << QSize() << QRect();
        QTest::newRow("no geometry") << QRect() << QSize() << QRect();
    }

    void usableGeometry()
    {
        QFETCH(QRect, stored);
        QFETCH(QSize, minimum);
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 2560, 1440)};
        // The rows leave the minimum invalid when it plays no part. It is turned into 0 x 0 here,
        // so that the function gets a real size without a lower limit.
        QTEST(usableWindowGeometry(stored, screens, minimum.isValid() ? minimum : QSize(0, 0)), "usable");
    }

    // The window opens on the offscreen screen whatever was stored, and tells what it dropped.
    void storedGeometryIsChecked_data()
    {
        // A QVariant column lets a row store something that is no rectangle at all, as a damaged
        // settings file could.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("logged");
        QTest::newRow("2e9") << QVariant(QRect(0, 0, 2000000000, 2000000000)) << "limited to";
        QTest::newRow("negative") << QVariant(QRect(-10, -10, -400, -300)) << "dropped";
        QTest::newRow("words") << QVariant(QStringLiteral("a big window")) << "dropped";
    }

    void storedGeometryIsChecked()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, logged);
        // Has to be written before the window is built, because the constructor is where the
        // geometry is read and checked.
        QSettings().setValue(QStringLiteral("MainWindow/geometry"), stored);
        QSettings().setValue(QStringLiteral("MainWindow/maximized"), false);
        TestSupport::MessageCatcher catcher;
        makeWindow(false);
        QVERIFY(catcher.contains(QStringLiteral("stored window geometry")));
        QVERIFY(catcher.contains(logged));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(!(window->windowState() & Qt::WindowMaximized));
        // The window's minimum may be larger than the offscreen screen. The bound is therefore the
        // larger of the two, not simply the screen's size.
        QVERIFY(window->width() <= qMax(screen.width(), window->minimumWidth()));
        QVERIFY(window->height() <= qMax(screen.height(), window->minimumHeight()));
        QVERIFY(window->x() >= screen.left() && window->y() >= screen.top());
        window.reset();
        QSettings().remove(QStringLiteral("MainWindow"));
    }

    // First start: maximized over a normal size that fits the offscreen screen of 800 x 600 as
    // far as the window's own minimum allows.
    void firstStartGeometry()
    {
        makeWindow(false);
        QVERIFY(window->windowState() & Qt::WindowMaximized);
        // The same sum as in firstStartSize(): 800 - 10 = 790. The window is maximized but never
        // shown, so its width is still that of the normal size underneath.
        QCOMPARE(window->width(), 790);
        QCOMPARE(window->height(), qMax(518, window->minimumSize().height()));
    }

    void reopensWithTheSavedGeometry()
    {
        makeWindow(false);
        // With empty settings the window starts maximized. The state is cleared first, so that the
        // geometry set below is saved as that of a normal window.
        window->setWindowState(Qt::WindowNoState);
        // Within the offscreen screen of 800 x 600 as far as the window's minimum height of 680
        // allows: a taller or lower one would come back moved up.
        const QRect normal(40, 0, 760, 680);
        window->setGeometry(normal);
        // Saved by hand, since the test destroys the window without closing it as a user would.
        window->saveWindowGeometry();
        window.reset();
        makeWindow(false);
        QVERIFY(!(window->windowState() & Qt::WindowMaximized));
        QCOMPARE(window->geometry(), normal);

        // Closed maximized: maximized again.
        window->setWindowState(Qt::WindowMaximized);
        window->saveWindowGeometry();
        window.reset();
        makeWindow(false);
        QVERIFY(window->windowState() & Qt::WindowMaximized);
    }

    void colorizeQuality()
    {
        renderFactor = DefaultRenderFactor;
        // The value 7 matches none of the four choices. No action may be checked then, the render
        // factor keeps its default of 33, and the stored number is not overwritten.
        QSettings().setValue(QStringLiteral("ColorizeQuality"), 7);
        makeWindow(false);
        for (QAction *action : {form()->actionMaximum, form()->actionOptimum, form()->actionNormal,
                                form()->actionLowForSlowSystem})
            QVERIFY2(!action->isChecked(), qPrintable(action->objectName()));
        QCOMPARE(renderFactor.load(), 33);
        QCOMPARE(QSettings().value(QStringLiteral("ColorizeQuality")).toInt(), 7);

        form()->actionLowForSlowSystem->trigger();
        // Triggering a choice writes its number to the settings and sets the render factor at
        // once, without a restart.
        QCOMPARE(QSettings().value(QStringLiteral("ColorizeQuality")).toInt(), 4);
        QCOMPARE(renderFactor.load(), 23);
        form()->actionMaximum->trigger();
        QVERIFY(!form()->actionLowForSlowSystem->isChecked());
        QCOMPARE(renderFactor.load(), 37);
        window.reset();

        // The stored choice comes back.
        renderFactor = DefaultRenderFactor;
        makeWindow(false);
        // The factor was put back to its default before this window was built, so the 37 below can
        // only come from the stored choice.
        QVERIFY(form()->actionMaximum->isChecked());
        QCOMPARE(renderFactor.load(), 37);
        window.reset();
        QSettings().remove(QStringLiteral("ColorizeQuality"));
        // With no stored value the optimum choice is checked, and it gives the same 33 as the
        // default factor.
        makeWindow(false);
        QVERIFY(form()->actionOptimum->isChecked());
        QCOMPARE(renderFactor.load(), 33);
    }

    // "Not correct" turns the GPU preview off; the question is asked once, never over the tour.
    void gpuQuestion()
    {
        makeWindow(false);
        AppConfig::instance().useGpu = true;
        form()->actionUse_GPU->setChecked(true);
        // Must exist before the question is asked, because checkGpuWindow() doesn't return until
        // the dialog is answered.
        DialogAnswerer answerer(QStringLiteral("noButton"));

        QWidget *tour = window->tutorialPanel;
        tour->show();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->checkGpuWindow();
        QVERIFY(answerer.shown.isEmpty());
        // A question held back by the tour must not be noted as asked, or the user would never get
        // it.
        QVERIFY(!QSettings().contains(QStringLiteral("CheckGpuWindow")));

        tour->hide();
        window->checkGpuWindow();
        QCOMPARE(answerer.shown.size(), 1);
        QVERIFY(answerer.shown.first().contains(QStringLiteral("Is the photo displayed correctly?")));
        QCOMPARE(answerer.titles.first(), QStringLiteral("Acceleration of the program"));
        QVERIFY(!form()->actionUse_GPU->isChecked());
        QCOMPARE(QSettings().value(QStringLiteral("CheckGpuWindow")).toBool(), true);

        // The answer has just turned the preview off. Turning it on again leaves the stored
        // CheckGpuWindow entry as the reason why no second question comes.
        AppConfig::instance().useGpu = true;
        window->checkGpuWindow();
        QCOMPARE(answerer.shown.size(), 1);
    }

    void previewStripMovesTheHints()
    {
        makeWindow();
        // The strip's own fixed height: 60-pixel thumbnails and 32 pixels around them.
        window->setPreviewVisible(true);
        QTRY_COMPARE_WITH_TIMEOUT(form()->previewWidget->height(), 92, 20000);
        QCOMPARE(QSettings().value(QStringLiteral("previewWidgetVisible")).toBool(), true);
        // Read once the strip has its full height, because the hints' positions depend on it.
        const int navigateY = window->navigatePopup->y();
        const int miniY = window->miniViewPopup->y();

        emit form()->viewControlPanel->fileButtonPressed(false);
        QVERIFY(form()->previewWidget->isHidden());
        QCOMPARE(QSettings().value(QStringLiteral("previewWidgetVisible")).toBool(), false);
        // Hiding the strip frees its 92 pixels, so both hints move down by exactly that much.
        QCOMPARE(window->navigatePopup->y(), navigateY + 92);
        QCOMPARE(window->miniViewPopup->y(), miniY + 92);
    }

    void languageChoice()
    {
        makeWindow(false);
        // The language action opens its message inside trigger(), so the answerer has to be
        // waiting before the action is triggered.
        DialogAnswerer answerer(QStringLiteral("yesButton"));
        form()->actionFrancais->trigger();
        QCOMPARE(QSettings().value(QStringLiteral("lang")).toString(), QStringLiteral("fr"));
        QCOMPARE(answerer.shown.size(), 1);
        QVERIFY(answerer.shown.first().contains(
            QStringLiteral("Interface language changed. Restart the software to apply changes.")));
        QCOMPARE(answerer.titles.first(), window->windowTitle());
    }
};

int main(int argc, char *argv[])
{
    // The no-GL road also when Xvfb's display is around.
    qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");
    // Runs before the application and any settings object exist, so that the tests don't read or
    // write the user's own settings.
    TestSupport::isolateEnvironment();
    QApplication app(argc, argv);
    TestSupport::configureApplication(TESTSUPPORT_APP_NAME);
    // Fixes the font resolution at 96 dpi, so that text sizes, and the layouts built on them,
    // don't vary with the screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestViewArea tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_viewarea.moc"
