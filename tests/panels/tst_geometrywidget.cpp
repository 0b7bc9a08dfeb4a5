// The geometry panel as a standalone widget driven with QTest.
#include "testsupport.h"
#include "documents.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

#include "presets/document.h"
#include "engine/engine.h"
#include "gui/clickablelabel.h"
#include "gui/header.h"
#include "gui/slider.h"
#include "panels/geometrywidget.h"
#include "app/usagetracker.h"

// Each test gets a new panel from init(), and cleanup() deletes it, so control values don't carry
// over from one test to the next. A document is optional: only the tests that call openDocument()
// run with one, and the others exercise the panel alone.
class TestGeometryWidget : public QObject {
    Q_OBJECT

    QStringList reports;
    // Owned by the fixture. It is null outside the span from init() to cleanup().
    GeometryWidget *panel = nullptr;

    template <typename T>
    T *child(const char *name) const
    {
        // The lookup is by object name and type together, so renaming a control or changing its
        // class in the form ends up in the qFatal() below. That aborts the whole run, because a
        // helper that returns a value can't use QVERIFY, and callers dereference the result
        // unchecked.
        T *widget = panel->findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }

    Document *openDocument()
    {
        Engine *engine = Engine::instance();
        auto *doc = new Document;
        doc->preset.mainImg = TestSupport::gradientImage(40, 30);
        engine->documents.append(doc);
        // The new document is the last in the list, so it becomes the current one whatever was
        // open before.
        engine->currentIndex = engine->documents.size() - 1;
        return doc;
    }

    void closeDocument() { closeAllDocuments(); }

private slots:
    void initTestCase()
    {
        // The sink outlives a single test and collects into the member list. Only the first two
        // texts are kept, joined as in "Geometry Apply". A failing QCOMPARE here leaves just the
        // lambda: the test is marked as failed and that report isn't recorded.
        UsageTracker::setSink([this](const QStringList &texts) {
            QCOMPARE(texts.size(), 9);
            reports << texts.mid(0, 2).join(' ');
        });
    }
    // The sink captures this, so it has to be replaced before the test object is destroyed.
    void cleanupTestCase() { UsageTracker::setSink({}); }

    void init()
    {
        reports.clear();
        panel = new GeometryWidget;
        panel->setDefault(Preset());
        panel->show();
        // The tests send key and mouse events, so the window has to be on screen first. A failure
        // here makes QTest skip the test function.
        QVERIFY(QTest::qWaitForWindowExposed(panel));
    }

    void cleanup()
    {
        // QTest also calls this after a failed test, so an early return from a QCOMPARE leaves no
        // panel behind. The panel goes before the documents, so it doesn't outlive the one it
        // worked on.
        delete panel;
        panel = nullptr;
        closeDocument();
    }

    // The slider counts whole tenths of the box's value: 37 stands for 3.7 and -23 for -2.3.
    void rotationInTenths()
    {
        QSignalSpy values(panel, &GeometryWidget::valueChanged);
        child<QSlider>("rotateSlider")->setValue(37);
        QCOMPARE(child<QDoubleSpinBox>("rotateSpinBox")->value(), 3.7);
        // Moving the slider also changes the box, yet the pair must report once, so the control
        // that follows must not signal again.
        QCOMPARE(values.size(), 1);
        Preset read;
        panel->readPreset(read);
        QCOMPARE(read.geometryPreset.angle, 3.7f);

        child<QDoubleSpinBox>("rotateSpinBox")->setValue(-2.3);
        QCOMPARE(child<QSlider>("rotateSlider")->value(), -23);
        QCOMPARE(values.size(), 2);
        // The box's range bounds the angle.
        child<QDoubleSpinBox>("rotateSpinBox")->setValue(12);
        // 12 is cut to the box's upper limit of 10.0, which the slider shows as 100.
        QCOMPARE(child<QSlider>("rotateSlider")->value(), 100);
    }

    void typedValuesMoveTheirSliders()
    {
        QSignalSpy values(panel, &GeometryWidget::valueChanged);
        QSpinBox *box = child<QSpinBox>("distortionSpinBox");
        box->setFocus();
        // With the old text selected, the typed digits replace it and don't join it.
        box->selectAll();
        QTest::keyClicks(box, "-42");
        QCOMPARE(child<QSlider>("distortionSlider")->value(), -42);
        // Three keys are sent, and the box can take "-4" as a value on the way to "-42", so the
        // number of signals isn't fixed.
        QVERIFY(values.size() >= 1);
        // Clearing here lets the slider's key press be counted alone below.
        values.clear();
        QSlider *v = child<QSlider>("vSlider");
        v->setFocus();
        QTest::keyClick(v, Qt::Key_Right); // a single step of 10
        QCOMPARE(v->value(), 10);
        QCOMPARE(child<QSpinBox>("vSpinBox")->value(), 10);
        QCOMPARE(values.size(), 1);
        Preset read;
        panel->readPreset(read);
        QCOMPARE(read.geometryPreset.distortion, -42);
        QCOMPARE(read.geometryPreset.vertical, 10);
    }

