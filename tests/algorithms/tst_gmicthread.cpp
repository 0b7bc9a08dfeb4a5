/*
 * Runs G'MIC commands through GmicThread on small drawn pictures and compares the pixels before
 * and after. Each job is handed pointers to an image list and a success flag, plus an abort flag
 * in one test, then started and waited for; the results are read after wait() returns. Failure
 * shows in the flag and in the messages caught while the job ran, not in wait(). The last test
 * runs several workers together and holds them to a result made without a GmicThread.
 */
#include "testsupport.h"

#include "algorithms/spotremoval/gmicthread.h"

#include <clocale>
#include <vector>

namespace {

// Joins the samples of all planes, image by image and channel by channel, so two lists compare
// with one ==. Sizes are not recorded: a 24 x 16 plane and a 16 x 24 one with the same samples
// would match, so a test that cares about shape checks it apart.
std::vector<float> snapshot(const GmicImageList &list)
{
    std::vector<float> out;
    for (int i = 0; i < list.size(); ++i)
        for (int c = 0; c < list.channels(i); ++c) {
            const float *p = list.plane(i, c);
            out.insert(out.end(), p, p + size_t(list.width(i)) * list.height(i) * list.depth(i));
        }
    return out;
}

GmicImageList photoList(int width, int height)
{
    GmicImageList list;
    QImage img = TestSupport::gradientImage(width, height);
    // A hard edge, so a blur has something to soften in both directions.
    for (int y = height / 2; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            img.setPixel(x, y, qRgb(255, 255, 255));
    list.append(img);
    return list;
}

// Counts messages, not occurrences: a message holding the text twice adds one.
int count(const QStringList &messages, const QString &text)
{
    int n = 0;
    for (const QString &m : messages)
        n += m.contains(text) ? 1 : 0;
    return n;
}

} // namespace

class TestGmicThread : public QObject {
    Q_OBJECT
private slots:
    // C number parsing and printing follow LC_NUMERIC; under a locale with a decimal comma, "0.5"
    // would be read as 0.
    void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }

    void runsTheCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<bool>("changes");
        QTest::newRow("blur") << "-blur 2" << true << true;
        // The thread only ever clears the flag.
        QTest::newRow("flag set false stays false") << "-blur 2" << false << true;
        // With nothing to run the job still counts as a success: the flag stays up and the pixels
        // stay equal.
        QTest::newRow("empty command") << "" << true << false;
    }

    void runsTheCommand()
    {
        QFETCH(QString, command);
        QFETCH(bool, flag);
        QFETCH(bool, changes);
        GmicImageList images = photoList(24, 16);
        const std::vector<float> before = snapshot(images);
        bool ok = flag;

        // Set up before the thread starts, so that messages from the whole run are caught.
        TestSupport::MessageCatcher catcher;
        GmicThread thread;
        // The thread works through these pointers, so the list and the flag are declared before it
        // and outlive it.
        thread.setup(command, &images, &ok);
        thread.start();
        QVERIFY(thread.wait());

        QCOMPARE(ok, flag);
        QCOMPARE(count(catcher.messages(), QStringLiteral("ERROR:")), 0);
        QCOMPARE(images.size(), 1);
        QCOMPARE(images.width(0), 24);
        QCOMPARE(images.height(0), 16);
        QCOMPARE(images.channels(0), 3);
        QCOMPARE(snapshot(images) != before, changes);
    }

    void failureClearsTheFlag_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("syntax error") << "-blur";
        QTest::newRow("unknown command") << "-no_such_command_here 2";
    }

    void failureClearsTheFlag()
    {
        QFETCH(QString, command);
        GmicImageList images = photoList(10, 8);
        const std::vector<float> before = snapshot(images);
        bool ok = true;

        TestSupport::MessageCatcher catcher;
        GmicThread thread;
        thread.setup(command, &images, &ok);
        thread.start();
        // True means that the thread has ended, also when its command failed; the flag tells the
        // two apart.
        QVERIFY(thread.wait());

        QVERIFY(!ok);
        // One line, from the thread itself.
        QCOMPARE(count(catcher.messages(), QStringLiteral("ERROR:")), 1);
        QVERIFY(!catcher.contains(QStringLiteral("GMIC error")));
        QVERIFY(snapshot(images) == before);
    }

    void abortFlag_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::newRow("raised before the start") << true;
        QTest::newRow("left down") << false;
    }

    // The caller's abort flag reaches G'MIC: raised, the job ends as a failure and the flag says
    // so; left down, the job runs as without one.
    void abortFlag()
    {
        QFETCH(bool, abort);
        GmicImageList images = photoList(24, 16);
        const std::vector<float> before = snapshot(images);
        bool ok = true;
        // Set before start() and left alone afterwards, so the worker sees one value throughout.
        bool stop = abort;
        GmicThread thread;
        thread.setup(QStringLiteral("-blur 2 -sharpen 20"), &images, &ok, &stop);
        thread.start();
        QVERIFY(thread.wait());
        QCOMPARE(ok, !abort);
        // After an abort nothing is asked of the pixels, as the job may have stopped at any step.
        if (!abort)
            QVERIFY(snapshot(images) != before);
    }

    void jobsRunSideBySide()
    {
        // Several workers at once, each on its own list, give the same result as one alone.
        GmicImageList reference = photoList(40, 30);
        QVERIFY(runGmic(QStringLiteral("-blur 3 -sharpen 50"), reference));
        const std::vector<float> expected = snapshot(reference);

        constexpr int Jobs = 4;
        // Filled completely before an address is taken: a later push_back could move the elements
        // and leave the threads with dangling pointers.
        std::vector<GmicImageList> lists;
        for (int i = 0; i < Jobs; ++i)
            lists.push_back(photoList(40, 30));
        // A plain array, because std::vector<bool> packs its bits and has no bool * to hand out.
        bool flags[Jobs];
        GmicThread threads[Jobs];
        for (int i = 0; i < Jobs; ++i) {
            flags[i] = true;
            threads[i].setup(QStringLiteral("-blur 3 -sharpen 50"), &lists[size_t(i)], &flags[i]);
        }
        // Started in a loop of their own, with no wait between, so that the jobs can overlap.
        for (GmicThread &t : threads)
            t.start();
        for (int i = 0; i < Jobs; ++i) {
            QVERIFY(threads[i].wait());
            QVERIFY(flags[i]);
            QVERIFY(snapshot(lists[size_t(i)]) == expected);
        }
    }
};

TESSARO_TEST_MAIN(TestGmicThread)
#include "tst_gmicthread.moc"
