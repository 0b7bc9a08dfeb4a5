/*
 * Runs small generated photos through BatchColorize and checks the JPEG files, the progress
 * signals and the count of failed saves it leaves behind. A test usually writes its inputs into
 * one shared temporary folder, sets files, outDir and useNew, and calls runBatch, which blocks
 * until the batch has ended so the results can be read at rest. The current folder and the plugins
 * folder are process-wide: they are set once before the first test, and a test that changes one
 * has to put it back. Cancelling is driven by a Qt message handler that talks to the test through
 * the file-level variables.
 */
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QSignalSpy>
#include <QTranslator>

#include <atomic>

#include "algorithms/batchcolorize.h"
#include "algorithms/colorize.h"
#include "algorithms/restorelib.h"

namespace {

// A translation that turns the suffix into path parts.
class HostileTranslator : public QTranslator {
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // Only this one context and source text is replaced, so other translated strings stay as
        // they are.
        if (QByteArray(context) == "BatchColorize" && QByteArray(sourceText) == "_colorized")
            return QStringLiteral("/../_bunt\\");
        // A null string tells Qt that this translator has no entry, and the lookup goes on to the
        // source text.
        return QString();
    }
    // The base class reports empty when no translation file is loaded, as is the case here.
    bool isEmpty() const override { return false; }
};

// Raises the batch's cancel flag while the given photo (1-based) is being colorized: the library
// road logs "process:" right before the library runs.
BatchColorize *cancelTarget = nullptr;
// Atomic because Qt calls a message handler on the thread that logs, which here is the batch's
// thread and not the test's.
std::atomic<int> processCount{0};
// Zero never matches, because the counter is raised before it is compared and so starts at 1.
int cancelAt = 0;
QtMessageHandler previousHandler = nullptr;

void cancelWhileColorizing(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The order of the conditions matters: only "process:" messages raise the counter. With
    // cancelAt at 2, the first photo makes it 1 and nothing happens, the second makes it 2 and
    // sets the flag.
    if (message.contains(QLatin1String("process:")) && ++processCount == cancelAt && cancelTarget)
        cancelTarget->cancel = true;
    // Passing the message on keeps the normal test log working while this handler is installed.
    if (previousHandler)
        previousHandler(type, context, message);
}

// Turns each recorded signal into a pair of its two integers, value and total, so a whole run can
// be compared in one QCOMPARE.
QList<QPair<int, int>> progress(const QSignalSpy &spy)
{
    QList<QPair<int, int>> out;
    for (const QList<QVariant> &args : spy)
        out.append({args.at(0).toInt(), args.at(1).toInt()});
    return out;
}

} // namespace

class TestBatchColorize : public QObject {
    Q_OBJECT

    QString previous;
    // Shared by all tests and deleted with the test object, so photo names must differ between
    // tests that need different contents.
    QTemporaryDir dir;

    // Writes a 40 x 30 gradient below "in/" and returns its path. With a null format, QImage picks
    // the file type from the suffix.
    QString photo(const QString &name, const char *format = nullptr)
    {
        const QString path = dir.filePath(QStringLiteral("in/") + name);
        QDir().mkpath(QFileInfo(path).path());
        const bool saved = TestSupport::gradientImage(40, 30).save(path, format);
        Q_ASSERT(saved);
        return path;
    }

    // Deletes leftovers first, because the tests compare the complete folder listing.
    QString outFolder(const QString &name)
    {
        const QString path = dir.filePath(name);
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    }

    // wait() gives true only once the thread has finished, so files, signals and counters no
    // longer change when the caller looks at them.
    void runBatch(BatchColorize &batch)
    {
        batch.start();
        QVERIFY(batch.wait(60000));
    }

private slots:
    void initTestCase()
    {
        qputenv("OPENCV_LOG_LEVEL", "SILENT");
        previous = QDir::currentPath();
        // Relative paths are resolved against the current folder, so it has to be set before
        // anything is colorized.
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        setPluginsFolder(QStringLiteral(TEST_BIN_DIR "/plugins"));
        QVERIFY(dir.isValid());
    }

