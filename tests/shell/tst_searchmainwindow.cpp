// The function search in the real main window: the field in the menu bar reads the shipped map,
// and a phrase picked with the keyboard opens its tool, sets its value and shows it in the panel.
#include "testsupport.h"
#include "mainwindowfixture.h"

#include "../gui/guitest.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QMenuBar>
#include <QSettings>
#include <QSpinBox>
#include <QStackedLayout>

#include <memory>

#include "app/appconfig.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "presets/toolmode.h"
#include "gui/frameoutline.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/cropwidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "shell/modepanel.h"
#include "shell/viewcontrolpanel.h"
#include "shell/searchwidget.h"

#include "ui_mainwindow.h"

// Each test gets its own main window: init() empties the settings and shows the window, and
// cleanup() tears it down. Tests that need a photo call openPhoto(), which loads one through the
// shared Engine and enables the controls by hand; choose() then drives the field and the
// completer's popup with key events. Results are read back from the Engine's mode, the document's
// preset, the panels' widgets, the settings and the collected usage reports. The working directory
// and the usage sink belong to the whole process, so they are set once before the tests and
// released after them.
class TestSearchMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;
    QList<QStringList> reports;

    // Dereferences window unchecked, so it may be called only while a main window is held.
    SearchWidget *search() const { return window->searchWidget; }
    QLineEdit *edit() const { return search()->lineEdit(); }

    // Returns null when the engine does not open the file, so callers check the result before
    // using the document.
    Document *openPhoto()
    {
        const QString path = folder.filePath(QStringLiteral("photo.png"));
        // The folder lasts for the whole run, so later tests reuse the picture written by the
        // first.
        if (!QFile::exists(path))
            TestSupport::gradientImage(400, 300).save(path);
        Engine *engine = Engine::instance();
        if (engine->open(path) != Engine::OpenSuccess)
            return nullptr;
        // The engine opens the file directly, without the window's open command, so the view has
        // to be switched here.
        window->viewLayout->setCurrentWidget(window->cpuView);
        // What the open command enables.
        window->form()->modePanel->setGroupButtonsEnabled(true);
        window->form()->viewControlPanel->setEnabled(true);
        window->form()->controlWidget->setEnabled(true);
        // The field starts disabled, and a disabled widget takes no focus, so choose() would time
        // out without this.
        search()->setEnabled(true);
        // Pending events are delivered before the photo is fitted to the view.
        QCoreApplication::processEvents();
        engine->fitInView();
        engine->waitRenderer();
        return engine->currentDocument();
    }

    // Types into the focused field and takes the completer's row with the phrase by keyboard.
    bool choose(const QString &typed, const QString &phrase)
    {
        edit()->setFocus();
        // hasFocus() is true only in an active window, so this also waits for the activation.
        if (!QTest::qWaitFor([this] { return edit()->hasFocus(); }, 10000))
            return false;
        QTest::keyClicks(edit(), typed);
        QAbstractItemView *popup = search()->completer()->popup();
        if (!QTest::qWaitFor([popup] { return popup->isVisible(); }, 10000))
            return false;
        // This model holds just the matches, in popup order, so a row number here tells how many
        // key presses reach it.
        QAbstractItemModel *rows = search()->completer()->completionModel();
        int row = -1;
        for (int r = 0; r < rows->rowCount() && row < 0; ++r)
            if (rows->index(r, 0).data().toString() == phrase)
                row = r;
        if (row < 0)
            return false;
        // The popup opens with no current row and the first Down lands on row 0, so row 2 takes
        // three presses.
        for (int r = 0; r <= row; ++r)
            QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        // True means that the keys were sent; what the phrase did is for the caller to check.
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        // The map is looked up by a relative path, so the process has to run from the folder that
        // holds the shipped one.
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        // The sink captures this object, so cleanupTestCase() replaces it before the object goes
        // away.
        UsageTracker::setSink([this](const QStringList &report) { reports << report; });
    }
    void cleanupTestCase()
    {
        UsageTracker::setSink({});
        QDir::setCurrent(savedCurrent);
    }
    void init()
    {
        reports.clear();
        // A search history left by an earlier test would break the exact comparison of lastSearch.
        QSettings().clear();
        QVERIFY(MainWindowStage::show(window, QSize(1200, 800), true));
    }
    void cleanup()
    {
        MainWindowStage::tearDown(window);
    }

    void fieldInTheMenuBar()
    {
        QVERIFY(search());
        QCOMPARE(search()->parentWidget(), window->form()->menubar);
        QVERIFY(!search()->isEnabled());
        QVERIFY(search()->completer());
        QVERIFY(search()->entryPhrases().contains(QStringLiteral("Brighten photo")));
        // As a child of the window the popup can extend below the menu bar, which would otherwise
        // clip it.
        QCOMPARE(search()->recentPopupWidget()->parentWidget(), window.get());
        QVERIFY(openPhoto());
        QVERIFY(search()->isEnabled());
    }

    // Under the editor's own look the whole field shows: the menu bar, which clips its children,
    // holds all of it (the tab bar below cut off the bottom of its text).
    void wholeFieldShowsInTheMenuBar()
    {
        // init() has already shown a window in the plain look, so it is replaced by one built
        // under the dark style.
        MainWindowStage::tearDown(window);
        GuiTest::useDarkLook();
        const bool shown = MainWindowStage::show(window, QSize(1200, 800), true);
        const QRect bar = window ? window->form()->menubar->rect() : QRect();
        const QRect field = search() ? search()->geometry() : QRect();
        // The style is dropped after measuring but before the checks, since a failing check
        // returns at once and would leave it on for later tests.
        qApp->setStyleSheet(QString());
        QVERIFY(shown);
        // An empty rectangle would mean that nothing was measured, so it is ruled out before the
        // comparison.
        QVERIFY(!field.isEmpty());
        QVERIFY2(bar.contains(field), qPrintable(QStringLiteral("field %1,%2 %3x%4 in a bar %5 high")
                                                     .arg(field.x()).arg(field.y()).arg(field.width())
                                                     .arg(field.height()).arg(bar.height())));
        QCOMPARE(search()->lineEdit()->height(), field.height());
    }

    void phraseOpensItsToolAndSetsTheValue()
    {
        Document *doc = openPhoto();
        QVERIFY(doc);
        auto *exposure = window->colorCorrectionWidget->basicCorrectionWidget()->findChild<QSpinBox *>(
            QStringLiteral("exposureSpinBox"));
        QVERIFY(exposure);
        // Starting in another tool makes the later mode check prove that the phrase switched it.
        Engine::instance()->setMode(ToolMode::Crop);
        QVERIFY(choose(QStringLiteral("brighten"), QStringLiteral("Brighten photo")));
        QCOMPARE(Engine::instance()->mode(), int(ToolMode::ColorCorrection));
        // The preset holds the value as soon as choose() returns, while the spin box is polled
        // because the panel may follow later.
        QCOMPARE(doc->preset.exposure.value, 30);
        QTRY_COMPARE_WITH_TIMEOUT(exposure->value(), 30, 20000);
        QCOMPARE(QSettings().value(QStringLiteral("lastSearch")).toStringList(),
                 QStringList{QStringLiteral("Brighten photo")});
        QTRY_VERIFY_WITH_TIMEOUT(edit()->text().isEmpty(), 20000);
        QVERIFY(!edit()->hasFocus());
        // A report has nine fields: the area, the action, the phrase and six that stay empty here.
        const QStringList found{QStringLiteral("Search"), QStringLiteral("Found"), QStringLiteral("Brighten photo"),
                                QString(), QString(), QString(), QString(), QString(), QString()};
        QVERIFY(reports.contains(found));
    }

    void outlinesInTheColourPanel_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("control");
        QTest::newRow("automatic correction") << "auto" << "Auto improve photo" << "lightCheckBox";
        QTest::newRow("sharpness") << "sharpen" << "Sharpen photo" << "sharpTresholdSpinBox";
        QTest::newRow("blur") << "blur" << "Blur photo" << "blurBlendSpinBox";
    }
    void outlinesInTheColourPanel()
    {
        QFETCH(QString, typed);
        QFETCH(QString, phrase);
        QFETCH(QString, control);
        QVERIFY(openPhoto());
        // The outline is shared, so one left by the previous row is hidden first; a visible one
        // then comes from this choice.
        FrameOutline::hideOutline();
        QVERIFY(choose(typed, phrase));
        QCOMPARE(Engine::instance()->mode(), int(ToolMode::ColorCorrection));
        auto *target = window->colorCorrectionWidget->findChild<QWidget *>(control);
        QVERIFY2(target, qPrintable(control));
        FrameOutline *outline = FrameOutline::shared();
        QVERIFY(outline && outline->isVisible());
        // Global coordinates make the two widgets comparable whatever their parents. Only the
        // centre of the control is tested, so the outline's margins don't matter.
        const QRect around(outline->mapToGlobal(QPoint(0, 0)), outline->size());
        QVERIFY(around.contains(target->mapToGlobal(QPoint(target->width() / 2, target->height() / 2))));
    }

    void rotationThroughTheCropPanel()
    {
        Document *doc = openPhoto();
        QVERIFY(doc);
        QVERIFY(choose(QStringLiteral("ROTATE"), QStringLiteral("Rotate 45 degrees")));
        // The phrase goes through the framing hub into the crop tool, whose panel turns the photo.
        QCOMPARE(Engine::instance()->mode(), int(ToolMode::Crop));
        QCOMPARE(doc->preset.cropPreset.angle, 45.0f);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it.
TESSARO_TEST_MAIN(TestSearchMainWindow)
#include "tst_searchmainwindow.moc"
