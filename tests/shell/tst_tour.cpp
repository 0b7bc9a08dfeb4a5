// The first-run invitation and the guided tour over the real main window: steps, placement, the
// exposure demonstration, the unedited view, the end of the tour, painting, and the tips and the
// how-to dialog the window shows.

#include "modalanswer.h"
#include "testsupport.h"

#include "app/appconfig.h"
#include "app/pathkey.h"
#include "app/usagetracker.h"
#include "engine/appservices.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "notices/mediainfodialog.h"
#include "notices/startuptutorialwidget.h"
#include "notices/startupwidget.h"
#include "shell/tutorialpanel.h"
#include "shell/tutorialwidget.h"
#include "shell/mainwindow.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/compositionwidget.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/retouchwidget.h"
#include "shell/mediawidgetarrow.h"
#include "shell/modepanel.h"
#include "shell/searchwidget.h"
#include "shell/viewcontrolpanel.h"

#include "ui_mainwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedLayout>
#include <QMenu>
#include <QTabWidget>

#include <xcb/xcb.h>

#include <climits>
#include <cmath>
#include <cstdlib>

// Exercises the first-run invitation and the guided tour by clicking through a live main window
// and reading back widget state, settings, usage reports and grabbed pixels. Settings are wiped
// before each test, and most tests then build a window with makeWindow(), start the tour with
// startTour() and move through it with showStep() or real clicks. The helpers reach the panel
// through the shared window pointer, so a window has to exist before they are called. The tour
// opens its own sample photo in the engine singleton, which is why cleanup closes the document as
// well as the window. Tests that need a fixed drawing mode replace the panel's translucency probe
// around the start of the tour and put it back at once.
class TestTour : public QObject {
    Q_OBJECT
    QString savedCurrent;
    // Owned here so that cleanup() can destroy it even when a test returns early from a failed
    // check. It is null until makeWindow() runs.
    std::unique_ptr<MainWindow> window;
    // Tour reports collected by the sink that init() installs, each as "name step", for example
    // "Late_Tutorial 4".
    QStringList events;
    // Lives as long as the test object, so pictures written by photo() are shared by all tests and
    // removed at the end.
    QTemporaryDir folder;

    // The assignment constructs the new window before it destroys the one already held. A test
    // that wants two windows one after the other must reset the pointer first, as the first-run
    // test does.
    MainWindow *makeWindow()
    {
        window = std::make_unique<MainWindow>();
        window->noticesStarted = true;
        window->showNormal();
        // The literal arrow and box positions checked for step 1 are expected at this size, so
        // changing it means recalculating them.
        window->resize(1300, 850);
        window->activateWindow();
        // A missed exposure only warns; the test goes on and its own checks decide.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the main window was not exposed");
        return window.get();
    }
    TutorialPanel *panel() const { return window->tutorialPanel; }
    QWidget *box() const { return panel()->findChild<QWidget *>("tTutorialPanel"); }
    QWidget *finalPage() const { return panel()->findChild<QWidget *>("tFinalWidget"); }
    QWidget *currentView() const { return window->viewLayout->currentWidget(); }
    // Null while no photo is open, so waiting conditions test doc() before they read its path.
    Document *doc() const { return Engine::instance()->currentDocument(); }
    // Writes a 320x240 gradient on the first request for a name and returns the same file
    // afterwards. The path is returned exactly as it is passed to the window, so it can be
    // compared with the document's path.
    QString photo(const QString &name)
    {
        const QString path = folder.filePath(name);
        if (!QFile::exists(path))
            TestSupport::gradientImage(320, 240).save(path);
        return path;
    }
    // Opening the sample finishes some time after startTutorial() returns, so this polls for up to
    // 20 seconds. The expected file is the Russian sample because initTestCase() selects that
    // language.
    void startTour(const QString &from = "Startup_Tutorial")
    {
        window->startTutorial(from);
        QTRY_VERIFY_WITH_TIMEOUT(doc() && doc()->path.endsWith("tutorials/sample_ru.jpg"), 20000);
    }

private slots:
    void initTestCase()
    {
        savedCurrent = QDir::currentPath();
        // The sample photos are found by relative paths such as "tutorials/sample.jpg", so the
        // working directory must be the one that holds them. cleanupTestCase() puts the old one
        // back.
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        QVERIFY(QFile::exists("tutorials/sample.jpg"));
        setUiLanguage("ru");
    }
    void cleanupTestCase() { QDir::setCurrent(savedCurrent); }
    void init()
    {
        // With no stored run count each test starts as a first run, and no "already seen" mark is
        // left over from an earlier test.
        QSettings().clear();
        events.clear();
        // Installed before any window exists, so nothing from the tour is missed. Other usage
        // reports are dropped by the suffix test, which lets tests compare the whole list.
        UsageTracker::setSink([this](const QStringList &report) {
            if (report.value(0).endsWith("_Tutorial"))
                events << report.value(0) + " " + report.value(1);
        });
    }
    void cleanup()
    {
        // Detached first, so that closing a panel left open by a failed test reports nothing into
        // this object.
        UsageTracker::setSink(nullptr);
        // The window is tested first because panel() dereferences it, and some tests end without
        // ever creating one.
        if (window && panel() && panel()->isVisible())
            panel()->close();
        // The engine outlives the window, so a photo left open here would still be the current
        // document in the next test.
        Engine::instance()->closeDocument();
        window.reset();
    }

