/*
 * Checks how edits in the glamour panel reach the face records of the open document, and how
 * Apply, Cancel, reset and history steps treat those records afterwards. Before each test, init()
 * opens a photo, writes two known records into the preset and its autoImprove.oldPortraits, and
 * has the panel back them up. A test then works the controls and reads the document back; the "all
 * faces" box and the face picker decide which records a change goes to. The last tests cover
 * saving a preset to a numbered file and the list of preset tiles. Apart from freshForm(), the
 * tests share one panel, so init() also sets its controls back.
 */
#include "testsupport.h"
#include "toolrig.h"
#include "panelfixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>

#include "gui/clickablelabel.h"
#include "gui/drawwidget.h"
#include "gui/enterstrdialog.h"
#include "tools/facepicker.h"

namespace {

// Builds a record that can be told apart after a write. plasticFace also shifts the rectangle: 1
// puts its left edge at 0.1 and 2 at 0.2, so a test can see whether only the skin values changed
// or the whole record was replaced.
GlamourPreset record(int smooth, int plasticFace)
{
    GlamourPreset r;
    r.skinSmooth = smooth;
    r.plasticFace = plasticFace;
    r.face.rect = QRectF(0.1 * plasticFace, 0.1, 0.2, 0.2);
    return r;
}

} // namespace

class TestGlamourWidget : public QObject {
    Q_OBJECT
    PanelHarness h;

    template <class T = QWidget>
    T *control(const char *name) { return GuiTest::child<T>(h.glamour, name); }
    QSlider *slider(const char *name) { return control<QSlider>(name); }
    // Returns the document's own preset, looked up at each call, so writes go to the live data and
    // reads see what Cancel or a history step put there.
    Preset &preset() { return h.document()->preset; }
    // The index isn't checked here, which lets tests pass -1 for no face or a number past the
    // list. Without a picker the call does nothing.
    void setFace(int i)
    {
        if (FacePicker *picker = TestTools::tools()->facePicker())
            picker->setSelectedFace(i);
    }

private slots:
    void initTestCase()
    {
        h.setUp();
        h.glamour->show();
        EngineLinks::glamour(h.engine(), h.glamour);
    }
    void cleanupTestCase() { h.tearDown(); }

    void init()
    {
        QVERIFY(h.openPhoto());
        // The records have to be in place before backupPreset() below, as they are what Cancel is
        // later expected to bring back: skinSmooth 10 for face 0 and 20 for face 1.
        preset().glamourPresets = {record(10, 1), record(20, 2)};
        preset().autoImprove.oldPortraits = preset().glamourPresets;
        h.glamour->backupPreset();
        control<QCheckBox>("allFaceCheckBox")->setChecked(true);
        // Puts the controls at default values, not at those of a record, so a Page Up in a test
        // leads from 0 to 5.
        h.glamour->setValues(GlamourPreset());
        setFace(-1);
        h.glamour->showManualTab();
        // Comes last so that reports caused by the setup don't count in the test.
        h.reports.clear();
    }
    void cleanup() { h.closePhoto(); }

    void freshForm()
    {
        // A panel of its own, because init() has already changed the controls of the shared one.
        GlamourWidget panel;
        panel.setTools(TestTools::tools());
        QCOMPARE(GuiTest::child<QCheckBox>(&panel, "allFaceCheckBox")->text(), QStringLiteral("Processing all faces"));
        QVERIFY(GuiTest::child<QCheckBox>(&panel, "allFaceCheckBox")->isChecked());
        QCOMPARE(GuiTest::child<QLabel>(&panel, "hintLabel")->text(),
                 QStringLiteral("Select the face to be processed by mouse click"));
        QCOMPARE(GuiTest::child<QTabWidget>(&panel, "glamourTabWidget")->currentIndex(), 0);
        // This panel is never shown, so isVisible() would be false for all its children.
        // isHidden() picks out the widgets that were hidden explicitly.
        for (const char *name : {"wrinklesSlider", "wrinklesSpinBox", "lightingSlider", "lightingSpinBox",
                                 "highlightsLabel_17", "lightingLabel", "addPresetButton_2", "skinTonePickerWidget"})
            QVERIFY2(GuiTest::child<QWidget>(&panel, name)->isHidden(), name);
    }

