// The face reshaping panel (its form, which faces it reads and writes, Reset all, Apply and
// Cancel) and the face picker that chooses its face on the CPU view, against the real engine.
#include "testsupport.h"
#include "toolrig.h"
#include "panelfixture.h"

#include <QLabel>
#include <QScrollArea>

#include "shell/enginelinks.h"
#include "algorithms/facerecognize.h"
#include "gui/clickablelabel.h"
#include "panels/faceplasticwidget.h"
#include "tools/facepicker.h"

namespace {

using Value = int GlamourPreset::*;

// Makes a face record with known values. The brow curve is the negative of the face value, so a
// slider that shows the wrong one of the two is noticed. Skin smoothing is no reshaping value and
// serves to show what Reset all must leave alone.
GlamourPreset record(QRectF rect, int plastic, int smooth = 0)
{
    GlamourPreset r;
    r.face.rect = rect;
    r.plasticFace = plastic;
    r.plasticBrowsCurve = -plastic;
    r.skinSmooth = smooth;
    return r;
}

// Face rectangles are fractions of the image. Even with the margins faceFrame() adds, these two
// span 0.075 to 0.375 and 0.575 to 0.875 across, so their frames do not touch and a click inside
// one cannot mean the other.
const QRectF LeftFace(0.1, 0.35, 0.25, 0.3);
const QRectF RightFace(0.6, 0.35, 0.25, 0.3);

} // namespace

// Lets a pointer to a member travel through a test data column. The macro specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Value)

class TestFacePlasticWidget : public QObject {
    Q_OBJECT
    PanelHarness h;
    // Made once and kept for all the tests, so whatever a test changes on it has to be set back in
    // init().
    FacePlasticWidget *plastic = nullptr;

    // Finds a part of the panel by its object name. The type defaults to QWidget, which is enough
    // for clicks and visibility checks.
    template <class T = QWidget>
    T *control(const char *name) { return GuiTest::child<T>(plastic, name); }
    QSlider *slider(const char *name) { return control<QSlider>(name); }
    QCheckBox *allFaces() { return control<QCheckBox>("allFaceCheckBox"); }
    // Refers into the document open at the moment of the call. init() opens a photo for each test,
    // so the reference must not be kept from one test to the next.
    Preset &preset() { return h.document()->preset; }
    FacePicker *picker() { return TestTools::tools()->facePicker(); }

    // The centre of a face's frame on the CPU view.
    QPoint inside(int face)
    {
        return FacePicker::faceFrame(preset().glamourPresets.at(face), h.document()).center().toPoint();
    }
    void click(QPoint at) { QTest::mouseClick(h.view, Qt::LeftButton, Qt::NoModifier, at); }
    // A mouse move with no button held, which is what the picker sees as hovering.
    void hover(QPoint at) { GuiTest::sendDrag(h.view, at, Qt::NoButton); }

private slots:
    // Builds the panel once and wires it to the engine. A moved slider makes the panel emit
    // valueChanged, the engine then emits readPreset with the document's preset, the panel writes
    // its sliders into that preset, and moved() follows.
    void initTestCase()
    {
        h.setUp();
        plastic = new FacePlasticWidget(h.window);
        plastic->setTools(TestTools::tools());
        plastic->setDefaultValues();
        h.glamour->show();
        plastic->show();
        Engine *e = h.engine();
        EngineLinks::facePlastic(e, plastic);
        // The main window's wiring of the panel.
        QObject::connect(plastic, &FacePlasticWidget::valueChanged, e, [e] {
            if (Document *doc = e->currentDocument()) {
                // The preset goes out by reference, and the receivers change the document's own
                // copy in place. This has to be finished before moved() is called on the next
                // line.
                emit e->readPreset(doc->preset);
                e->moved(true);
            }
        });
        QObject::connect(e, &Engine::readPreset, plastic, [this, e](Preset &p) {
            // Without this check a redraw in another tool would write this panel's sliders over
            // the faces.
            if (e->mode() == ToolMode::FacePlastic)
                plastic->readPreset(p);
        });
        QObject::connect(plastic, &FacePlasticWidget::completeButtonClicked, e, [e] {
            e->setMode(ToolMode::Retouch);
            TestTools::tools()->facePicker()->resetSelection();
        });
    }

    void cleanupTestCase()
    {
        h.tearDown();
    }

