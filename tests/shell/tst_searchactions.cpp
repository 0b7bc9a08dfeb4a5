/*
 * Runs phrases through the search widget and checks what reaches the photo's preset, the panels,
 * the attention outline, the tool requests and the stored history. One-time setup writes a phrase
 * map and an effects list into a temporary folder, builds the panels on the harness window and
 * hooks them into the search links. Each test starts with a freshly opened photo and activates
 * phrases, then compares the results with counters fed by the engine's signals and the leave
 * callback. Panels and connections live for the whole run, so a test must clear whatever panel
 * state it depends on.
 */
#include "testsupport.h"
#include "toolrig.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QSettings>

#include "../panels/panelfixture.h"
#include "gui/frameoutline.h"
#include "panels/effectswidget.h"
#include "panels/faceplasticwidget.h"
#include "panels/cropwidget.h"
#include "panels/denoisewidget.h"
#include "panels/geometrywidget.h"
#include "panels/grainwidget.h"
#include "panels/labelwidget.h"
#include "panels/tonewidget.h"
#include "panels/vignettingwidget.h"
#include "shell/searchmap.h"
#include "shell/searchwidget.h"

namespace {

// The bracketed part is the phrase's argument and is not part of the text the user searches for.
// The numbers probe conversion: fractions of both signs, a value too large for int, nan, zero, and
// a phrase with no number at all. "Shared phrase" sits under two ids on purpose.
const char *const ActionMap = R"({
    "modeCropActivate": ["Crop"],
    "modeCropActivate.rotate": ["Turn right [90]", "Turn left [-90.0]", "Tilt [30]", "Tilt back [-30]"],
    "modeGeometryActivate.flipHorizontal": ["Mirror [5]"],
    "modeGeometryActivate.distortion": ["Bulge [2.7]"],
    "modeVignettingActivate.amount": ["Vignette [-2.7]"],
    "modeGrainActivate.strength": ["Grain [1e20]"],
    "modeCCBasicActivate.exposure": ["Brighten [30]", "Brighten plain"],
    "modeCCBasicActivate.saturation": ["Saturate [2.7]", "Shared phrase [10]"],
    "modeCCBasicActivate.contrast": ["Less contrast [-2.7]"],
    "modeCCBasicActivate.clarity": ["Shared phrase [20]"],
    "modeCCBasicActivate.blacks": ["Deep blacks [-15]"],
    "modeCCSharpnessActivate.sharp": ["Sharpen [2.7]"],
    "modeCCSharpnessActivate.blur": ["Blur [nan]"],
    "modeDenoise.value": ["Denoise [0]", "Denoise strong [40]"]
})";

} // namespace

// The slots share one harness, one search widget and one set of counters. init() resets the
// counters, so a test can compare them with absolute numbers as long as it counts from its own
// start.
class TestSearchActions : public QObject {
    Q_OBJECT

    PanelHarness h;
    QTemporaryDir folder;
    QString previousFolder;
    // These widgets are built on h.window in initTestCase() and nothing in this class deletes
    // them.
    SearchWidget *search = nullptr;
    CropWidget *crop = nullptr;
    GeometryWidget *geometry = nullptr;
    ToneWidget *tone = nullptr;
    LabelWidget *label = nullptr;
    FacePlasticWidget *plastic = nullptr;
    EffectsWidget *effects = nullptr;
    VignettingWidget *vignetting = nullptr;
    GrainWidget *grain = nullptr;
    DenoiseWidget *denoise = nullptr;
    // Written by the closeCurrMode callback, which answers with leaveAllowed; a test sets that to
    // false to play a tool that refuses to close.
    int leaveRequests = 0;
    bool leaveAllowed = true;
    int presetsShown = 0;
    // The edit state the panels were last given.
    Preset lastShown;
    // Tools requested since init(), oldest first, as short names or as the plain number when no
    // name is listed.
    QStringList modes;
    // Receiver for the recording lambdas, so that cleanupTestCase() can cut them all off with a
    // single disconnect.
    QObject context;