    void cleanupTestCase()
    {
        setPluginsFolder(QString());
        QDir::setCurrent(previous);
    }

    void namesAndQuality()
    {
        const QString out = outFolder(QStringLiteral("F"));
        BatchColorize batch;
        // The last name has two dots and shows that the base name ends at the first one:
        // "holiday.2019.png" becomes "holiday_colorized.jpg". The suffix is .jpg whatever the
        // input type was.
        batch.files = QStringList{photo(QStringLiteral("a.jpg")), photo(QStringLiteral("b.png")),
                       photo(QStringLiteral("c.tif"), "tif"), photo(QStringLiteral("holiday.2019.png"))};
        batch.outDir = out;
        batch.useNew = true;
        runBatch(batch);
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
                 QStringList({"a_colorized.jpg", "b_colorized.jpg", "c_colorized.jpg",
                              "holiday_colorized.jpg"}));
        QCOMPARE(batch.failedSaves(), 0);

        // The file is the colorized photo written as JPEG at quality 90.
        QImage input(batch.files.at(1));
        // Repeats the batch's steps by hand for b.png: RGBA for the library, RGB for the JPEG,
        // then encoding in memory. The byte comparison below also fails if only the quality
        // differs, and it relies on the library giving the same pixels twice.
        input = input.convertToFormat(QImage::Format_RGBA8888);
        const QImage colour = Colorize::colorizeNew(input).convertToFormat(QImage::Format_RGB888);
        QByteArray expected;
        QBuffer buffer(&expected);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(colour.save(&buffer, "jpg", 90));
        QFile written(out + QStringLiteral("/b_colorized.jpg"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), expected);
    }

    // The first x keeps the plain name, the next two get " (2)" and " (3)". In the sorted listing
    // the numbered ones come first, since a space sorts before a dot.
    void sameBaseNamesDoNotOverwriteEachOther()
    {
        const QString out = outFolder(QStringLiteral("same"));
        BatchColorize batch;
        batch.files = QStringList{photo(QStringLiteral("x.jpg")), photo(QStringLiteral("x.png")),
                       photo(QStringLiteral("x.bmp"))};
        batch.outDir = out;
        batch.useNew = true;
        runBatch(batch);
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
                 QStringList({"x_colorized (2).jpg", "x_colorized (3).jpg", "x_colorized.jpg"}));
    }

    void unreadableFilesAreSkipped()
    {
        const QString out = outFolder(QStringLiteral("skip"));
        QFile broken(dir.filePath(QStringLiteral("in/broken.jpg")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        BatchColorize batch;
        batch.files = QStringList{photo(QStringLiteral("p1.png")), photo(QStringLiteral("p2.png")),
                       broken.fileName(), photo(QStringLiteral("p4.png")), photo(QStringLiteral("p5.png"))};
        batch.outDir = out;
        batch.useNew = true;
        QSignalSpy spy(&batch, &BatchColorize::setValueProgressBar);
        runBatch(batch);
        // The first number is the photo's zero-based place in the list. The broken file is third,
        // so 2 is missing, while the total stays 5.
        QCOMPARE(progress(spy), (QList<QPair<int, int>>{{0, 5}, {1, 5}, {3, 5}, {4, 5}}));
        QCOMPARE(QDir(out).entryList(QDir::Files).size(), 4);
    }

    // Cancelling does not cut off the photo in work: the second one is still saved, and the third
    // is not begun.
    void cancelDuringTheSecondPhoto()
    {
        const QString out = outFolder(QStringLiteral("cancel"));
        BatchColorize batch;
        for (int i = 1; i <= 5; ++i)
            batch.files << photo(QStringLiteral("c%1.png").arg(i));
        batch.outDir = out;
        batch.useNew = true;
        QSignalSpy spy(&batch, &BatchColorize::setValueProgressBar);
        cancelTarget = &batch;
        processCount = 0;
        cancelAt = 2;
        // Installed last, when target, counter and limit are set, so the handler cannot see
        // half-prepared values.
        previousHandler = qInstallMessageHandler(cancelWhileColorizing);
        runBatch(batch);
        // The handler goes first and the pointer after it; the batch is a local object and must
        // not be reachable once this function ends.
        qInstallMessageHandler(previousHandler);
        cancelTarget = nullptr;
        QCOMPARE(progress(spy), (QList<QPair<int, int>>{{0, 5}, {1, 5}}));
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
                 QStringList({"c1_colorized.jpg", "c2_colorized.jpg"}));
    }

    void failedSavesAreCounted()
    {
        // The output "folder" is a file: nothing can be written into it.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        BatchColorize batch;
        batch.files = QStringList{photo(QStringLiteral("f1.png")), photo(QStringLiteral("f2.png"))};
        batch.outDir = blocker.fileName();
        batch.useNew = true;
        QSignalSpy spy(&batch, &BatchColorize::setValueProgressBar);
        TestSupport::MessageCatcher messages;
        runBatch(batch);
        // Both photos are counted and both report progress, so one failed save does not end the
        // batch.
        QCOMPARE(batch.failedSaves(), 2);
        QCOMPARE(spy.size(), 2);
        QVERIFY(messages.contains(QStringLiteral("can't save")));
    }

    // Without a library there is no picture to save. Progress is still reported, but failedSaves
    // stays 0, because it counts only pictures that could not be written.
    void failedColorizationWritesNothing()
    {
        const QString out = outFolder(QStringLiteral("nolib"));
        setPluginsFolder(QStringLiteral("/nonexistent"));
        BatchColorize batch;
        batch.files = QStringList{photo(QStringLiteral("n1.png"))};
        batch.outDir = out;
        batch.useNew = true;
        QSignalSpy spy(&batch, &BatchColorize::setValueProgressBar);
        runBatch(batch);
        // Put back before the checks, as a failing check leaves the function at once and later
        // tests would keep the wrong folder.
        setPluginsFolder(QStringLiteral(TEST_BIN_DIR "/plugins"));
        QCOMPARE(spy.size(), 1);
        QVERIFY(QDir(out).entryList(QDir::Files).isEmpty());
        QCOMPARE(batch.failedSaves(), 0);
    }

    void networkRoad()
    {
        const QString out = outFolder(QStringLiteral("old"));
        BatchColorize batch;
        batch.files = QStringList{photo(QStringLiteral("old.png"))};
        batch.outDir = out;
        // False selects the network instead of the plugin library. The test only asks that the
        // written JPEG can be decoded.
        batch.useNew = false;
        runBatch(batch);
        QVERIFY(!QImage(out + QStringLiteral("/old_colorized.jpg")).isNull());
    }

    // Path separators in a translated suffix must not lead out of the output folder. The expected
    // name keeps a single dot of the "/../" and neither kind of slash.
    void translatedSuffixStaysInTheFolder()
    {
        HostileTranslator translator;
        QCoreApplication::installTranslator(&translator);
        const QString name = BatchColorize::outputName(QStringLiteral("/out"), QStringLiteral("/in/a.b.png"));
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(name, QStringLiteral("/out/a._bunt.jpg"));
        // With the translator removed, the same input gets the untranslated suffix again.
        QCOMPARE(BatchColorize::outputName(QStringLiteral("/out"), QStringLiteral("/in/a.b.png")),
                 QStringLiteral("/out/a_colorized.jpg"));
    }

    // A batch without files still runs to its closing log message, but sends no progress.
    void emptyList()
    {
        BatchColorize batch;
        QSignalSpy spy(&batch, &BatchColorize::setValueProgressBar);
        TestSupport::MessageCatcher messages;
        runBatch(batch);
        QVERIFY(spy.isEmpty());
        QVERIFY(messages.contains(QStringLiteral("end process:")));
    }
};

TESSARO_TEST_MAIN(TestBatchColorize)
#include "tst_batchcolorize.moc"