    // Loading a preset must move all the controls without valueChanged, or showing stored values
    // would look like an edit by the user.
    void setPresetShowsSilently()
    {
        QSignalSpy values(panel, &GeometryWidget::valueChanged);
        Preset preset;
        // A reference into preset, so the later change of g.angle is also what the second
        // setPreset() call receives.
        GeometryPreset &g = preset.geometryPreset;
        g.angle = -2.5f;
        g.distortion = 12;
        g.vertical = -30;
        g.horizontal = 40;
        g.aspect = 5;
        g.flipHorizontal = true;
        g.constrainCrop = false;
        g.showGrid = true;
        panel->setPreset(preset);
        QCOMPARE(values.size(), 0);
        QCOMPARE(child<QSlider>("rotateSlider")->value(), -25);
        QCOMPARE(child<QDoubleSpinBox>("rotateSpinBox")->value(), -2.5);
        QCOMPARE(child<QSpinBox>("distortionSpinBox")->value(), 12);
        QCOMPARE(child<QSpinBox>("vSpinBox")->value(), -30);
        QCOMPARE(child<QSpinBox>("hSpinBox")->value(), 40);
        QCOMPARE(child<QSpinBox>("aspectSpinBox")->value(), 5);
        Preset read;
        panel->readPreset(read);
        QVERIFY(read.geometryPreset.isEqual(g));
        QCOMPARE(read.geometryPreset.angle, -2.5f);

        // A tenth stored as a float reads back as the same tenth.
        g.angle = 0.7f;
        panel->setPreset(preset);
        // 0.7f is a little below 0.7, so ten times it, cut off in double precision, would give 6.
        // Getting 7 takes rounding.
        QCOMPARE(child<QSlider>("rotateSlider")->value(), 7);
    }

    void resetAllKeepsTheToolOpen()
    {
        Preset preset;
        preset.geometryPreset.distortion = 50;
        preset.geometryPreset.angle = 4;
        preset.geometryPreset.flipVertical = true;
        preset.geometryPreset.flipHorizontal = true;
        preset.geometryPreset.constrainCrop = false;
        preset.geometryPreset.showGrid = true;
        panel->setPreset(preset);
        // The spies start after setPreset(), so they count just what the reset emits.
        QSignalSpy values(panel, &GeometryWidget::valueChanged);
        QSignalSpy completes(panel, &GeometryWidget::completeButtonClicked);
        QTest::mouseClick(child<ClickableLabel>("resetBatton"), Qt::LeftButton);
        // One click changes many controls but must give a single valueChanged, and must not close
        // the tool. The checks below also fix the defaults: constrainCrop on, the other boxes off,
        // the sliders at 0.
        QCOMPARE(values.size(), 1);
        QCOMPARE(completes.size(), 0);
        QVERIFY(child<QCheckBox>("constrainCropCheckBox")->isChecked());
        QVERIFY(!child<QCheckBox>("showGridCheckBox")->isChecked());
        QVERIFY(!child<QCheckBox>("flipHButton")->isChecked());
        QVERIFY(!child<QCheckBox>("flipVButton")->isChecked());
        for (const char *name : {"distortionSlider", "vSlider", "hSlider", "aspectSlider", "rotateSlider"})
            QCOMPARE(child<QSlider>(name)->value(), 0);
    }

    // The edits go straight into the document, not through the panel, so Apply has to compare the
    // document with what backupPreset() stored. An angle of 0.1 still counts as unchanged, while
    // adding a horizontal value of 1 gives "Apply".
    void applyReportsChangesBeyondTheTolerance()
    {
        Document *doc = openDocument();
        panel->backupPreset();
        QSignalSpy completes(panel, &GeometryWidget::completeButtonClicked);
        QTest::mouseClick(child<QPushButton>("completeButton"), Qt::LeftButton);
        doc->preset.geometryPreset.angle = 0.1f;
        QTest::mouseClick(child<QPushButton>("completeButton"), Qt::LeftButton);
        doc->preset.geometryPreset.horizontal = 1;
        // The header's arrow has to act like the complete button, which makes it the third
        // completion.
        emit child<Header>("header")->arrowButtonClicked();
        QCOMPARE(completes.size(), 3);
        QCOMPARE(reports, (QStringList{"Geometry No_Changed", "Geometry No_Changed", "Geometry Apply"}));
    }

