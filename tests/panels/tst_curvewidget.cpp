/*
 * Drives the curve panel with an open photo and checks its preset files, its editing cycle and the
 * state it shares with the document. One PanelHarness serves the whole run, while init gives each
 * test a new temporary folder as current directory and a newly opened photo. Preset files are
 * looked for in curvePresets below the current directory, so a test decides what is loaded by
 * writing there or by changing directory. An edit runs from the view through the panel's
 * valueChanged to Engine::compute, and the tests call settle after such an edit before they check
 * its results.
 */
#include "testsupport.h"
#include "panelfixture.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include "gui/clickablelabel.h"
#include "gui/enterstrdialog.h"
#include "panels/curveview.h"

namespace {

// Built with the defaults, the straight line from (0, 0) to (1, 1); the reference for unchanged
// curves.
const CurvePreset identity;

QPolygonF polygon(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

// Relative paths start at the current directory that init has set. The file is flushed and closed
// when the QFile goes out of scope, so a loadPresets call right after this reads it complete. A
// failing QVERIFY returns from this helper only.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestCurveWidget : public QObject {
    Q_OBJECT
    PanelHarness h;
    QString startFolder;
    std::unique_ptr<QTemporaryDir> work;

    // A reference into the open document: tests write to it directly, and the panel is handed such
    // changes through setPreset.
    Preset &preset() { return h.document()->preset; }
    QComboBox *presets() { return GuiTest::child<QComboBox>(h.curves, "presetsComboBox"); }
    QComboBox *channels() { return GuiTest::child<QComboBox>(h.curves, "channelComboBox"); }
    CurveView *view() { return h.curves->curveView(); }
    QStringList presetNames()
    {
        QStringList names;
        for (int i = 0; i < presets()->count(); ++i)
            names << presets()->itemText(i);
        return names;
    }
    QDir folder() { return QDir(work->filePath(QStringLiteral("curvePresets"))); }

    // Saves the current curves through the hidden "+" button, typing `name` into the dialog.
    void saveAs(const QString &name)
    {
        // The timer has to be started before the slot below is invoked, because the lambda needs
        // an event loop that turns while the dialog is up. Hidden dialogs and other top-level
        // widgets are passed over.
        QTimer::singleShot(0, this, [name] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<EnterStrDialog *>(w);
                if (!dialog || !dialog->isVisible())
                    continue;
                dialog->findChild<QLineEdit *>("lineEdit")->setText(name);
                dialog->on_saveButton_clicked();
            }
        });
        // Invoked by name, so a renamed slot fails here at run time and not at compile time.
        QVERIFY(QMetaObject::invokeMethod(h.curves, "on_addButton_clicked"));
    }