    // Runs before each test and before each data row. The order matters: the controls are neutral
    // before the tool is entered, the faces are set after that, and the backup is taken last so
    // that Apply and Cancel compare against exactly these two faces.
    void init()
    {
        QVERIFY(h.openPhoto());
        // Whatever the detector finds on the generated photo is in; the test's faces come after.
        if (FaceRecognize *faces = h.engine()->faceRecognize())
            faces->waitAndFillPreset();
        // The sliders and the box first: a redraw reads the panel into the faces.
        picker()->resetSelection();
        plastic->setValues(GlamourPreset());
        allFaces()->setChecked(true);
        h.engine()->setMode(ToolMode::FacePlastic);
        // Replaces whatever detection found. Two faces with different values let a test tell which
        // of them was read or written.
        preset().glamourPresets = {record(LeftFace, 10, 30), record(RightFace, 20, 40)};
        plastic->backupPreset();
        AppConfig::instance().useGpu = false;
        // The steps above may have left reports of their own, which the tests must not mistake for
        // theirs.
        h.reports.clear();
    }

    // Also runs after a failed test, so a GPU preference switched on by reclickChangesNothing does
    // not reach the next one. The tool is left while the photo is still open.
    void cleanup()
    {
        AppConfig::instance().useGpu = false;
        h.engine()->setMode(ToolMode::ColorCorrection);
        h.closePhoto();
    }

    // --- Form ---

    void formNamesItsObjects()
    {
        FacePlasticWidget panel;
        panel.setTools(TestTools::tools());
        // findChildren() does not return the object it is called on, so the panel's own name is
        // put in by hand.
        QSet<QString> names{QStringLiteral("facePlasticWidget")};
        const QObject *header = GuiTest::child<QWidget>(&panel, "header");
        for (const QObject *o : panel.findChildren<QObject *>()) {
            if (o->parent() == header)
                continue; // the title bar's own parts
            const QString name = o->objectName();
            // Qt names its inner widgets with this prefix, such as the editor in a spin box. They
            // are not part of the form.
            if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
                names.insert(name);
        }
        QSet<QString> expected{"facePlasticWidget", "gridLayout", "header", "scrollArea", "scrollAreaWidgetContents",
                               "gridLayout_3", "gridLayout_6", "allFaceCheckBox", "contentWidget", "gridLayout_4",
                               "gridLayout_5", "resetButton", "gridLayout_2", "completeButton", "cancelButton"};
        for (const char *n : {"gridLayout_18", "line_12", "label_31", "label_27", "line_16", "gridLayout_17", "line_10",
                              "label_30", "label_25", "line_15", "gridLayout_13", "line_6", "label_26", "label_21",
                              "line_11", "gridLayout_15", "line_8", "label_28", "label_23", "line_13",
                              "gridLayout_16", "line_9", "label_29", "label_24", "line_14"})
            expected.insert(QLatin1String(n));
        for (const char *n : {"faceSlider", "chinSlider", "chinHeightSlider", "eyeSlider", "eyeAngleSlider",
                              "eyeDistanceSlider", "noseWidthSlider", "noseHeightSlider", "lipsSizeSlider",
                              "lipsWidthSlider", "lipsSmileSlider", "lipsHeightSlider", "browsWidthSlider",
                              "browsHeightSlider", "browsDistanceSlider", "browsCurveSlider"})
            expected.insert(QLatin1String(n));
        // There are 16 suffixes for the 16 sliders. 0 stands for a name without a suffix, and
        // there is no "_1".
        for (int k : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) {
            const QString suffix = k ? QStringLiteral("_%1").arg(k) : QString();
            expected.insert(QStringLiteral("amountLabel") + suffix);
            expected.insert(QStringLiteral("amountSpinBox") + suffix);
        }
        QCOMPARE(names, expected);
        QCOMPARE(panel.objectName(), QStringLiteral("facePlasticWidget"));
        QCOMPARE(GuiTest::child<QLabel>(&panel, "label_27")->text(), QStringLiteral("Chin"));
        QCOMPARE(GuiTest::child<QLabel>(&panel, "amountLabel_11")->text(), QStringLiteral("Thickness"));
        QCOMPARE(GuiTest::child<QPushButton>(&panel, "completeButton")->text(), QStringLiteral("Apply"));
        QCOMPARE(GuiTest::child<ClickableLabel>(&panel, "resetButton")->text(), QStringLiteral("Reset all"));
        QCOMPARE(GuiTest::child<QCheckBox>(&panel, "allFaceCheckBox")->text(), QStringLiteral("Processing all faces"));
        for (const char *picture : {"label_31", "label_30", "label_26", "label_28", "label_29"}) {
            // The pointer is tested before the picture, as a label without a pixmap may give null.
            // The label's name is the failure message.
            const QPixmap *shown = GuiTest::child<QLabel>(&panel, picture)->pixmap();
            QVERIFY2(shown && !shown->isNull(), picture);
        }
    }

