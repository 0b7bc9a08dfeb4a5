/*
 * Checks the undo history in depth: recording steps, trimming them by count and by memory, packing
 * the pictures of steps not in use, and restoring a state through undo and redo. Entries are told
 * apart by exposure value, and tests either write the list directly or grow it with
 * addToHistory(). A restored state leaves the engine through the setPreset signal;
 * MainWindowStandIn receives it and stores it in the document, which the following undo, redo or
 * push then builds on. Two tests at the end cover the rewriting of snapshots after a bake and
 * calls without a document.
 */
#include "testsupport.h"

#include <algorithm>
#include <QCryptographicHash>
#include <QSignalSpy>

#include <memory>
#include <vector>

#include "presets/document.h"
#include "presets/packedpicture.h"
#include "engine/engine.h"
#include "engine/historypacking.h"
#include "enginefixture.h"

using namespace EngineFixture;

namespace {





// Writes the history directly and, when the position lies inside the list, makes that entry the
// current state. The document then has no unsaved edit, and an undo or redo starts as it would
// after real use. With a position outside the list the current state stays as it was. The mode is
// stored in each entry, which matters to tests that restore a snapshot of another tool.
void setHistory(Document *document, const QVector<int> &values, int pos, int mark, int mode = 0)
{
    document->history.clear();
    for (int value : values)
        document->history.append(state(value, mode));
    document->historyPos = pos;
    document->localHistoryStart = mark;
    if (pos >= 0 && pos < values.size())
        document->preset = document->history.at(pos);
}

// Stands in for the main window: a restored state becomes the document's current state.
struct MainWindowStandIn {
    QObject context;
    QVector<Preset> restored;
    // Optional hook that runs while the engine is still in the middle of a restore, so that a test
    // can try to record steps at that moment.
    std::function<void()> whileShowing;

    MainWindowStandIn()
    {
        QObject::connect(Engine::instance(), &Engine::setPreset, &context, [this](const Preset &preset) {
            // Keeps a copy of each state shown. The copies share their pixels with the history, so
            // they also keep those pictures in use until the list is cleared.
            restored.append(preset);
            // Without this assignment the document would keep its old state after an undo, and the
            // next push would record that old state as a change.
            if (Document *document = Engine::instance()->currentDocument())
                document->preset = preset;
            if (whileShowing)
                whileShowing();
        });
    }
};

// QImage::fill() takes a raw pixel value. For the grey format that is the grey level itself; for
// the colour formats it is the packed pixel, so a value of 90 does not mean grey 90 there.
QImage filled(int width, int height, int value, QImage::Format format = QImage::Format_Grayscale8)
{
    QImage image(width, height, format);
    image.fill(value);
    return image;
}

std::shared_ptr<const LutTable> lutTable(int size, float value)
{
    // A cube with size entries per side needs three floats for each of them. A size of 2 gives 24
    // floats; a size of 32 gives 98304 floats, or 0.375 MiB, the figure the memory test counts
    // with. Starting with std::size_t keeps the product from being computed in int.
    return LutTable::create(size, std::vector<float>(std::size_t(3) * size * size * size, value));
}

// A brush region whose mask is not built.
RegionPreset strokeRegion()
{
    RegionPreset region;
    region.brushPreset.size = 5;
    QPainterPath path(QPointF(10, 10));
    path.lineTo(40, 30);
    region.path = path;
    // Comes last, when brush size and path are both set.
    region.updateStrokes();
    return region;
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    // Puts back what the tests change on the singleton. The mode is reset while the document is
    // still open, then the documents go. The memory limit has to return to 800 because some rows
    // set it to 0, and a later test that records steps would then lose entries.
    void cleanup()
    {
        Engine *engine = Engine::instance();
        engine->setMode(0);
        closeAllDocuments();
        engine->historyEnabled = true;
        engine->discardQueueHistory();
        engine->setHistoryLimit(800);
        engine->fitFactor = -1.0f;
    }

    void push_data()
    {
        QTest::addColumn<QVector<int>>("history");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("current");
        QTest::addColumn<QVector<int>>("expected");
        QTest::addColumn<int>("emitted");

        using V = QVector<int>;
        QTest::newRow("empty: one entry, one signal") << V{} << -1 << 4 << V{4} << 1;
        QTest::newRow("unchanged state") << V{1, 4} << 1 << 4 << V{1, 4} << 0;
        QTest::newRow("a change") << V{1, 2} << 1 << 3 << V{1, 2, 3} << 1;
        QTest::newRow("a change after undo drops the redo tail") << V{1, 2, 3, 4} << 1 << 9 << V{1, 2, 9} << 1;
        // Position 7 does not exist in a list of two, so it is read as index 1. State 3 is then
        // appended behind entry 2 and nothing is cut.
        QTest::newRow("a position past the end counts as the last entry") << V{1, 2} << 7 << 3 << V{1, 2, 3} << 1;
    }
    void push()
    {
        QFETCH(QVector<int>, history);
        QFETCH(int, pos);
        QFETCH(int, current);
        QFETCH(QVector<int>, expected);
        QFETCH(int, emitted);

        Engine *engine = Engine::instance();
        Document *document = openDocument();
        setHistory(document, history, pos, -1);
        // Replaces the current state that setHistory() took from the list, so that there is an
        // edit to record, or none when the values are equal.
        document->preset = state(current);
        QSignalSpy buttons(engine, &Engine::checkHistoryButtons);

        engine->addToHistory();
        engine->addToHistory(); // the same state again adds nothing

        QCOMPARE(exposures(document->history), expected);
        QCOMPARE(document->historyPos, expected.size() - 1);
        QCOMPARE(buttons.count(), emitted);
    }

    // In the background extraction at most 21 steps follow the mark; the oldest goes first.
    void fgExtractStepCap_data()
    {
        QTest::addColumn<int>("mark");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("pushes");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("firstAfterMark"); // exposure of the entry after the mark

        // The list starts with six entries, 0 to 5, and the mark on the last. Of the 30 pushes 21
        // stay, so 6 + 21 = 27 entries remain. The nine oldest pushes, 101 to 109, are gone and
        // 110 follows the mark.
        QTest::newRow("mark 5, 30 pushes") << 5 << 20 << 30 << 27 << 110;
        // Exactly 21 steps follow the mark, which is still allowed, so the first push, 101, is
        // kept.
        QTest::newRow("mark 5, 21 pushes: not yet") << 5 << 20 << 21 << 27 << 101;
        QTest::newRow("mark 5, 22 pushes: the first goes") << 5 << 20 << 22 << 27 << 102;
        // Here the entries 1 to 5 follow the mark too, which makes 35 steps. The 14 oldest go:
        // those five and the pushes 101 to 109. The marked entry and 21 steps remain, 22 in all.
        QTest::newRow("mark 0, 30 pushes") << 0 << 20 << 30 << 22 << 110;
        // Without a mark there is no point to count from, so all 6 + 30 entries stay. The same
        // holds in the next row, where the mode is another one.
        QTest::newRow("no mark") << -1 << 20 << 30 << 36 << 101;
        QTest::newRow("another tool") << 5 << 12 << 30 << 36 << 101;
    }
    void fgExtractStepCap()
    {
        QFETCH(int, mark);
        QFETCH(int, mode);
        QFETCH(int, pushes);
        QFETCH(int, size);
        QFETCH(int, firstAfterMark);

        Engine *engine = Engine::instance();
        Document *document = openDocument();
        setHistory(document, {0, 1, 2, 3, 4, 5}, 5, mark);
        for (int i = 1; i <= pushes; ++i) {
            // The mode travels in the state that is pushed. setMode() is not called here, so the
            // engine itself stays in mode 0 and the cap goes by the mode of the state.
            document->preset = state(100 + i, mode);
            engine->addToHistory();
        }

        QCOMPARE(document->history.size(), size);
        QCOMPARE(document->historyPos, size - 1);
        QCOMPARE(document->history.last().exposure.value, 100 + pushes);
        // Without a mark the first pushed entry is looked up directly: it sits at index 6, behind
        // the six starting entries.
        QCOMPARE(document->history.at(mark < 0 ? 6 : mark + 1).exposure.value, firstAfterMark);
        QCOMPARE(document->localHistoryStart, mark);
    }

    // Snapshots keep the compressed extraction masks only, and no background picture.
    void pushStoresLeanExtractionState_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("toneMode");
        QTest::addColumn<bool>("pictureDropped");

        // The picture is left out only when three things hold together: mode 20, step 2 and tone
        // mode 1. Each of the other rows changes one of them, and the picture stays in the
        // snapshot.
        QTest::newRow("background step with a picture") << 20 << 2 << 1 << true;
        QTest::newRow("background step with a colour") << 20 << 2 << 0 << false;
        QTest::newRow("border step") << 20 << 1 << 1 << false;
        QTest::newRow("another tool") << 0 << 2 << 1 << false;
    }
    void pushStoresLeanExtractionState()
    {
        QFETCH(int, mode);
        QFETCH(int, step);
        QFETCH(int, toneMode);
        QFETCH(bool, pictureDropped);

        Engine *engine = Engine::instance();
        Document *document = openDocument();
        setHistory(document, {1}, 0, -1);
        Preset &p = document->preset;
        p.exposure.value = 2;
        p.mode = mode;
        p.fgExtractPreset.currStep = step;
        p.fgExtractPreset.toneMode = toneMode;
        p.fgExtractPreset.mask = filled(16, 8, 255);
        p.fgExtractPreset.lines = filled(16, 8, 0, QImage::Format_ARGB32);
        // Has to run before the push. The snapshot drops the plain mask and lines images, so the
        // compressed forms made here are all it has to rebuild them from.
        p.fgExtractPreset.compressAll();
        p.mainImg = filled(16, 8, 7, QImage::Format_RGB888);

        engine->addToHistory();

        QCOMPARE(document->history.size(), 2);
        const FgExtractPreset &stored = document->history.last().fgExtractPreset;
        QVERIFY(stored.mask.isNull() && stored.lines.isNull());
        QVERIFY(!stored.cMask.isEmpty() && !stored.cLines.isEmpty());
        QCOMPARE(document->history.last().mainImg.isNull(), pictureDropped);
        // The document keeps everything.
        QVERIFY(!p.fgExtractPreset.mask.isNull() && !p.mainImg.isNull());

        // A new picture alone is no step while the picture is not part of the snapshots.
        p.mainImg = filled(16, 8, 9, QImage::Format_RGB888);
        // Nothing but the picture has changed. If snapshots leave it out, the new state equals the
        // last entry and the count stays at 2. If they contain it, the state differs and a third
        // entry is added.
        engine->addToHistory();
        QCOMPARE(document->history.size(), pictureDropped ? 2 : 3);
    }