    void invitationOnFirstRunOnly()
    {
        makeWindow();
        QVERIFY(window->startupTutorialWidget);
        QCOMPARE(currentView(), static_cast<QWidget *>(window->startupTutorialWidget));
        QTest::mouseClick(window->startupTutorialWidget->findChild<QPushButton *>("tSkipButton"), Qt::LeftButton);
        QCOMPARE(currentView(), static_cast<QWidget *>(window->startupWidget));
        window.reset();

        // Must be stored before the next window is built. With a count of 2 the window creates no
        // invitation at all, rather than a hidden one.
        QSettings().setValue("CountRuns", 2);
        makeWindow();
        QVERIFY(!window->startupTutorialWidget);
        QCOMPARE(currentView(), static_cast<QWidget *>(window->startupWidget));
    }

    void beginRunsTheTourOverTheWindow()
    {
        makeWindow();
        // No photo is open yet, so the tools are disabled. The same check is repeated after the
        // tour to prove it returns to this state.
        for (QMenu *menu : {window->ui->menuTools, window->ui->menuRetouch, window->ui->menuEffects})
            QVERIFY(!menu->isEnabled());
        QVERIFY(!window->searchWidget->isEnabled());
        // Read before the tour starts, because the tour switches the GPU off and has to restore
        // this value when it ends.
        const bool gpuBefore = AppConfig::instance().useGpu;
        // The strip is shown on purpose: only then can the test see it hidden during the tour and
        // brought back afterwards.
        window->setPreviewVisible(true);
        QTest::mouseClick(window->startupTutorialWidget->findChild<QPushButton *>("tBeginButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(doc() && doc()->path.endsWith("tutorials/sample_ru.jpg"), 20000);
        QVERIFY(panel()->isVisible());
        QCOMPARE(panel()->tourOrigin, QString("Startup_Tutorial"));
        // Both are geometries of top-level windows in screen coordinates. When the panel is drawn
        // inside the window, it is compared with window->rect() instead, as another test does.
        QCOMPARE(panel()->geometry(), window->geometry());
        QCOMPARE(panel()->savedUseGpu, gpuBefore);
        QVERIFY(!AppConfig::instance().useGpu);
        QVERIFY(panel()->previewWasVisible);
        QVERIFY(!window->ui->previewWidget->isVisible());

        // Step 1: the box, its texts and places.
        QCOMPARE(panel()->step(), 1);
        QVERIFY(box()->isVisible());
        QVERIFY(!panel()->findChild<QWidget *>("tBackButton")->isVisible());
        QCOMPARE(panel()->findChild<QLabel *>("stepLabel")->text(), QString("Step"));
        QCOMPARE(panel()->findChild<QLabel *>("stepLabel_2")->text(), QString("1"));
        // Eight steps have a box; the ninth is the final page, which is not counted in this text.
        QCOMPARE(panel()->findChild<QLabel *>("stepLabel_3")->text(), QString("from 8"));
        QCOMPARE(panel()->arrowPosition(1), QPoint(435, 90));
        QCOMPARE(box()->geometry(), QRect(28, 165, 500, 140));

        // Next walks the pages: Tools on step 3, Retouch on 4, the search on 5.
        auto next = [this] { QTest::mouseClick(panel()->findChild<QPushButton *>("tNextButton"), Qt::LeftButton); };
        next();
        QCOMPARE(panel()->step(), 2);
        QVERIFY(panel()->findChild<QWidget *>("tBackButton")->isVisible());
        next();
        QCOMPARE(window->controlLayout->currentWidget(), static_cast<QWidget *>(window->compositionWidget));
        next();
        QCOMPARE(window->controlLayout->currentWidget(), static_cast<QWidget *>(window->retouchWidget));
        next();
        // Step 5 types this text into the search field itself, and moving to step 6 must clear it
        // again.
        QCOMPARE(window->searchWidget->lineEdit()->text(), QString("forgr"));
        next();
        QCOMPARE(panel()->step(), 6);
        QVERIFY(Engine::instance()->showOriginal);
        QVERIFY(window->searchWidget->lineEdit()->text().isEmpty());
        next(); // leaving step 6 at once: the original still shows until the 3 s are over
        QVERIFY(Engine::instance()->showOriginal);
        QTRY_VERIFY_WITH_TIMEOUT(!Engine::instance()->showOriginal, 10000);
        // The click that left step 6 led to step 7, so these two lead to step 8 and then to the
        // final page, step 9.
        next();
        next();
        QCOMPARE(panel()->step(), 9);
        QVERIFY(!box()->isVisible());
        QVERIFY(finalPage()->isVisible());
        // Centres the 339x319 page with integer division. For a 1300x850 panel this gives x = 649
        // - 169 = 480 and y = 424 - 159 = 265, so regrouping the terms could shift the result by a
        // pixel.
        QCOMPARE(finalPage()->pos(), QPoint((panel()->width() - 1) / 2 - 339 / 2, (panel()->height() - 1) / 2 - 319 / 2));

        // BEGIN ends the tour: sample closed, start screen, GPU choice and strip as before.
        QVERIFY(window->ui->menuTools->isEnabled());
        QTest::mouseClick(panel()->findChild<QPushButton *>("tBeginButton"), Qt::LeftButton);
        QVERIFY(!panel()->isVisible());
        QVERIFY(!doc());
        // The tools wait for a photo again, as before the tour.
        for (QMenu *menu : {window->ui->menuTools, window->ui->menuRetouch, window->ui->menuEffects})
            QVERIFY2(!menu->isEnabled(), qPrintable(menu->objectName()));
        QVERIFY(!window->searchWidget->isEnabled());
        QCOMPARE(currentView(), static_cast<QWidget *>(window->startupWidget));
        QCOMPARE(AppConfig::instance().useGpu, gpuBefore);
        QVERIFY(window->ui->previewWidget->isVisible());
        // Once the tour is over, every arrow is parked far outside the panel.
        for (int k = 1; k <= 8; ++k)
            QCOMPARE(panel()->arrowPosition(k), QPoint(-9999, -9999));
        // One report for the whole tour, written with its origin and the step on which it ended.
        QCOMPARE(events, QStringList{"Startup_Tutorial 9"});
    }

    void stepsClampAndPlacement()
    {
        makeWindow();
        startTour();
        // Each pair is the requested step and the step expected. Requests below 1 end on 1 and
        // requests above 9 end on 9, so -3 gives 1 and 12 gives 9.
        const QList<QPair<int, int>> table = {{0, 1}, {-3, 1}, {12, 9}, {9, 9}, {5, 5}};
        for (const auto &row : table) {
            panel()->showStep(row.first);
            QCOMPARE(panel()->step(), row.second);
            // The step box and the final page exclude each other: only step 9 shows the page.
            QCOMPARE(box()->isVisible(), row.second != 9);
            QCOMPARE(finalPage()->isVisible(), row.second == 9);
        }
        // A box whose computed x is negative sits at x = 15.
        window->resize(900, 700);
        QCoreApplication::processEvents();
        // Set by hand so that the placement below does not depend on when the panel follows the
        // resize. showStep() then computes the box position for the new size.
        panel()->setGeometry(window->geometry());
        panel()->showStep(3);
        const QPoint r = window->rightSplitterAreaWidget()->mapTo(window.get(), QPoint(0, 0));
        // The offsets add up to 580. With the right-hand area at x = 600 the box sits at 20; at x
        // = 500 the result is -80 and the box moves to 15.
        const int x = r.x() - 25 - 100 - 440 - 15;
        QCOMPARE(box()->x(), x < 0 ? 15 : x);
        QCOMPARE(box()->y(), r.y() + 160 - 72 - 45);
        // Moving the window keeps the panel over it.
        window->move(window->pos() + QPoint(20, 10));
        // The move may reach the window through the window manager later, so the comparison is
        // retried.
        QTRY_COMPARE(panel()->geometry(), window->geometry());
    }

    void exposureDemonstration()
    {
        makeWindow();
        startTour();
        panel()->showStep(2);
        // Reaching 5 shows that the timer is running and the climb is under way, without depending
        // on its exact pace.
        QTRY_VERIFY_WITH_TIMEOUT(doc()->preset.exposure.value >= 5, 10000);
        // Leaving step 2 does not stop the climb; step 1 resets it and the climb goes on.
        panel()->showStep(3);
        panel()->showStep(1);
        // Checked with no event processing since showStep(1), so no timer tick can have raised the
        // value again.
        QCOMPARE(doc()->preset.exposure.value, 0);
        QTRY_COMPARE_WITH_TIMEOUT(doc()->preset.exposure.value, 20, 15000);
        // Reaching 20 alone could be a passing value; the stopped timer shows that the climb ends
        // there.
        QVERIFY(!panel()->demonstrationTimer()->isActive());
    }

    void skipReopensTheReturnPhoto()
    {
        makeWindow();
        const QString mine = photo("mine.png");
        window->openImageAction(mine);
        QVERIFY(doc());
        window->ui->actionBeginTutorial->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(doc() && doc()->path.endsWith("sample_ru.jpg"), 20000);
        // The photo that was open when the tour began is remembered here, to be reopened after the
        // tour.
        QCOMPARE(panel()->returnPath, mine);
        panel()->showStep(4);
        QTest::mouseClick(panel()->findChild<QWidget *>("skipButton"), Qt::LeftButton);
        QVERIFY(!panel()->isVisible());
        // The whole path is compared, because the sample is still the current document until the
        // user's photo has been opened again.
        QTRY_VERIFY_WITH_TIMEOUT(doc() && doc()->path == mine, 20000);
        // The path is used up by the return, so a later tour cannot reopen an old photo.
        QVERIFY(panel()->returnPath.isEmpty());
        // Started from the menu, the tour reports a different origin than from the invitation, and
        // 4 is the step on which it was skipped.
        QCOMPARE(events, QStringList{"Late_Tutorial 4"});
    }

    void paintingDimsAndCutsHoles()
    {
        makeWindow();
        startTour();
        panel()->showStep(5);
        QCoreApplication::processEvents();
        // Only the panel is grabbed, in a format with alpha, so the picture holds the dimming
        // itself and not the window behind it.
        const QImage picture = panel()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // Far from any frame: black at alpha 98.
        const QColor dim = picture.pixelColor(picture.width() / 2, picture.height() - 5);
        QCOMPARE(dim.alpha(), 98);
        // The mask removes the alpha byte, leaving red, green and blue, which must all be zero.
        QCOMPARE(dim.rgb() & 0xFFFFFF, 0u);
        // Inside the search box's frame: a clear hole; on its edge the blue outline.
        const QRectF frame = TutorialPanel::frameRect(window->searchWidget->rect(), window->searchWidget, window.get());
        const QPoint inside = frame.center().toPoint();
        QVERIFY(picture.pixelColor(inside).alpha() <= 1);
        // The outline runs half a pixel up and left of the frame: look at the rows around its top.
        int blue = 0;
        // Scans four rows; for a frame whose top is 50 these are 48 to 51. Only pixels more opaque
        // than the dimming count, since those belong to the outline.
        for (int y = int(frame.top()) - 2; y <= int(frame.top()) + 1; ++y) {
            const QColor edge = picture.pixelColor(QPoint(int(frame.center().x()), y));
            if (edge.alpha() > 98)
                blue = qMax(blue, edge.blue());
        }
        QVERIFY2(blue > 100, qPrintable(QString::number(blue)));
    }

    // The frames are holes in the dimming: the control under each shows exactly as the window
    // draws it, the rest is dimmed. Step 2 brings the Exposure row it points at into sight.
    void holesShowTheirTargetsAtFullStrength()
    {
        makeWindow();
        // Forces the panel to be a child of the window, so that window->grab() contains both the
        // dimming and the controls below it. The probe is static, hence the reset as soon as the
        // tour has started.
        TutorialPanel::setTranslucencyProbe([] { return false; });
        startTour();
        TutorialPanel::setTranslucencyProbe(nullptr);
        QVERIFY(!panel()->isWindow());
        auto *tabs = window->colorCorrectionWidget->findChild<QTabWidget *>("tabWidget");
        // Turns to another tab first, so that step 2 has to switch back to tab 0 by itself to show
        // the Exposure row.
        tabs->setCurrentIndex(1);
        QCoreApplication::processEvents();

        for (int step = 1; step <= 8; ++step) {
            panel()->showStep(step);
            QCoreApplication::processEvents();
            // The photo stays still between the two pictures.
            panel()->demonstrationTimer()->stop();
            const QVector<QRectF> frames = panel()->frames();
            QVERIFY(!frames.isEmpty());
            const QImage seen = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // Hiding the panel for a moment gives the same window without the tour, the reference
            // for both the holes and the dimming.
            panel()->hide();
            const QImage own = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            panel()->show();
            const QRect boxArea = box()->geometry();

            int compared = 0;
            QStringList wrong;
            for (const QRectF &frame : frames) {
                // Inside the rounded outline and its antialiased edge.
                const QRect inner = frame.toAlignedRect().adjusted(4, 4, -4, -4) & window->rect();
                for (int y = inner.top(); y <= inner.bottom(); ++y)
                    for (int x = inner.left(); x <= inner.right(); ++x) {
                        // The box may overlap a frame, and there it covers the control rightly.
                        if (boxArea.contains(x, y))
                            continue;
                        ++compared;
                        // Keeps the first three differences, enough for a readable message when a
                        // whole area is wrong.
                        if (seen.pixel(x, y) != own.pixel(x, y) && wrong.size() < 3)
                            wrong << QString("(%1, %2) %3 for %4").arg(x).arg(y)
                                         .arg(QColor(seen.pixel(x, y)).name(), QColor(own.pixel(x, y)).name());
                    }
            }
            // Without this, a frame that is empty or lies wholly under the box would pass with
            // nothing compared.
            QVERIFY2(compared > 100, qPrintable(QString::number(step)));
            QVERIFY2(wrong.isEmpty(), qPrintable(QString("step %1: ").arg(step) + wrong.join("; ")));

            // Away from the frames, the box and the arrows: black at alpha 98 over the window.
            int dimmed = 0;
            for (int y = 20; y < window->height() - 20; y += 40)
                for (int x = 20; x < window->width() - 20; x += 40) {
                    const QPoint p(x, y);
                    bool clear = !boxArea.adjusted(-3, -3, 3, 3).contains(p);
                    for (const QRectF &frame : frames)
                        clear = clear && !frame.adjusted(-3, -3, 3, 3).contains(p);
                    // Leaves out a 110x80 area at each arrow position, so that no arrow pixel is
                    // taken for dimming.
                    for (int k = 1; k <= 8; ++k)
                        clear = clear && !QRect(panel()->arrowPosition(k), QSize(110, 80)).contains(p);
                    if (!clear)
                        continue;
                    const QColor under = own.pixelColor(p);
                    const QColor shown = seen.pixelColor(p);
                    for (auto channel : {&QColor::red, &QColor::green, &QColor::blue})
                        QVERIFY2(qAbs((shown.*channel)() - (under.*channel)() * 157 / 255) <= 2,
                                 qPrintable(QString("step %1 at (%2, %3): %4 -> %5").arg(step).arg(x).arg(y)
                                                .arg(under.name(), shown.name())));
                    ++dimmed;
                }
            QVERIFY(dimmed > 10);

            if (step == 2) {
                QCOMPARE(tabs->currentIndex(), 0);
                auto *exposure = window->colorCorrectionWidget->basicCorrectionWidget()->findChild<QLabel *>("label_3");
                QVERIFY(exposure->isVisible());
                // The visible region equals the full rectangle only if nothing cuts the label off,
                // so being partly scrolled out of sight fails here.
                QCOMPARE(exposure->visibleRegion().boundingRect(), exposure->rect());
                const QRect mapped(exposure->mapTo(window.get(), QPoint(0, 0)), exposure->size());
                QVERIFY(frames.first().contains(QRectF(mapped)));
            }
        }
    }

    void arrowsPointAtTheirTargets()
    {
        makeWindow();
        startTour();
        MainWindow *w = window.get();
        // Converts a rectangle from a widget's own coordinates to the window's, where the arrow
        // positions can be compared with it.
        auto mappedRect = [w](const QWidget *from, const QRect &r) { return QRect(from->mapTo(w, r.topLeft()), r.size()); };
        auto own = [&](const QWidget *widget) { return mappedRect(widget, widget->rect()); };
        ViewControlPanel *bar = w->form()->viewControlPanel;
        ModePanel *modes = w->form()->modePanel;
        const QWidget *exposure = w->colorCorrectionWidget->basicCorrectionWidget()->findChild<QWidget *>("label_3");
        const QRect area = own(w->rightSplitterAreaWidget());
        // What each step's arrow explains, and the way its picture points.
        const QVector<QPair<QRect, QPoint>> steps = {
            {mappedRect(modes, modes->groupButtonsGeometry()), {-1, -1}},
            {own(exposure), {1, 1}},
            {area, {1, 0}},
            {area, {1, 0}},
            {own(w->searchWidget), {0, -1}},
            {mappedRect(bar, bar->normalViewButtonGeometry()), {-1, 1}},
            {mappedRect(bar, bar->historyButtonsGeometry()), {1, 1}},
            {mappedRect(bar, bar->zoomButtonsGeometry()), {-1, 1}},
        };
        // Distance from a point to a rectangle, zero inside it. For a rectangle spanning x 100 to
        // 199, a point at x = 90 and level with it is 10 away.
        auto distance = [](const QRect &r, const QPointF &p) {
            const double dx = qMax(qMax(r.left() - p.x(), 0.0), p.x() - r.right());
            const double dy = qMax(qMax(r.top() - p.y(), 0.0), p.y() - r.bottom());
            return std::hypot(dx, dy);
        };
        QStringList wrong;
        for (int k = 1; k <= 8; ++k) {
            panel()->showStep(k);
            const QRect target = steps[k - 1].first;
            const QPoint way = steps[k - 1].second;
            // The tip: the opaque pixel farthest along the way the arrow points.
            const QImage arrow(QStringLiteral("://resources/tutorialArrows/%1.png").arg(k));
            QVERIFY(!arrow.isNull());
            QPoint tip;
            int best = INT_MIN;
            // Each opaque pixel is scored by its projection on the arrow's direction, and the
            // highest score is the tip. For direction (-1, 1), pixel (10, 60) scores 50 and beats
            // (30, 70) with 40. Scores can be negative, for direction (-1, -1) for instance, so
            // the search starts from INT_MIN.
            for (int y = 0; y < arrow.height(); ++y)
                for (int x = 0; x < arrow.width(); ++x)
                    if (qAlpha(arrow.pixel(x, y)) > 128 && x * way.x() + y * way.y() > best) {
                        best = x * way.x() + y * way.y();
                        tip = QPoint(x, y);
                    }
            const QPointF at = panel()->arrowPosition(k) + tip;
            // A point 24 px further along the arrow. Dividing by the length keeps diagonals equal
            // to straight arrows: (1, 1) moves about 17 px on each axis.
            const QPointF ahead = at + QPointF(way) * (24 / std::hypot(way.x(), way.y()));
            const double near = distance(target, at);
            const QString where = QString("step %1: tip (%2, %3), target (%4, %5 %6x%7), %8 px away")
                                      .arg(k).arg(at.x()).arg(at.y()).arg(target.x()).arg(target.y())
                                      .arg(target.width()).arg(target.height()).arg(near);
            // The tip may be at most 50 px from its target. If it lies outside, going on in the
            // arrow's direction must also bring it closer. Failures are collected, so one run
            // reports every bad arrow.
            if (near > 50)
                wrong << where;
            else if (near > 0 && distance(target, ahead) >= near)
                wrong << where + ", pointing away";
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join("; ")));
    }

    void invitationButtonsShowTheirTexts()
    {
        // Only some languages have the buttons' pictures; elsewhere the buttons draw their texts.
        const QList<QPair<QString, QStringList>> table = {
            {"en", {"Start the tour", "Skip tutorial"}},
            {"ru", {"", ""}},
        };
        // A failed check returns from the test at once; the destructor still restores the language
        // that the other tests rely on.
        struct Restore {
            ~Restore() { setUiLanguage("ru"); }
        } restore;
        for (const auto &row : table) {
            setUiLanguage(row.first);
            // Created after the language is set, and anew for each row, so its buttons are built
            // for that language.
            StartupTutorialWidget invitation;
            invitation.resize(1000, 600);
            invitation.show();
            QVERIFY(QTest::qWaitForWindowExposed(&invitation));
            const QStringList names{"tBeginButton", "tSkipButton"};
            for (int i = 0; i < names.size(); ++i) {
                auto *button = invitation.findChild<QPushButton *>(names[i]);
                // An empty text means that the button shows a picture instead. The size checks
                // below then pass trivially, and the colour count does the work.
                QCOMPARE(button->text(), row.second[i]);
                QVERIFY(button->fontMetrics().horizontalAdvance(button->text()) <= button->width());
                QVERIFY(button->fontMetrics().tightBoundingRect(button->text()).height() <= button->height());
                // Something is drawn: not one flat colour.
                const QImage shot = button->grab().toImage();
                QSet<QRgb> colours;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x)
                        colours.insert(shot.pixel(x, y));
                QVERIFY2(colours.size() > 2, qPrintable(row.first + " " + names[i]));
            }
        }
    }