    // Refers into the open document, so use it only while a photo is open. Tests that call
    // closePhoto() look at the counters or the panels afterwards instead.
    Preset &preset() { return h.document()->preset; }
    // Reads the settings anew on each call, so it reflects what the search stored rather than a
    // cached list. The newest phrase is expected at index 0.
    QStringList history() const { return QSettings().value(QStringLiteral("lastSearch")).toStringList(); }

    // Whether the attention outline is showing around the widget.
    static bool outlined(QWidget *widget)
    {
        FrameOutline *outline = FrameOutline::shared();
        if (!outline || !outline->isVisible())
            return false;
        // Both rectangles are compared in global coordinates because the outline and the widget
        // may have different parents. Only the widget's centre has to lie inside, so the outline's
        // margin and border width do not matter.
        const QRect around(outline->mapToGlobal(QPoint(0, 0)), outline->size());
        return around.contains(widget->mapToGlobal(widget->rect().center()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        previousFolder = QDir::currentPath();
        // The map and the order file are written under relative paths, so the working directory
        // has to change before either is created. cleanupTestCase() puts the old one back.
        QDir::setCurrent(folder.path());
        QDir().mkpath(QStringLiteral("searchMap"));
        // The fixture phrases, and one phrase per id named after it.
        QJsonObject object = QJsonDocument::fromJson(ActionMap).object();
        // Fixture phrases are kept and the id's own name is appended, so a test can activate any
        // id directly by its name. A Plain id gets the bare name, a Category id gets "name
        // [Vintage]" and the other kinds get "name [7]".
        for (const SearchMap::Id &id : SearchMap::ids()) {
            const QString name = QLatin1String(id.name);
            QJsonArray phrases = object.value(name).toArray();
            if (id.kind == SearchMap::Kind::Plain)
                phrases.append(name);
            else
                phrases.append(name + (id.kind == SearchMap::Kind::Category ? QStringLiteral(" [Vintage]")
                                                                            : QStringLiteral(" [7]")));
            object.insert(name, phrases);
        }
        QFile map(QStringLiteral("searchMap/sm.json"));
        QVERIFY(map.open(QIODevice::WriteOnly));
        map.write(QJsonDocument(object).toJson());
        // Closing flushes the text to disk before the widgets below are built; the QFile object
        // itself lives until the end of the function.
        map.close();

        // The effects panel lists the categories of the order file.
        QDir().mkpath(QStringLiteral("effects"));
        QFile order(QStringLiteral("effects/order.dat"));
        QVERIFY(order.open(QIODevice::WriteOnly));
        order.write("Popular\nVintage");
        order.close();

        h.setUp();
        crop = new CropWidget(h.window);
        crop->setTools(TestTools::tools());
        crop->hide();
        geometry = new GeometryWidget(h.window);
        geometry->hide();
        tone = new ToneWidget(h.window);
        label = new LabelWidget(h.window);
        plastic = new FacePlasticWidget(h.window);
        plastic->setTools(TestTools::tools());
        effects = new EffectsWidget(h.window);
        vignetting = new VignettingWidget(h.window);
        grain = new GrainWidget(h.window);
        denoise = new DenoiseWidget(h.window);
        denoise->setTools(TestTools::tools());
        // The panels stay hidden, which is why lookPanelsAnswer() cannot use outlined(): a child
        // of a hidden widget is never visible.
        for (QWidget *panel : std::initializer_list<QWidget *>{tone, label, plastic, effects, vignetting, grain, denoise})
            panel->hide();
        search = new SearchWidget(h.window);
        SearchLinks::Panels &panels = searchLinks().panels;
        panels.basicCorrection = h.basic;
        panels.colorCorrection = h.colorCorrection;
        panels.crop = crop;
        panels.curve = h.curves;
        panels.denoise = denoise;
        panels.effects = effects;
        panels.facePlastic = plastic;
        panels.geometry = geometry;
        panels.glamour = h.glamour;
        panels.grain = grain;
        panels.label = label;
        panels.sharpness = h.colorCorrection->sharpnessWidget();
        panels.tone = tone;
        panels.vignetting = vignetting;
        // Stands for leaving the current tool. The count lets tests prove that the search asks
        // once for a phrase, even when the answer is no.
        searchLinks().closeCurrMode = [this] {
            ++leaveRequests;
            return leaveAllowed;
        };
        Engine *engine = h.engine();
        // The preset is taken by value and stored, so lastShown keeps what was sent even if a
        // panel later writes a rounded value back to the document.
        connect(engine, &Engine::setPreset, &context, [this](Preset shown) {
            ++presetsShown;
            lastShown = shown;
        });
        // The main window would open the tool's panel; here the crop panel stands beside the others.
        connect(engine, &Engine::toolRequested, crop, [this](int tool) {
            if (tool != ToolMode::Crop)
                return;
            // The rotate tests need the panel visible and of a real size, because outlined()
            // checks visibility and global positions.
            crop->setGeometry(0, 0, 320, 500);
            crop->show();
            crop->raise();
        });
        // ToolMode and ToolRequest values travel through the same int signal, so a single table
        // can name both.
        const QHash<int, QString> names = {{ToolMode::Crop, QStringLiteral("crop")},
                                           {ToolMode::Geometry, QStringLiteral("geometry")},
                                           {ToolRequest::BasicTab, QStringLiteral("basic")},
                                           {ToolMode::Denoise, QStringLiteral("denoise")},
                                           {ToolRequest::SharpnessTab, QStringLiteral("sharpness")}};
        connect(engine, &Engine::toolRequested, &context, [this, names](int tool) {
            modes << names.value(tool, QString::number(tool));
        });
    }
    void cleanupTestCase()
    {
        // Cut before the teardown so that signals sent while the harness closes no longer reach
        // the counters.
        h.engine()->disconnect(&context);
        h.tearDown();
        // The links hold a lambda that captured this, which must not outlive the test object.
        resetSearchLinks();
        QDir::setCurrent(previousFolder);
    }

    // The photo is opened before the counters are cleared, so presets or tool requests sent while
    // it opens are not counted against the test. The stored history is removed first because it
    // would otherwise carry over from the previous test.
    void init()
    {
        QSettings().remove(QStringLiteral("lastSearch"));
        QVERIFY(h.openPhoto());
        FrameOutline::hideOutline();
        leaveRequests = 0;
        leaveAllowed = true;
        presetsShown = 0;
        modes.clear();
    }
    // Some tests have already closed the photo, so closePhoto() gets called a second time here and
    // has to cope with that.
    void cleanup()
    {
        crop->hide();
        h.closePhoto();
    }

    // A phrase is listed without its brackets. The second half starts from exposure 30, so the 0
    // after "Brighten plain" shows that a value phrase without a number writes zero instead of
    // leaving the field alone.
    void valueEntrySetsShowsAndOutlines()
    {
        QVERIFY(search->entryPhrases().contains(QStringLiteral("Brighten")));
        QVERIFY(!search->entryPhrases().contains(QStringLiteral("Brighten [30]")));
        search->activated(QStringLiteral("Brighten"));
        QCOMPARE(leaveRequests, 1);
        QCOMPARE(modes, QStringList{QStringLiteral("basic")});
        QCOMPARE(preset().exposure.value, 30);
        QCOMPARE(presetsShown, 1);
        QCOMPARE(h.spinBox("exposureSpinBox")->value(), 30);
        QVERIFY(outlined(h.spinBox("exposureSpinBox")));
        QCOMPARE(history(), QStringList{QStringLiteral("Brighten")});

        search->activated(QStringLiteral("Brighten plain"));
        QCOMPARE(preset().exposure.value, 0);
        QCOMPARE(h.spinBox("exposureSpinBox")->value(), 0);
    }

    // Integer fields cut toward zero: 2.7 gives 2 and -2.7 gives -2, where rounding would give 3
    // and -3. A number beyond the int range, 1e20, stops at INT_MAX, and nan becomes 0. The
    // unsharp amount is a float, so its row expects double(2.7f), which differs slightly from the
    // double 2.7.
    void numbersByField_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("stored");
        QTest::newRow("int 2.7") << "Saturate" << "saturation" << 2.0;
        QTest::newRow("int -2.7") << "Less contrast" << "contrast" << -2.0;
        QTest::newRow("float 2.7") << "Sharpen" << "unsharp" << double(2.7f);
        QTest::newRow("distortion") << "Bulge" << "distortion" << 2.0;
        QTest::newRow("vignette") << "Vignette" << "vignetting" << -2.0;
        QTest::newRow("huge") << "Grain" << "grain" << double(INT_MAX);
        QTest::newRow("nan") << "Blur" << "blur" << 0.0;
        QTest::newRow("blacks") << "Deep blacks" << "blacks" << -15.0;
        QTest::newRow("denoise") << "Denoise strong" << "denoise" << 40.0;
    }
    void numbersByField()
    {
        QFETCH(QString, phrase);
        QFETCH(QString, field);
        QFETCH(double, stored);
        // Blur starts at 9 so that the 0 in the nan row has to come from the phrase and not from
        // an untouched default.
        preset().blur.value = 9;
        search->activated(phrase);
        // As handed to the panels: a panel whose control is coarser (the integer sharpness
        // slider) rounds the value when it is read back at the next compute.
        const Preset &p = lastShown;
        const QHash<QString, double> fields{{"saturation", p.saturation.value},
                                            {"contrast", p.contrast.value},
                                            {"unsharp", double(p.unsharpMask.amount)},
                                            {"distortion", p.geometryPreset.distortion},
                                            {"vignetting", p.vignettingPreset.amount},
                                            {"grain", p.grainPreset.value},
                                            {"blur", p.blur.value},
                                            {"blacks", p.partExp[3].value},
                                            {"denoise", p.denoisePreset.strength}};
        // An unknown field name yields 0.0 from the hash, so a misspelt name in a new row would
        // pass unnoticed if that row expects zero.
        QCOMPARE(fields.value(field), stored);
        QCOMPARE(presetsShown, 1);
    }

    // Turns add to the current angle: 0 + 90 gives 90, then 90 - 90 gives 0, so the second half
    // depends on the first. A turn of exactly 90 either way outlines the matching button, also
    // when the map writes it as -90.0, while other angles outline the spin box.
    void quarterTurnsGoThroughTheCropPanel()
    {
        search->activated(QStringLiteral("Turn right"));
        QCOMPARE(modes, QStringList{QStringLiteral("crop")});
        QCOMPARE(crop->findChild<QDoubleSpinBox *>(QStringLiteral("rotateSpinBox"))->value(), 90.0);
        QCOMPARE(preset().cropPreset.angle, 90.0f);
        QVERIFY(outlined(crop->findChild<QWidget *>(QStringLiteral("rotateRightButton"))));
        search->activated(QStringLiteral("Turn left"));
        QCOMPARE(crop->findChild<QDoubleSpinBox *>(QStringLiteral("rotateSpinBox"))->value(), 0.0);
        QVERIFY(outlined(crop->findChild<QWidget *>(QStringLiteral("rotateLeftButton"))));
    }

    // The sum is brought back by a full turn once it leaves the half-turn range: 170 + 30 = 200
    // becomes -160, and -170 - 30 = -200 becomes 160. 10 + 30 = 40 stays as it is.
    void freeAnglesWrapAround_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<float>("before");
        QTest::addColumn<float>("after");
        QTest::newRow("30 at 170") << "Tilt" << 170.0f << -160.0f;
        QTest::newRow("-30 at -170") << "Tilt back" << -170.0f << 160.0f;
        QTest::newRow("30 at 10") << "Tilt" << 10.0f << 40.0f;
    }
    void freeAnglesWrapAround()
    {
        QFETCH(QString, phrase);
        QFETCH(float, before);
        QFETCH(float, after);
        preset().cropPreset.angle = before;
        // The panel must announce the change exactly once and with the wrapped angle; a signal
        // carrying the raw 200 would fail here.
        QSignalSpy angles(crop, &CropWidget::angleChanged);
        search->activated(phrase);
        QCOMPARE(preset().cropPreset.angle, after);
        QCOMPARE(angles.count(), 1);
        QCOMPARE(angles.first().first().toFloat(), after);
        QVERIFY(outlined(crop->findChild<QWidget *>(QStringLiteral("rotateSpinBox"))));
    }