private slots:
    void initTestCase()
    {
        startFolder = QDir::currentPath();
        h.setUp();
        h.curves->show();
        // Makes a change in the panel start a compute, so checks made after settle see the
        // document as the engine leaves it.
        QObject::connect(h.curves, &CurveWidget::valueChanged, h.engine(), &Engine::compute);
    }
    void cleanupTestCase()
    {
        h.tearDown();
        // Leaves the last temporary folder before work deletes it along with the test object.
        QDir::setCurrent(startFolder);
    }
    void init()
    {
        work.reset(new QTemporaryDir);
        QDir::setCurrent(work->path());
        QVERIFY(h.openPhoto());
        h.curves->resetChannelBox();
        // The backup is what Cancel goes back to, so it is taken after the photo is opened. The
        // reports are cleared last, which leaves a test with only those it causes itself.
        h.curves->backupPreset();
        h.reports.clear();
    }
    void cleanup() { h.closePhoto(); }

    // --- Preset files ---

    void missingOrEmptyFolderListsOnlyCustom()
    {
        h.curves->loadPresets();
        QCOMPARE(presetNames(), QStringList{"Custom..."});
        QVERIFY(QDir().mkdir("curvePresets"));
        h.curves->loadPresets();
        QCOMPARE(presetNames(), QStringList{"Custom..."});
        // Custom... holds the identity curves and takes index 0 in presets() as in the combo box,
        // so one index serves for both.
        QCOMPARE(h.curves->presets().size(), 1);
        QVERIFY(h.curves->presets().first().isEqual(identity));
    }

    void filesAreListedByNumberAndBadOnesSkipped()
    {
        QVERIFY(QDir().mkdir("curvePresets"));
        // x and y values are kept in separate lists and paired by position, here as (0, 0), (0.5,
        // 0.7) and (1, 1).
        const QByteArray curve = R"("curvePreset.rgb.x": [0, 0.5, 1], "curvePreset.rgb.y": [0, 0.7, 1])";
        writeFile("curvePresets/10.json", "{\"name\": \"ten\", " + curve + "}");
        writeFile("curvePresets/2.json", R"({"name": "two"})");
        writeFile("curvePresets/1.json", "{\"name\": \"one\", " + curve + "}");
        writeFile("curvePresets/3.json", "{" + curve + "}");
        writeFile("curvePresets/4.json", "{ not json");
        writeFile("curvePresets/5.txt", R"({"name": "text"})");
        // Has to exist before loadPresets runs, since it collects the messages checked below.
        TestSupport::MessageCatcher messages;

        h.curves->loadPresets();

        // The order is numeric: as text, 10 would come before 2. 3.json has no name, 4.json does
        // not parse and 5.txt is not a .json file, so none of them gets an entry.
        QCOMPARE(presetNames(), (QStringList{"Custom...", "one", "two", "ten"}));
        QVERIFY(messages.contains("Json: missed name:"));
        QVERIFY(messages.contains("curvePresets/3.json"));
        QVERIFY(messages.contains("Json is empty:"));
        // A name alone gives the identity curves.
        QVERIFY(h.curves->presets().at(2).isEqual(identity));
        QCOMPARE(h.curves->presets().at(1).rgb, polygon({{0, 0}, {0.5, 0.7}, {1, 1}}));

        // Choosing a preset shows it and renders it; Custom... goes back to the identity.
        presets()->setCurrentIndex(1);
        h.settle();
        QCOMPARE(view()->curvePreset().rgb, polygon({{0, 0}, {0.5, 0.7}, {1, 1}}));
        QVERIFY(preset().curvePreset.isEqual(h.curves->presets().at(1)));
        presets()->setCurrentIndex(0);
        h.settle();
        QVERIFY(preset().curvePreset.isEqual(identity));

        // A press in the editor moves the list back to Custom... without loading anything.
        presets()->setCurrentIndex(3);
        h.settle();
        QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(view()->width() / 4, view()->height() / 2));
        h.settle();
        QCOMPARE(presets()->currentIndex(), 0);
        // The three points of "ten" plus the one the click inserted at about (0.25, 0.5). Had the
        // move to Custom... loaded its curves, only the identity points would be left.
        QCOMPARE(view()->curvePreset().rgb.size(), 4);
    }

    void shippedPresets()
    {
        // loadPresets reads relative to the current directory, so this points it at the data
        // folder; the next init moves away again.
        QDir::setCurrent(QStringLiteral(TEST_SOURCE_DIR "/tessaro/data"));
        h.curves->loadPresets();
        QCOMPARE(presetNames(),
                 (QStringList{"Custom...", "Increase contrast", "Decrease contrast",
                              "Increase brightness", "Decrease brightness", "In blue tones",
                              "Vanilla effect", "Separate toning", "Negative"}));
        for (const CurvePreset &curves : h.curves->presets())
            for (const QPolygonF *channel : {&curves.rgb, &curves.r, &curves.g, &curves.b}) {
                // Two points are the least a channel needs, and strictly rising x rules out
                // duplicates and points out of order.
                QVERIFY(channel->size() >= 2);
                for (int i = 1; i < channel->size(); ++i)
                    QVERIFY(channel->at(i).x() > channel->at(i - 1).x());
            }
    }

    void savingNumbersTheFile_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("written");
        // The new number is one above the highest present, 7 + 1 = 8; abc.json has no number and
        // does not count.
        QTest::newRow("1, 7, abc") << QStringList{"1.json", "7.json", "abc.json"} << "8.json";
        QTest::newRow("empty folder") << QStringList{} << "1.json";
        QTest::newRow("only abc") << QStringList{"abc.json"} << "1.json";
        // "-" marks a missing folder as opposed to an empty one; saving then has to create it.
        QTest::newRow("no folder") << QStringList{"-"} << "1.json";
        // A number no int can follow is skipped rather than wrapped round.
        QTest::newRow("2147483647") << QStringList{"3.json", "2147483647.json", "99999999999.json"}
                                    << "4.json";
    }
    void savingNumbersTheFile()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, written);
        if (existing != QStringList{"-"}) {
            QVERIFY(QDir().mkdir("curvePresets"));
            for (const QString &name : existing)
                writeFile("curvePresets/" + name, R"({"name": "old"})");
        }
        // Gives one channel a shape other than identity for the file to carry.
        preset().curvePreset.g = polygon({{0, 0.1}, {1, 0.9}});

        saveAs("Mine");

        QVERIFY(folder().exists(written));
        QFile file(folder().filePath(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(json.value("name").toString(), QString("Mine"));
        // The name plus an x list and a y list for each of the four channels: 1 + 4 * 2 = 9.
        QCOMPARE(json.keys().size(), 9);
        CurvePreset read;
        read.jsonToEffect(json);
        QVERIFY(read.isEqual(preset().curvePreset));
        QVERIFY(presetNames().contains("Mine"));
        // The files that were there are untouched.
        for (const QString &name : existing)
            if (name != "-")
                QVERIFY(folder().exists(name));
    }

    void savingWithoutANameWritesNothing()
    {
        QVERIFY(QDir().mkdir("curvePresets"));
        // Accepts a message box that is open after 200 ms, so that its modal loop can end. The
        // delay lets the timer in saveAs enter the empty name and press the save button first.
        QTimer::singleShot(200, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w))
                    box->accept();
        });
        saveAs(QString());
        QCOMPARE(folder().entryList(QDir::Files).size(), 0);
    }

    // --- Tool cycle ---

    void cancelRestoresTheOpeningCurves()
    {
        const QPolygonF opening = polygon({{0, 0}, {0.5, 0.4}, {1, 1}});
        preset().curvePreset.r = opening;
        h.curves->setPreset(preset());
        // Taken after the three-point curve is in place, so that Cancel brings back that curve and
        // not the state saved in init.
        h.curves->backupPreset();
        // Index 1 is the r channel, so the click at about (0.25, 0.75) inserts a fourth point
        // there.
        channels()->setCurrentIndex(1);
        QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(view()->width() / 4, view()->height() / 4));
        h.settle();
        QVERIFY(!preset().curvePreset.r.isEmpty());
        QCOMPARE(preset().curvePreset.r.size(), 4);
        QSignalSpy complete(h.curves, &CurveWidget::completeButtonClicked);

        GuiTest::child<QPushButton>(h.curves, "cancelButton")->click();
        h.settle();

        QCOMPARE(preset().curvePreset.r, opening);
        QCOMPARE(view()->curvePreset().r, opening);
        QCOMPARE(complete.count(), 1);
        // Only the first two fields of the report are compared.
        QCOMPARE(h.reports.last().mid(0, 2), (QStringList{"Curve", "Cancel"}));

        h.reports.clear();
        // The opening curves are back, so a second Cancel finds nothing changed and reports that.
        GuiTest::child<QPushButton>(h.curves, "cancelButton")->click();
        QCOMPARE(h.reports.last().mid(0, 2), (QStringList{"Curve", "No_Changed"}));
    }

    void applyReports()
    {
        QSignalSpy complete(h.curves, &CurveWidget::completeButtonClicked);
        // Completing without an edit still emits completeButtonClicked, hence the count of two
        // further down, but it is reported as No_Changed.
        GuiTest::child<QPushButton>(h.curves, "completeButton")->click();
        QCOMPARE(h.reports.last().mid(0, 2), (QStringList{"Curve", "No_Changed"}));
        QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(view()->width() / 2, view()->height() / 4));
        h.settle();
        GuiTest::child<QPushButton>(h.curves, "completeButton")->click();
        QCOMPARE(h.reports.last().mid(0, 2), (QStringList{"Curve", "Apply"}));
        QCOMPARE(complete.count(), 2);
        // Apply keeps the edit in the document: the two ends plus the point clicked at about (0.5,
        // 0.75).
        QCOMPARE(preset().curvePreset.rgb.size(), 3);
    }

    void resetAllGivesIdentityCurves()
    {
        CurvePreset curves;
        curves.rgb = polygon({{0, 0.2}, {1, 0.8}});
        curves.b = polygon({{0, 0}, {0.5, 0.2}, {1, 1}});
        preset().curvePreset = curves;
        h.curves->setPreset(preset());
        QVERIFY(QDir().mkdir("curvePresets"));
        writeFile("curvePresets/1.json", R"({"name": "one"})");
        h.curves->loadPresets();
        // Moves the list off index 0, so the last check can tell that the reset brings it back to
        // Custom...
        presets()->setCurrentIndex(1);

        // The signal is emitted directly, with no mouse event on the label.
        emit GuiTest::child<ClickableLabel>(h.curves, "resetButton")->clicked();
        h.settle();

        QVERIFY(preset().curvePreset.isEqual(identity));
        QVERIFY(view()->curvePreset().isEqual(identity));
        QCOMPARE(preset().curvePreset.b.size(), 2);
        QCOMPARE(presets()->currentIndex(), 0);
    }

    void manualEditEndsTheColorAutocorrection()
    {
        preset().autoImproveCb.value = true;
        // The flag is set in the document and then handed to the colour panel. Checking the box
        // before the click shows that it really goes from checked to unchecked.
        h.colorCorrection->setPreset(preset());
        QCheckBox *colorBox = GuiTest::child<QCheckBox>(h.colorCorrection, "colorCheckBox");
        QVERIFY(colorBox->isChecked());
        QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(view()->width() / 2, view()->height() / 3));
        h.settle();
        // Also after the compute that followed: the colour panel's box was cleared with it.
        QVERIFY(!preset().autoImproveCb.value);
        QVERIFY(!colorBox->isChecked());
        // The edit also becomes the improvement's starting curves.
        QVERIFY(preset().autoImprove.curveOld.isEqual(view()->curvePreset()));
    }

    void setPresetIsSilent()
    {
        // valueChanged is wired to Engine::compute, so a signal from setPreset would start a
        // compute merely for showing a preset.
        QSignalSpy changed(h.curves, &CurveWidget::valueChanged);
        preset().curvePreset.g = polygon({{0, 0}, {0.5, 0.6}, {1, 1}});
        h.curves->setPreset(preset());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(view()->curvePreset().g.size(), 3);
    }

    void showAllChannelsIsRemembered()
    {
        QCheckBox *box = GuiTest::child<QCheckBox>(h.curves, "allChannelCheckBox");
        // Fixes the starting state whatever was stored before, so that the click switches the box
        // off.
        box->setChecked(true);
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!box->isChecked());
        QCOMPARE(QSettings().value("Preferences/curveAllChannel").toBool(), false);
        QVERIFY(!view()->showsAllChannels());
        // A panel built now takes its state from the stored setting, for the box as well as for
        // its view.
        CurveWidget again;
        QVERIFY(!GuiTest::child<QCheckBox>(&again, "allChannelCheckBox")->isChecked());
        QVERIFY(!again.curveView()->showsAllChannels());
        // Setting the box from code is stored just as a click is, so the setting follows the state
        // of the box and not the mouse.
        box->setChecked(true);
        QCOMPARE(QSettings().value("Preferences/curveAllChannel").toBool(), true);
    }

    void withoutAPhotoTheSlotsDoNothing()
    {
        // cleanup calls closePhoto once more after this test, so closing has to work with no photo
        // open.
        h.closePhoto();
        QSignalSpy changed(h.curves, &CurveWidget::valueChanged);
        emit GuiTest::child<ClickableLabel>(h.curves, "resetButton")->clicked();
        channels()->setCurrentIndex(2);
        GuiTest::child<QPushButton>(h.curves, "cancelButton")->click();
        QCOMPARE(changed.count(), 0);
        // Goes back to the first channel, since the panel outlives this test.
        channels()->setCurrentIndex(0);
    }
};

TESSARO_TEST_MAIN(TestCurveWidget)
#include "tst_curvewidget.moc"