    void colorizeHintWaitsForTheEndOfTheTour()
    {
        makeWindow();
        const QString mine = photo("hint.png");
        window->openImageAction(mine);
        QVERIFY(window->mediaWidgetArrow->isVisible());
        // The tour hides it without dismissing it, and its sample photo does not bring it back.
        window->ui->actionBeginTutorial->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(doc() && doc()->path.endsWith("sample_ru.jpg"), 20000);
        // Checked once the sample is open, because opening a photo is what brings the hint up
        // outside the tour.
        QVERIFY(!window->mediaWidgetArrow->isVisible());
        panel()->showStep(3);
        QVERIFY(!window->mediaWidgetArrow->isVisible());
        QTest::mouseClick(panel()->findChild<QWidget *>("skipButton"), Qt::LeftButton);
        // Hiding the hint for the tour must not store the mark, or it would not return with the
        // user's photo below.
        QVERIFY(!QSettings().contains("MediaWidgetArrow"));
        // After the tour the photo opens again, and the hint with it.
        QTRY_VERIFY_WITH_TIMEOUT(doc() && doc()->path == mine, 20000);
        QVERIFY(window->mediaWidgetArrow->isVisible());
    }

    void withoutACompositorTheTourIsDrawnInsideTheWindow()
    {
        makeWindow();
        TutorialPanel::setTranslucencyProbe([] { return false; });
        startTour();
        TutorialPanel::setTranslucencyProbe(nullptr);
        QVERIFY(!panel()->isWindow());
        // As a child, the panel uses the window's own coordinates, so it starts at (0, 0) and not
        // at the window's place on screen.
        QCOMPARE(panel()->geometry(), window->rect());
        panel()->showStep(9);
        QCoreApplication::processEvents();
        // The window shows through the dimming (black at alpha 98) instead of behind a black window.
        const QImage after = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        panel()->hide();
        const QImage before = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        panel()->show();
        const QPoint corner(window->width() - 8, window->height() - 8);
        const QColor under = before.pixelColor(corner);
        const QColor seen = after.pixelColor(corner);
        for (auto channel : {&QColor::red, &QColor::green, &QColor::blue})
            QVERIFY2(qAbs((seen.*channel)() - (under.*channel)() * 157 / 255) <= 2,
                     qPrintable(under.name() + " -> " + seen.name()));
        // On a nearly black spot the comparison above would hold with or without dimming, so the
        // sample point has to be visibly light.
        QVERIFY(under.lightness() > 10);
        // Resizing keeps it over the whole window.
        window->resize(1100, 800);
        QTRY_COMPARE(panel()->geometry(), window->rect());
        QTest::mouseClick(panel()->findChild<QPushButton *>("tBeginButton"), Qt::LeftButton);
        QVERIFY(!panel()->isVisible());

        // With a compositor it is a translucent window of its own again.
        TutorialPanel::setTranslucencyProbe([] { return true; });
        // The same window is used for a second tour: the probe's answer is taken up again at the
        // start, so the panel can change from child to top-level.
        startTour();
        TutorialPanel::setTranslucencyProbe(nullptr);
        QVERIFY(panel()->isWindow());
        QVERIFY(panel()->testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(panel()->geometry(), window->geometry());
    }

    void compositorIsTheOwnerOfItsSelection()
    {
        const QByteArray display = qgetenv("DISPLAY");
        if (display.isEmpty())
            QSKIP("no X display");
        int screen = 0;
        // Also fills in the screen number from the display string: ":0.1" gives 1, and the
        // selection below is then named "_NET_WM_CM_S1".
        xcb_connection_t *c = xcb_connect(display.constData(), &screen);
        if (xcb_connection_has_error(c)) {
            // xcb_connect() returns a connection object even on failure, and it still has to be
            // released.
            xcb_disconnect(c);
            QSKIP("the X display does not answer");
        }
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
        QVERIFY(atom);
        const xcb_atom_t selection = atom->atom;
        free(atom);
        // Waiting for the reply also flushes the requests queued before it and makes the server
        // process them. The later calls rely on this, so that the second connection opened by
        // x11CompositorRunning() sees the change.
        auto owner = [c, selection] {
            xcb_get_selection_owner_reply_t *r =
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
            const xcb_window_t w = r ? r->owner : xcb_window_t(XCB_WINDOW_NONE);
            free(r);
            return w;
        };
        if (owner() != XCB_WINDOW_NONE) {
            xcb_disconnect(c);
            QSKIP("a compositing manager runs on this display");
        }
        QVERIFY(!TutorialPanel::x11CompositorRunning(display));
        // Stand in for a compositing manager: own the selection with a window of ours.
        const xcb_window_t window = xcb_generate_id(c);
        const xcb_screen_t *root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        // A 1x1 input-only window that is never mapped is enough, since only its ownership of the
        // selection matters.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
        QCOMPARE(owner(), window);
        QVERIFY(TutorialPanel::x11CompositorRunning(display));
        // The server gives up a selection when its owner window is destroyed, so this stands for a
        // compositor that exits.
        xcb_destroy_window(c, window);
        QCOMPARE(owner(), xcb_window_t(XCB_WINDOW_NONE));
        QVERIFY(!TutorialPanel::x11CompositorRunning(display));
        xcb_disconnect(c);
        // A display that cannot be reached counts as one without a compositor.
        QVERIFY(!TutorialPanel::x11CompositorRunning(":no-such-display"));
    }

    void noTipWhileTheTourRuns()
    {
        makeWindow();
        startTour();
        window->tutorialWidget->showTip("During the tour", "https://www.tessaro-photo.net/t");
        QVERIFY(!window->tutorialWidget->isVisible());
        // A suppressed tip must not be recorded under its key either.
        QVERIFY(!QSettings().contains("Tutorial/" + pathKey("During the tour")));
    }

    void howToShowsUntilTicked()
    {
        makeWindow();
        window->openImageAction(photo("howto.png"));
        int shown = 0;
        // Three entries into the mode: the first dialog is left unticked, so the second appears
        // and is ticked, and the third entry shows none. That makes two dialogs in all.
        for (bool tick : {false, true, false}) {
            ModalAnswer<MediaInfoDialog> answer([&shown, tick](MediaInfoDialog *dialog) {
                ++shown;
                QCOMPARE(dialog->windowTitle(), QString("Foreground Extraction"));
                if (tick)
                    dialog->findChild<QCheckBox *>("checkBox")->setChecked(true);
                QTest::mouseClick(dialog->findChild<QPushButton *>("continueButton"), Qt::LeftButton);
            });
            window->enterFgExtract();
            // Leaves the mode after each round, so that the next call enters it afresh.
            QVERIFY(window->closeCurrMode(false));
        }
        QCOMPARE(shown, 2);
    }
};

TESSARO_TEST_MAIN(TestTour)
#include "tst_tour.moc"