    void rangesClampShownValues()
    {
        GlamourPreset r;
        r.lipsHue = 40;
        r.skinGlare = -150;
        r.wrinkles = 35;
        // Values beyond a control's range are cut to its limits: lipsHue 40 becomes 25 and
        // skinGlare -150 becomes -100.
        h.glamour->setValues(r);
        QCOMPARE(slider("lipsHueSlider")->value(), 25);
        QCOMPARE(control<QSpinBox>("lipsHueSpinBox")->value(), 25);
        QCOMPARE(slider("glareSlider")->value(), -100);
        // The hidden rows still carry their values.
        QVector<GlamourPreset> out(1);
        // The values come back from the controls, so lipsHue is written as the clamped 25 and not
        // as the 40 passed in.
        h.glamour->writeValues(out);
        QCOMPARE(out[0].wrinkles, 35);
        QCOMPARE(out[0].lipsHue, 25);
    }

    void sliderWritesEveryFace()
    {
        QSlider *s = slider("skinSmoothSlider");
        s->setFocus();
        // One page step, from 0 to 5, sent as a real key so that the change takes the same path as
        // a user's.
        QTest::keyClick(s, Qt::Key_PageUp);
        QCOMPARE(s->value(), 5);
        QCOMPARE(control<QSpinBox>("skinSmoothSpinBox")->value(), 5);
        const auto &old = preset().autoImprove.oldPortraits;
        QCOMPARE(old.size(), 2);
        QCOMPARE(old[0].skinSmooth, 5);
        QCOMPARE(old[1].skinSmooth, 5);
        // The key press is checked in oldPortraits first. readPreset() then has to bring the value
        // into glamourPresets, changing the skin value while each face keeps its own plasticFace.
        h.glamour->readPreset(preset());
        QCOMPARE(preset().glamourPresets[0].skinSmooth, 5);
        QCOMPARE(preset().glamourPresets[1].skinSmooth, 5);
        QCOMPARE(preset().glamourPresets[1].plasticFace, 2);
    }

    void sliderWritesChosenFaceOnly_data()
    {
        QTest::addColumn<int>("face");
        QTest::newRow("face 1") << 1;
        QTest::newRow("none") << -1;
        // The list holds two records, so index 2 is the first one outside it.
        QTest::newRow("beyond the list") << 2;
    }
    void sliderWritesChosenFaceOnly()
    {
        QFETCH(int, face);
        // init() left the box checked, so this click turns it off and the picker's choice starts
        // to matter.
        QTest::mouseClick(control<QCheckBox>("allFaceCheckBox"), Qt::LeftButton);
        QVERIFY(!h.glamour->allFacesChecked());
        setFace(face);
        QSlider *s = slider("rednessSlider");
        s->setFocus();
        QTest::keyClick(s, Qt::Key_PageUp);
        const auto &old = preset().autoImprove.oldPortraits;
        QCOMPARE(old[0].skinRedness, 0);
        // Only a valid choice may be written. With -1 or 2 the edit must reach neither record, and
        // must not fall back to the first.
        QCOMPARE(old[1].skinRedness, face == 1 ? 5 : 0);
    }

    void loadShowsChosenRecord()
    {
        // With all faces checked and none picked, the first record is the one shown, hence 10.
        // With the box off and face 1 picked it is 20.
        h.glamour->loadFaceValues(preset());
        QCOMPARE(slider("skinSmoothSlider")->value(), 10);
        QTest::mouseClick(control<QCheckBox>("allFaceCheckBox"), Qt::LeftButton);
        setFace(1);
        h.glamour->loadFaceValues(preset());
        QCOMPARE(slider("skinSmoothSlider")->value(), 20);
        // An index outside the list leaves the controls alone.
        setFace(5);
        h.glamour->loadFaceValues(preset());
        QCOMPARE(slider("skinSmoothSlider")->value(), 20);
    }

