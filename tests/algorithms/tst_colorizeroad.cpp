/*
 * Checks how Colorize::colorizeNew talks to the plugin library, using fixture libraries that
 * record their calls. Before each test the record is cleared, the plugins folder points to the
 * recording variant and the render factor returns to its default, so a test may change any of
 * these without cleaning up. A test then colorizes a generated photo and compares the record, the
 * returned image and the log. The last test reaches the same library through Engine.
 */
#include "testsupport.h"
#include "pluginfixture.h"

#include "algorithms/colorize.h"
#include "app/renderfactor.h"
#include "engine/engine.h"

namespace {

// How many executeImage calls the recording library had seen when "process:" was logged.
int executeCallsAtProcess = -1;
// The handler does nothing of its own while this is null, so only the test that sets it is
// affected.
FixtureRecord *watched = nullptr;
QtMessageHandler previousHandler = nullptr;

// Copies the call counter at the moment of logging, which fixes the order of the log line and the
// library call.
void watchProcess(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("process:")) && watched)
        executeCallsAtProcess = watched->executeCalls;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

class TestColorizeRoad : public QObject {
    Q_OBJECT

    FixtureRecord *recording = nullptr;

private slots:
    void initTestCase()
    {
        // The pointer is kept for the whole run; init() clears what it points to and does not
        // fetch it again.
        recording = PluginFixture::record(QStringLiteral("recording"), QStringLiteral("colorizer"));
        QVERIFY(recording);
    }

    void init()
    {
        PluginFixture::reset(recording);
        setPluginsFolder(PluginFixture::variant(QStringLiteral("recording")));
        // The factor is a global that colorizeNew reads, and a test below leaves it at 23.
        renderFactor = DefaultRenderFactor;
    }

    void cleanupTestCase() { setPluginsFolder(QString()); }

    void libraryGetsTheRenderFactor()
    {
        QImage photo = TestSupport::gradientImage(64, 48, QImage::Format_RGBA8888);
        QVERIFY(!Colorize::colorizeNew(photo).isNull());
        QCOMPARE(recording->factor, 33);
        // One letter per library call, in order: initialisation, render factor, execution. The
        // factor has to arrive before the image is processed.
        QCOMPARE(QByteArray(recording->calls), QByteArray("ife"));
        QCOMPARE(QString::fromUtf8(recording->modelPath), QStringLiteral("models/colorizeModel.dat"));

        renderFactor = 23;
        QVERIFY(!Colorize::colorizeNew(photo).isNull());
        QCOMPARE(recording->factor, 23);
        // Two photos, two initialisations: the library is set up anew for each call.
        QCOMPARE(recording->initCalls, 2);
    }

    // The folder does not exist, so an attempt to load would be logged, as the "absent" row below
    // shows. An empty log proves that the null photo is turned away earlier.
    void nullLoadsNothing()
    {
        setPluginsFolder(QStringLiteral("/nonexistent"));
        TestSupport::MessageCatcher messages;
        QImage none;
        QVERIFY(Colorize::colorizeNew(none).isNull());
        QVERIFY(messages.messages().isEmpty());
    }

    // The missing function is noticed only after initialisation, so the record holds "i" and no
    // execution follows.
    void withoutSetRenderFactorInitRanFirst()
    {
        FixtureRecord *record =
            PluginFixture::record(QStringLiteral("nofactor"), QStringLiteral("colorizer"));
        QVERIFY(record);
        PluginFixture::reset(record);
        setPluginsFolder(PluginFixture::variant(QStringLiteral("nofactor")));
        TestSupport::MessageCatcher messages;
        QImage photo = TestSupport::gradientImage(8, 8, QImage::Format_RGBA8888);
        QVERIFY(Colorize::colorizeNew(photo).isNull());
        QVERIFY(messages.contains(QStringLiteral("Error setRenderFactor")));
        QCOMPARE(QByteArray(record->calls), QByteArray("i"));
    }

    void failuresAreLogged_data()
    {
        // This column holds the folder handed to setPluginsFolder, not a bare variant name.
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << QStringLiteral("/nonexistent") << QStringLiteral("libcolorizer.so");
        // The part after "executeImage" is the library's own error text, which must reach the log.
        QTest::newRow("failing") << PluginFixture::variant(QStringLiteral("failing"))
                                 << QStringLiteral("Error in executeImage fixture: the model is broken");
        // Here the library cannot name its error, and the log says so instead.
        QTest::newRow("no getLastError") << PluginFixture::variant(QStringLiteral("noerror"))
                                         << QStringLiteral("Error getLastError");
    }

    void failuresAreLogged()
    {
        QFETCH(QString, variant);
        QFETCH(QString, expected);
        setPluginsFolder(variant);
        TestSupport::MessageCatcher messages;
        QImage photo = TestSupport::gradientImage(8, 8, QImage::Format_RGBA8888);
        QVERIFY(Colorize::colorizeNew(photo).isNull());
        QVERIFY2(messages.contains(expected), qPrintable(messages.messages().join('|')));
    }

    // The library must see the photo's real size, so nothing may scale it down on the way in.
    void fullSizeGoesInAndComesBack()
    {
        QImage photo = TestSupport::gradientImage(4000, 3000, QImage::Format_RGBA8888);
        const QImage result = Colorize::colorizeNew(photo);
        QCOMPARE(recording->width, 4000);
        QCOMPARE(recording->height, 3000);
        QCOMPARE(result.size(), QSize(4000, 3000));
        QCOMPARE(result.format(), QImage::Format_RGBA8888);
        // The caller's photo keeps its pixels.
        QCOMPARE(photo.pixel(10, 10), TestSupport::gradientImage(4000, 3000, QImage::Format_RGBA8888).pixel(10, 10));
    }

    // A row of 33 pixels takes 99 bytes in RGB888, padded to 100, but 132 in RGBA8888.
    void otherFormatsAreConvertedBeforeTheLibraryReadsThem()
    {
        // Three bytes per pixel would let the library read past the buffer.
        QImage photo = TestSupport::gradientImage(33, 7, QImage::Format_RGB888);
        const QImage result = Colorize::colorizeNew(photo);
        QCOMPARE(result.size(), QSize(33, 7));
        QCOMPARE(result.format(), QImage::Format_RGBA8888);
    }

    void processIsLoggedBeforeExecuteImage()
    {
        watched = recording;
        executeCallsAtProcess = -1;
        previousHandler = qInstallMessageHandler(watchProcess);
        QImage photo = TestSupport::gradientImage(16, 16, QImage::Format_RGBA8888);
        const QImage result = Colorize::colorizeNew(photo);
        // Restored before the checks, because a failing one returns at once and would leave the
        // handler installed.
        qInstallMessageHandler(previousHandler);
        watched = nullptr;
        QVERIFY(!result.isNull());
        // 0 means the message came before the library ran; 1 would mean after it, and -1 that it
        // never came. The batch test that cancels during a photo depends on this order.
        QCOMPARE(executeCallsAtProcess, 0);
        QCOMPARE(recording->executeCalls, 1);
    }

    // The true argument picks the library, and the single recorded call proves it. Unlike
    // colorizeNew, which returns RGBA8888, Engine hands back RGB888.
    void engineRoadIsTheLibrary()
    {
        QImage photo = TestSupport::gradientImage(20, 10);
        const QImage result = Engine::colorize(photo, true);
        QCOMPARE(result.format(), QImage::Format_RGB888);
        QCOMPARE(result.size(), QSize(20, 10));
        QCOMPARE(recording->executeCalls, 1);
    }
};

TESSARO_TEST_MAIN(TestColorizeRoad)
#include "tst_colorizeroad.moc"
