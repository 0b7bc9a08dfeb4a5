/*
 * Drives the foreground extraction panel through its three steps and checks what it writes into
 * the preset, shows in its labels and asks in its dialogs. One Harness and one panel serve the
 * whole run. Tests that need a photo open it with start() or onBackgroundStep(), then use named
 * child controls or call panel methods directly. A ModalAnswer is created before the call that
 * opens a dialog, because that call returns only once the dialog is closed. cleanup() closes the
 * photo and returns to the first step, but brush choices, slider values and catalogue tiles live
 * on in the panel, so several tests put them back by hand.
 */
#include "testsupport.h"
#include "../algorithms/fgextractfixture.h"
#include "../shell/modalanswer.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>

#include "app/usagetracker.h"
#include "gui/colorchooserwidget.h"
#include "gui/colordialog.h"
#include "gui/frameoutline.h"
#include "gui/header.h"
#include "gui/yesnodialog.h"
#include "panels/colorsheetwidget.h"
#include "render/cutoutview.h"

using namespace FgExtractFixture;

namespace {

// What a modal dialog showed: its title and the texts of its labels and buttons.
struct Shown {
    QString title;
    QStringList texts;
};

// The search covers nested children too, so a text is found wherever the layout puts it. The
// strings are copied, which lets the result be checked after the dialog has gone.
Shown describe(QWidget *dialog)
{
    Shown shown;
    shown.title = dialog->windowTitle();
    for (QLabel *label : dialog->findChildren<QLabel *>())
        shown.texts << label->text();
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        shown.texts << button->text();
    return shown;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name.
class TestFgExtractWidget : public QObject {
    Q_OBJECT
private:
    Harness h;
    // Usage reports received since init() cleared the list, one list of texts per report, newest
    // last.
    QVector<QStringList> reports;

    // Both the object name and the type must match, so a wrong T gives the same warning and null
    // result as a wrong name. The default QWidget is enough for checks such as isHidden() or
    // isEnabled().
    template <class T = QWidget>
    T *control(const char *name) const
    {
        T *w = h.panel->findChild<T *>(QLatin1String(name));
        if (!w)
            qWarning("no control %s", name);
        return w;
    }
    // The title is held by a label nested inside the Header widget, so this takes two lookups.
    QString header() const { return control<Header>("header")->findChild<QLabel *>(QStringLiteral("headerLabel"))->text(); }
    QString info() const { return control<QLabel>("infoLabel")->text(); }

    // A document on the first step, both kinds of strokes painted when asked.
    Document *start(bool object, bool background)
    {
        // Returns null when the photo can't be opened, which is why callers wrap the result in
        // QVERIFY before going on.
        Document *doc = h.open(twoRegions(300, 200));
        if (!doc)
            return nullptr;
        h.panel->activate();
        // The reference is taken before any stroke is painted, so the strokes below count as
        // changes made since then.
        h.panel->referencePreset = doc->preset;
        // Green marks the object and red the background. On the 300 pixel wide photo the green
        // block covers columns 20 to 29 and the red one columns 250 to 259, so the two never
        // overlap.
        QPainter painter(&h.fg().lines);
        if (object)
            painter.fillRect(QRect(20, 20, 10, 10), QColor(0, 255, 0));
        if (background)
            painter.fillRect(QRect(250, 20, 10, 10), QColor(255, 0, 0));
        // The painter has to release the image before compressLines() works on the strokes.
        painter.end();
        h.fg().compressLines();
        return doc;
    }

    // Steps 1 and 2 passed on a document whose object is a block of the photo.
    Document *onBackgroundStep()
    {
        // Both kinds of strokes are needed here: with one missing, the first nextStep() would open
        // a question instead of simply moving on.
        Document *doc = start(true, true);
        if (!doc)
            return nullptr;
        h.panel->nextStep();
        FgExtractPreset &fg = h.fg();
        // Replaces the mask with a known one: columns 100 to 199 and rows 50 to 149 are object,
        // the rest is not. It must not stay empty, or the second nextStep() would warn and remain
        // on the correction step. Later checks rely on this block, for instance (150, 100) lying
        // inside it and (5, 5) outside.
        fg.maskPainted.fill(0);
        // The temporary painter is destroyed at the end of this statement, so painting is finished
        // before nextStep() reads the mask.
        QPainter(&fg.maskPainted).fillRect(QRect(100, 50, 100, 100), Qt::white);
        h.panel->nextStep();
        return doc;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(h.dir.isValid());
        h.setUp();
        h.panel->setDefaultPreset(Preset());
        h.panel->resize(409, 900);
        h.panel->show();
        // As the main window passes the broadcast on.
        connect(h.engine(), &Engine::setPreset, h.panel, [this](Preset p) {
            // The direct connection runs this inside the emit, so the document and the panel both
            // hold the new preset when the emitting call returns. The document is updated first
            // because the panel is handed the document's preset, not the argument. With no
            // document open the broadcast is dropped.
            if (Document *doc = h.document()) {
                doc->preset = p;
                h.panel->setPreset(doc->preset);
            }
        }, Qt::DirectConnection);
        UsageTracker::setSink([this](const QStringList &texts) { reports.append(texts); });
    }
    void cleanupTestCase() { h.tearDown(); }
    void init() { reports.clear(); }
    // Qt Test calls this after a failed test as well, so a check that returns early doesn't leave
    // its photo or an open catalogue to the next test.
    void cleanup()
    {
        h.panel->showCatalog(false);
        h.closePhoto();
        h.panel->setStep(0);
    }

    // --- form and colour sheet ---

    void opacityControlsMoveTogether()
    {
        // Reads the four controls afresh on each call, in the order step 1 slider, step 1 spin
        // box, step 2 slider, step 2 spin box.
        const auto values = [&] {
            return QVector<int>{control<QSlider>("s1OpacitySlider")->value(), control<QSpinBox>("s1OpacitySpinBox")->value(),
                                control<QSlider>("s2OpacitySlider")->value(), control<QSpinBox>("s2OpacitySpinBox")->value()};
        };
        QCOMPARE(values(), QVector<int>({50, 50, 50, 50}));
        // The mask opacity is static, so it is shared by every view and outlasts this test. Ending
        // on 50 again restores the value the test began with.
        QCOMPARE(CutoutView::maskOpacity(), 50);
        h.panel->setStep(0); // step 2's page is hidden
        control<QSlider>("s2OpacitySlider")->setValue(70);
        QCOMPARE(values(), QVector<int>({70, 70, 70, 70}));
        QCOMPARE(CutoutView::maskOpacity(), 70);
        control<QSpinBox>("s1OpacitySpinBox")->setValue(50);
        QCOMPARE(values(), QVector<int>({50, 50, 50, 50}));
        QCOMPARE(CutoutView::maskOpacity(), 50);
    }

    void oneBrushPerStepStartsOnTheObject()
    {
        QVERIFY(start(false, false));
        for (const char *name : {"s1FgRadioButton", "s2FgRadioButton"})
            QVERIFY(control<QPushButton>(name)->isChecked());
        for (const char *name : {"s1BgRadioButton", "s1EraserRadioButton", "s2BgRadioButton"})
            QVERIFY(!control<QPushButton>(name)->isChecked());
        // Each step has its own button group: choosing the eraser on step 1 releases that step's
        // object brush but must leave step 2's choice alone.
        control<QPushButton>("s1EraserRadioButton")->click();
        QVERIFY(!control<QPushButton>("s1FgRadioButton")->isChecked());
        QVERIFY(control<QPushButton>("s2FgRadioButton")->isChecked());
        Preset p;
        h.panel->readPreset(p);
        // The brush type is stored as a number per step: 2 for the eraser just clicked, 0 for the
        // object brush still chosen on step 2.
        QCOMPARE(p.fgExtractPreset.s1BrushType, 2);
        QCOMPARE(p.fgExtractPreset.s2BrushType, 0);
        QCOMPARE(info(), QStringLiteral("Erase unnecessary strokes."));
        // The panel is shared, and other tests expect to start with the object brush and its hint.
        control<QPushButton>("s1FgRadioButton")->click();
    }

    void colourSheet()
    {
        ColorSheetWidget sheet;
        sheet.resize(336, 30);
        sheet.show();
        // The click points below are taken from the swatches' geometry, which is settled only once
        // the window has been laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QSignalSpy changed(&sheet, &ColorSheetWidget::valueChanged);
        QSignalSpy closed(&sheet, &ColorSheetWidget::closed);
        auto *c1 = sheet.findChild<QFrame *>(QStringLiteral("c1"));
        auto *c2 = sheet.findChild<QFrame *>(QStringLiteral("c2"));
        // The event goes to the sheet itself at the swatch's position, so the sheet has to work
        // out which swatch was hit.
        QTest::mouseClick(&sheet, Qt::LeftButton, Qt::NoModifier, c2->geometry().center());
        QCOMPARE(sheet.color(), (rgb8{127, 127, 127}));
        QCOMPARE(changed.count(), 1);
        // Between the swatches.
        const QPoint gap((c1->geometry().right() + c2->geometry().left()) / 2 + 1, c1->geometry().center().y());
        // Guards the test itself: if the swatches touched, the computed point would fall inside
        // one of them and the next click would prove nothing.
        QVERIFY(!c1->geometry().contains(gap) && !c2->geometry().contains(gap));
        QTest::mouseClick(&sheet, Qt::LeftButton, Qt::NoModifier, gap);
        QCOMPARE(changed.count(), 1);
        // Setting the colour from code must not emit valueChanged, so the count stays at the one
        // real click.
        sheet.setColor(rgb8{1, 2, 3});
        QCOMPARE(sheet.color(), (rgb8{1, 2, 3}));
        QCOMPARE(changed.count(), 1);
        auto *chooser = sheet.findChild<ColorChooserWidget *>(QStringLiteral("colorWidget"));
        for (bool ok : {true, false}) {
            // Emitting the chooser's signal from outside stands in for the user closing it; the
            // sheet has to pass the flag on unchanged.
            emit chooser->closed(ok);
            QCOMPARE(closed.last().at(0).toBool(), ok);
        }
    }

    // --- the wizard ---

    void headersFollowTheSteps()
    {
        QVERIFY(onBackgroundStep());
        // step() counts from 0 while the header counts from 1, so 2 here is "step 3 of 3".
        QCOMPARE(h.panel->step(), 2);
        QCOMPARE(header(), QStringLiteral("Foreground extraction: step 3 of 3"));
        auto *next = control<QPushButton>("nextButton");
        QCOMPARE(next->text(), QStringLiteral("Apply"));
        QVERIFY(next->icon().isNull());
        // isHidden() looks at the control's own hidden flag, so the result doesn't depend on
        // whether its parents are on screen.
        QVERIFY(!control("presetButton")->isHidden());
        QVERIFY(!control("backButton")->isHidden());
        QTest::mouseClick(control<QPushButton>("backButton"), Qt::LeftButton);
        QCOMPARE(h.panel->step(), 1);
        QCOMPARE(header(), QStringLiteral("Foreground extraction: step 2 of 3"));
        QVERIFY(control("presetButton")->isHidden());
        QCOMPARE(next->text(), QStringLiteral("Next"));
        QVERIFY(!next->icon().isNull());
        QCOMPARE(info(), QStringLiteral("Correct the borders of the object and the background manually (if necessary)."));
        QTest::mouseClick(control<QPushButton>("backButton"), Qt::LeftButton);
        QCOMPARE(header(), QStringLiteral("Foreground extraction: step 1 of 3"));
        QVERIFY(control("backButton")->isHidden());
    }

    void missingStrokesAsk_data()
    {
        QTest::addColumn<bool>("object");
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<QString>("message");
        // The message names whatever is missing: with only green strokes painted, it asks for the
        // background. There is no row with both strokes, since nothing is asked then.
        QTest::newRow("only green, skip") << true << false << true << "Specify the background with the brush.";
        QTest::newRow("only green, OK") << true << false << false << "Specify the background with the brush.";
        QTest::newRow("only red, skip") << false << true << true << "Specify the object with the brush.";
        QTest::newRow("none, OK") << false << false << false << "Specify the object and background using the brush.";
    }
    void missingStrokesAsk()
    {
        QFETCH(bool, object);
        QFETCH(bool, background);
        QFETCH(bool, skip);
        QFETCH(QString, message);
        QVERIFY(start(object, background));
        Shown shown;
        ModalAnswer<YesNoDialog> answer([&](YesNoDialog *dialog) {
            shown = describe(dialog);
            // The dialog's "no" is the skip button, which goes on to step 1. Its "yes" is the OK
            // button, which leaves the user on step 0 to paint the missing strokes.
            if (skip)
                dialog->on_noButton_clicked();
            else
                dialog->on_yesButton_clicked();
        });
        QTest::mouseClick(control<QPushButton>("nextButton"), Qt::LeftButton);
        QVERIFY(answer.done);
        QVERIFY(shown.texts.contains(message));
        QVERIFY(shown.texts.contains(QStringLiteral("   Skip this step   ")));
        QVERIFY(shown.texts.contains(QStringLiteral("OK")));
        QCOMPARE(h.panel->step(), skip ? 1 : 0);
    }

    void emptyObjectStaysOnTheCorrection()
    {
        QVERIFY(start(true, true));
        h.panel->nextStep();
        QCOMPARE(h.panel->step(), 1);
        // Emptied only after step 1 has been reached, so it is the move from step 1 to step 2 that
        // meets an empty object.
        h.fg().maskPainted.fill(0);
        Shown shown;
        ModalAnswer<QMessageBox> answer([&](QMessageBox *box) {
            shown.title = box->windowTitle();
            shown.texts << box->text();
            box->accept();
        });
        h.panel->nextStep();
        QVERIFY(answer.done);
        QCOMPARE(shown.title, QStringLiteral("Warning"));
        QCOMPARE(shown.texts, QStringList({"The image is empty"}));
        QCOMPARE(h.panel->step(), 1);
        // The panel's step and the one stored in the preset have to agree, so a refused move must
        // change neither.
        QCOMPARE(h.fg().currStep, 1);
        QCOMPARE(header(), QStringLiteral("Foreground extraction: step 2 of 3"));
    }

    void cancelButtonNeverAsks()
    {
        Document *doc = start(true, true);
        QVERIFY(doc);
        const Preset saved = h.panel->savedPreset;
        QSignalSpy complete(h.panel, &FgExtractWidget::completeButtonClicked);
        // No question is expected. The answer is there so that an unexpected dialog would be
        // closed and show up in done, rather than block the run.
        ModalAnswer<YesNoDialog> answer([](YesNoDialog *dialog) { dialog->on_noButton_clicked(); });
        QTest::mouseClick(control<QPushButton>("cancelButton"), Qt::LeftButton);
        QVERIFY(!answer.done);
        QCOMPARE(complete.count(), 1);
        QCOMPARE(complete.at(0).at(0).toBool(), true);
        QVERIFY(h.document()->preset.fgExtractPreset.lines.isNull() == saved.fgExtractPreset.lines.isNull());
        // Only the first two texts are compared, so the report may carry more after them.
        QCOMPARE(reports.last().mid(0, 2), QStringList({"FgExtract", "Cancel"}));
    }

    void headerArrowAsksOnceSomethingWasDone_data()
    {
        QTest::addColumn<bool>("painted");
        QTest::addColumn<int>("answer"); // 1 yes, 0 no
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("ended");
        // The answer in this row is never used, because no question comes up when nothing was
        // changed.
        QTest::newRow("nothing done") << false << 0 << false << true;
        QTest::newRow("strokes, kept") << true << 0 << true << false;
        QTest::newRow("strokes, discarded") << true << 1 << true << true;
    }
    void headerArrowAsksOnceSomethingWasDone()
    {
        QFETCH(bool, painted);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, ended);
        // A single object stroke is enough to count as a change; the background is never painted
        // here.
        QVERIFY(start(painted, false));
        QSignalSpy complete(h.panel, &FgExtractWidget::completeButtonClicked);
        QString question;
        ModalAnswer<YesNoDialog> reply([&](YesNoDialog *dialog) {
            question = describe(dialog).texts.join(QLatin1Char('|'));
            answer ? dialog->on_yesButton_clicked() : dialog->on_noButton_clicked();
        });
        emit control<Header>("header")->arrowButtonClicked();
        QCOMPARE(reply.done, asked);
        if (asked)
            QVERIFY(question.contains(QStringLiteral("After canceling, all changes will be discarded. Continue?")));
        // Answering "no" keeps the work, so the panel must not report completion. Otherwise
        // exactly one signal is expected, with or without a question.
        QCOMPARE(complete.count(), ended ? 1 : 0);
    }

    void wheelMovesBothBrushSizes_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("to");
        QTest::newRow("up") << 40 << 3 << 43;
        QTest::newRow("down") << 40 << -3 << 37;
        // The size is held between 1 and 100: 99 + 3 gives 102 and stops at 100, and in the next
        // row 2 - 3 gives -1 and stops at 1.
        QTest::newRow("top") << 99 << 3 << 100;
        QTest::newRow("bottom") << 2 << -3 << 1;
    }
    void wheelMovesBothBrushSizes()
    {
        QFETCH(int, from);
        QFETCH(int, delta);
        QFETCH(int, to);
        control<QSlider>("s1BrushSizeSlider")->setValue(from);
        control<QSlider>("s2BrushSizeSlider")->setValue(from);
        // The spy is created after the sliders are set up, so it counts the wheel move alone. Two
        // sliders move, yet a single valueChanged is expected.
        QSignalSpy changed(h.panel, &FgExtractWidget::valueChanged);
        h.panel->changeBrushSize(delta);
        QCOMPARE(control<QSlider>("s1BrushSizeSlider")->value(), to);
        QCOMPARE(control<QSlider>("s2BrushSizeSlider")->value(), to);
        QCOMPARE(control<QSpinBox>("s1BrushSizeSpinBox")->value(), to);
        QCOMPARE(changed.count(), 1);
    }