    // Snapshots share the photo's pixels: a push copies none, and they count once.
    void pushSharesPixels()
    {
        Engine *engine = Engine::instance();
        Document *document = openDocument();
        // 6000 x 4000 pixels of three bytes are 72,000,000 bytes. With a limit of 100, counting
        // the buffer for each field or each entry would exceed it at once and steps would be
        // removed.
        const QImage photo = filled(6000, 4000, 90, QImage::Format_RGB888); // 24 MP, 72 MB
        Preset &p = document->preset;
        p.originImg = photo;
        p.mainFileImg = photo;
        p.croppedFileImg = photo;
        p.sourceImg = photo;
        p.mainImg = photo;
        engine->setHistoryLimit(100);
        // Records the starting state as the first entry, so the five pushes below lead to six.
        engine->resetHistory();
        for (int i = 1; i <= 5; ++i) {
            p.exposure.value = i;
            engine->addToHistory();
        }

        QCOMPARE(document->history.size(), 6); // 72 MB counted once stays under 100 MB
        for (const Preset &entry : document->history) {
            for (const QImage *image : {&entry.originImg, &entry.mainFileImg, &entry.croppedFileImg,
                                        &entry.sourceImg, &entry.mainImg}) {
                // An equal cache key and an equal address both show that no copy was made.
                // constBits() is used because bits() would detach the image and create the very
                // copy the test looks for.
                QCOMPARE(image->cacheKey(), photo.cacheKey());
                QCOMPARE(image->constBits(), photo.constBits());
            }
        }
        QCOMPARE(p.mainImg.constBits(), photo.constBits());

        // Undo hands the same buffers back.
        MainWindowStandIn mainWindow;
        engine->undo();
        QCOMPARE(mainWindow.restored.size(), 1);
        QCOMPARE(p.mainImg.constBits(), photo.constBits());
        QCOMPARE(p.originImg.cacheKey(), photo.cacheKey());
    }