    void cancelShowsTheOpeningValues()
    {
        Document *doc = openDocument();
        doc->preset.geometryPreset.vertical = 20;
        doc->preset.geometryPreset.angle = 1.5f;
        panel->setPreset(doc->preset);
        panel->backupPreset();

        child<QSlider>("vSlider")->setValue(-60);
        child<QCheckBox>("flipHButton")->setChecked(true);
        // Puts the edits into the document too, so Cancel has to go back to the backup and can't
        // take the values from there.
        panel->readPreset(doc->preset);

        QStringList order;
        // Reads the panel at the moment of the signal, which shows that the controls are already
        // restored when listeners hear of it.
        connect(panel, &GeometryWidget::valueChanged, [&order, this] {
            Preset read;
            panel->readPreset(read);
            order << QStringLiteral("value %1").arg(read.geometryPreset.vertical);
        });
        connect(panel, &GeometryWidget::completeButtonClicked, [&order] { order << "complete"; });
        QTest::mouseClick(child<QPushButton>("cancelButton"), Qt::LeftButton);
        // The restored value has to be announced before completion, and just once, although
        // several controls move back.
        QCOMPARE(order, (QStringList{"value 20", "complete"}));
        QCOMPARE(child<QSlider>("vSlider")->value(), 20);
        QCOMPARE(child<QDoubleSpinBox>("rotateSpinBox")->value(), 1.5);
        QVERIFY(!child<QCheckBox>("flipHButton")->isChecked());
        QCOMPARE(reports, QStringList{"Geometry Cancel"});

        reports.clear();
        order.clear();
        // The path used for history steps must give the same two signals in the same order, plus
        // one report.
        panel->cancelOnHistoryRestore();
        QCOMPARE(order, (QStringList{"value 20", "complete"}));
        QCOMPARE(reports.size(), 1);
    }

    // backupPreset() and Cancel must both cope with no open document. Listeners still get their
    // two signals, so the tool can close, but no report is sent.
    void withoutADocumentNoReportButStillSignals()
    {
        QSignalSpy values(panel, &GeometryWidget::valueChanged);
        QSignalSpy completes(panel, &GeometryWidget::completeButtonClicked);
        panel->backupPreset();
        QTest::mouseClick(child<QPushButton>("cancelButton"), Qt::LeftButton);
        QCOMPARE(values.size(), 1);
        QCOMPARE(completes.size(), 1);
        QVERIFY(reports.isEmpty());
    }

    void doubleClickReturnsToTheDefault()
    {
        for (const char *name : {"distortionSlider", "vSlider", "hSlider", "aspectSlider", "rotateSlider"}) {
            auto *slider = child<Slider>(name);
            QVERIFY(slider->hasDefault());
            QCOMPARE(slider->defaultValueSet(), 0);
            // On the rotation slider 30 means 3.0. The value only has to differ from the default
            // of 0 for the reset to show.
            slider->setValue(30);
            slider->resetToDefault();
            QCOMPARE(slider->value(), 0);
        }
    }

    void togglesReport()
    {
        QSignalSpy values(panel, &GeometryWidget::valueChanged);
        // On the box's indicator: the check boxes span wider than their text.
        for (const char *name : {"showGridCheckBox", "constrainCropCheckBox", "flipVButton"}) {
            QCheckBox *box = child<QCheckBox>(name);
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
        }
        // One signal for each click. constrainCrop starts on, so its click turns it off, while the
        // other two go on.
        QCOMPARE(values.size(), 3);
        Preset read;
        panel->readPreset(read);
        QVERIFY(read.geometryPreset.showGrid);
        QVERIFY(!read.geometryPreset.constrainCrop);
        QVERIFY(read.geometryPreset.flipVertical);
    }

    void questionLinkReachesTheHeader()
    {
        emit panel->setQuestionLink(QStringLiteral("https://example.org/help"));
        // No event loop runs in between, so the header must take the link directly.
        QCOMPARE(child<Header>("header")->link(), QStringLiteral("https://example.org/help"));
    }

    void highlightScrolls()
    {
        // The low height makes the content taller than the view. The events processed next let the
        // layout update the scroll bar's range before the highlight uses it.
        panel->resize(345, 150);
        QCoreApplication::processEvents();
        panel->highlightFlip();
        QScrollBar *bar = child<QScrollArea>("scrollArea")->verticalScrollBar();
        // The view should stop 30 pixels above the label, within the bar's range: a label at 200
        // gives 170, one at 10 gives 0, and a target past the end gives the maximum.
        QCOMPARE(bar->value(), std::clamp(child<QLabel>("flipLabel")->y() - 30, 0, bar->maximum()));
    }
};

TESSARO_TEST_MAIN(TestGeometryWidget)
#include "tst_geometrywidget.moc"