    void infoFrameBlinksOnceEver()
    {
        // Any earlier test that went through start() has activated the panel and may have stored
        // this key, so it is removed to bring back the first-time state.
        QSettings().remove(QStringLiteral("infoFrameBlink"));
        QVERIFY(start(false, false));
        QVERIFY(FrameOutline::shared());
        QVERIFY(FrameOutline::shared()->isVisible());
        QCOMPARE(QSettings().value(QStringLiteral("infoFrameBlink")).toBool(), true);
        // Hidden by hand so that the second activate() would be noticed if it showed the outline
        // again.
        FrameOutline::hideOutline();
        h.panel->activate();
        QVERIFY(!FrameOutline::shared()->isVisible());
    }

    void hintsFollowTheStrokes()
    {
        QVERIFY(start(false, false));
        QCOMPARE(info(), QStringLiteral("Drag the brush inside the object along the border with the background."));
        // The hint moves on while the object brush is still chosen; picking the background brush
        // afterwards brings up that brush's own hint.
        h.panel->updateHint(true);
        QCOMPARE(info(), QStringLiteral("Choose the \"Background\" brush."));
        control<QPushButton>("s1BgRadioButton")->click();
        QCOMPARE(info(), QStringLiteral("Drag a brush around the background around the selected object."));
        h.panel->updateHint(true);
        QCOMPARE(info(), QStringLiteral("Click \"Next\" and fix the shortcomings"));
        control<QPushButton>("s1FgRadioButton")->click();
    }