    // Destructive steps of a large photo, each a new picture: the pictures of the earlier steps,
    // which nothing but the history holds, are packed (the current step keeps its own whole),
    // count what they hold against the limit, and undo and redo give every step back byte for
    // byte, one picture shared by the fields that shared it.
    void earlierStepsArePackedAndComeBack()
    {
        Engine *engine = Engine::instance();
        Document *document = openDocument();
        MainWindowStandIn mainWindow;
        Preset &p = document->preset;
        // Hashes the pixel memory without copying it, including any padding at the line ends. A
        // line here has 3000 * 3 = 9000 bytes, a multiple of four, so there is no padding and each
        // hashed byte is one the loop below has written.
        const auto sum = [](const QImage &image) {
            return QCryptographicHash::hash(
                QByteArray::fromRawData(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes())),
                QCryptographicHash::Md5);
        };
        QVector<QByteArray> sums;
        for (int step = 0; step < 4; ++step) {
            // 18 MB of grain over gradients.
            QImage picture(3000, 2000, QImage::Format_RGB888);
            // The start value depends on the step alone, so each step gets a different picture and
            // each run gets the same ones.
            quint32 seed = quint32(step + 1);
            for (int y = 0; y < picture.height(); ++y) {
                uchar *row = picture.scanLine(y);
                for (int i = 0; i < picture.width() * 3; ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    // The division terms give slow gradients and the step shifts the brightness.
                    // The top four bits of the seed add grain from 0 to 15, so the picture does
                    // not shrink to almost nothing when packed. The cast wraps sums above 255.
                    row[i] = uchar(i / 40 + y / 30 + step * 20 + (seed >> 28));
                }
            }
            sums.append(sum(picture));
            p.originImg = picture;
            p.mainFileImg = picture;
            p.croppedFileImg = picture;
            p.mainImg = picture;
            p.exposure.value = step;
            // The first picture starts a fresh history; the others are added as steps, which
            // leaves entries 0 to 3 with the position on 3.
            if (step == 0)
                engine->resetHistory();
            else
                engine->addToHistory();
        }
        const auto packedSteps = [&] {
            QVector<int> packed;
            for (int i = 0; i < document->history.size(); ++i)
                if (PackedPictures::holdsPacked(document->history.at(i)))
                    packed.append(i);
            return packed;
        };
        // Packing goes on while the event loop runs, so the condition is polled for up to 60
        // seconds. Step 3 must not be in the list: the document still holds its picture, so
        // packing it would free nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!HistoryPacking::busy() && packedSteps() == QVector<int>({0, 1, 2}), 60000);
        for (int i = 0; i < 3; ++i) {
            const Preset &entry = document->history.at(i);
            // One packed picture for the four fields that shared one.
            const auto packed = PackedPictures::packedOf(entry.mainImg);
            // Comparing the packed objects themselves shows that the sharing survived. Four packed
            // copies per step would cost four times the memory and come back as four separate
            // pictures.
            QVERIFY(packed);
            for (const QImage *image : {&entry.originImg, &entry.mainFileImg, &entry.croppedFileImg})
                QCOMPARE(PackedPictures::packedOf(*image), packed);
        }
        QCOMPARE(document->history.at(3).mainImg.constBits(), p.mainImg.constBits());
        QSignalSpy usage(engine, &Engine::historyUsage);
        // Called directly to get one report of the memory in use. The figure has to show the
        // packed sizes, and with the default limit no step may be removed.
        engine->limitHistoryMemory();
        QCOMPARE(usage.size(), 1);
        QVERIFY(usage.at(0).at(0).toInt() < 55); // four whole pictures are 68 MB
        QCOMPARE(document->history.size(), 4);