    // A click on the box in either direction raises an amount of 0 to 50, so switching modes has a
    // visible effect. An amount already set, such as 30, stays.
    void autoBoxGivesAmount_data()
    {
        QTest::addColumn<bool>("startChecked");
        QTest::addColumn<int>("amount");
        QTest::addColumn<int>("expected");
        QTest::newRow("uncheck at 0") << true << 0 << 50;
        QTest::newRow("check at 0") << false << 0 << 50;
        QTest::newRow("keeps 30") << true << 30 << 30;
    }
    void autoBoxGivesAmount()
    {
        QFETCH(bool, startChecked);
        QFETCH(int, amount);
        QFETCH(int, expected);
        // Manual is the opposite of the box's checked state, so this gives the box its starting
        // state without a click.
        h.glamour->setManualSkinTone(!startChecked);
        slider("skinToneSlider")->setValue(amount);
        auto *box = control<QCheckBox>("autoSkinToneCheckBox");
        // Clicks 8 pixels in from the left edge, at mid height, to land on the box's indicator.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCOMPARE(box->isChecked(), !startChecked);
        QCOMPARE(slider("skinToneSlider")->value(), expected);
        QCOMPARE(control<QSpinBox>("skinToneSpinBox")->value(), expected);
        // The tone picker belongs to manual mode, so it has to be hidden exactly while the box is
        // checked.
        QCOMPARE(control<QWidget>("skinTonePickerWidget")->isHidden(), box->isChecked());
        QCOMPARE(preset().autoImprove.oldPortraits[1].skinTone, expected);
    }

    void resetKeepsFacesAndReshaping()
    {
        // Only the second face gets these values, so a reset that stopped at the first one would
        // fail below.
        preset().glamourPresets[1].lipsHue = 12;
        preset().glamourPresets[1].skinToneAuto = false;
        QTest::mouseClick(control<ClickableLabel>("resetButton"), Qt::LeftButton);
        for (int i = 0; i < 2; ++i) {
            const GlamourPreset &r = preset().glamourPresets[i];
            QCOMPARE(r.skinSmooth, 0);
            QCOMPARE(r.lipsHue, 0);
            QVERIFY(r.skinToneAuto);
            QCOMPARE(r.plasticFace, i + 1);
            // Rebuilds the expected rectangle from the face number: for i = 1 it starts at 0.2
            // again. The reset must clear the skin values but leave the face's place and
            // plasticFace alone.
            QCOMPARE(r.face.rect, record(0, i + 1).face.rect);
        }
        QCOMPARE(slider("skinSmoothSlider")->value(), 0);
    }

    void applyReportsWhetherChanged()
    {
        QTest::mouseClick(control<QPushButton>("completeButton"), Qt::LeftButton);
        QVERIFY(!h.reports.isEmpty());
        QCOMPARE(h.reports.last().mid(0, 2), QStringList({"Glamour", "No_Changed"}));
        preset().glamourPresets[0].skinSmooth = 55;
        // No new backup is made between the clicks, so the change of face 0 from 10 to 55 has to
        // be noticed as "Apply".
        QTest::mouseClick(control<QPushButton>("completeButton"), Qt::LeftButton);
        QCOMPARE(h.reports.last().mid(0, 2), QStringList({"Glamour", "Apply"}));
    }

    void cancelPutsSavedFacesBack()
    {
        QSignalSpy done(h.glamour, &GlamourWidget::completeButtonClicked);
        preset().glamourPresets[0].skinSmooth = 55;
        QTest::mouseClick(control<QPushButton>("cancelButton"), Qt::LeftButton);
        QCOMPARE(h.reports.last().mid(0, 2), QStringList({"Glamour", "Cancel"}));
        // The edit went straight into the document, so the 10 can only come from the records saved
        // in init().
        QCOMPARE(preset().glamourPresets[0].skinSmooth, 10);
        QCOMPARE(done.count(), 1);
    }

    void restoreWithoutOpeningKeepsFaces()
    {
        // Apply ends the saved state. restoreSaved() afterwards must neither bring back the old 10
        // nor empty the list.
        QTest::mouseClick(control<QPushButton>("completeButton"), Qt::LeftButton);
        preset().glamourPresets[0].skinSmooth = 55;
        h.glamour->restoreSaved();
        QCOMPARE(preset().glamourPresets.size(), 2);
        QCOMPARE(preset().glamourPresets[0].skinSmooth, 55);
    }