    void strokeControlsFollowTheStrokes_data()
    {
        QTest::addColumn<bool>("object");
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("opacity");
        QTest::addColumn<bool>("smoothing");
        QTest::newRow("none") << false << false << false << false;
        QTest::newRow("object") << true << false << false << false;
        // Opacity needs only a background stroke, while edge smoothing needs both kinds.
        QTest::newRow("background") << false << true << true << false;
        QTest::newRow("both") << true << true << true << true;
    }
    void strokeControlsFollowTheStrokes()
    {
        QFETCH(bool, object);
        QFETCH(bool, background);
        QFETCH(bool, opacity);
        QFETCH(bool, smoothing);
        QVERIFY(start(object, background));
        // start() paints straight into the stroke image, past the panel's own brush handling, so
        // the controls have to be refreshed explicitly.
        h.panel->updateStrokeControls();
        QCOMPARE(control("s1OpacitySlider")->isEnabled(), opacity);
        QCOMPARE(control("s1OpacitySpinBox")->isEnabled(), opacity);
        QCOMPARE(control("s1EdgeSmoothSlider")->isEnabled(), smoothing);
        QCOMPARE(control("s1EdgeSmoothSlider")->toolTip(),
                 smoothing ? QString() : QStringLiteral("First select the object and background"));
    }