        // Checks a step after undo or redo: the right state, the same pixels by hash, and one
        // buffer shared by the four fields. The history entry must also be whole again and share
        // that buffer with the document, as a second unpacked copy would double the memory.
        const auto checkStep = [&](int step) {
            QCOMPARE(p.exposure.value, step);
            QCOMPARE(sum(p.mainImg), sums.at(step));
            for (const QImage *image : {&p.originImg, &p.mainFileImg, &p.croppedFileImg})
                QCOMPARE(image->constBits(), p.mainImg.constBits());
            QVERIFY(!PackedPictures::holdsPacked(document->history.at(step)));
            QCOMPARE(document->history.at(step).mainImg.constBits(), p.mainImg.constBits());
        };
        for (int step = 2; step >= 0; --step) {
            engine->undo();
            checkStep(step);
        }
        // The steps left behind are packed in turn, once nothing else holds them (the stand-in
        // of the main window keeps what it was shown).
        mainWindow.restored.clear();
        // The current step is now 0, so the steps after it are packed this time. Packing depends
        // on nothing else using a picture, not on whether a step lies before or after the
        // position.
        HistoryPacking::schedule(engine);
        QTRY_VERIFY_WITH_TIMEOUT(!HistoryPacking::busy() && packedSteps() == QVector<int>({1, 2, 3}), 60000);
        for (int step = 1; step <= 3; ++step) {
            engine->redo();
            checkStep(step);
        }
    }

    void memoryLimit_data()
    {
        QTest::addColumn<QString>("kind");           // what each entry holds
        // Equal numbers make entries share one buffer, different numbers give each its own. The
        // exposure of an entry is its original index, so the kept column can be compared with the
        // exposures directly.
        QTest::addColumn<QVector<int>>("buffers");   // per entry: 0 nothing, same number = shared
        QTest::addColumn<int>("limitMb");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("mark");
        QTest::addColumn<QVector<int>>("kept");      // original indices left
        QTest::addColumn<int>("expectedPos");

        using V = QVector<int>;
        // Four buffers exceed a limit of 0. Entry 0, the starting state, is spared and index 1
        // goes. Three entries are left, and removal stops there although the limit is still
        // exceeded. The position moves from 3 to 2 to stay on the same entry.
        QTest::newRow("0 MB, 4 entries: index 1 first") << "image" << V{1, 2, 3, 4} << 0 << 3 << -1 << V{0, 2, 3} << 2;
        QTest::newRow("0 MB, 3 entries: nothing") << "image" << V{1, 2, 3} << 0 << 2 << -1 << V{0, 1, 2} << 2;
        // Indices 1, 2 and 3 go one after the other until three entries are left, and the position
        // drops by three, from 5 to 2.
        QTest::newRow("0 MB, 6 entries") << "image" << V{1, 2, 3, 4, 5, 6} << 0 << 5 << -1 << V{0, 4, 5} << 2;
        // Entries without pictures use nothing, and nothing is not more than a limit of 0.
        QTest::newRow("nothing held") << "image" << V{0, 0, 0, 0} << 0 << 3 << -1 << V{0, 1, 2, 3} << 3;
        // The removed entry lies behind position 0, so the position needs no correction.
        QTest::newRow("removal after the position keeps it") << "image" << V{1, 2, 3, 4} << 0 << 0 << -1 << V{0, 2, 3} << 0;
        // With a mark, removal starts behind it: indices 2 and 3 go, while entries 0 and 1 stay.
        // The mark at 1 therefore still points to the same entry.
        QTest::newRow("after the mark") << "image" << V{1, 2, 3, 4, 5} << 0 << 4 << 1 << V{0, 1, 4} << 2;
        // No entry follows the mark, so there is nothing that may be removed, however far the
        // limit is exceeded.
        QTest::newRow("mark at the end") << "image" << V{1, 2, 3, 4, 5} << 0 << 4 << 4 << V{0, 1, 2, 3, 4} << 4;
        QTest::newRow("after the mark, past the position") << "image" << V{1, 2, 3, 4, 5} << 0 << 1 << 1 << V{0, 1, 4} << 1;
        // Buffers of 0.75 MiB.
        QTest::newRow("shared buffer counts once") << "image" << V{1, 1, 1, 1, 1} << 1 << 4 << -1 << V{0, 1, 2, 3, 4} << 4;
        // Five buffers make 3.75 MiB. Without index 1 it is 3, without index 2 it is 2.25, still
        // above 2, but then only three entries are left and removal stops.
        QTest::newRow("distinct buffers over the limit") << "image" << V{1, 2, 3, 4, 5} << 2 << 4 << -1 << V{0, 3, 4} << 2;
        QTest::newRow("under the limit") << "image" << V{1, 2} << 2 << 1 << -1 << V{0, 1} << 1;
        QTest::newRow("healing masks count") << "heal" << V{1, 2, 3, 4} << 0 << 3 << -1 << V{0, 2, 3} << 2;
        QTest::newRow("radial masks do not") << "radial" << V{1, 2, 3, 4} << 0 << 3 << -1 << V{0, 1, 2, 3} << 3;
        // Tables of 32 cubed entries, 0.375 MiB each.
        QTest::newRow("distinct LUT tables") << "lut" << V{1, 2, 3, 4} << 1 << 3 << -1 << V{0, 2, 3} << 2;
        QTest::newRow("one shared LUT table") << "lut" << V{1, 1, 1, 1} << 1 << 3 << -1 << V{0, 1, 2, 3} << 3;
    }
    void memoryLimit()
    {
        QFETCH(QString, kind);
        QFETCH(QVector<int>, buffers);
        QFETCH(int, limitMb);
        QFETCH(int, pos);
        QFETCH(int, mark);
        QFETCH(QVector<int>, kept);
        QFETCH(int, expectedPos);

        Engine *engine = Engine::instance();
        Document *document = openDocument();
        QMap<int, QImage> images;
        QMap<int, std::shared_ptr<const LutTable>> tables;
        for (int i = 0; i < buffers.size(); ++i) {
            Preset entry = state(i);
            const int id = buffers.at(i);
            if (id != 0) {
                // Image and table are created once per number and then reused, which is what makes
                // entries with the same number share memory.
                if (!images.contains(id)) {
                    images.insert(id, filled(512, 512, id, QImage::Format_RGB888));
                    tables.insert(id, lutTable(32, id / 10.0f));
                }
                RegionPreset region;
                region.mask = images.value(id);
                if (kind == "image")
                    entry.mainImg = images.value(id);
                else if (kind == "heal")
                    entry.healingBrushPreset.append(region);
                else if (kind == "radial")
                    entry.radialPreset.append(region);
                else
                    entry.lutPreset.setTable(QString("lut/%1.cube").arg(id), tables.value(id));
            }
            document->history.append(entry);
        }
        // Position and mark are written directly, and the entries were appended without
        // addToHistory(), so no trimming has happened before the call under test.
        document->historyPos = pos;
        document->localHistoryStart = mark;
        engine->setHistoryLimit(limitMb);

        engine->limitHistoryMemory();

        QCOMPARE(exposures(document->history), kept);
        QCOMPARE(document->historyPos, expectedPos);
        QCOMPARE(document->localHistoryStart, mark);
    }

    // Undo and redo replace the whole edit state, images included.
    void undoRedoReplaceTheWholeState()
    {
        Engine *engine = Engine::instance();
        Document *document = openDocument();
        MainWindowStandIn mainWindow;
        QVector<Preset> states;
        for (int i = 0; i < 3; ++i) {
            // The states differ in many fields, not just exposure: pictures, crop, lists of
            // different lengths, a LUT and the label size. An undo that copied only some fields
            // would leave a mixture and fail the comparison.
            Preset p = state(i * 10);
            p.mainImg = filled(8, 8, i, QImage::Format_RGB888);
            p.cropPreset.rect = QRectF(0, 0, 8 - i, 8);
            p.labelPresets.resize(i);
            p.spotAdjustmentPreset.resize(i);
            // Only the middle state has a table. Going back to the first one must therefore clear
            // the LUT, not just leave the last one set.
            p.lutPreset.setTable("lut/a.cube", i == 1 ? lutTable(2, 0.5f) : nullptr);
            p.sunraysPreset.amount = i * 5;
            p.currentLabel.size = 20 + i;
            states.append(p);
            document->preset = p;
            engine->addToHistory();
        }
        QCOMPARE(document->history.size(), 3);
        QSignalSpy buttons(engine, &Engine::checkHistoryButtons);

        engine->undo();
        QCOMPARE(document->historyPos, 1);
        QVERIFY(document->preset.isEqual(states.at(1), true, true));
        QCOMPARE(document->preset.mainImg.cacheKey(), states.at(1).mainImg.cacheKey());
        QCOMPARE(document->preset.currentLabel.size, 21.0f);
        engine->undo();
        QVERIFY(document->preset.isEqual(states.at(0), true, true));
        QVERIFY(!document->preset.lutPreset.isSet());
        engine->redo();
        engine->redo();
        QCOMPARE(document->historyPos, 2);
        QVERIFY(document->preset.isEqual(states.at(2), true, true));
        // Two undos and two redos, each with one signal.
        QCOMPARE(buttons.count(), 4);
        QVERIFY(engine->historyEnabled);

        // A change after undo drops the redo tail.
        engine->undo();
        // The position is 1 again, so the edit replaces the entry with exposure 20. The redo that
        // follows finds no later entry, and the number of restores stays at five: four moves from
        // before and the last undo.
        document->preset.exposure.value = 77;
        engine->addToHistory();
        QCOMPARE(exposures(document->history), (QVector<int>{0, 10, 77}));
        engine->redo();
        QCOMPARE(document->historyPos, 2);
        QCOMPARE(mainWindow.restored.size(), 5);
    }

    void undoRedoEdges_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("expectedPos");
        QTest::addColumn<int>("restores");
        QTest::addColumn<int>("emitted");
        QTest::addColumn<bool>("logged");

        QTest::newRow("undo at the first entry") << "undo" << 3 << 0 << 0 << 0 << 0 << false;
        QTest::newRow("redo at the last entry") << "redo" << 3 << 2 << 2 << 0 << 0 << false;
        // Position 5 is outside a list of three. The undo still counts down to 4, which is outside
        // as well, so no state is shown. The move is logged and the buttons are refreshed.
        QTest::newRow("undo past the end") << "undo" << 3 << 5 << 4 << 0 << 1 << true;
        // The mirror case: the redo counts up from -2 to -1, where there is no entry either.
        QTest::newRow("redo before the start") << "redo" << 3 << -2 << -1 << 0 << 1 << true;
        QTest::newRow("undo") << "undo" << 3 << 2 << 1 << 1 << 1 << false;
        QTest::newRow("redo") << "redo" << 3 << 0 << 1 << 1 << 1 << false;
    }
    void undoRedoEdges()
    {
        QFETCH(QString, action);
        QFETCH(int, size);
        QFETCH(int, pos);
        QFETCH(int, expectedPos);
        QFETCH(int, restores);
        QFETCH(int, emitted);
        QFETCH(bool, logged);

        Engine *engine = Engine::instance();
        Document *document = openDocument();
        setHistory(document, QVector<int>{1, 2, 3}.mid(0, size), pos, -1);
        MainWindowStandIn mainWindow;
        QSignalSpy buttons(engine, &Engine::checkHistoryButtons);
        // Installed before the action so that it catches the message the engine logs for a
        // position outside the list.
        TestSupport::MessageCatcher messages;

        if (action == "undo")
            engine->undo();
        else
            engine->redo();

        QCOMPARE(document->historyPos, expectedPos);
        QCOMPARE(mainWindow.restored.size(), restores);
        QCOMPARE(buttons.count(), emitted);
        QCOMPARE(messages.contains("HISTORY: historyPos out of range"), logged);
    }

    // A queued snapshot is taken before undo and redo move.
    void queuedPushIsFlushed_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QVector<int>>("expected");
        QTest::addColumn<int>("expectedPos");
        QTest::addColumn<int>("restores");

        using V = QVector<int>;
        // The edit 9 is recorded at position 1, which cuts off entry 3 and gives 1, 2, 9 with the
        // position on 2. Then the undo goes back to 1 and shows one state. The length of the wait
        // makes no difference.
        QTest::newRow("undo after 250 ms queue") << "undo" << 250 << V{1, 2, 9} << 1 << 1;
        QTest::newRow("undo after 750 ms queue") << "undo" << 750 << V{1, 2, 9} << 1 << 1;
        // The new step drops the redo tail, so there is nothing to redo.
        QTest::newRow("redo") << "redo" << 250 << V{1, 2, 9} << 2 << 0;
        // Dropping the request leaves the list, the position and entry 3 as they were.
        QTest::newRow("discarded") << "discard" << 750 << V{1, 2, 3} << 1 << 0;
    }
    void queuedPushIsFlushed()
    {
        QFETCH(QString, action);
        QFETCH(int, interval);
        QFETCH(QVector<int>, expected);
        QFETCH(int, expectedPos);
        QFETCH(int, restores);

        Engine *engine = Engine::instance();
        Document *document = openDocument();
        setHistory(document, {1, 2, 3}, 1, -1);
        MainWindowStandIn mainWindow;
        // Changed but not recorded: the edit exists only in the document until the queued snapshot
        // is taken.
        document->preset.exposure.value = 9;
        engine->addToQueueHistory(interval);
        engine->addToQueueHistory(interval);
        QVERIFY(engine->historyTimer()->isActive());
        QCOMPARE(engine->historyTimer()->interval(), interval);

        if (action == "undo")
            engine->undo();
        else if (action == "redo")
            engine->redo();
        else
            engine->discardQueueHistory();

        QVERIFY(!engine->historyTimer()->isActive());
        QCOMPARE(exposures(document->history), expected);
        QCOMPARE(document->historyPos, expectedPos);
        QCOMPARE(mainWindow.restored.size(), restores);
    }

    // Nothing is recorded while a restored state is being shown; a queued request made then
    // survives the restore and finds nothing new.
    void noSnapshotsDuringRestore()
    {
        Engine *engine = Engine::instance();
        Document *document = openDocument();
        setHistory(document, {1, 2}, 1, -1);
        MainWindowStandIn mainWindow;
        // Starts as true, so the check below also fails if the hook is never called.
        bool enabledWhileShowing = true;
        mainWindow.whileShowing = [&] {
            enabledWhileShowing = engine->historyEnabled;
            // Tried at the worst moment, in the middle of the undo. Had it been recorded at
            // position 0, it could have cut off entry 2 and with it the redo step.
            engine->addToHistory();
            engine->addToQueueHistory(250);
        };

        engine->undo();

        QVERIFY(!enabledWhileShowing);
        QVERIFY(engine->historyEnabled);
        QCOMPARE(exposures(document->history), (QVector<int>{1, 2}));
        QVERIFY(engine->historyTimer()->isActive());
        QSignalSpy buttons(engine, &Engine::checkHistoryButtons);
        // The document now holds the restored state, which equals the entry at the position, so
        // nothing is added and redo stays possible.
        engine->addToHistory(); // what the timer does when it fires
        QCOMPARE(exposures(document->history), (QVector<int>{1, 2}));
        QCOMPARE(buttons.count(), 0);
    }

    // Undo below a tool's mark moves the mark down, so the tool's close still collapses.
    void undoBelowTheMark_data()
    {
        QTest::addColumn<int>("undos");
        QTest::addColumn<int>("change"); // 0 for none
        QTest::addColumn<QVector<int>>("expected");

        using V = QVector<int>;
        // After two steps in the tool the list is 1 to 6 with the mark on index 3. One undo and
        // the edit 9 give 1, 2, 3, 4, 5, 9. Closing cuts back to the mark and appends 9, so step 5
        // goes.
        QTest::newRow("undo within the tool") << 1 << 9 << V{1, 2, 3, 4, 9};
        QTest::newRow("undo to the mark") << 2 << 9 << V{1, 2, 3, 4, 9};
        // Three undos lead to index 2, below the mark at 3, so the mark moves to 2. The edit gives
        // 1, 2, 3, 9 and closing leaves it that way. With the old mark the close would find
        // nothing after it to collapse.
        QTest::newRow("one below, then a change") << 3 << 9 << V{1, 2, 3, 9};
        QTest::newRow("three below, then a change") << 5 << 9 << V{1, 9};
        // The mark has moved to the position, so nothing has happened since it. Closing then
        // changes nothing, and the redo steps up to 6 stay available.
        QTest::newRow("below, no change") << 3 << 0 << V{1, 2, 3, 4, 5, 6};
    }
    void undoBelowTheMark()
    {
        QFETCH(int, undos);
        QFETCH(int, change);
        QFETCH(QVector<int>, expected);

        Engine *engine = Engine::instance();
        Document *document = openDocument();
        setHistory(document, {1, 2, 3, 4}, 3, -1);
        MainWindowStandIn mainWindow;
        engine->setMode(12); // mark at 3
        for (int value : {5, 6}) {
            document->preset.exposure.value = value;
            engine->addToHistory();
        }
        for (int i = 0; i < undos; ++i)
            engine->undo();
        // The rule the close depends on: the mark is never above the position.
        QVERIFY(document->localHistoryStart <= document->historyPos);
        if (change) {
            document->preset.exposure.value = change;
            engine->addToHistory();
        }

        engine->setMode(7); // back to the hub

        QCOMPARE(exposures(document->history), expected);
        // After a change the close has done its work and removed the mark. Without one it keeps
        // the mark, which sits on the current position.
        QCOMPARE(document->localHistoryStart, change ? -1 : document->historyPos);
        QVERIFY(document->historyPos < document->history.size());
    }

    // Restoring a snapshot of another mode leaves the open tool.
    void restoreLeavesTheTool_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("snapshotMode");
        QTest::addColumn<int>("composition");
        QTest::addColumn<int>("retouch");
        QTest::addColumn<int>("historySize"); // after undo from the last of three entries

        // Leaving these tools asks for the composition page, those in the next loop for the
        // retouch page, and those in the third for no page at all. The snapshots have mode 0, so
        // they belong to none of the tools.
        for (int mode : {20, 21})
            QTest::newRow(qPrintable(QString("mode %1").arg(mode))) << mode << 0 << 1 << 0 << 3;
        for (int mode : {12, 13, 14, 15, 16, 17, 18, 27, 29})
            QTest::newRow(qPrintable(QString("mode %1").arg(mode))) << mode << 0 << 0 << 1 << 3;
        for (int mode : {2, 3, 8, 19, 22, 23, 25})
            QTest::newRow(qPrintable(QString("mode %1").arg(mode))) << mode << 0 << 0 << 0 << 3;
        // The undo goes from index 2 to 1. Since the shown state is not one of the crop tool, the
        // entry behind it is removed and two remain. In the next row the snapshot belongs to the
        // crop tool and all three stay.
        QTest::newRow("crop, snapshot of another mode drops the redo tail") << 1 << 0 << 0 << 0 << 2;
        QTest::newRow("crop, snapshot of the crop tool") << 1 << 1 << 0 << 0 << 3;
        // If the snapshot has the mode of the open tool, the user stays in it: no page is
        // requested and the redo step is kept.
        QTest::newRow("extraction, snapshot of the tool") << 20 << 20 << 0 << 0 << 3;
        QTest::newRow("brush, snapshot of the tool") << 14 << 14 << 0 << 0 << 3;
    }
    void restoreLeavesTheTool()
    {
        QFETCH(int, mode);
        QFETCH(int, snapshotMode);
        QFETCH(int, composition);
        QFETCH(int, retouch);
        QFETCH(int, historySize);

        Engine *engine = Engine::instance();
        Document *document = openDocument();
        setHistory(document, {1, 2, 3}, 2, -1, snapshotMode);
        engine->setMode(mode);
        MainWindowStandIn mainWindow;
        // Created after setMode(), so that it counts the requests made by the undo alone.
        QSignalSpy requests(engine, &Engine::toolRequested);

        engine->undo();

        const auto count = [&requests](int tool) {
            return int(std::count_if(requests.cbegin(), requests.cend(),
                                     [tool](const QList<QVariant> &args) { return args.at(0).toInt() == tool; }));
        };
        QCOMPARE(count(ToolMode::Composition), composition);
        QCOMPARE(count(ToolMode::Retouch), retouch);
        // Together with the two counts above, this rules out a request for any third tool.
        QCOMPARE(requests.count(), composition + retouch);
        QCOMPARE(document->history.size(), historySize);
        QCOMPARE(document->historyPos, 1);
        QCOMPARE(mainWindow.restored.size(), 1);
    }

    // A restore tells the window in order: the tool it leaves, restoring, the state, restored.
    void restoreAnnouncesInOrder()
    {
        Engine *engine = Engine::instance();
        for (const int mode : {int(ToolMode::Crop), int(ToolMode::Geometry), int(ToolMode::Glamour),
                               int(ToolMode::FacePlastic)}) {
            Document *document = openDocument();
            // The entries carry a mode that is not among the four tools, so each undo has to leave
            // the open tool and announce it.
            setHistory(document, {1, 2, 3}, 2, -1, ToolMode::ColorCorrection);
            engine->setMode(mode);
            MainWindowStandIn mainWindow;
            QStringList heard;
            // Declared after the list it writes to, so it is destroyed first and ends the
            // connections while the list still exists. Both are new in each round, so a list
            // contains the messages of one restore.
            QObject context;
            connect(engine, &Engine::historyLeavingTool, &context,
                    [&heard](int left) { heard << QStringLiteral("leaving %1").arg(left); });
            connect(engine, &Engine::historyRestoring, &context, [&heard] { heard << QStringLiteral("restoring"); });
            connect(engine, &Engine::setPreset, &context, [&heard] { heard << QStringLiteral("state"); });
            connect(engine, &Engine::historyRestored, &context, [&heard] { heard << QStringLiteral("restored"); });

            engine->undo();

            QCOMPARE(heard, (QStringList{QStringLiteral("leaving %1").arg(mode), QStringLiteral("restoring"),
                                         QStringLiteral("state"), QStringLiteral("restored")}));
        }
    }

    // The restored state gets its region masks and extraction masks back.
    void restoreRebuildsMasks()
    {
        Engine *engine = Engine::instance();
        openDocument();
        Preset snapshot = state(1);
        snapshot.spotRemovalPreset = {strokeRegion()};
        snapshot.healingBrushPreset = {strokeRegion()};
        snapshot.spotAdjustmentPreset = {strokeRegion()};
        snapshot.radialPreset = {strokeRegion()};
        snapshot.fgExtractPreset.mask = filled(16, 8, 255);
        snapshot.fgExtractPreset.compressAll();
        // The order matters: compressAll() saves the mask in compressed form, then the plain image
        // is dropped. The snapshot is then as lean as one from the history, and the restore has to
        // rebuild the mask from the compressed data.
        snapshot.fgExtractPreset.dropMaskImages();
        MainWindowStandIn mainWindow;

        engine->restoreFromHistory(snapshot);

        QCOMPARE(mainWindow.restored.size(), 1);
        const Preset &shown = mainWindow.restored.first();
        for (const QVector<RegionPreset> *regions :
             {&shown.spotRemovalPreset, &shown.healingBrushPreset, &shown.spotAdjustmentPreset})
            QVERIFY(!regions->first().mask.isNull());
        // Radial regions go without a mask after a restore, in line with the memory test, where
        // their masks are not counted.
        QVERIFY(shown.radialPreset.first().mask.isNull());
        QCOMPARE(shown.fgExtractPreset.mask.size(), QSize(16, 8));
        // Looks at a byte inside the mask, because the right size alone would also fit an empty
        // image.
        QCOMPARE(int(shown.fgExtractPreset.mask.constScanLine(3)[3]), 255);
        QVERIFY(engine->historyEnabled);
    }

    // A mask stamped for the stroke's outline is shared, not stamped again (long strokes on a
    // large photo held the window on every undo); one that does not fit the outline is replaced.
    void restoreKeepsFittingMasks()
    {
        Engine *engine = Engine::instance();
        openDocument();
        RegionPreset stamped = strokeRegion();
        stamped.renderMask();
        const QImage fresh = stamped.mask;
        // A stamped stroke, so that "the same mask" below means the same stroke's pixels.
        QVERIFY(fresh != filled(fresh.width(), fresh.height(), 0));
        RegionPreset stale = stamped;
        // A mask of 3 x 3 pixels cannot belong to this outline, so it has to be replaced, although
        // it is not null.
        stale.mask = filled(3, 3, 0);
        RegionPreset moved = stamped;
        moved.path.translate(7.5, 2.25);
        // Path and bound are moved by the same amount. Moving the path alone would leave a bound
        // that no longer fits the stroke, and the mask would not count as fitting.
        moved.bound.translate(7.5, 2.25);
        Preset snapshot = state(1);
        snapshot.healingBrushPreset = {stamped, stale, moved};
        MainWindowStandIn mainWindow;

        engine->restoreFromHistory(snapshot);

        QCOMPARE(mainWindow.restored.size(), 1);
        const QVector<RegionPreset> &shown = mainWindow.restored.first().healingBrushPreset;
        // An equal cache key means the same image data was passed on. The second region is
        // compared by size and content instead, since its mask has to be a new image.
        QCOMPARE(shown.at(0).mask.cacheKey(), fresh.cacheKey());
        QCOMPARE(shown.at(1).mask.size(), fresh.size());
        QCOMPARE(shown.at(1).mask, fresh);
        QCOMPARE(shown.at(2).mask.cacheKey(), fresh.cacheKey());
        // The moved stroke stamped anew gives the very mask it kept.
        RegionPreset again = moved;
        again.renderMask();
        // Shows that keeping the mask was right: stamping the moved stroke gives the same pixels,
        // even with an offset that is not a whole number.
        QCOMPARE(again.mask, fresh);
    }

    // On the background step the picture the document holds is reused when it is the one wanted.
    void restoreReusesTheBackgroundPicture_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<bool>("reused");

        // The picture is reused on step 2 when the path wanted by the snapshot equals the path
        // loaded in the document. The second row changes the path and the third the step, and
        // either one prevents it.
        QTest::newRow("same picture") << 2 << "backgrounds/sea.jpg" << true;
        QTest::newRow("another picture") << 2 << "backgrounds/sky.jpg" << false;
        QTest::newRow("border step") << 1 << "backgrounds/sea.jpg" << false;
    }
    void restoreReusesTheBackgroundPicture()
    {
        QFETCH(int, step);
        QFETCH(QString, wanted);
        QFETCH(bool, reused);

        Engine *engine = Engine::instance();
        Document *document = openDocument();
        document->preset.mainImg = filled(8, 8, 1, QImage::Format_RGB888);
        document->preset.fgExtractPreset.loadedBgPath = "backgrounds/sea.jpg";
        const qint64 held = document->preset.mainImg.cacheKey();
        Preset snapshot = state(1, 20);
        snapshot.fgExtractPreset.currStep = step;
        snapshot.fgExtractPreset.toneMode = 1;
        // The snapshot itself has no picture, only the path of the one it needs, as pushed
        // snapshots of the background step do.
        snapshot.fgExtractPreset.bgPath = wanted;
        MainWindowStandIn mainWindow;

        engine->restoreFromHistory(snapshot);

        QCOMPARE(mainWindow.restored.size(), 1);
        QCOMPARE(mainWindow.restored.first().mainImg.cacheKey() == held, reused);
        // If the held picture is not the wanted one, the state is shown without any, so the old
        // background cannot appear under the new path.
        QCOMPARE(mainWindow.restored.first().mainImg.isNull(), !reused);
    }

    // In the text tool an undo keeps the font size the user is typing with.
    void undoKeepsTheTextSize_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("snapshotMode");
        QTest::addColumn<float>("size");

        // The size of 48 in use wins over the 20 in the snapshot only if the text tool is open and
        // the snapshot comes from another mode. A snapshot of the text tool brings its own size
        // back.
        QTest::newRow("text tool, snapshot of another mode") << 11 << 0 << 48.0f;
        QTest::newRow("text tool, snapshot of the text tool") << 11 << 11 << 20.0f;
        QTest::newRow("another tool") << 0 << 0 << 20.0f;
    }
    void undoKeepsTheTextSize()
    {
        QFETCH(int, mode);
        QFETCH(int, snapshotMode);
        QFETCH(float, size);

        Engine *engine = Engine::instance();
        Document *document = openDocument();
        setHistory(document, {1, 2}, 1, -1, snapshotMode);
        // Set after setHistory(), so only the entry the undo goes back to carries the old size and
        // text.
        document->history[0].currentLabel.size = 20;
        document->history[0].currentLabel.text = "old";
        engine->setMode(mode);
        document->preset.currentLabel.size = 48;
        document->preset.currentLabel.text = "new";
        MainWindowStandIn mainWindow;

        engine->undo();

        QCOMPARE(document->preset.currentLabel.size, size);
        // The size kept is written into the history entry as well, so document and entry agree and
        // the next push does not see a change. The text, in contrast, comes from the snapshot.
        QCOMPARE(document->history.at(0).currentLabel.size, size);
        QCOMPARE(document->preset.currentLabel.text, QString("old"));
    }

    // After a bake the snapshots take the baked values and equal neighbours merge.
    void rewriteAfterBake_data()
    {
        QTest::addColumn<QString>("bake");
        QTest::addColumn<QVector<int>>("values");   // exposure of each entry
        QTest::addColumn<QVector<int>>("baked");    // denoise strength or extraction step
        QTest::addColumn<int>("mark");
        QTest::addColumn<QVector<int>>("expected");
        QTest::addColumn<int>("expectedMark");

        using V = QVector<int>;
        // The entries differ in denoise strength alone. Once all have the baked value 40 they are
        // equal and merge into one.
        QTest::newRow("denoise only") << "denoise" << V{0, 0, 0, 0} << V{0, 10, 20, 30} << -1 << V{0} << -1;
        QTest::newRow("denoise with other steps")
            << "denoise" << V{0, 0, 5, 5, 0} << V{0, 10, 10, 20, 20} << -1 << V{0, 5, 0} << -1;
        QTest::newRow("denoise, nothing to merge") << "denoise" << V{1, 2, 3} << V{0, 0, 0} << -1 << V{1, 2, 3} << -1;
        // The mark on index 3 would point past the one entry left, so it is pulled back to 0.
        QTest::newRow("mark past the merged end") << "denoise" << V{0, 0, 0, 0} << V{0, 10, 20, 30} << 3 << V{0} << 0;
        QTest::newRow("extraction only") << "fgExtract" << V{0, 0, 0} << V{0, 1, 2} << -1 << V{0} << -1;
        QTest::newRow("extraction with other steps") << "fgExtract" << V{0, 4, 4} << V{0, 1, 2} << -1 << V{0, 4} << -1;
        QTest::newRow("empty history") << "denoise" << V{} << V{} << -1 << V{} << -1;
    }
    void rewriteAfterBake()
    {
        QFETCH(QString, bake);
        QFETCH(QVector<int>, values);
        QFETCH(QVector<int>, baked);
        QFETCH(int, mark);
        QFETCH(QVector<int>, expected);
        QFETCH(int, expectedMark);

        Engine *engine = Engine::instance();
        Document *document = openDocument();
        for (int i = 0; i < values.size(); ++i) {
            Preset entry = state(values.at(i));
            if (bake == "denoise") {
                entry.denoisePreset.strength = baked.at(i);
            } else {
                entry.fgExtractPreset.currStep = baked.at(i);
                // Gives each entry a different compressed mask, 'a', 'b' or 'c', so the entries
                // can merge only if the mask is replaced along with the step.
                entry.fgExtractPreset.cMask = QByteArray(1, char('a' + baked.at(i)));
            }
            document->history.append(entry);
        }
        document->historyPos = values.size() - 1;
        document->localHistoryStart = mark;
        // The initial state holds the baked values. Both functions copy from it into the
        // snapshots, so it has to be filled in before they run.
        document->initialPreset.denoisePreset.strength = 40;
        document->initialPreset.fgExtractPreset.currStep = 2;
        document->initialPreset.fgExtractPreset.cMask = "final";
        QSignalSpy buttons(engine, &Engine::checkHistoryButtons);

        if (bake == "denoise")
            engine->compactHistory();
        else
            engine->syncFgExtractHistory();

        QCOMPARE(exposures(document->history), expected);
        QCOMPARE(document->historyPos, expected.size() - 1);
        QCOMPARE(document->localHistoryStart, expectedMark);
        // Rewriting the snapshots sends no button signal, even when entries were merged.
        QCOMPARE(buttons.count(), 0);
        for (const Preset &entry : document->history) {
            if (bake == "denoise")
                QCOMPARE(entry.denoisePreset.strength, 40);
            else
                QVERIFY(entry.fgExtractPreset.isEqual(document->initialPreset.fgExtractPreset, false));
        }
    }

    // The functions that rewrite or trim the history must also return quietly when no document is
    // open, and a restore given a state directly must neither show it nor leave recording switched
    // off.
    void withoutDocumentNothingHappens()
    {
        Engine *engine = Engine::instance();
        QSignalSpy buttons(engine, &Engine::checkHistoryButtons);
        MainWindowStandIn mainWindow;
        engine->compactHistory();
        engine->syncFgExtractHistory();
        engine->limitHistoryMemory();
        engine->addToHistory();
        engine->undo();
        engine->redo();
        engine->restoreFromHistory(state(1));
        QCOMPARE(buttons.count(), 0);
        QVERIFY(mainWindow.restored.isEmpty());
        QVERIFY(engine->historyEnabled);
    }
};

TESSARO_TEST_MAIN(TestHistory)
#include "tst_history.moc"