    // Both entries stay in the list, but only clarity changes, to 20. QJsonObject sorts its keys,
    // so clarity comes before saturation in the written map; "later" therefore does not mean later
    // in that file.
    void sharedPhraseRunsTheLaterId()
    {
        QCOMPARE(search->entryPhrases().count(QStringLiteral("Shared phrase")), 2);
        search->activated(QStringLiteral("Shared phrase"));
        QCOMPARE(preset().clarityPreset.value, 20);
        QCOMPARE(preset().saturation.value, 0);
    }

    // The 5 in "Mirror [5]" has no say in the result: each run inverts the flag, so two runs end
    // where they began, and each of them requests the tool.
    void flipTogglesEveryTime()
    {
        search->activated(QStringLiteral("Mirror"));
        QVERIFY(preset().geometryPreset.flipHorizontal);
        search->activated(QStringLiteral("Mirror"));
        QVERIFY(!preset().geometryPreset.flipHorizontal);
        QCOMPARE(modes, (QStringList{"geometry", "geometry"}));
    }

    // Strength starts at 25 so that the 0 is a real change. The tool still opens, but no outline
    // appears; shared() may also be null if no outline has been created yet, which counts as none
    // showing.
    void denoiseZeroOutlinesNothing()
    {
        preset().denoisePreset.strength = 25;
        search->activated(QStringLiteral("Denoise"));
        QCOMPARE(preset().denoisePreset.strength, 0);
        QCOMPARE(modes, QStringList{QStringLiteral("denoise")});
        QVERIFY(!FrameOutline::shared() || !FrameOutline::shared()->isVisible());
    }

