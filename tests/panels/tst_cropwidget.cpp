// The crop panel and its proportion dialog as standalone widgets, driven with QTest, with the
// real engine and crop tool behind them.
#include "testsupport.h"
#include "documents.h"
#include "toolrig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <functional>

#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/clickablelabel.h"
#include "gui/header.h"
#include "panels/cropwidget.h"
#include "panels/enterproportiondialog.h"
#include "app/usagetracker.h"
#include "tools/crop.h"

// Checks the panel's controls, the ratio lists it reads from disk, and its exchange with the
// document and the crop tool. A typical test builds a panel, opens a photo and calls
// backupPreset(), which fills the tile list and records the state that Cancel returns to; changes
// made to the preset before that call count as the opening state.
class TestCropWidget : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    // The first two texts of each report joined by a space, such as "Crop Apply".
    QStringList reports;

    // The path is relative to the current directory, which initTestCase() sets to the temporary
    // folder. An existing file is replaced. A failing QVERIFY here leaves only this helper; the
    // test itself goes on.
    void writeFile(const QString &path, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }

    // The standard lists: "Photo" and "Square" in both orientations, "Wide" landscape only.
    void writeStandardLists()
    {
        // Clears the whole directory first, so a language list written by one test does not take
        // precedence in the next.
        QDir(folder.filePath("cropRatio")).removeRecursively();
        // One entry per line: width, colon, height, a space, then the name. Together with the
        // fixed entries this gives the indices 0 free, 1 keep, 2 to 4 landscape, 5 and 6 portrait,
        // 7 custom.
        writeFile("cropRatio/horizontal.txt", "3:2 Photo\n1:1 Square\n16:9 Wide\n");
        writeFile("cropRatio/vertical.txt", "2:3 Photo\n1:1 Square\n");
    }

    // Returns null when the engine cannot open the file, so callers check the result before using
    // it.
    Document *openPhoto(int width = 400, int height = 300)
    {
        // The size is part of the file name: the picture is written once per size and later calls
        // open the same file.
        const QString path = folder.filePath(QStringLiteral("p%1x%2.png").arg(width).arg(height));
        if (!QFile::exists(path))
            TestSupport::gradientImage(width, height).save(path);
        Engine *engine = Engine::instance();
        if (engine->open(path) != Engine::OpenSuccess)
            return nullptr;
        return engine->currentDocument();
    }

    // Leaves the crop tool while its document is still open, then closes the document; the other
    // way round the tool would be left without one.
    void closePhoto()
    {
        Engine *engine = Engine::instance();
        engine->setMode(ToolMode::ColorCorrection);
        closeAllDocuments();
    }

    // A panel handed to the engine (its angle and reset reach the crop tool).
    std::unique_ptr<CropWidget> makePanel()
    {
        // Ratio lists are read during construction, so a test has to write its files before it
        // calls this.
        auto panel = std::make_unique<CropWidget>();
        panel->setTools(TestTools::tools());
        return panel;
    }

    // Finds the first match, or -1. Landscape entries come before portrait ones, so "Square" gives
    // 3 and never the portrait entry at 6.
    static int indexOf(const CropWidget &panel, const QString &name)
    {
        for (int i = 0; i < panel.ratios().size(); ++i)
            if (panel.ratios().at(i).name == name)
                return i;
        return -1;
    }

    // An entry has an item only while its tile is in the list, so this gives the tiles of the
    // current orientation, and nothing before backupPreset() has run with a photo open.
    static QStringList shownNames(const CropWidget &panel)
    {
        QStringList names;
        for (const CropRatio &entry : panel.ratios())
            if (entry.item)
                names << entry.name;
        return names;
    }

    // Makes the tile current without a mouse click, so choosing "Custom proportions" this way does
    // not bring up the dialog. It goes by indexOf() and therefore fails for a portrait entry whose
    // name also exists in landscape.
    static void select(CropWidget &panel, const QString &name)
    {
        const int i = indexOf(panel, name);
        QVERIFY(i >= 0 && panel.ratios().at(i).item);
        panel.findChild<QListWidget *>("cropListWidget")->setCurrentItem(panel.ratios().at(i).item);
    }

    // A mouse click in the middle of the tile, which also opens the dialog on the custom one. The
    // tile's rectangle is in viewport coordinates, and the panel must be shown for it to be laid
    // out.
    static void click(CropWidget &panel, const QString &name)
    {
        auto *list = panel.findChild<QListWidget *>("cropListWidget");
        const int i = indexOf(panel, name);
        QVERIFY(i >= 0 && panel.ratios().at(i).item);
        const QRect r = list->visualItemRect(panel.ratios().at(i).item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }

private slots:
    void initTestCase()
    {
        dpiFactor = 1.0f;
        // Keeps the image work on the processor, so the results do not depend on a graphics
        // driver.
        AppConfig::instance().useGpu = false;
        // Makes the relative paths of writeFile() and the panel's own lookup of its lists meet in
        // the temporary folder.
        QDir::setCurrent(folder.path());
        UsageTracker::setSink([this](const QStringList &texts) { reports << texts.mid(0, 2).join(' '); });
    }

    // The sink captures the test object and must not outlast it.
    void cleanupTestCase() { UsageTracker::setSink({}); }

    void init()
    {
        // Written anew for each test, as some tests replace or delete the lists.
        writeStandardLists();
        reports.clear();
    }

    void cleanup()
    {
        closePhoto();
    }

    // Covers the state straight after construction, before any photo is opened.
    void formAsBuilt()
    {
        auto panel = makePanel();
        auto *slider = panel->findChild<QSlider *>("rotateSlider");
        // The slider's scale is not in degrees; sliderAndSpinBoxMapping() shows how the two
        // relate.
        QCOMPARE(slider->minimum(), -425);
        QCOMPARE(slider->maximum(), 425);
        auto *spin = panel->findChild<QDoubleSpinBox *>("rotateSpinBox");
        QCOMPARE(spin->minimum(), -180.0);
        QCOMPARE(spin->suffix(), QString::fromUtf8("°"));
        QCOMPARE(panel->gridIndex(), 1);
        QVERIFY(panel->findChild<QSpinBox *>("wSpinBox")->isHidden());
        QVERIFY(panel->findChild<QLabel *>("pLabel_2")->isHidden());
        QCOMPARE(panel->findChild<QPushButton *>("rotateRightButton")->text(),
                 QString::fromUtf8("Rotate +90°"));
        // Entries: free, keep, the lists in file order, custom; no tiles before the tool opens.
        QCOMPARE(panel->ratios().size(), 2 + 3 + 2 + 1);
        QCOMPARE(panel->ratios().first().name, QStringLiteral("Free aspect ratio"));
        QCOMPARE(panel->ratios().last().name, QStringLiteral("Custom proportions"));
        // Entries and tiles are separate: the entries exist from the start, their list items do
        // not.
        QVERIFY(shownNames(*panel).isEmpty());
        const int m = int(80 * dpiFactor);
        for (const CropRatio &entry : panel->ratios()) {
            QCOMPARE(entry.icon.size(), QSize(m, m));
            QCOMPARE(entry.icon.format(), QImage::Format_ARGB32);
        }
        // The picture tiles are the shipped placeholders.
        QVERIFY(panel->ratios().first().icon != panel->ratios().last().icon);
    }

    void withoutListsOnlyTheFixedEntries()
    {
        QDir(folder.filePath("cropRatio")).removeRecursively();
        TestSupport::MessageCatcher log;
        auto panel = makePanel();
        // One message for each orientation's list. Neither failure stops the panel from being
        // built.
        QCOMPARE(log.messages().filter("cant open").size(), 2);
        QVERIFY(openPhoto());
        // With a photo open, this call is what fills the tile list.
        panel->backupPreset();
        const QStringList fixed{"Free aspect ratio", "Keep aspect ratio", "Custom proportions"};
        QCOMPARE(shownNames(*panel), fixed);
        // The fixed entries belong to neither orientation, so the switch must leave them in place
        // and in order.
        panel->setVerticalChecked(true);
        QCOMPARE(shownNames(*panel), fixed);
    }

    void languageListReplacesThePlainOne()
    {
        writeFile("cropRatio/horizontal_en.txt", "5:4 Localised\n");
        auto panel = makePanel();
        QVERIFY(indexOf(*panel, "Localised") >= 0);
        // The language file takes the place of the plain landscape list and is not merged with it,
        // so "Wide" is gone.
        QCOMPARE(indexOf(*panel, "Wide"), -1);
        // The portrait list has no language file: the plain one is read.
        QVERIFY(indexOf(*panel, "Photo") >= 0);
    }

    void malformedLinesAreSkipped()
    {
        writeFile("cropRatio/horizontal.txt",
                  "\nnospace\n3-2 NoColon\n1:2:3 TwoColons\n 4:3 LeadingSpace\n0:5 Zero\n"
                  "-3:2 Negative\na:b Letters\n16:9  Two spaces\n4:3 Good\tTab\n3:2 Last");
        TestSupport::MessageCatcher log;
        auto panel = makePanel();
        // The blank line and the seven after it are refused: no space, no colon, two colons, a
        // leading space, a zero side, a negative side and letters. Each one is logged and skipped,
        // and reading goes on with the next line.
        QCOMPARE(log.messages().filter("wrong format:").size(), 8);
        QVERIFY(log.contains("nospace"));
        // The width test drops the free and the keep entry, whose sides are not positive, leaving
        // only what came from the file.
        QVector<CropRatio> horizontal;
        for (const CropRatio &entry : panel->ratios())
            if (!entry.vertical && entry.width > 0 && entry.name != "Custom proportions")
                horizontal << entry;
        QCOMPARE(horizontal.size(), 3);
        // The line is split at its first space and the rest is the name as it stands, so the
        // second space stays at the front.
        QCOMPARE(horizontal.at(0).name, QStringLiteral(" Two spaces"));
        QCOMPARE(horizontal.at(0).width, 16);
        QCOMPARE(horizontal.at(1).name, QStringLiteral("Good\tTab"));
        // The last line counts even though no line break follows it.
        QCOMPARE(horizontal.at(2).name, QStringLiteral("Last"));
        QCOMPARE(horizontal.at(2).height, 2);
    }

    void sliderAndSpinBoxMapping_data()
    {
        QTest::addColumn<int>("slider");
        QTest::addColumn<double>("angle");
        // The rows fit angle = 90 x (slider / 300) squared, with the sign kept. 100 gives 90 / 9 =
        // 10, 300 gives 90, and 425 would give 180.6, which is held at 180. Small angles thus get
        // more of the slider's travel.
        QTest::newRow("425 clamps to 180") << 425 << 180.0;
        QTest::newRow("100") << 100 << 10.0;
        QTest::newRow("300") << 300 << 90.0;
        QTest::newRow("-300") << -300 << -90.0;
    }

    void sliderAndSpinBoxMapping()
    {
        QFETCH(int, slider);
        QFETCH(double, angle);
        auto panel = makePanel();
        QSignalSpy angles(panel.get(), &CropWidget::angleChanged);
        QSignalSpy values(panel.get(), &CropWidget::valueChanged);
        panel->findChild<QSlider *>("rotateSlider")->setValue(slider);
        QCOMPARE(panel->findChild<QDoubleSpinBox *>("rotateSpinBox")->value(), angle);
        // The slider sets the spin box, yet the angle is announced once and not a second time by
        // the spin box.
        QCOMPARE(angles.size(), 1);
        QCOMPARE(angles.first().first().toFloat(), float(angle));
        QCOMPARE(values.size(), 1);
    }

    void spinBoxMovesTheSlider_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<int>("slider");
        // The inverse of the slider's formula, 300 x sqrt(angle / 90), cut towards zero: 180 gives
        // 424.3 and so 424, 1 gives 31.6 and so 31, -0.5 gives -22.4 and so -22.
        QTest::newRow("180") << 180.0 << 424;
        QTest::newRow("-0.5") << -0.5 << -22;
        QTest::newRow("1") << 1.0 << 31;
        QTest::newRow("45") << 45.0 << 212;
        QTest::newRow("90") << 90.0 << 300;
    }

    void spinBoxMovesTheSlider()
    {
        QFETCH(double, angle);
        QFETCH(int, slider);
        auto panel = makePanel();
        QSignalSpy angles(panel.get(), &CropWidget::angleChanged);
        QSignalSpy values(panel.get(), &CropWidget::valueChanged);
        panel->findChild<QDoubleSpinBox *>("rotateSpinBox")->setValue(angle);
        // The slider only approximates the angle: 212 would read back as 44.9, not 45. It must
        // therefore follow the spin box without writing its own value into it.
        QCOMPARE(panel->findChild<QSlider *>("rotateSlider")->value(), slider);
        QCOMPARE(angles.size(), 1);
        // An angle entered in the spin box emits angleChanged alone, while one set by the slider
        // emits valueChanged as well.
        QCOMPARE(values.size(), 0);
        QCOMPARE(CropWidget::angleToSlider(0), 0);
    }

    void quarterTurnSequences_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<QVector<double>>("angles");
        // Angles stay between -180 and 180, so the step after 180 is written as -90 and not 270.
        // Four turns lead back to 0 in either direction.
        QTest::newRow("+90") << true << QVector<double>{90, 180, -90, 0};
        QTest::newRow("-90") << false << QVector<double>{-90, 180, 90, 0};
    }

    void quarterTurnSequences()
    {
        QFETCH(bool, right);
        QFETCH(QVector<double>, angles);
        auto panel = makePanel();
        Document *doc = openPhoto();
        QVERIFY(doc);
        panel->backupPreset();
        // With the crop tool active, the panel's angle goes through the tool into the document,
        // which the last check of the loop relies on.
        Engine::instance()->setMode(ToolMode::Crop);
        auto *spin = panel->findChild<QDoubleSpinBox *>("rotateSpinBox");
        auto *button = panel->findChild<QPushButton *>(right ? "rotateRightButton" : "rotateLeftButton");
        for (const double expected : angles) {
            // New spies for each click, so the counts below are per turn.
            QSignalSpy spy(panel.get(), &CropWidget::angleChanged);
            QSignalSpy values(panel.get(), &CropWidget::valueChanged);
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(spin->value(), expected);
            // A turn emits the angle twice; the second signal carries the final value.
            QCOMPARE(spy.size(), 2);
            QCOMPARE(spy.at(1).first().toFloat(), float(expected));
            QCOMPARE(values.size(), 0);
            QCOMPARE(doc->preset.cropPreset.angle, float(expected));
        }
    }

    void quarterTurnSnapsFromFreeAngles_data()
    {
        // The results fit rounding to a whole degree first and then going to the next multiple of
        // 90 in the chosen direction. 0.5 becomes 1, so the step left ends at 0; 0.4 becomes 0,
        // already a multiple, so it goes on to -90. From -135 the step left reaches -180, which is
        // written as 180.
        QTest::addColumn<double>("start");
        QTest::addColumn<bool>("right");
        QTest::addColumn<double>("expected");
        QTest::newRow("+90 at 45.4") << 45.4 << true << 90.0;
        QTest::newRow("+90 at 44.5") << 44.5 << true << 90.0;
        QTest::newRow("-90 at 0.5") << 0.5 << false << 0.0;
        QTest::newRow("-90 at 0.4") << 0.4 << false << -90.0;
        QTest::newRow("+90 at -135") << -135.0 << true << -90.0;
        QTest::newRow("-90 at -135") << -135.0 << false << 180.0;
        QTest::newRow("-90 at 91") << 91.0 << false << 90.0;
        QTest::newRow("+90 at -180") << -180.0 << true << -90.0;
    }

    void quarterTurnSnapsFromFreeAngles()
    {
        QFETCH(double, start);
        QFETCH(bool, right);
        QFETCH(double, expected);
        auto panel = makePanel();
        QVERIFY(openPhoto());
        panel->backupPreset();
        // Entered without switching the engine to the crop tool, so the snapping is checked on the
        // panel alone.
        panel->findChild<QDoubleSpinBox *>("rotateSpinBox")->setValue(start);
        right ? panel->rotateRight() : panel->rotateLeft();
        QCOMPARE(panel->findChild<QDoubleSpinBox *>("rotateSpinBox")->value(), expected);
    }

    void quarterTurnMovesTheRectangle()
    {
        auto panel = makePanel();
        Document *doc = openPhoto(400, 300);
        QVERIFY(doc);
        panel->backupPreset();
        Engine::instance()->setMode(ToolMode::Crop);
        // Straight, free proportion: the rectangle follows the photo round its centre.
        doc->preset.cropPreset.rect = QRectF(0, 0, 100, 50);
        Crop *tool = TestTools::tools()->cropTool();
        // The tool keeps a working copy of the rectangle. Writing to the preset directly bypasses
        // the tool, so both have to be set alike.
        tool->workingRect = doc->preset.cropPreset.rect;
        panel->rotateRight();
        // A quarter turn makes the 400 x 300 photo 300 x 400 and the 100 x 50 rectangle upright,
        // with its top-left corner region moving to the top right.
        const QRectF turned = doc->preset.cropPreset.rect;
        // Sides swapped (the tool's re-fit may trim a pixel step off), and the top-left corner
        // region ends at the top-right of the turned photo.
        QVERIFY(turned.height() > turned.width() && turned.width() > 40);
        QVERIFY(turned.center().x() > doc->preset.mainImg.width() / 2.0);
        QVERIFY(turned.center().y() < doc->preset.mainImg.height() / 2.0);

        // Not straight: about the rectangle's own centre.
        panel->findChild<QDoubleSpinBox *>("rotateSpinBox")->setValue(100);
        // With the photo standing at 100 degrees, the rectangle is set again in both places before
        // the next turn.
        doc->preset.cropPreset.rect = QRectF(100, 100, 80, 40);
        tool->workingRect = doc->preset.cropPreset.rect;
        QSignalSpy spy(panel.get(), &CropWidget::angleChanged);
        panel->rotateRight(); // 100 -> 180
        QCOMPARE(spy.size(), 2);
        QCOMPARE(doc->preset.cropPreset.angle, 180.0f);
    }

    void listClickWritesTheChoice()
    {
        auto panel = makePanel();
        Document *doc = openPhoto();
        QVERIFY(doc);
        panel->show();
        // click() needs the tiles laid out on screen.
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        panel->backupPreset();
        QSignalSpy spy(panel.get(), &CropWidget::angleChanged);
        click(*panel, "Square");
        // The choice is written to the document at once, not when the tool is closed.
        QCOMPARE(doc->preset.cropPreset.ratioIndex, indexOf(*panel, "Square"));
        QCOMPARE(panel->currentRatio(), QSize(1, 1));
        // Choosing a tile emits angleChanged once although no angle control was touched.
        QCOMPARE(spy.size(), 1);
        QVERIFY(!panel->proportionDialog()->isVisible());

        // The custom tile opens the dialog, which reports its values into that entry.
        click(*panel, "Custom proportions");
        QVERIFY(panel->proportionDialog()->isVisible());
        // Opening the dialog already makes the custom entry the current ratio, with its starting
        // sides of 1 and 1.
        QCOMPARE(panel->currentRatio(), QSize(1, 1));
        panel->proportionDialog()->findChild<QSpinBox *>("wSpinBox")->setValue(16);
        panel->proportionDialog()->findChild<QSpinBox *>("hSpinBox")->setValue(9);
        // The sides arrive while the dialog is still open; the button below only closes it.
        QCOMPARE(panel->currentRatio(), QSize(16, 9));
        QTest::mouseClick(panel->proportionDialog()->findChild<QPushButton *>("completeButton"),
                          Qt::LeftButton);
        QVERIFY(!panel->proportionDialog()->isVisible());
        // A preset of its own, so the values read come from the panel and not from the document.
        Preset read;
        panel->readPreset(read);
        QCOMPARE(read.cropPreset.customWidth, 16);
        QCOMPARE(read.cropPreset.customHeight, 9);
        // The custom entry comes last, after however many entries the files supplied, so its index
        // changes with the lists.
        QCOMPARE(read.cropPreset.ratioIndex, panel->ratios().size() - 1);
    }

    // The tool paints and drags with the proportion and the guide the panel pushed last: every
    // way the choice changes reaches it, and it falls back to none when the panel goes.
    void toolFollowsThePanelsChoices()
    {
        auto panel = makePanel();
        Document *doc = openPhoto();
        QVERIFY(doc);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        panel->backupPreset();
        Crop *tool = TestTools::tools()->cropTool();
        auto *list = panel->findChild<QListWidget *>("cropListWidget");
        auto *grid = panel->findChild<QComboBox *>("gridComboBox");
        const int custom = panel->ratios().size() - 1;
        // The tile shown under the name (the orientations share names).
        const auto pick = [&](const QString &name) {
            // Looks for an entry that has a tile, unlike select(), which stops at the first name.
            // After the switch to portrait, only this finds the portrait "Photo".
            for (const CropRatio &entry : panel->ratios())
                if (entry.name == name && entry.item)
                    list->setCurrentItem(entry.item);
        };

        // One way of changing the choice and the ratio that must result from it. The name appears
        // in the failure message, since the steps share the same checks.
        struct Step {
            const char *name;
            std::function<void()> act;
            QSize ratio;
        };
        // The order matters, as each step starts from where the one before it left off: moving one
        // row on gives 16:9 only because "Square" is current, and choosing a guide must leave that
        // 16:9 alone.
        const Step steps[] = {
            {"tile clicked", [&] { click(*panel, "Square"); }, QSize(1, 1)},
            {"current row moved", [&] { list->setCurrentRow(list->currentRow() + 1); }, QSize(16, 9)},
            {"guide chosen", [&] { grid->setCurrentIndex(3); }, QSize(16, 9)},
            {"custom tile and dialog", [&] {
                 click(*panel, "Custom proportions");
                 EnterProportionDialog *dialog = panel->proportionDialog();
                 dialog->findChild<QSpinBox *>("wSpinBox")->setValue(7);
                 dialog->findChild<QSpinBox *>("hSpinBox")->setValue(5);
                 QTest::mouseClick(dialog->findChild<QPushButton *>("completeButton"), Qt::LeftButton);
             }, QSize(7, 5)},
            {"state shown, other sides under the same tile", [&] {
                 // Takes a copy and hands it to setPreset(), leaving the document's own preset as
                 // it is. The custom tile is current already, so no change of selection happens
                 // and the new sides have to reach the tool some other way.
                 Preset preset = doc->preset;
                 preset.cropPreset.ratioIndex = custom;
                 preset.cropPreset.customWidth = 4;
                 preset.cropPreset.customHeight = 5;
                 panel->setPreset(preset);
             }, QSize(4, 5)},
            {"landscape-only tile, then portrait", [&] {
                 // "Wide" has no portrait counterpart, so the switch falls back to the free ratio,
                 // which is expressed as (-1, 0).
                 select(*panel, "Wide");
                 panel->setVerticalChecked(true);
             }, QSize(-1, 0)},
            {"portrait tile", [&] { pick("Photo"); }, QSize(2, 3)},
            {"Reset all", [&] { panel->resetRatio(); }, QSize(-1, 0)},
        };
        for (const Step &step : steps) {
            step.act();
            // Panel and tool are compared separately: the first check shows that the choice was
            // taken, the other two that it was passed on.
            QVERIFY2(panel->currentRatio() == step.ratio, step.name);
            QVERIFY2(tool->ratio() == step.ratio, step.name);
            QVERIFY2(tool->grid() == panel->gridIndex(), step.name);
        }
        // The guide chosen in the third step outlasts the steps after it, including the ratio's
        // reset.
        QCOMPARE(tool->grid(), 3);
        QCOMPARE(tool->ratio(), QSize(-1, 0));

        // The other way: a reset of the tool shows on the panel.
        auto *spin = panel->findChild<QDoubleSpinBox *>("rotateSpinBox");
        spin->setValue(30);
        // The tool starts this reset, and the panel has to follow with its angle.
        tool->reset();
        QCOMPARE(spin->value(), 0.0);

        pick("Square");
        QCOMPARE(tool->ratio(), QSize(1, 1));
        // This is the smart pointer's reset(), which destroys the panel, not the panel's own
        // signal of that name. The tool lives on and must not keep the choices of a panel that is
        // gone.
        panel.reset();
        QCOMPARE(tool->ratio(), QSize(-1, 0));
        // Without a panel the guide is 0, while a newly built panel starts with 1.
        QCOMPARE(tool->grid(), 0);
    }

    void extremeProportionsAreBounded_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QSize>("ratio");
        // Beyond 25 to 1 the shorter side is raised to longer / 25 + 1 in whole numbers: 1000 / 25
        // + 1 = 41, and 26 / 25 + 1 = 2. Exactly 25 to 1 is still allowed. The last row shows that
        // the rule works on either side.
        QTest::newRow("1000 x 1") << 1000 << 1 << QSize(1000, 41);
        QTest::newRow("26 x 1") << 26 << 1 << QSize(26, 2);
        QTest::newRow("25 x 1") << 25 << 1 << QSize(25, 1);
        QTest::newRow("1 x 1000") << 1 << 1000 << QSize(41, 1000);
    }

    void extremeProportionsAreBounded()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QSize, ratio);
        auto panel = makePanel();
        QVERIFY(openPhoto());
        panel->backupPreset();
        // Makes the custom tile current first, so the call below changes only its sides.
        select(*panel, "Custom proportions");
        Preset preset;
        preset.cropPreset.customWidth = w;
        preset.cropPreset.customHeight = h;
        preset.cropPreset.ratioIndex = panel->ratios().size() - 1;
        panel->setPreset(preset);
        QCOMPARE(panel->currentRatio(), ratio);
    }

    void setPresetShowsWithoutSignals()
    {
        auto panel = makePanel();
        QVERIFY(openPhoto());
        panel->backupPreset();
        // Both spies are set up after the photo is opened and the tiles are filled, so they record
        // setPreset() alone.
        QSignalSpy values(panel.get(), &CropWidget::valueChanged);
        QSignalSpy angles(panel.get(), &CropWidget::angleChanged);
        Preset preset;
        preset.cropPreset.angle = 45;
        preset.cropPreset.verticalProportion = true;
        // This is the landscape entry, index 3, combined with the portrait flag; the panel has to
        // cope with an index that belongs to the other orientation.
        preset.cropPreset.ratioIndex = indexOf(*panel, "Square");
        panel->setPreset(preset);
        QCOMPARE(values.size(), 0);
        QCOMPARE(angles.size(), 0);
        // The same slider position as for 45 degrees typed into the spin box, this time set
        // silently.
        QCOMPARE(panel->findChild<QSlider *>("rotateSlider")->value(), 212);
        QCOMPARE(panel->findChild<QDoubleSpinBox *>("rotateSpinBox")->value(), 45.0);
        QVERIFY(panel->findChild<QCheckBox *>("verticalCheckBox")->isChecked());
        // The portrait list is shown now; its own "Square" entry is a later index.
        QVERIFY(shownNames(*panel).contains("Square"));

        // An index out of range selects the free proportion.
        preset.cropPreset.ratioIndex = 99;
        panel->setPreset(preset);
        QCOMPARE(panel->currentRatio(), QSize(-1, 0));
        preset.cropPreset.ratioIndex = -3;
        panel->setPreset(preset);
        QCOMPARE(panel->currentRatio(), QSize(-1, 0));
    }

    void orientationToggleKeepsTheSelectionByName()
    {
        auto panel = makePanel();
        QVERIFY(openPhoto());
        panel->backupPreset();
        auto *box = panel->findChild<QCheckBox *>("verticalCheckBox");
        select(*panel, "Square");
        QSignalSpy values(panel.get(), &CropWidget::valueChanged);
        box->setChecked(true);
        QCOMPARE(values.size(), 1);
        // The landscape "Square" disappears with its list, and the portrait entry of the same name
        // takes over the selection.
        QCOMPARE(panel->currentRatio(), QSize(1, 1));
        QVERIFY(panel->ratios().at(panel->ratios().size() - 2).item); // portrait "Square"
        box->setChecked(false);
        select(*panel, "Wide");
        // There is no portrait "Wide" to go to, so the free ratio is selected.
        box->setChecked(true);
        QCOMPARE(panel->currentRatio(), QSize(-1, 0));
        select(*panel, "Keep aspect ratio");
        box->setChecked(false);
        // The keep entry is fixed and remains selected through the switch; its ratio is expressed
        // as (0, -1).
        QCOMPARE(panel->currentRatio(), QSize(0, -1));
    }

    void cancelOfAFreshPhotoResetsEverything()
    {
        auto panel = makePanel();
        Document *doc = openPhoto();
        QVERIFY(doc);
        // Records the state of a photo that has not been cropped. Since there is no earlier crop
        // to return to, Cancel below resets the tool.
        panel->backupPreset();
        Engine::instance()->setMode(ToolMode::Crop);
        // Turned through the tool and not through the panel's controls, so Cancel has to undo a
        // change the panel did not start.
        TestTools::tools()->cropTool()->rotateAndUpdate(20);
        select(*panel, "Square");
        doc->preset.cropPreset.ratioIndex = indexOf(*panel, "Square");
        QSignalSpy resets(panel.get(), &CropWidget::reset);
        QSignalSpy completes(panel.get(), &CropWidget::completeButtonClicked);
        QTest::mouseClick(panel->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
        // Shows that the cancel went by way of a reset.
        QCOMPARE(resets.size(), 1);
        QCOMPARE(completes.size(), 1);
        QCOMPARE(doc->preset.cropPreset.rect, QRectF(0, 0, 400, 300));
        QCOMPARE(doc->preset.cropPreset.angle, 0.0f);
        QCOMPARE(doc->preset.cropPreset.ratioIndex, 0);
        QCOMPARE(panel->currentRatio(), QSize(-1, 0));
        // The reset inside the cancel adds no report of its own.
        QCOMPARE(reports, QStringList{"Crop Cancel"});
    }

    void cancelRestoresTheOpeningCrop()
    {
        auto panel = makePanel();
        Document *doc = openPhoto();
        QVERIFY(doc);
        // A reference into the document's preset: it is used both to prepare the opening state and
        // to read the result, and is valid while the document is open.
        CropPreset &crop = doc->preset.cropPreset;
        crop.rect = QRectF(10, 20, 200, 100);
        // At 4 degrees the turned 400 x 300 image is about 420 pixels wide (400 cos + 300 sin),
        // against about 496 at 30 degrees. The width range checked at the end tells the two apart.
        crop.angle = 4;
        crop.ratioIndex = 3;
        crop.verticalProportion = false;
        crop.customWidth = 7;
        crop.customHeight = 5;
        // Everything set so far becomes the state that Cancel must bring back; what follows is the
        // change to be undone.
        panel->backupPreset();
        Engine::instance()->setMode(ToolMode::Crop);

        panel->findChild<QDoubleSpinBox *>("rotateSpinBox")->setValue(30);
        panel->setVerticalChecked(true);
        // Part of the changes goes through the panel and part straight into the preset, so Cancel
        // cannot rely on its controls having seen them.
        crop.rect = QRectF(0, 0, 50, 50);
        crop.ratioIndex = 1;
        crop.customWidth = 1;
        QSignalSpy completes(panel.get(), &CropWidget::completeButtonClicked);
        panel->cancel();
        QCOMPARE(completes.size(), 1);
        QCOMPARE(crop.rect, QRectF(10, 20, 200, 100));
        QCOMPARE(crop.angle, 4.0f);
        QCOMPARE(crop.ratioIndex, 3);
        QCOMPARE(crop.verticalProportion, false);
        QCOMPARE(crop.customWidth, 7);
        QCOMPARE(crop.customHeight, 5);
        // The controls have to follow the restored preset, or the panel would show 30 degrees and
        // portrait over the old crop.
        QVERIFY(!panel->findChild<QCheckBox *>("verticalCheckBox")->isChecked());
        QCOMPARE(panel->findChild<QDoubleSpinBox *>("rotateSpinBox")->value(), 4.0);
        // The custom entry in the list takes its sides back as well, not just the document.
        QCOMPARE(panel->ratios().last().width, 7);
        // The working image is turned back to the opening angle.
        QVERIFY(doc->preset.mainImg.width() > 400 && doc->preset.mainImg.width() < 430);
    }

    void usageReports()
    {
        auto panel = makePanel();
        Document *doc = openPhoto();
        QVERIFY(doc);
        panel->backupPreset();
        QSignalSpy completes(panel.get(), &CropWidget::completeButtonClicked);
        QTest::mouseClick(panel->findChild<QPushButton *>("completeButton"), Qt::LeftButton);
        QCOMPARE(completes.size(), 1);
        doc->preset.cropPreset.angle = 0.1f; // within the comparison's tolerance
        // The header's arrow closes the tool like the Complete button and reports in the same way.
        emit panel->findChild<Header *>("header")->arrowButtonClicked();
        QCOMPARE(completes.size(), 2);
        // The difference is measured against the state at backupPreset(), which the two earlier
        // closings have not replaced.
        doc->preset.cropPreset.angle = 3;
        QTest::mouseClick(panel->findChild<QPushButton *>("completeButton"), Qt::LeftButton);
        QCOMPARE(reports, (QStringList{"Crop No_Changed", "Crop No_Changed", "Crop Apply"}));
        closePhoto();
        reports.clear();
        // With no document there is nothing to compare, so no report is made.
        QTest::mouseClick(panel->findChild<QPushButton *>("completeButton"), Qt::LeftButton);
        QVERIFY(reports.isEmpty());
    }

    void resetAllSelectsTheFreeProportion()
    {
        auto panel = makePanel();
        Document *doc = openPhoto();
        QVERIFY(doc);
        panel->backupPreset();
        select(*panel, "Photo");
        QSignalSpy resets(panel.get(), &CropWidget::reset);
        // Uses the label in the form, so the connection from the click to the reset is covered
        // too.
        QTest::mouseClick(panel->findChild<ClickableLabel *>("resetButton"), Qt::LeftButton);
        QCOMPARE(resets.size(), 1);
        QCOMPARE(panel->currentRatio(), QSize(-1, 0));
        // The rectangle covers the whole photo again.
        QCOMPARE(doc->preset.cropPreset.rect, QRectF(0, 0, 400, 300));
    }

    void historyRestoreCancelsTheTool()
    {
        auto panel = makePanel();
        Document *doc = openPhoto();
        QVERIFY(doc);
        // Set before the backup, so this is the rectangle to come back; the smaller one below is
        // the unfinished edit.
        doc->preset.cropPreset.rect = QRectF(5, 5, 100, 100);
        panel->backupPreset();
        Engine::instance()->setMode(ToolMode::Crop);
        doc->preset.cropPreset.rect = QRectF(50, 50, 20, 20);
        QSignalSpy completes(panel.get(), &CropWidget::completeButtonClicked);
        // Has the same effect as the Cancel button: the opening crop is restored, the tool is
        // closed and the cancel is reported.
        panel->cancelOnHistoryRestore();
        QCOMPARE(completes.size(), 1);
        QCOMPARE(doc->preset.cropPreset.rect, QRectF(5, 5, 100, 100));
        QCOMPARE(reports, QStringList{"Crop Cancel"});
    }

    void nothingWithoutADocument()
    {
        auto panel = makePanel();
        QSignalSpy angles(panel.get(), &CropWidget::angleChanged);
        QSignalSpy completes(panel.get(), &CropWidget::completeButtonClicked);
        // The calls are made as they could come from shortcuts or the window while no photo is
        // open, and each has to return without acting.
        panel->rotateRight();
        panel->cancel();
        panel->backupPreset();
        QCOMPARE(angles.size(), 0);
        // cancel() emits nothing here, unlike the colouring panel, which still announces that it
        // is done.
        QCOMPARE(completes.size(), 0);
        QVERIFY(shownNames(*panel).isEmpty());
    }

    void highlightScrollsToTheRotateRow()
    {
        auto panel = makePanel();
        // Low enough that the panel has to scroll to show its contents.
        panel->resize(380, 300);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        QVERIFY(openPhoto());
        panel->backupPreset();
        panel->highlightRotate();
        auto *bar = panel->findChild<QScrollArea *>("scrollArea")->verticalScrollBar();
        // The row should stand 30 pixels below the top edge, but the bar cannot go past its
        // maximum, so the smaller value counts.
        const int expected = std::min(bar->maximum(), panel->findChild<QLabel *>("rotateLabel")->y() - 30);
        QCOMPARE(bar->value(), expected);
    }

    void dialogReportsWhileOpen()
    {
        EnterProportionDialog dialog;
        QVERIFY(dialog.isModal());
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QSignalSpy values(&dialog, &EnterProportionDialog::valueChanged);
        QSignalSpy closed(&dialog, &EnterProportionDialog::closed);
        auto *w = dialog.findChild<QSpinBox *>("wSpinBox");
        auto *h = dialog.findChild<QSpinBox *>("hSpinBox");

        dialog.show();
        // Showing the dialog reports its current sides at once, so the panel has a valid ratio
        // before anything is typed.
        QCOMPARE(values.size(), 1);
        QCOMPARE(values.last(), (QVariantList{1, 1}));
        w->setValue(4);
        h->setValue(3);
        // One report for the showing and one for each spin box changed.
        QCOMPARE(values.size(), 3);
        QCOMPARE(values.last(), (QVariantList{4, 3}));
        // Cancel puts back the values it was shown with and reports them once more.
        QTest::mouseClick(dialog.findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
        QCOMPARE(values.last(), (QVariantList{1, 1}));
        // Three reports before the cancel, then one for each spin box put back and the explicit
        // one at the end: 3 + 2 + 1 = 6.
        QCOMPARE(values.size(), 6);
        QCOMPARE(closed.size(), 1);
        QVERIFY(!dialog.isVisible());

        // Cancel without changes reports only the explicit report.
        dialog.show();
        // Drops the report made by the showing itself. The sides then already have their old
        // values, so setting them again emits nothing and the explicit report stands alone.
        values.clear();
        QTest::mouseClick(dialog.findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
        QCOMPARE(values.size(), 1);

        // Apply keeps the values for the next showing; Escape restores nothing.
        dialog.show();
        w->setValue(16);
        h->setValue(9);
        QTest::mouseClick(dialog.findChild<QPushButton *>("completeButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Cleared before the showing, so that the first entry is the report of the kept values.
        values.clear();
        dialog.show();
        QCOMPARE(values.first(), (QVariantList{16, 9}));
        w->setValue(2);
        closed.clear();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(closed.size(), 1);
        // Escape closes without the step back that the Cancel button makes, so the changed width
        // stays.
        QCOMPARE(w->value(), 2);

        values.clear();
        // Filling in values from outside is silent, which keeps the panel from being told about
        // sides it has just set itself.
        dialog.setValues(5, 6);
        QCOMPARE(values.size(), 0);
        QCOMPARE(dialog.widthValue(), 5);
    }

    void dialogCancelPutsTheCustomEntryBack()
    {
        auto panel = makePanel();
        QVERIFY(openPhoto());
        panel->backupPreset();
        select(*panel, "Custom proportions");
        EnterProportionDialog *dialog = panel->proportionDialog();
        // Shown by hand, because select() makes the tile current without opening the dialog.
        dialog->show();
        dialog->findChild<QSpinBox *>("wSpinBox")->setValue(21);
        // The typed width counts at once; 21 to 1 is within the limit of 25 to 1, so it is passed
        // on unchanged.
        QCOMPARE(panel->currentRatio(), QSize(21, 1));
        QTest::mouseClick(dialog->findChild<QPushButton *>("cancelButton"), Qt::LeftButton);
        // The dialog's closing report carries the old sides into the custom entry, so the panel
        // needs no backup of its own for them.
        QCOMPARE(panel->currentRatio(), QSize(1, 1));
    }
};

TESSARO_TEST_MAIN(TestCropWidget)
#include "tst_cropwidget.moc"