    // An undo or redo into another tool's step leaves the tool as Cancel does: the faces of its
    // opening come back before the report compares them, and the panel closes.
    void historyStepOutOfTheToolCancelsIt()
    {
        QSignalSpy done(h.glamour, &GlamourWidget::completeButtonClicked);
        // The engine has to be in this tool for the step to lead out of it; the Retouch mode in
        // the earlier preset makes it another tool's step.
        h.engine()->setMode(ToolMode::Glamour);
        Preset earlier = preset();
        earlier.mode = ToolMode::Retouch;
        // The document and the slider both get the new value, so the test can check that each of
        // them returns to 10.
        preset().glamourPresets[0].skinSmooth = 55;
        slider("skinSmoothSlider")->setValue(55);
        h.reports.clear();

        h.engine()->restoreFromHistory(earlier);

        QVERIFY(!h.reports.isEmpty());
        QCOMPARE(h.reports.first().mid(0, 2), QStringList({"Glamour", "No_Changed"}));
        QCOMPARE(done.count(), 1);
        QCOMPARE(slider("skinSmoothSlider")->value(), 10);
        QCOMPARE(preset().glamourPresets[0].skinSmooth, 10);
        // The engine is shared with the following tests, so its mode is set back.
        h.engine()->setMode(ToolMode::ColorCorrection);
    }

    void sliderEndsAutoCorrection()
    {
        preset().autoImprove.value = 40;
        QSlider *s = slider("skinSmoothSlider");
        s->setFocus();
        QTest::keyClick(s, Qt::Key_PageUp);
        // Moving a slider by hand ends the automatic correction, so its strength must fall from 40
        // to 0.
        QCOMPARE(preset().autoImprove.value, 0);
    }

    void cancelDropsAFramingStep_data()
    {
        QTest::addColumn<bool>("cropChanged");
        QTest::newRow("crop changed") << true;
        QTest::newRow("nothing framed") << false;
    }
    void cancelDropsAFramingStep()
    {
        QFETCH(bool, cropChanged);
        Document *doc = h.document();
        // Both presets are copies, so the expected rectangles stay as they are when Cancel changes
        // the document.
        const Preset first = preset();
        Preset second = preset();
        if (cropChanged)
            second.cropPreset.rect = QRectF(10, 10, 50, 40);
        doc->history = {first, second};
        // Makes the second entry the current one, as if it had just been added.
        doc->historyPos = 1;
        doc->preset = second;
        QTest::mouseClick(control<QPushButton>("cancelButton"), Qt::LeftButton);
        // If the crop differs between the two entries, Cancel takes the second one away: size 1,
        // position 0 and the first crop. With equal crops the history keeps both entries and
        // position 1.
        QCOMPARE(doc->history.size(), cropChanged ? 1 : 2);
        QCOMPARE(doc->historyPos, cropChanged ? 0 : 1);
        QCOMPARE(preset().cropPreset.rect, (cropChanged ? first : second).cropPreset.rect);
    }