    void newPanelShowsTheFrameOnly()
    {
        // Building the form checks the box without running its slot: the slider area stays hidden
        // even with a document open.
        FacePlasticWidget panel;
        panel.setTools(TestTools::tools());
        QVERIFY(GuiTest::child<QCheckBox>(&panel, "allFaceCheckBox")->isChecked());
        // The panel itself is never shown here, so visibility is asked relative to it.
        QVERIFY(!GuiTest::child<QWidget>(&panel, "contentWidget")->isVisibleTo(&panel));
        for (const char *name : {"header", "allFaceCheckBox", "resetButton", "completeButton", "cancelButton"})
            QVERIFY2(GuiTest::child<QWidget>(&panel, name)->isVisibleTo(&panel), name);
    }

    // Each row edits its own reshaping value, both ways.
    void rowsEditTheirValues_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("spin");
        QTest::addColumn<Value>("value");
        // The spin box numbers do not follow the order of the rows, so each row names its slider,
        // its spin box and its field together. A crossed connection fails under the name of its
        // row.
        QTest::newRow("Face") << "faceSlider" << "amountSpinBox_2" << &GlamourPreset::plasticFace;
        QTest::newRow("Chin Width") << "chinSlider" << "amountSpinBox_14" << &GlamourPreset::plasticChin;
        QTest::newRow("Chin Height") << "chinHeightSlider" << "amountSpinBox_16" << &GlamourPreset::plasticChinHeight;
        QTest::newRow("Eye") << "eyeSlider" << "amountSpinBox" << &GlamourPreset::plasticEye;
        QTest::newRow("Eyes Angle") << "eyeAngleSlider" << "amountSpinBox_12" << &GlamourPreset::plasticEyeAngle;
        QTest::newRow("Eyes Distance") << "eyeDistanceSlider" << "amountSpinBox_13" << &GlamourPreset::plasticEyeDistance;
        QTest::newRow("Nose Width") << "noseWidthSlider" << "amountSpinBox_3" << &GlamourPreset::plasticNoseWidth;
        QTest::newRow("Nose Height") << "noseHeightSlider" << "amountSpinBox_4" << &GlamourPreset::plasticNoseHeight;
        QTest::newRow("Lips Size") << "lipsSizeSlider" << "amountSpinBox_5" << &GlamourPreset::plasticLipsSize;
        QTest::newRow("Lips Width") << "lipsWidthSlider" << "amountSpinBox_6" << &GlamourPreset::plasticLipsWidth;
        QTest::newRow("Lips Smile") << "lipsSmileSlider" << "amountSpinBox_7" << &GlamourPreset::plasticLipsSmile;
        QTest::newRow("Lips Height") << "lipsHeightSlider" << "amountSpinBox_15" << &GlamourPreset::plasticLipsHeight;
        QTest::newRow("Brows Thickness") << "browsWidthSlider" << "amountSpinBox_11" << &GlamourPreset::plasticBrowsWidth;
        QTest::newRow("Brows Height") << "browsHeightSlider" << "amountSpinBox_8" << &GlamourPreset::plasticBrowsHeight;
        QTest::newRow("Brows Distance") << "browsDistanceSlider" << "amountSpinBox_9" << &GlamourPreset::plasticBrowsDistance;
        QTest::newRow("Brows Curve") << "browsCurveSlider" << "amountSpinBox_10" << &GlamourPreset::plasticBrowsCurve;
    }

    void rowsEditTheirValues()
    {
        QFETCH(QString, slider);
        QFETCH(QString, spin);
        QFETCH(Value, value);
        QSlider *s = control<QSlider>(qPrintable(slider));
        QSpinBox *b = control<QSpinBox>(qPrintable(spin));
        // Shown: only this value is set.
        GlamourPreset shown;
        // The column holds a pointer to a member, so this sets the one field the row is about and
        // leaves the others at their defaults.
        shown.*value = -35;
        plastic->setValues(shown);
        QCOMPARE(s->value(), -35);
        QCOMPARE(b->value(), -35);
        // Typed: any whole number passes to the slider and into every face at the next read.
        b->setFocus();
        // The box shows -35 at this point. Selecting it all makes the typed 7 replace the number
        // instead of being added to it.
        b->selectAll();
        QTest::keyClicks(b, QStringLiteral("7"));
        QCOMPARE(b->value(), 7);
        QCOMPARE(s->value(), 7);
        // Both faces get the value because init() leaves "all faces" checked. With the box off,
        // the selected face alone would be written.
        for (const GlamourPreset &face : preset().glamourPresets)
            QCOMPARE(face.*value, 7);
        // Stepped: 5 per arrow key; nothing leaves -100..100.
        QTest::keyClick(s, Qt::Key_Up);
        QCOMPARE(b->value(), 12);
        QTest::keyClick(b, Qt::Key_Down);
        QCOMPARE(s->value(), 7);
        // Out-of-range numbers are clamped and not refused: 150 becomes 100 in the spin box, and
        // -180 becomes -100 in the slider. The partner control shows the clamped value.
        b->setValue(150);
        QCOMPARE(s->value(), 100);
        s->setValue(-180);
        QCOMPARE(b->value(), -100);
    }

    void chinHeightIsOutsideTheFocusChain()
    {
        // The tab stops from the scroll area on, each named by its control (a spin box's editor
        // by the spin box).
        QStringList stops;
        QWidget *w = control("scrollArea");
        // The focus chain is a ring, so the walk is bounded. If the Cancel button were missing,
        // the loop would otherwise never end.
        for (int i = 0; i < 400; ++i, w = w->nextInFocusChain()) {
            if (!(w->focusPolicy() & Qt::TabFocus))
                continue;
            QString name = w->objectName();
            if (name.startsWith(QLatin1String("qt_")) && w->parentWidget())
                name = w->parentWidget()->objectName();
            // A spin box and its editor follow each other under the same name and count as one
            // stop.
            if (stops.isEmpty() || stops.last() != name)
                stops << name;
            if (name == QLatin1String("cancelButton"))
                break;
        }
        // The chin height slider and its amountSpinBox_16 do not occur between the scroll area and
        // Cancel: Tab goes from the chin width's spin box straight to the eye slider.
        const QStringList expected{"scrollArea", "allFaceCheckBox", "faceSlider", "amountSpinBox_2", "chinSlider",
                                   "amountSpinBox_14", "eyeSlider", "amountSpinBox", "eyeAngleSlider",
                                   "amountSpinBox_12", "eyeDistanceSlider", "amountSpinBox_13", "noseWidthSlider",
                                   "amountSpinBox_3", "noseHeightSlider", "amountSpinBox_4", "lipsSizeSlider",
                                   "amountSpinBox_5", "lipsWidthSlider", "amountSpinBox_6", "lipsSmileSlider",
                                   "amountSpinBox_7", "lipsHeightSlider", "amountSpinBox_15", "browsWidthSlider",
                                   "amountSpinBox_11", "browsHeightSlider", "amountSpinBox_8", "browsDistanceSlider",
                                   "amountSpinBox_9", "browsCurveSlider", "amountSpinBox_10", "completeButton",
                                   "cancelButton"};
        QCOMPARE(stops, expected);
    }

    // --- Which faces ---

    void allFacesShowFaceZeroAndWriteEvery()
    {
        // With the box checked the sliders show face 0 alone: 10 and -10, not the 20 of face 1.
        plastic->loadFaceValues(preset());
        QCOMPARE(slider("faceSlider")->value(), 10);
        QCOMPARE(slider("browsCurveSlider")->value(), -10);
        slider("noseWidthSlider")->setValue(-45);
        for (const GlamourPreset &face : preset().glamourPresets)
            QCOMPARE(face.plasticNoseWidth, -45);
        QCOMPARE(preset().glamourPresets.at(1).plasticFace, 10); // every slider is written
    }

    void uncheckedWithoutFaceKeepsEverything_data()
    {
        QTest::addColumn<int>("selected");
        // Two faces make 0 and 1 the valid indexes. The rows cover no selection, the first index
        // past the end and one well past it.
        QTest::newRow("none") << -1;
        QTest::newRow("index equal to the length") << 2;
        QTest::newRow("index beyond the length") << 7;
    }

    // With "all faces" off and no valid face selected there is nothing to read or write. The moved
    // slider keeps its 55, the others keep what they showed, and both records stay as they were.
    void uncheckedWithoutFaceKeepsEverything()
    {
        QFETCH(int, selected);
        allFaces()->setChecked(false);
        picker()->setSelectedFace(selected);
        // The copy shares its data until the document's vector is changed, so it keeps the old
        // values.
        const QVector<GlamourPreset> before = preset().glamourPresets;
        slider("lipsSizeSlider")->setValue(55);
        plastic->loadFaceValues(preset());
        QCOMPARE(slider("lipsSizeSlider")->value(), 55);
        QCOMPARE(slider("faceSlider")->value(), 0);
        QCOMPARE(preset().glamourPresets.at(0).plasticLipsSize, before.at(0).plasticLipsSize);
        QCOMPARE(preset().glamourPresets.at(1).plasticLipsSize, before.at(1).plasticLipsSize);
    }

    // With "all faces" off the selected face is the one shown and the one written. Face 0 must not
    // pick up the new eye value.
    void oneFaceShowsAndWritesOnlyIt()
    {
        allFaces()->setChecked(false);
        picker()->setSelectedFace(1);
        plastic->loadFaceValues(preset());
        QCOMPARE(slider("faceSlider")->value(), 20);
        slider("eyeSlider")->setValue(30);
        QCOMPARE(preset().glamourPresets.at(1).plasticEye, 30);
        QCOMPARE(preset().glamourPresets.at(0).plasticEye, 0);
    }

    void resetAllZeroesEveryFacesReshaping()
    {
        allFaces()->setChecked(false);
        picker()->setSelectedFace(0);
        // A value on the face that is not selected, so the check below shows that Reset all goes
        // beyond the selection.
        preset().glamourPresets[1].plasticNoseHeight = 60;
        QSignalSpy changed(plastic, &FacePlasticWidget::valueChanged);
        QTest::mouseClick(control("resetButton"), Qt::LeftButton);
        // One signal for the whole reset, not one for each slider that moves.
        QCOMPARE(changed.count(), 1);
        for (const GlamourPreset &face : preset().glamourPresets)
            QVERIFY(face.plasticEquals(GlamourPreset()));
        // Skin smoothing lives in the same record but belongs to the portrait tool, so it
        // survives.
        QCOMPARE(preset().glamourPresets.at(0).skinSmooth, 30);
        QCOMPARE(preset().glamourPresets.at(1).skinSmooth, 40);
        QCOMPARE(slider("faceSlider")->value(), 0);
    }

    void checkBoxShowsAndHidesTheSliders()
    {
        plastic->setControlsVisible(false);
        // The box is already checked, and setChecked() with the same state emits nothing. It has
        // to go off before switching it on can run the slot.
        allFaces()->setChecked(false);
        allFaces()->setChecked(true);
        QVERIFY(control("contentWidget")->isVisible());
        // Unchecked with a face picked: the sliders stay.
        picker()->setSelectedFace(1);
        allFaces()->setChecked(false);
        QVERIFY(control("contentWidget")->isVisible());
        // Without one they go.
        allFaces()->setChecked(true);
        // The selection is dropped while the box is still checked. The following toggle is what
        // makes the panel look at it.
        picker()->setSelectedFace(-1);
        allFaces()->setChecked(false);
        QVERIFY(!control("contentWidget")->isVisible());
    }

    // --- Apply and Cancel ---

    void reports_data()
    {
        QTest::addColumn<bool>("apply");
        QTest::addColumn<bool>("move");
        QTest::addColumn<QString>("action");
        // An unchanged preset is reported as "No_Changed" whichever button is pressed. The
        // button's own word appears when a value has really moved.
        QTest::newRow("apply unchanged") << true << false << "No_Changed";
        QTest::newRow("apply changed") << true << true << "Apply";
        QTest::newRow("cancel unchanged") << false << false << "No_Changed";
        QTest::newRow("cancel changed") << false << true << "Cancel";
    }

    void reports()
    {
        QFETCH(bool, apply);
        QFETCH(bool, move);
        QFETCH(QString, action);
        if (move)
            slider("chinSlider")->setValue(25);
        // Moving the slider may itself have produced reports, so the list is emptied to make the
        // button's report the first one.
        h.reports.clear();
        QTest::mouseClick(control(apply ? "completeButton" : "cancelButton"), Qt::LeftButton);
        QVERIFY(!h.reports.isEmpty());
        QCOMPARE(h.reports.first().mid(0, 2), (QStringList{"FacePlastic", action}));
        QCOMPARE(h.engine()->mode(), int(ToolMode::Retouch));
    }

    void cancelPutsTheFacesBack()
    {
        const QVector<GlamourPreset> saved = preset().glamourPresets;
        preset().glamourPresets[1].plasticFace = 77; // a face that differs from face 0
        // init() has already taken a backup with 20 on face 1. Without this second one Cancel
        // would bring back 20 and not 77.
        plastic->backupPreset();
        // With "all faces" checked this writes every slider into both faces, so the 77 on face 1
        // is overwritten until Cancel restores it.
        slider("lipsSmileSlider")->setValue(-40);
        QTest::mouseClick(control("cancelButton"), Qt::LeftButton);
        QCOMPARE(preset().glamourPresets.at(0).plasticLipsSmile, 0);
        // The redraw after Cancel does not copy face 0's sliders over face 1.
        QCOMPARE(preset().glamourPresets.at(1).plasticFace, 77);
        QCOMPARE(slider("faceSlider")->value(), saved.at(0).plasticFace);
    }

    void undoOutOfTheToolLeavesItAsCancelDoes()
    {
        const QVector<GlamourPreset> saved = preset().glamourPresets;
        slider("chinHeightSlider")->setValue(45);
        QCOMPARE(preset().glamourPresets.at(0).plasticChinHeight, 45);
        // Stands in for a history entry made before the tool was opened: the same preset, but in
        // Retouch mode and with the faces as they were before the slider moved.
        Preset earlier = preset();
        earlier.mode = ToolMode::Retouch;
        earlier.glamourPresets = saved;
        h.reports.clear();
        h.engine()->restoreFromHistory(earlier);
        QCOMPARE(h.engine()->mode(), int(ToolMode::Retouch));
        // The faces are back before the report compares them.
        QVERIFY(!h.reports.isEmpty());
        QCOMPARE(h.reports.first().mid(0, 2), (QStringList{"FacePlastic", "No_Changed"}));
        QCOMPARE(preset().glamourPresets.at(0).plasticChinHeight, 0);
        QCOMPARE(slider("chinHeightSlider")->value(), 0);
    }

    // A panel that never ran backupPreset() has no saved faces. Cancel must not put that empty
    // state over the document's two faces.
    void cancelWithoutOpeningLeavesTheFaces()
    {
        FacePlasticWidget fresh;
        fresh.setTools(TestTools::tools());
        fresh.cancel();
        QCOMPARE(preset().glamourPresets.size(), 2);
        QCOMPARE(preset().glamourPresets.at(1).plasticFace, 20);
    }

    // --- Face picker ---

    void frameReachesOverTheForehead()
    {
        Document *doc = h.document();
        const QTransform saved = doc->mainTransform;
        const QSize image = doc->preset.mainImg.size();
        QCOMPARE(image, QSize(320, 240));
        // Qt applies the left factor first, so points are halved and then moved: 72 becomes 72 / 2
        // + 10 = 46, and 90 becomes 90 / 2 + 20 = 65.
        doc->mainTransform = QTransform::fromScale(0.5, 0.5) * QTransform::fromTranslate(10, 20);
        GlamourPreset g;
        // The frame is larger than the face: a tenth of its width on each side, a tenth of its
        // height below and half its height above. From this rectangle the top comes to 0.5 - 0.125
        // = 0.375.
        g.face.rect = QRectF(0.25, 0.5, 0.25, 0.25);
        // (0.225, 0.375)-(0.525, 0.775) of 320 × 240 is (72, 90)-(168, 186), halved and moved.
        QCOMPARE(FacePicker::faceFrame(g, doc), QRectF(46, 65, 48, 48));
        const float dpi = dpiFactor;
        // Widget coordinates are the transformed ones divided by the factor, so 46 becomes 23 and
        // 65 becomes 32.5.
        dpiFactor = 2.0f;
        QCOMPARE(FacePicker::faceFrame(g, doc), QRectF(23, 32.5, 24, 24));
        dpiFactor = dpi;
        // Near the top edge the frame reaches above the image, unclipped.
        g.face.rect = QRectF(0.25, 0.05, 0.25, 0.25);
        // The image's top edge lies at y = 20. The frame starts at 0.05 - 0.125 = -0.075 of 240,
        // which is -18 and ends up at 11.
        QVERIFY(FacePicker::faceFrame(g, doc).top() < 20);
        doc->mainTransform = saved;
    }

    void inactiveWithOneFaceOrAllFaces_data()
    {
        QTest::addColumn<int>("faces");
        QTest::addColumn<bool>("all");
        QTest::newRow("one face") << 1 << false;
        QTest::newRow("all faces") << 2 << true;
    }

    // There is nothing to choose with a single face or with "all faces" on. Hover and click must
    // then leave the picker without a face and the view without a frame.
    void inactiveWithOneFaceOrAllFaces()
    {
        QFETCH(int, faces);
        QFETCH(bool, all);
        preset().glamourPresets.resize(faces);
        allFaces()->setChecked(all);
        // Pending redraws have to be done before the first picture is taken, or the comparison at
        // the end would find changes that are not the picker's.
        h.settle();
        const QImage before = h.view->grab().toImage();
        hover(inside(0));
        click(inside(0));
        QCOMPARE(picker()->selectedFace(), -1);
        QCOMPARE(picker()->hoveredFace(), -1);
        QCOMPARE(h.view->grab().toImage(), before); // no frame drawn
    }

    // The picker asks the panel that last named itself for its tool; with none alive, every
    // face is edited.
    void pickerAsksTheLivingPanel()
    {
        allFaces()->setChecked(false);
        QVERIFY(!picker()->allFacesChecked());
        {
            FacePlasticWidget fresh;
            // Naming the panel to the picker happens here. Its box is checked from the start, so
            // the answer turns to true although the older panel is still unchecked.
            fresh.setTools(TestTools::tools());
            QVERIFY(picker()->allFacesChecked());
            GuiTest::child<QCheckBox>(&fresh, "allFaceCheckBox")->setChecked(false);
            QVERIFY(!picker()->allFacesChecked());
        }
        // The newer panel is gone, and the picker does not fall back to the older one, whose box
        // is off and would give false.
        QVERIFY(picker()->allFacesChecked());
        // A toggle names the panel again.
        allFaces()->setChecked(true);
        allFaces()->setChecked(false);
        QVERIFY(!picker()->allFacesChecked());
        // The portrait tool asks the portrait panel.
        h.engine()->setMode(ToolMode::Glamour);
        QVERIFY(GuiTest::child<QCheckBox>(h.glamour, "allFaceCheckBox")->isChecked());
        // The reshaping panel's box is off at this point, so a true answer has to come from the
        // portrait panel.
        QVERIFY(picker()->allFacesChecked());
        h.engine()->setMode(ToolMode::FacePlastic);
    }

    void clickRoutesToThePanel()
    {
        allFaces()->setChecked(false);
        // Hidden beforehand, so the check below shows that the click itself brought the sliders
        // up.
        plastic->setControlsVisible(false);
        click(inside(1));
        QCOMPARE(picker()->selectedFace(), 1);
        QCOMPARE(slider("faceSlider")->value(), 20);
        QVERIFY(control("contentWidget")->isVisible());
        // Beside every frame: no face, no sliders.
        click(QPoint(2, 2));
        QCOMPARE(picker()->selectedFace(), -1);
        QVERIFY(!control("contentWidget")->isVisible());
    }

    // The same click on the same view must reach the portrait panel when that tool is active. The
    // slider shows 30, the skin smoothing init() gave to face 0.
    void clickInThePortraitToolRoutesThere()
    {
        h.engine()->setMode(ToolMode::Glamour);
        GuiTest::child<QCheckBox>(h.glamour, "allFaceCheckBox")->setChecked(false);
        click(inside(0));
        QCOMPARE(picker()->selectedFace(), 0);
        QCOMPARE(GuiTest::child<QSlider>(h.glamour, "skinSmoothSlider")->value(), 30);
        QVERIFY(!GuiTest::child<QWidget>(h.glamour, "contentWidget")->isHidden());
        click(QPoint(2, 2));
        QVERIFY(GuiTest::child<QWidget>(h.glamour, "contentWidget")->isHidden());
        // The portrait panel outlives this test, and init() resets the reshaping panel's box but
        // not this one.
        GuiTest::child<QCheckBox>(h.glamour, "allFaceCheckBox")->setChecked(true);
    }

    void laterFaceWinsOverlaps()
    {
        // Moves face 1 almost onto face 0, so that their frames share a large area. Within it the
        // face with the higher index has to win, for hovering and for clicking alike.
        preset().glamourPresets[1].face.rect = LeftFace.translated(0.05, 0.02);
        allFaces()->setChecked(false);
        const QRectF a = FacePicker::faceFrame(preset().glamourPresets.at(0), h.document());
        const QRectF b = FacePicker::faceFrame(preset().glamourPresets.at(1), h.document());
        const QPoint both = a.intersected(b).center().toPoint();
        hover(both);
        QCOMPARE(picker()->hoveredFace(), 1);
        QTest::mousePress(h.view, Qt::LeftButton, Qt::NoModifier, both);
        QTest::mouseRelease(h.view, Qt::LeftButton, Qt::NoModifier, both);
        QCOMPARE(picker()->selectedFace(), 1);
    }

    // A press, a move of 3 px and a release are a drag and select nothing. The plain click
    // afterwards shows that the same spot does select its face.
    void dragSelectsNothing()
    {
        allFaces()->setChecked(false);
        QTest::mousePress(h.view, Qt::LeftButton, Qt::NoModifier, inside(0));
        GuiTest::sendDrag(h.view, inside(0) + QPoint(3, 0));
        QTest::mouseRelease(h.view, Qt::LeftButton, Qt::NoModifier, inside(0) + QPoint(3, 0));
        QCOMPARE(picker()->selectedFace(), -1);
        click(inside(0));
        QCOMPARE(picker()->selectedFace(), 0);
    }

    void reclickChangesNothing_data()
    {
        QTest::addColumn<bool>("gpu");
        QTest::newRow("gpu preference on") << true;
        QTest::newRow("gpu preference off") << false;
    }

    void reclickChangesNothing()
    {
        QFETCH(bool, gpu);
        allFaces()->setChecked(false);
        AppConfig::instance().useGpu = gpu;
        int computes = 0;
        // Each readPreset stands for one recompute. The connection would outlive this function
        // while its lambda refers to a local counter, so it is cut at the end.
        const QMetaObject::Connection counting =
            connect(h.engine(), &Engine::readPreset, this, [&computes](Preset &) { ++computes; });
        click(inside(1));
        // Choosing a face recomputes when the GPU preference is on. With it off the count stays at
        // 0.
        QCOMPARE(computes > 0, gpu);
        // The record changes behind the panel's back; clicking the same face shows nothing new.
        preset().glamourPresets[1].plasticFace = 90;
        computes = 0;
        click(inside(1));
        // The record now says 90, but the slider still shows 20: clicking the face that is already
        // selected does not load its values again.
        QCOMPARE(slider("faceSlider")->value(), 20);
        QCOMPARE(computes, 0);
        // Hovering another face recomputes only with the preference on.
        hover(QPoint(2, 2));
        // Reset after the pointer has left the faces, so that a recompute caused by leaving is not
        // counted for the hover that follows.
        computes = 0;
        hover(inside(0));
        QCOMPARE(picker()->hoveredFace(), 0);
        QCOMPARE(computes > 0, gpu);
        disconnect(counting);
    }

    // The selected face gets a white frame and the other a gray one, each with black just inside.
    void framesHighlightTheChosenFace()
    {
        allFaces()->setChecked(false);
        click(inside(1));
        // Takes the pointer off both faces, so that hovering does not affect the colours compared.
        hover(QPoint(2, 2));
        // In this format every pixel is opaque, so pixel() can be compared directly with qRgb()
        // and QColor::rgb().
        const QImage shot = h.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Somewhere on the left edge of each frame: its pen colour, and black one pixel inside.
        const auto edgeColours = [&](int face) {
            const QRectF f = FacePicker::faceFrame(preset().glamourPresets.at(face), h.document());
            const int y = int(f.center().y());
            QSet<QRgb> colours;
            // Looks at five columns around the computed edge, because drawing may round its
            // position by a pixel or so. A colour is taken when its right neighbour is pure black,
            // which picks out the pen beside the inner line.
            for (int x = int(f.left()) - 2; x <= int(f.left()) + 2; ++x)
                if (shot.pixel(x + 1, y) == qRgb(0, 0, 0))
                    colours.insert(shot.pixel(x, y));
            return colours;
        };
        QVERIFY(edgeColours(1).contains(QColor(Qt::white).rgb()));
        QVERIFY(edgeColours(0).contains(QColor(Qt::gray).rgb()));
        // Checks the reverse as well, as a frame drawn white for both faces would satisfy the
        // first check.
        QVERIFY(!edgeColours(0).contains(QColor(Qt::white).rgb()));
    }
};

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each test and data row.
TESSARO_TEST_MAIN(TestFacePlasticWidget)
#include "tst_faceplasticwidget.moc"