    // --- step 3 ---

    void cancelledOwnPictureChangesNothing()
    {
        Document *doc = onBackgroundStep();
        QVERIFY(doc);
        h.panel->on_imageButton_clicked();
        QVERIFY(h.panel->catalogOpen());
        // A copy taken before the click, so that it can be compared with the document after the
        // file dialog is dismissed.
        const Preset before = doc->preset;
        auto *tiles = control<QListWidget>("previewWidget");
        QString title;
        ModalAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
            title = dialog->windowTitle();
            dialog->reject();
        });
        // The first tile opens a file dialog for the user's own picture instead of applying a
        // ready background.
        h.panel->on_previewWidget_itemClicked(tiles->item(0));
        QVERIFY(answer.done);
        QCOMPARE(title, QStringLiteral("Open image"));
        QVERIFY(doc->preset.isEqual(before, true, true, true));
        QCOMPARE(doc->preset.fgExtractPreset.bgPath, before.fgExtractPreset.bgPath);
    }

    void catalogueCancelRestoresTheBackground()
    {
        Document *doc = onBackgroundStep();
        QVERIFY(doc);
        FgExtractPreset &fg = h.fg();
        QCOMPARE(fg.toneMode, 0);
        // Copied by value, because the field itself may change once a picture is chosen and the
        // original is needed after the cancel.
        const rgb8 colour = fg.bgColor;
        const QString picture = h.dir.filePath(QStringLiteral("green.png"));
        // The size differs from the 300 by 200 photo, so the later check on mainImg shows that
        // this picture was really loaded.
        QVERIFY(TestSupport::solidImage(240, 120, QColor(0, 200, 0)).save(picture));
        h.panel->on_imageButton_clicked();
        Effect tile;
        tile.path = picture;
        tile.preview = TestSupport::solidImage(60, 40, Qt::green);
        h.panel->addBackgroundItem(tile);
        auto *tiles = control<QListWidget>("previewWidget");
        h.panel->on_previewWidget_itemClicked(tiles->item(tiles->count() - 1));
        // Mode 1 means a picture background and mode 0 a plain colour. With a picture of one solid
        // colour, the tone colour has to be exactly that colour.
        QCOMPARE(h.fg().toneMode, 1);
        QCOMPARE(h.fg().bgPath, picture);
        QCOMPARE(doc->preset.mainImg.size(), QSize(240, 120));
        QCOMPARE(h.fg().toneColor, (rgb8{0, 200, 0}));
        // Cancelling has to undo the mode, the path and the tone colour together; a leftover path
        // or tone would describe a picture no longer in use.
        h.panel->on_cancelImgButton_clicked();
        QVERIFY(!h.panel->catalogOpen());
        QCOMPARE(h.fg().toneMode, 0);
        QVERIFY(h.fg().bgPath.isEmpty());
        QCOMPARE(h.fg().bgColor, colour);
        QCOMPARE(h.fg().toneColor, colour);
        // Removing the tile again keeps the other tests' catalogue as it was.
        h.panel->backgroundNames.remove(tiles->item(tiles->count() - 1));
        // Deleting an item also takes it out of the list. The name entry goes first, because after
        // the delete the same expression would find a different tile.
        delete tiles->item(tiles->count() - 1);
    }

    // A picture that cannot be read leaves the state naming what is shown.
    void unreadablePictureKeepsTheEarlierBackground()
    {
        Document *doc = onBackgroundStep();
        QVERIFY(doc);
        const QString good = h.dir.filePath(QStringLiteral("good.png"));
        QVERIFY(TestSupport::solidImage(160, 90, QColor(200, 10, 10)).save(good));
        const QString broken = h.dir.filePath(QStringLiteral("broken.png"));
        {
            // The inner block closes the file at its end, so the bytes are written out before the
            // panel tries to load them.
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // It starts the way a PNG does but has no image data after that, so it can't be
            // decoded.
            file.write("\x89PNG\r\n\x1a\ngarbage");
        }
        h.panel->on_imageButton_clicked();
        auto *tiles = control<QListWidget>("previewWidget");
        // Tiles are added at the end, so the good one sits at count - 2 and the broken one at
        // count - 1. Both get a valid preview; only loading the full picture fails.
        for (const QString &path : {good, broken}) {
            Effect tile;
            tile.path = path;
            tile.preview = TestSupport::solidImage(60, 40, Qt::red);
            h.panel->addBackgroundItem(tile);
        }
        h.panel->on_previewWidget_itemClicked(tiles->item(tiles->count() - 2));
        QCOMPARE(h.fg().bgPath, good);
        QString warning;
        ModalAnswer<QMessageBox> answer([&](QMessageBox *box) {
            warning = box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        });
        h.panel->on_previewWidget_itemClicked(tiles->item(tiles->count() - 1));
        QVERIFY(answer.done);
        QCOMPARE(warning, QStringLiteral("Warning|Can't load image ") + broken);
        // Path, mode, picture size and tone colour must all still belong to the good picture,
        // since that is what remains on screen.
        QCOMPARE(h.fg().bgPath, good);
        QCOMPARE(h.fg().toneMode, 1);
        QCOMPARE(doc->preset.mainImg.size(), QSize(160, 90));
        QCOMPARE(h.fg().toneColor, (rgb8{200, 10, 10}));
        // The last index is worked out again on each pass: with 10 tiles, the first pass removes
        // item 9 and the second item 8.
        for (int i = 0; i < 2; ++i) {
            h.panel->backgroundNames.remove(tiles->item(tiles->count() - 1));
            delete tiles->item(tiles->count() - 1);
        }
    }

    void blurMovesCollapseIntoOne()
    {
        QVERIFY(onBackgroundStep());
        QSignalSpy fired(&h.panel->blurExtendTimer, &QTimer::timeout);
        auto *blur = control<QSlider>("s3BlurSlider");
        // Three changes in quick succession must restart the wait rather than queue up, so the
        // timer fires once and the preset holds the last value, 30.
        for (int v : {20, 25, 30})
            blur->setValue(v);
        QTRY_COMPARE_WITH_TIMEOUT(fired.count(), 1, 10000);
        QCOMPARE(h.fg().s3Blur, 30);
        // Waits a little longer to show that no second timeout was still pending.
        QTest::qWait(700);
        QCOMPARE(fired.count(), 1);
    }

    void sheetColourAfterAPictureUsesTheColour()
    {
        Document *doc = onBackgroundStep();
        QVERIFY(doc);
        // The picture state is written straight into the preset without going through the
        // catalogue. Clicking a swatch must then return to colour mode and set both the background
        // and the tone colour.
        h.fg().toneMode = 1;
        h.fg().bgPath = QStringLiteral("some.png");
        auto *sheet = control<ColorSheetWidget>("colorWidget");
        auto *grey = sheet->findChild<QFrame *>(QStringLiteral("c2"));
        QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, grey->geometry().center());
        QCOMPARE(h.fg().toneMode, 0);
        QCOMPARE(h.fg().bgColor, (rgb8{127, 127, 127}));
        QCOMPARE(h.fg().toneColor, (rgb8{127, 127, 127}));
    }

    void transparentSave_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("saved") << true;
        // The tests may run as root, for whom only a folder such as /proc is not writable.
        QTest::newRow("folder without write access") << false;
    }
    void transparentSave()
    {
        QFETCH(bool, writable);
        QVERIFY(onBackgroundStep());
        const QString folder = writable ? h.dir.filePath(QStringLiteral("out")) : QStringLiteral("/proc");
        // mkpath() also succeeds for a folder that already exists, so the check holds for /proc
        // too.
        QVERIFY(QDir().mkpath(folder));
        // The dialog starts from the last folder saved to, so setting it here makes the proposed
        // path predictable.
        QSettings().setValue(QStringLiteral("lastSave"), h.dir.path());
        const QString target = folder + QStringLiteral("/cut.png");
        QString proposed, warning;
        ModalAnswer<QFileDialog> save([&](QFileDialog *dialog) {
            proposed = dialog->selectedFiles().value(0);
            // The folder is captured by value because this runs after the surrounding callback has
            // returned. With the dialog as context, the call is dropped if the dialog is destroyed
            // first.
            QTimer::singleShot(200, dialog, [dialog, folder] {
                dialog->setDirectory(folder);
                if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    name->setText(QStringLiteral("cut.png"));
                // accept() is protected in QFileDialog but public in QDialog, hence the cast. It
                // is virtual, so the file dialog's own version still runs.
                static_cast<QDialog *>(dialog)->accept();
            });
        });
        ModalAnswer<QMessageBox> box([&](QMessageBox *b) {
            warning = b->windowTitle() + QLatin1Char('|') + b->text();
            b->accept();
        });
        h.panel->on_presetButton_clicked();
        QVERIFY(save.done);
        QCOMPARE(proposed, h.dir.filePath(QStringLiteral("photo_edited.png")));
        // The chosen folder is remembered in both rows, even when the save itself fails.
        QCOMPARE(QSettings().value(QStringLiteral("lastSave")).toString(), folder);
        if (writable) {
            QVERIFY2(!box.done, qPrintable(warning));
            const QImage saved(target);
            QCOMPARE(saved.size(), QSize(300, 200));
            QVERIFY(saved.hasAlphaChannel());
            // Follows from the mask set in onBackgroundStep(): (5, 5) lies outside the object
            // block and is fully transparent, (150, 100) lies inside and is fully opaque.
            QCOMPARE(qAlpha(saved.pixel(5, 5)), 0);
            QCOMPARE(qAlpha(saved.pixel(150, 100)), 255);
        } else {
            // The warning may arrive after the click handler has returned, so the test waits for
            // it instead of checking at once.
            QTRY_VERIFY_WITH_TIMEOUT(box.done, 10000);
            // The system's reason follows on a line of its own.
            const QString expected = QStringLiteral("Warning|Can't save image by this path: ") + target + QLatin1Char('\n');
            // The system's wording isn't compared, only that some text follows the line break.
            QVERIFY2(warning.startsWith(expected) && warning.size() > expected.size(), qPrintable(warning));
            QVERIFY(!QFile::exists(target));
        }
    }
};

// The generated moc code is included below because the Q_OBJECT class is declared in this source
// file rather than in a header.
TESSARO_TEST_MAIN(TestFgExtractWidget)
#include "tst_fgextractwidget.moc"