    // The next number is the highest one found plus 1. For 1 and 3 that gives 4, so the gap at 2
    // isn't filled; "x" is ignored, "07" counts as 7, and an empty folder starts at 1.
    void savedPresetTakesTheNextNumber_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("written");
        QTest::newRow("gap and a stray name") << QStringList{"1.json", "3.json", "x.json"} << "4.json";
        QTest::newRow("empty folder") << QStringList{} << "1.json";
        QTest::newRow("leading zero") << QStringList{"07.json"} << "8.json";
    }
    void savedPresetTakesTheNextNumber()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, written);
        QTemporaryDir dir;
        const QString before = QDir::currentPath();
        // The panel saves under a path relative to the working directory, so the test moves into a
        // temporary folder to keep its files apart.
        QVERIFY(QDir::setCurrent(dir.path()));
        QVERIFY(QDir().mkpath(QStringLiteral("perfectPortrait")));
        for (const QString &name : existing) {
            QFile file(QStringLiteral("perfectPortrait/") + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Known contents, so the loop at the end can tell that no existing file was
            // overwritten.
            file.write("{}");
        }
        // Face 1 is chosen; the file still holds face 0's values.
        QTest::mouseClick(control<QCheckBox>("allFaceCheckBox"), Qt::LeftButton);
        setFace(1);
        QTimer answer;
        // The name dialog is modal and blocks the call below until it closes. The timer keeps
        // firing inside the dialog's event loop, so it can find the dialog, fill in a name and
        // save. It stops first, so it can't answer twice.
        connect(&answer, &QTimer::timeout, [&answer] {
            if (auto *dialog = qobject_cast<EnterStrDialog *>(QApplication::activeModalWidget())) {
                answer.stop();
                dialog->findChild<QLineEdit *>()->setText(QStringLiteral("Mine"));
                dialog->on_saveButton_clicked();
            }
        });
        answer.start(20);
        // The button for this slot starts hidden, so the slot is called by its name. The name is
        // looked up at run time: renaming the slot compiles but fails here.
        QVERIFY(QMetaObject::invokeMethod(h.glamour, "on_addPresetButton_2_clicked"));
        // Goes back before the results are read, so a check that fails from here on doesn't leave
        // later tests in a deleted folder. The paths below are built from dir instead.
        QVERIFY(QDir::setCurrent(before));
        QFile file(dir.filePath(QStringLiteral("perfectPortrait/") + written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(saved.value(QStringLiteral("name")).toString(), QStringLiteral("Mine"));
        QCOMPARE(saved.value(QStringLiteral("glamourJson")).toObject().value(QStringLiteral("skinSmooth")).toInt(), 10);
        for (const QString &name : existing) {
            QFile old(dir.filePath(QStringLiteral("perfectPortrait/") + name));
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("{}"));
        }
    }

    void presetTilesFollowFaceChoice()
    {
        Effect a;
        a.name = QStringLiteral("Soft");
        a.preview = QImage(40, 30, QImage::Format_RGB32);
        // One image and one record for each face. Their size differs from the preview's, so the
        // icon size checked below shows which of the two the tiles use.
        a.images = {QImage(20, 20, QImage::Format_RGB32), QImage(20, 20, QImage::Format_RGB32)};
        a.preset.glamourPresets = {record(70, 1), record(80, 2)};
        h.glamour->setPresets({a});
        auto *list = control<QListWidget>("listWidget");
        QCOMPARE(list->count(), 1);
        QVERIFY(!h.glamour->presetsEmpty());
        QTest::mouseClick(control<QCheckBox>("allFaceCheckBox"), Qt::LeftButton);
        setFace(5);
        h.glamour->refreshPresetList();
        // With a single face to be picked and an index outside the list there is nothing to show,
        // so the hint asks for a face. A valid index hides it again.
        QVERIFY(!control<QLabel>("hintLabel")->isHidden());
        setFace(1);
        h.glamour->refreshPresetList();
        QVERIFY(control<QLabel>("hintLabel")->isHidden());
        QCOMPARE(list->iconSize(), QSize(20, 20));
        // Each tile is a picture widget over its item, 2 pixels in from its corner.
        auto *tile = qobject_cast<DrawWidget *>(list->itemWidget(list->item(0)));
        QVERIFY(tile && tile->currentImage());
        QCOMPARE(tile->currentImage()->size(), QSize(20, 20));
        QCOMPARE(tile->imageOffset(), QPoint(2, 2));
        // 20 pixels of picture plus 2 on each side give 24.
        QCOMPARE(list->item(0)->sizeHint(), QSize(24, 24));
        QCOMPARE(list->item(0)->text(), QStringLiteral("Soft"));
        // A click copies the chosen face's record only.
        list->setCurrentRow(0);
        // setCurrentRow() doesn't emit itemClicked, so the signal is sent by hand once the row is
        // current.
        emit list->itemClicked(list->item(0));
        QCOMPARE(preset().glamourPresets[1].skinSmooth, 80);
        QCOMPARE(preset().glamourPresets[0].skinSmooth, 10);
        QCOMPARE(slider("skinSmoothSlider")->value(), 80);
        // An empty list clears the tiles and keeps the entries.
        h.glamour->setPresets({});
        QVERIFY(h.glamour->presetsEmpty());
        h.glamour->refreshPresetList();
        // The count is still 1 after a refresh with no presets. Only clearPresets() takes the
        // entries out of the list.
        QCOMPARE(list->count(), 1);
        h.glamour->clearPresets();
        QCOMPARE(list->count(), 0);
    }
};

TESSARO_TEST_MAIN(TestGlamourWidget)
#include "tst_glamourwidget.moc"
