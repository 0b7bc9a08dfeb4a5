/*
 * Checks the engine singleton: its state right after construction, how it finds the current
 * document, what mode changes and edits do to the undo history, and how loaders, panels and tools
 * are linked to it. A typical history test opens a document, writes entries whose exposure value
 * serves as their identity, calls the engine, and compares the exposures, position and mark that
 * remain. The singleton outlives the single tests, so cleanup() puts shared state back and the
 * construction test has to run first. Functions ending in _data supply rows to the test of the
 * same name.
 */
#include "testsupport.h"
#include "toolrig.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>

#include "shell/enginelinks.h"
#include "presets/document.h"
#include "loaders/effectsloader.h"
#include "engine/engine.h"
#include "enginefixture.h"
#include "loaders/glamourloader.h"
#include "panels/cropwidget.h"
#include "panels/effectswidget.h"
#include "panels/lutwidget.h"
#include "loaders/lutloader.h"
#include "presets/glamourpreset.h"
#include "loaders/tonetexturesloader.h"
#include "tools/coloringtool.h"
#include "tools/crop.h"
#include "tools/facepicker.h"
#include "tools/fgextracttool.h"
#include "tools/geometry.h"
#include "tools/graduated.h"
#include "tools/radialgradient.h"
#include "tools/redeyestool.h"
#include "tools/spotremoval.h"

using namespace EngineFixture;

namespace {





// Builds a history directly instead of through addToHistory(), so that a test can start from any
// position or mark, even one outside the list. Each value becomes one entry through state() and is
// read back later as its exposure. The document's current state is left alone, so callers set
// document->preset themselves.
void setHistory(Document *document, const QVector<int> &values, int pos, int mark)
{
    document->history.clear();
    for (int value : values)
        document->history.append(state(value));
    document->historyPos = pos;
    document->localHistoryStart = mark;
}

// Counts the receivers of its own signals.
class ProbeCropWidget : public CropWidget {
public:
    // receivers() is protected in QObject, which is why a subclass is needed to read it. It counts
    // connections, so a slot connected twice to the same signal counts as two.
    int angleReceivers() const { return receivers(SIGNAL(angleChanged(float))); }
    int resetReceivers() const { return receivers(SIGNAL(reset())); }
};

// Records the exposure of every edit state the engine hands to the panels.
QVector<int> *watchRestores(QObject *context)
{
    // The caller owns the vector and wraps it in a unique_ptr. The lambda holds the bare pointer
    // and stays connected until context is destroyed, so setPreset must not be emitted once the
    // vector is gone.
    auto *restored = new QVector<int>;
    QObject::connect(Engine::instance(), &Engine::setPreset, context,
                     [restored](const Preset &preset) { restored->append(preset.exposure.value); });
    return restored;
}

} // namespace