    void withoutADocumentOnlyTheToolOpens()
    {
        h.closePhoto();
        search->activated(QStringLiteral("Brighten"));
        QCOMPARE(modes, QStringList{QStringLiteral("basic")});
        QCOMPARE(history(), QStringList{QStringLiteral("Brighten")});
        QCOMPARE(presetsShown, 0);
    }

    // Every id opens a tool, records its phrase and, with brackets, refreshes the panels.
    void everyIdHasItsAction()
    {
        // All ids run within one test, so the checks use differences from the counts before each
        // phrase. The tool request may come more than once, whereas the preset must be sent
        // exactly once for a bracketed phrase and not at all for a Plain one.
        QSignalSpy requests(h.engine(), &Engine::toolRequested);
        for (const SearchMap::Id &id : SearchMap::ids()) {
            const QString phrase = QLatin1String(id.name);
            QVERIFY2(search->entryPhrases().contains(phrase), id.name);
            const int before = requests.count();
            const int shownBefore = presetsShown;
            search->activated(phrase);
            QVERIFY2(requests.count() > before, id.name);
            QCOMPARE(history().value(0), phrase);
            QCOMPARE(presetsShown - shownBefore, id.kind == SearchMap::Kind::Plain ? 0 : 1);
        }
    }

    // Calls are compared as ordered lists, so for teeth the manual tab has to be shown before its
    // group gets the focus.
    void standInPanelsAreAsked_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("denoise") << "modeDenoise.value" << "denoise" << QStringList{"highlightStrength"};
        QTest::newRow("text") << "modeLabelActivate" << "label" << QStringList{"addText", "highlightTextField"};
        QTest::newRow("sticker") << "modeStickerActivate" << "label" << QStringList{"addStickerButton"};
        QTest::newRow("eyes") << "modeFacePlasticActivate.eyes" << "plastic" << QStringList{"focusEyes"};
        QTest::newRow("brows") << "modeFacePlasticActivate.browsWidth" << "plastic" << QStringList{"focusBrowsWidth"};
        QTest::newRow("portrait") << "modeGlamourActivate" << "glamour" << QStringList{"showPresetsTab"};
        QTest::newRow("teeth") << "modeGlamourActivate.teeth" << "glamour"
                               << QStringList{"showManualTab", "focusTeethGroup"};
    }
    void standInPanelsAreAsked()
    {
        QFETCH(QString, id);
        QFETCH(QString, panel);
        QFETCH(QStringList, calls);
        const QHash<QString, QStringList *> panels{{"denoise", &denoise->searchCalls},
                                                   {"label", &label->searchCalls},
                                                   {"plastic", &plastic->searchCalls},
                                                   {"glamour", &h.glamour->searchCalls}};
        // The panels outlive each test and keep their recorded calls, so leftovers from earlier
        // phrases are dropped first.
        for (QStringList *list : panels)
            list->clear();
        search->activated(id);
        QCOMPARE(*panels.value(panel), calls);
        // Without a photo the tool opens and nothing is asked of the panel.
        panels.value(panel)->clear();
        h.closePhoto();
        search->activated(id);
        QVERIFY(panels.value(panel)->isEmpty());
    }

    // The grain and vignetting phrases outline the panel's first row; the toning phrases pick
    // the mode. Without a photo the panels are left alone.
    void lookPanelsAnswer_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("button"); // the mode button checked afterwards, or none
        QTest::newRow("vignetting") << "modeVignettingActivate.amount" << "vignetting" << QString();
        QTest::newRow("grain") << "modeGrainActivate.strength" << "grain" << QString();
        QTest::newRow("tone colour") << "modeToneActivate.color" << "tone" << "colorButton";
        QTest::newRow("tone texture") << "modeToneActivate.texture" << "tone" << "textureButton";
    }
    void lookPanelsAnswer()
    {
        QFETCH(QString, id);
        QFETCH(QString, panel);
        QFETCH(QString, button);
        const QHash<QString, QWidget *> panels{{"vignetting", vignetting}, {"grain", grain}, {"tone", tone}};
        QWidget *target = panels.value(panel);
        // A row without a button looks for the outline inside the panel by parentage; a row with
        // one checks that the mode button is pressed.
        const auto answered = [&] {
            if (button.isEmpty()) {
                FrameOutline *outline = FrameOutline::shared();
                return outline && target->isAncestorOf(outline);
            }
            return GuiTest::child<QPushButton>(target, button.toLatin1().constData())->isChecked();
        };
        // Undoes an earlier answer, so that a stale one cannot pass for a new one. The outline is
        // detached, not deleted, and can be placed again. Checking the opposite button works only
        // as long as the two mode buttons exclude each other.
        const auto clear = [&] {
            if (FrameOutline *outline = FrameOutline::shared())
                outline->setParent(nullptr);
            // The other mode, so a pick shows.
            if (!button.isEmpty())
                GuiTest::child<QPushButton>(target, button == "colorButton" ? "textureButton" : "colorButton")
                    ->setChecked(true);
        };
        clear();
        search->activated(id);
        QVERIFY(answered());
        clear();
        h.closePhoto();
        search->activated(id);
        QVERIFY(!answered());
    }

    // The effects phrase selects its category in the effects panel; without a photo it does not.
    void effectsCategoryIsSelected()
    {
        // Index 0 is "Popular", the first line of the order file, so reaching "Vintage" proves
        // that the phrase moved the selection.
        effects->categoryBox()->setCurrentIndex(0);
        search->activated(QStringLiteral("modeEffectsActivate"));
        QCOMPARE(effects->categoryBox()->currentText(), QStringLiteral("Vintage"));
        effects->categoryBox()->setCurrentIndex(0);
        h.closePhoto();
        search->activated(QStringLiteral("modeEffectsActivate"));
        QCOMPARE(effects->categoryBox()->currentText(), QStringLiteral("Popular"));
    }

    // The refusal has to stop everything that follows the question: no tool request, no history
    // entry, no preset change and no refresh. Exposure would be 30 if the phrase had gone through.
    void refusedLeaveDoesNothing()
    {
        leaveAllowed = false;
        search->activated(QStringLiteral("Brighten"));
        QCOMPARE(leaveRequests, 1);
        QVERIFY(modes.isEmpty());
        QVERIFY(history().isEmpty());
        QCOMPARE(preset().exposure.value, 0);
        QCOMPARE(presetsShown, 0);
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included below it.
TESSARO_TEST_MAIN(TestSearchActions)
#include "tst_searchactions.moc"