// Qt Test calls the private slots in the order they are declared, and a slot with a _data partner
// once for each of its rows.
class TestEngine : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function and after each data row. A test may leave history recording
    // switched off or the history timer running, and either would change the result of the next
    // one. The engine's mode is not put back here, so tests that change it return to mode 0
    // themselves.
    void cleanup()
    {
        closeAllDocuments();
        Engine *engine = Engine::instance();
        engine->historyEnabled = true;
        engine->discardQueueHistory();
    }

    // Has to stay the first test: it reads the singleton as constructed, and later tests change
    // values such as currentIndex that cleanup() does not set back itself.
    void constructionState()
    {
        Engine *engine = Engine::instance();
        QCOMPARE(Engine::instance(), engine);
        QCOMPARE(engine->metaObject()->className(), "Engine");
        QVERIFY(engine->currentDocument() == nullptr);
        QVERIFY(engine->document() == nullptr);

        // The application-data folder: the first standard location, created, inside the test home.
        const QString expected =
            QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).first() + "/";
        // The engine's path ends in a slash, unlike the one QStandardPaths returns, so file names
        // can be appended to it directly.
        QCOMPARE(engine->appDataPath(), expected);
        QVERIFY(QDir(engine->appDataPath()).exists());
        QVERIFY(engine->appDataPath().startsWith(TestSupport::homeDir()));

        QCOMPARE(engine->mode(), 0);
        QCOMPARE(engine->currentIndex, -1);
        QCOMPARE(engine->fitFactor, -1.0f);
        QVERIFY(engine->historyEnabled);
        QVERIFY(!engine->opening && !engine->panning && !engine->showOriginal);
        QVERIFY(!engine->stopRequested);
        QCOMPARE(engine->resizeUnit, -1);
        QCOMPARE(engine->resizeWidth, -1.0f);
        QCOMPARE(engine->resizeSharpen, -1);

        // Every tool object exists with its initial state; no panel is registered yet.
        QVERIFY(TestTools::tools()->cropTool() && TestTools::tools()->patch() && TestTools::tools()->label() && TestTools::tools()->clipart());
        QVERIFY(TestTools::tools()->denoise() && TestTools::tools()->sunrays() && engine->patchTool());
        QVERIFY(engine->faceRecognize());
        QCOMPARE(TestTools::tools()->cropTool()->fitFactor, 0.95f);
        QCOMPARE(TestTools::tools()->geometryTool()->fitFactor, 0.95f);
        QCOMPARE(TestTools::tools()->fgExtract()->fitFactor, 0.95f);
        QCOMPARE(TestTools::tools()->facePicker()->selectedFace(), -1);
        QCOMPARE(TestTools::tools()->facePicker()->hoveredFace(), -1);
        QVERIFY(!TestTools::tools()->facePicker()->pointerMoved());
        QVERIFY(!TestTools::tools()->redEyesTool()->brushStamp.scaleByDpi);
        QVERIFY(TestTools::tools()->coloringTool()->brushStamp.scaleByDpi);
        // No views yet: nothing to show on, nothing to render with.
        QVERIFY(!engine->usesGpu());
        QVERIFY(engine->takeFinalRender("test").isNull());

        // Loaders with their catalogue folders.
        for (ToneTexturesLoader *loader : {engine->toneTexturesLoader(), engine->backgroundImagesLoader(),
                                           engine->stickersLoader(), engine->clipartsLoader()}) {
            // The four catalogues are separate loader pointers but start out with the same folder
            // and thumbnail size.
            QVERIFY(loader);
            QCOMPARE(loader->folder, QStringLiteral("Textures/"));
            QCOMPARE(loader->thumbnailSize, 122);
            QVERIFY(!loader->fitInTile && !loader->stopRequested);
        }
        QCOMPARE(engine->lutLoader()->folder, QStringLiteral("lut"));
        QCOMPARE(engine->effectsLoader()->folder, QStringLiteral("effects"));
        QCOMPARE(engine->glamourLoader()->folder, QStringLiteral("perfectPortrait"));
        QVERIFY(engine->rawPresetsLoader() && engine->labelPresetLoader());
        // Both loaders emit the EffectsLoader signals, so they must be two objects. Were they one,
        // RAW presets would arrive in the effects panel; panelRegistrationConnects() relies on the
        // same separation.
        QVERIFY(engine->rawPresetsLoader() != engine->effectsLoader());
        // The catalogue loaders reach the engine through the hooks it fills.
        for (const CatalogueHooks *hooks : {&engine->lutLoader()->hooks, &engine->effectsLoader()->hooks,
                                            &engine->rawPresetsLoader()->hooks, &engine->glamourLoader()->hooks})
            QVERIFY(hooks->autoImprove && hooks->warpFaces && hooks->drawCaption);
        QCOMPARE(engine->effectsLoader()->dataFolder, engine->appDataPath());
        QCOMPARE(engine->rawPresetsLoader()->dataFolder, engine->appDataPath());
    }

    void newDocument()
    {
        const Document document;
        QCOMPARE(document.viewScale, 1.0f);
        QCOMPARE(document.historyPos, -1);
        QCOMPARE(document.localHistoryStart, -1);
        QVERIFY(document.history.isEmpty());
        // The ten image slots exist from the start and hold null images, so code can index them
        // before a photo is loaded. The cast gives QCOMPARE the same type on both sides.
        QCOMPARE(int(document.images.size()), 10);
        for (const QImage &image : document.images)
            QVERIFY(image.isNull());
        QCOMPARE(document.viewPos, QPointF(0, 0));
        QCOMPARE(document.mainVisibleRect, QRectF(0, 0, 0, 0));
        QVERIFY(document.mainTransform.isIdentity() && document.beforeTransform.isIdentity());
        QVERIFY(!document.fileModified.isValid());
        QVERIFY(document.path.isEmpty());
    }

    // The current document exists only while 0 <= index < count. An index outside that range,
    // above or below, must give null instead of reading past the list, and an index of 0 is
    // already out of range when the list is empty.
    void currentDocument_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("expected"); // index into the list, -1 for null

        QTest::newRow("nothing opened") << 0 << -1 << -1;
        QTest::newRow("list cleared, index still 0") << 0 << 0 << -1;
        QTest::newRow("one document") << 1 << 0 << 0;
        QTest::newRow("index past the end") << 1 << 1 << -1;
        QTest::newRow("second of two") << 2 << 1 << 1;
        QTest::newRow("negative index") << 1 << -2 << -1;
    }
    void currentDocument()
    {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(int, expected);

        Engine *engine = Engine::instance();
        // The documents are appended without openDocument(), so that currentIndex can be set
        // freely, even to a value that does not fit the list. They are left for cleanup() to take
        // away.
        for (int i = 0; i < count; ++i)
            engine->documents.append(new Document);
        engine->currentIndex = index;
        Document *want = expected < 0 ? nullptr : engine->documents.at(expected);
        QCOMPARE(engine->currentDocument(), want);
        QCOMPARE(engine->document(), want);
    }

    // A document with three history entries, at the last one, and a mark at entry 0.
    void setModeLocalHistory_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QVector<int>>("history");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("mark");
        QTest::addColumn<int>("emitted");

        // Three outcomes are possible. Modes in the first list close the local history, modes in
        // the second leave history and mark untouched, and the remaining modes set a mark at the
        // current position.
        const QVector<int> closes{0, 6, 7, 10, 11, 28};
        const QVector<int> unchanged{19, 26, 30, -1, 100};
        for (int mode = -1; mode <= 30; ++mode) {
            const QByteArray name = "mode " + QByteArray::number(mode);
            // With entries 1, 2, 3, position 2 and the mark at 0, closing cuts the list back to
            // entry 1 and appends the current state 3. That leaves 1, 3 with position 1 and mark
            // -1. One signal comes from the close and one from the mode change itself.
            if (closes.contains(mode)) // collapsed into one step; the close emits as well
                QTest::newRow(name) << mode << QVector<int>{1, 3} << 1 << -1 << 2;
            else if (unchanged.contains(mode))
                QTest::newRow(name) << mode << QVector<int>{1, 2, 3} << 2 << 0 << 1;
            else // a new mark at the current position
                QTest::newRow(name) << mode << QVector<int>{1, 2, 3} << 2 << 2 << 1;
        }
        // The loop stops at 30, so this value far outside the range gets a row of its own.
        QTest::newRow("mode 100") << 100 << QVector<int>{1, 2, 3} << 2 << 0 << 1;
    }
    void setModeLocalHistory()
    {
        QFETCH(int, mode);
        QFETCH(QVector<int>, history);
        QFETCH(int, pos);
        QFETCH(int, mark);
        QFETCH(int, emitted);

        Engine *engine = Engine::instance();
        Document *document = openDocument();
        setHistory(document, {1, 2, 3}, 2, 0);
        // The current state equals the last entry, so the tests see the effect of the mode change
        // alone and no unsaved edit.
        document->preset = state(3);
        QSignalSpy spy(engine, &Engine::checkHistoryButtons);

        engine->setMode(mode);

        QCOMPARE(engine->mode(), mode);
        QCOMPARE(document->preset.mode, mode);
        QCOMPARE(exposures(document->history), history);
        QCOMPARE(document->historyPos, pos);
        QCOMPARE(document->localHistoryStart, mark);
        QCOMPARE(spy.count(), emitted);
        // cleanup() does not touch the mode, so it is put back here while the document is still
        // open.
        engine->setMode(0);
    }

    void setModeWithoutDocument()
    {
        Engine *engine = Engine::instance();
        // The modes are taken from all three groups of setModeLocalHistory_data(). Without a
        // document there is no history to close or mark, yet the buttons must still be refreshed
        // exactly once per change. The spy is created inside the loop so that its count starts at
        // zero for each mode.
        for (int mode : {0, 1, 2, 11, 19, 20, 26, 29, 30}) {
            QSignalSpy spy(engine, &Engine::checkHistoryButtons);
            engine->setMode(mode, true);
            QCOMPARE(engine->mode(), mode);
            QCOMPARE(spy.count(), 1);
        }
        engine->setMode(0);
    }

    void localHistoryClose_data()
    {
        QTest::addColumn<QVector<int>>("history");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("mark");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QVector<int>>("expectedHistory");
        QTest::addColumn<int>("expectedPos");
        QTest::addColumn<int>("expectedMark");
        QTest::addColumn<int>("emitted");

        using V = QVector<int>;
        QTest::newRow("no mark") << V{1, 2} << 1 << -1 << 2 << true << V{1, 2} << 1 << -1 << 0;
        // Position and mark are equal, so the tool has recorded no step. The mark stays where it
        // is and no signal is sent.
        QTest::newRow("nothing since the mark keeps it")
            << V{1, 2} << 1 << 1 << 2 << true << V{1, 2} << 1 << 1 << 0;
        QTest::newRow("steps collapse into one")
            << V{1, 2, 3} << 2 << 0 << 3 << true << V{1, 3} << 1 << -1 << 1;
        // The steps after the mark are dropped, leaving entry 1. The current state is 1 as well,
        // so appending it would only duplicate the entry. The signal is still due because the list
        // became shorter.
        QTest::newRow("back at the marked state adds nothing")
            << V{1, 2, 3} << 2 << 0 << 1 << true << V{1} << 0 << -1 << 1;
        // The mark is at index 1, so the list is cut to 1, 2 and the current state 3 is appended.
        // Entry 4, the redo step beyond the position, goes with the rest.
        QTest::newRow("redo tail dropped")
            << V{1, 2, 3, 4} << 2 << 1 << 3 << true << V{1, 2, 3} << 2 << -1 << 1;
        // Switching recording off stops the appending but not the cutting: the steps after the
        // mark go and nothing takes their place.
        QTest::newRow("history disabled drops the steps")
            << V{1, 2, 3} << 2 << 0 << 3 << false << V{1} << 0 << -1 << 1;
        // A mark of 5 does not fit a list of one entry. It is pulled down to the position, 0, and
        // then counts as a mark with nothing after it, so it is kept and no signal is sent.
        QTest::newRow("mark beyond a reset history")
            << V{1} << 0 << 5 << 1 << true << V{1} << 0 << 0 << 0;
    }
    void localHistoryClose()
    {
        QFETCH(QVector<int>, history);
        QFETCH(int, pos);
        QFETCH(int, mark);
        QFETCH(int, current);
        QFETCH(bool, enabled);
        QFETCH(QVector<int>, expectedHistory);
        QFETCH(int, expectedPos);
        QFETCH(int, expectedMark);
        QFETCH(int, emitted);

        Engine *engine = Engine::instance();
        Document *document = openDocument();
        setHistory(document, history, pos, mark);
        document->preset = state(current);
        engine->historyEnabled = enabled;
        QSignalSpy spy(engine, &Engine::checkHistoryButtons);

        engine->localHistoryClose();

        QCOMPARE(exposures(document->history), expectedHistory);
        QCOMPARE(document->historyPos, expectedPos);
        QCOMPARE(document->localHistoryStart, expectedMark);
        QCOMPARE(spy.count(), emitted);
    }

    // An unset crop rectangle and one covering the whole photo are the same crop.
    void localHistoryCloseCrop_data()
    {
        QTest::addColumn<QRectF>("markRect");
        QTest::addColumn<QRectF>("currentRect");
        QTest::addColumn<int>("exposure");
        QTest::addColumn<bool>("appended");

        // Must match the size of the source image the test sets, because that size decides whether
        // a rectangle covers the whole photo.
        const QRectF whole(0, 0, 200, 100);
        const QRectF unset(0, 0, 0, 0);
        QTest::newRow("whole photo, then unset") << whole << unset << 0 << false;
        QTest::newRow("unset, then whole photo") << unset << whole << 0 << false;
        QTest::newRow("unset both") << unset << unset << 0 << false;
        QTest::newRow("whole photo, then a real crop") << whole << QRectF(10, 10, 50, 50) << 0 << true;
        // One pixel less in width is already a real crop, so 199 of 200 columns must produce a
        // step.
        QTest::newRow("unset, then almost the whole photo") << unset << QRectF(0, 0, 199, 100) << 0 << true;
        // The two crop forms count as equal, but the exposure went from 0 to 25, so the states
        // differ and the step is recorded.
        QTest::newRow("crop form changed along with an edit") << whole << unset << 25 << true;
    }
    void localHistoryCloseCrop()
    {
        QFETCH(QRectF, markRect);
        QFETCH(QRectF, currentRect);
        QFETCH(int, exposure);
        QFETCH(bool, appended);

        Engine *engine = Engine::instance();
        Document *document = openDocument();
        document->images[DocumentImage::Source] = QImage(200, 100, QImage::Format_RGB888);
        Preset marked;
        marked.cropPreset.rect = markRect;
        // This step lies between the mark and the current state. Without an entry after the mark
        // the close would do nothing and the crop comparison would never be reached.
        Preset step;
        step.cropPreset.rect = QRectF(20, 20, 30, 30);
        document->history = {marked, step};
        document->historyPos = 1;
        document->localHistoryStart = 0;
        document->preset.cropPreset.rect = currentRect;
        document->preset.exposure.value = exposure;

        engine->localHistoryClose();

        // The step after the mark goes in both cases. What remains is the marked entry, plus the
        // current state if it differs: two entries or one.
        QCOMPARE(document->history.size(), appended ? 2 : 1);
        QCOMPARE(document->historyPos, document->history.size() - 1);
        QCOMPARE(document->localHistoryStart, -1);
    }

    void addToHistory_data()
    {
        QTest::addColumn<QVector<int>>("history");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QVector<int>>("expectedHistory");
        QTest::addColumn<int>("emitted");

        using V = QVector<int>;
        QTest::newRow("first entry") << V{} << -1 << 5 << true << V{5} << 1;
        QTest::newRow("unchanged state") << V{1, 5} << 1 << 5 << true << V{1, 5} << 0;
        QTest::newRow("new step") << V{1, 2} << 1 << 3 << true << V{1, 2, 3} << 1;
        // At position 0 the entries 2 and 3 are redo steps. The new state 7 cuts them off, which
        // leaves 1, 7.
        QTest::newRow("after undo the redo tail goes") << V{1, 2, 3} << 0 << 7 << true << V{1, 7} << 1;
        QTest::newRow("disabled") << V{1} << 0 << 2 << false << V{1} << 0;
    }
    void addToHistory()
    {
        QFETCH(QVector<int>, history);
        QFETCH(int, pos);
        QFETCH(int, current);
        QFETCH(bool, enabled);
        QFETCH(QVector<int>, expectedHistory);
        QFETCH(int, emitted);

        Engine *engine = Engine::instance();
        Document *document = openDocument();
        setHistory(document, history, pos, -1);
        document->preset = state(current);
        engine->historyEnabled = enabled;
        QSignalSpy spy(engine, &Engine::checkHistoryButtons);

        engine->addToHistory();
        engine->addToHistory(); // the same state again adds nothing

        QCOMPARE(exposures(document->history), expectedHistory);
        QCOMPARE(document->historyPos, document->history.size() - 1);
        QCOMPARE(spy.count(), emitted);
    }

    // Calls each history function while no document is open. They must return without a signal and
    // without handing a state to the panels, because there is nothing to restore into.
    void historyWithoutDocumentDoesNothing()
    {
        Engine *engine = Engine::instance();
        QSignalSpy buttons(engine, &Engine::checkHistoryButtons);
        QObject context;
        std::unique_ptr<QVector<int>> restored(watchRestores(&context));
        engine->addToHistory();
        engine->resetHistory();
        engine->undo();
        engine->redo();
        engine->localHistoryOpen();
        engine->localHistoryClose();
        engine->restoreFromHistory(state(1));
        QCOMPARE(buttons.count(), 0);
        QVERIFY(restored->isEmpty());
    }

    void undoRedo()
    {
        Engine *engine = Engine::instance();
        Document *document = openDocument();
        setHistory(document, {1, 2, 3}, 2, -1);
        document->preset = state(3);
        QObject context;
        std::unique_ptr<QVector<int>> restored(watchRestores(&context));
        QSignalSpy buttons(engine, &Engine::checkHistoryButtons);

        engine->redo(); // already at the last entry
        QVERIFY(restored->isEmpty());
        engine->undo();
        engine->undo();
        QCOMPARE(document->historyPos, 0);
        engine->undo(); // at the first entry
        QCOMPARE(document->historyPos, 0);
        engine->redo();
        QCOMPARE(document->historyPos, 1);

        // The two undos hand out entries 2 and 1 and the redo hands out 2 again. The redo at the
        // last entry and the undo at the first one do nothing, so three moves give three restores
        // and three button signals.
        QCOMPARE(*restored, (QVector<int>{2, 1, 2}));
        QCOMPARE(buttons.count(), 3);
        QVERIFY(engine->historyEnabled);
    }

    // A burst of queued requests becomes one snapshot; undo takes a pending one first.
    void queuedPushIsFlushedByUndo()
    {
        Engine *engine = Engine::instance();
        Document *document = openDocument();
        setHistory(document, {1}, 0, -1);
        document->preset = state(2);
        // Each request uses the same timer, so three of them leave one pending snapshot with the
        // requested interval.
        for (int i = 0; i < 3; ++i)
            engine->addToQueueHistory(750);
        QVERIFY(engine->historyTimer()->isActive());
        QCOMPARE(engine->historyTimer()->interval(), 750);

        // The pending snapshot is taken first: state 2 is appended, giving 1, 2 at position 1.
        // Then the undo moves to position 0. Without the flush the unsaved edit would be lost and
        // there would be no earlier entry to go to.
        engine->undo();

        QVERIFY(!engine->historyTimer()->isActive());
        QCOMPARE(exposures(document->history), (QVector<int>{1, 2}));
        QCOMPARE(document->historyPos, 0);

        engine->addToQueueHistory(250);
        engine->discardQueueHistory();
        QVERIFY(!engine->historyTimer()->isActive());
    }

    void resetHistoryKeepsOnlyTheCurrentState()
    {
        Engine *engine = Engine::instance();
        Document *document = openDocument();
        setHistory(document, {1, 2, 3}, 1, -1);
        document->preset = state(9);
        QSignalSpy buttons(engine, &Engine::checkHistoryButtons);
        // The old entries on both sides of the position go, and the current state 9 becomes the
        // single entry at position 0, so there is nothing left to undo or redo.
        engine->resetHistory();
        QCOMPARE(exposures(document->history), QVector<int>{9});
        QCOMPARE(document->historyPos, 0);
        QCOMPARE(buttons.count(), 1);
    }

    // Each registration adds its own connections.
    void panelRegistrationConnects()
    {
        Engine *engine = Engine::instance();
        ProbeCropWidget first;
        ProbeCropWidget second;
        // The crop panel connects itself to the crop tool each time it is handed the tools.
        first.setTools(TestTools::tools());
        // The second call is deliberate: connections are not made unique, so the first widget ends
        // up with two receivers per signal while the second has one. Handing over the tools twice
        // would make the tool react twice.
        first.setTools(TestTools::tools());
        second.setTools(TestTools::tools());
        // It also shows what the tool changes.
        QVERIFY(disconnect(TestTools::tools()->cropTool(), &Crop::presetShown, &second, &CropWidget::setPreset));
        QCOMPARE(first.angleReceivers(), 2);
        QCOMPARE(first.resetReceivers(), 2);
        QCOMPARE(second.angleReceivers(), 1);
        QCOMPARE(second.resetReceivers(), 1);
        QVERIFY(disconnect(&second, &CropWidget::angleChanged, TestTools::tools()->cropTool(), &Crop::rotateAndUpdate));
        QVERIFY(disconnect(&second, &CropWidget::reset, TestTools::tools()->cropTool(), &Crop::reset));

        EffectsWidget effects;
        EngineLinks::effects(engine, &effects);
        EffectsLoader *effectsLoader = engine->effectsLoader();
        QVERIFY(disconnect(effectsLoader, &EffectsLoader::effectLoaded, &effects, &EffectsWidget::addEffect));
        QVERIFY(disconnect(effectsLoader, &EffectsLoader::prepareDummy, &effects, &EffectsWidget::prepareDummy));
        // The RAW-preset loader stays unconnected.
        QVERIFY(!disconnect(engine->rawPresetsLoader(), &EffectsLoader::effectLoaded, &effects,
                            &EffectsWidget::addEffect));

        LutWidget luts;
        EngineLinks::lut(engine, &luts);
        LutLoader *lutLoader = engine->lutLoader();
        QVERIFY(disconnect(lutLoader, &LutLoader::lutLoaded, &luts, &LutWidget::addEffect));
        QVERIFY(disconnect(lutLoader, &LutLoader::prepareDummy, &luts, &LutWidget::prepareDummy));
        QVERIFY(disconnect(lutLoader, &LutLoader::refresh, &luts, &LutWidget::refresh));

    }

    void regionToolsEditTheirOwnLists()
    {
        Document *document = openDocument();
        Preset &p = document->preset;
        // Pairs each tool with the list in the open document that it must edit. The addresses are
        // compared, so a tool that returned a copy, or the list of another tool, would fail.
        // Without a document a tool has no list and returns null.
        const QVector<QPair<SpotRemoval *, QVector<RegionPreset> *>> expected{
            {TestTools::tools()->spotRemoval(), &p.spotRemovalPreset},
            {TestTools::tools()->healingBrush(), &p.healingBrushPreset},
            {TestTools::tools()->adjustmentBrush(), &p.spotAdjustmentPreset},
            {TestTools::tools()->graduated(), &p.graduatedPreset},
            {TestTools::tools()->radialGradient(), &p.radialPreset},
        };
        for (const auto &pair : expected) {
            QVERIFY(pair.first);
            QCOMPARE(pair.first->regions(document), pair.second);
            QVERIFY(pair.first->regions(nullptr) == nullptr);
        }
    }

    // The exposure tables of a state without its own come from the open photo's initial state.
    void exposureTablesComeFromTheOpenPhoto()
    {
        ExposurePreset exposure;
        exposure.value = 50;
        // No photo is open yet, so there are no tables to take over and the curve stays at zero.
        exposure.updateLut();
        QCOMPARE(exposure.lut[128], 0);

        Document *document = openDocument();
        document->initialPreset.exposure.up = QVector<float>(ExposurePreset::LutSize, 1.0f);
        document->initialPreset.exposure.down = QVector<float>(ExposurePreset::LutSize, 1.0f);
        exposure.updateLut();
        QCOMPARE(exposure.up.size(), ExposurePreset::LutSize);
        // With tables filled with 1.0, an exposure of 50 adds half of the full range: 0.5 * 255 =
        // 127.5, cut to 127.
        QCOMPARE(exposure.lut[128], int(0.5f * 255.0f));
    }

    // Stored face values are restored onto the faces found in the open photo.
    void storedFacesUseTheOpenPhotosFaces()
    {
        // The map names two faces but gives a value for the second one alone. With no photo open
        // there are no faces to place the values on, so the list stays empty whatever size the map
        // states.
        const QVariantMap map{{"glamourPresets.size", 2}, {"glamourPresets[1].eyesContrast", 7}};
        QVector<GlamourPreset> faces;
        glamourPresetsFromMap(map, faces, QString());
        QVERIFY(faces.isEmpty());

        Document *document = openDocument();
        // Stands for two faces found in the photo. The restored list takes its two entries from
        // here, and the stored contrast of 7 lands on index 1.
        document->preset.glamourPresets.resize(2);
        glamourPresetsFromMap(map, faces, QString());
        QCOMPARE(faces.size(), 2);
        QCOMPARE(faces.at(1).eyesContrast, 7);
    }
};

TESSARO_TEST_MAIN(TestEngine)
#include "tst_engine.moc"
