/*
 * Checks the bridge between QImage and the G'MIC interpreter. Pictures are appended to a list of
 * planar float images, a command string changes that list in place, and toImage() turns an entry
 * back into bytes. The tests follow this path: exact conversion both ways, then commands that
 * succeed, then commands that fail and must leave the pictures as they were. Generated noise and
 * gradients serve as input, and a message catcher shows what was logged. The threaded test has to
 * run before any other use of the interpreter in the process.
 */
#include "testsupport.h"

#include "io/gmicbridge.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Every byte value shows up; alpha varies independently of the colour.
QImage noiseImage(int width, int height, QImage::Format format)
{
    // The content depends on the size alone, so a failing case repeats exactly and two calls with
    // the same arguments give the same picture.
    QImage img(width, height, format);
    quint32 state = 12345u + quint32(width) * 31u + quint32(height);
    for (int y = 0; y < height; ++y) {
        uchar *line = img.scanLine(y);
        // Counts only the bytes that hold pixels. The padding at the end of a row stays unset,
        // which is why sameRows() leaves it out too.
        const int bytes = width * img.depth() / 8;
        for (int i = 0; i < bytes; ++i) {
            // Unsigned overflow wraps by definition. The top byte is taken because the low bits of
            // such a generator repeat after short periods.
            state = state * 1664525u + 1013904223u;
            line[i] = uchar(state >> 24);
        }
    }
    return img;
}

// Compares the stored bytes row by row. Size and format are checked first, as the row length read
// from both images is computed from a alone.
bool sameRows(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    const int bytes = a.width() * a.depth() / 8;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(bytes)) != 0)
            return false;
    return true;
}

std::vector<float> snapshot(const GmicImageList &list, int index)
{
    // Copies the planes one after another as raw floats, so a change too small to survive rounding
    // to bytes is still noticed. The sizes are not part of the result, so tests check them
    // separately.
    std::vector<float> out;
    for (int c = 0; c < list.channels(index); ++c) {
        const float *p = list.plane(index, c);
        // The width is widened first, so the product is computed as size_t.
        out.insert(out.end(), p, p + size_t(list.width(index)) * list.height(index) * list.depth(index));
    }
    return out;
}

} // namespace

// Qt Test runs the slots in the order of their declaration, which is what keeps the threaded test
// first.
class TestGmicBridge : public QObject {
    Q_OBJECT
private slots:
    // Keeps the point as decimal separator for the C number functions. The setting belongs to the
    // whole process, so it is made before any thread starts.
    void initTestCase() { std::setlocale(LC_NUMERIC, "C"); }

    // The healing brush runs its tiles on all cores: the process's first interpreters are made on
    // several threads at once (this must stay the first G'MIC use of the test).
    void firstRunsOnManyThreadsAtOnce()
    {
        constexpr int Threads = 8;
        // One int for each thread, not bool: std::vector<bool> packs its flags into shared words,
        // and neighbouring writes would race.
        std::vector<int> done(Threads, 0);
        std::vector<std::thread> pool;
        for (int t = 0; t < Threads; ++t)
            pool.emplace_back([&done, t] {
                // Each thread owns its list; the interpreter's own start-up is the only thing the
                // threads have in common.
                GmicImageList images;
                // An early return leaves the flag at 0, so a failed append is reported like a
                // failed run.
                if (images.append(noiseImage(24, 16, QImage::Format_RGB888)) < 0)
                    return;
                done[size_t(t)] = runGmic(QStringLiteral("-blur 1"), images) && images.width(0) == 24 ? 1 : 0;
            });
        // Joining comes before reading the flags, and before the vector goes away: destroying a
        // thread that is still joinable ends the program.
        for (std::thread &thread : pool)
            thread.join();
        for (int t = 0; t < Threads; ++t)
            QCOMPARE(done[size_t(t)], 1);
    }

    void roundTripIsExact_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("size");
        // The number of planes expected in the list: colour and grey have no alpha plane, ARGB32
        // has one.
        QTest::addColumn<int>("channels");
        // Odd widths leave padding at the end of each row; the tall cases take the parallel path.
        QTest::newRow("rgb888 small") << int(QImage::Format_RGB888) << QSize(7, 5) << 3;
        // 301 pixels take 903 bytes in a row that QImage aligns to 904, so copying the image as
        // one block would shift each following row.
        QTest::newRow("rgb888 tall") << int(QImage::Format_RGB888) << QSize(301, 257) << 3;
        QTest::newRow("grey small") << int(QImage::Format_Grayscale8) << QSize(5, 3) << 1;
        QTest::newRow("grey tall") << int(QImage::Format_Grayscale8) << QSize(299, 260) << 1;
        QTest::newRow("argb32") << int(QImage::Format_ARGB32) << QSize(9, 4) << 4;
        QTest::newRow("argb32 tall") << int(QImage::Format_ARGB32) << QSize(130, 300) << 4;
        QTest::newRow("single pixel") << int(QImage::Format_RGB888) << QSize(1, 1) << 3;
    }

    void roundTripIsExact()
    {
        QFETCH(int, format);
        QFETCH(QSize, size);
        QFETCH(int, channels);
        const QImage source = noiseImage(size.width(), size.height(), QImage::Format(format));

        GmicImageList list;
        // append() returns the index of the new image, which is 0 in an empty list; -1 is its
        // answer to a failure.
        QCOMPARE(list.append(source), 0);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.width(0), size.width());
        QCOMPARE(list.height(0), size.height());
        // Pictures are flat: depth counts slices of a volume, and G'MIC keeps that dimension for
        // each image.
        QCOMPARE(list.depth(0), 1);
        QCOMPARE(list.channels(0), channels);

        // Planar layout: plane c, row y, column x.
        const int x = size.width() - 1, y = size.height() - 1;
        // The last pixel is the most telling one, as a wrong stride adds up until there. For 7 x 5
        // it is 4 * 7 + 6 = 34, the last of 35 values.
        const size_t at = size_t(y) * size.width() + x;
        if (channels == 1) {
            QCOMPARE(list.plane(0, 0)[at], float(source.constScanLine(y)[x]));
        } else {
            // pixelColor() names the channels whatever their order in memory, so this fixes plane
            // 0 as red, 1 as green, 2 as blue and 3 as alpha.
            const QColor c = source.pixelColor(x, y);
            QCOMPARE(list.plane(0, 0)[at], float(c.red()));
            QCOMPARE(list.plane(0, 1)[at], float(c.green()));
            QCOMPARE(list.plane(0, 2)[at], float(c.blue()));
            if (channels == 4)
                QCOMPARE(list.plane(0, 3)[at], float(c.alpha()));
        }

        const QImage back = list.toImage(0, QImage::Format(format));
        QVERIFY(sameRows(back, source));
    }

    void appendConvertsOtherFormats_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("backFormat");
        // RGB32 has a fourth byte but no alpha, so it must arrive as three planes.
        QTest::newRow("rgb32") << int(QImage::Format_RGB32) << 3 << int(QImage::Format_RGB32);
        // Planes hold straight colour: premultiplied pixels are divided by their alpha on the way
        // in and come back as plain ARGB32.
        QTest::newRow("premultiplied") << int(QImage::Format_ARGB32_Premultiplied) << 4 << int(QImage::Format_ARGB32);
        QTest::newRow("rgba8888") << int(QImage::Format_RGBA8888) << 4 << int(QImage::Format_ARGB32);
        QTest::newRow("rgb16") << int(QImage::Format_RGB16) << 3 << int(QImage::Format_RGB888);
        // Sixteen-bit grey is brought down to eight bits, so its finer steps do not reach the
        // list.
        QTest::newRow("grey16") << int(QImage::Format_Grayscale16) << 1 << int(QImage::Format_Grayscale8);
    }

    void appendConvertsOtherFormats()
    {
        QFETCH(int, format);
        QFETCH(int, channels);
        QFETCH(int, backFormat);
        // The gradient is turned into the tested format first. Whatever that loses is then missing
        // from both sides of the comparison.
        const QImage source = TestSupport::gradientImage(6, 4).convertToFormat(QImage::Format(format));
        GmicImageList list;
        QCOMPARE(list.append(source), 0);
        QCOMPARE(list.channels(0), channels);
        // Qt's own conversion is the reference, and the bridge has to match it without any
        // difference.
        const QImage expected = source.convertToFormat(QImage::Format(backFormat));
        const QImage back = list.toImage(0, QImage::Format(backFormat));
        QCOMPARE(back.format(), QImage::Format(backFormat));
        QCOMPARE(TestSupport::maxChannelDifference(back, expected), 0);
        // Asking for the source's own format converts at the end.
        QCOMPARE(list.toImage(0, QImage::Format(format)).format(), QImage::Format(format));
    }

    void toImageRoundsClampsAndMapsChannels()
    {
        GmicImageList list;
        QCOMPARE(list.append(6, 1, 1), 0);
        // Covers each edge of the conversion to bytes: -3 and 300 are clamped, 0.49 goes down, 0.5
        // goes up and 254.4 becomes 254. NaN has to be caught separately, since it compares false
        // with both limits and casting it to an integer is undefined.
        const float values[6] = {-3.f, 0.49f, 0.5f, 254.4f, 300.f, std::numeric_limits<float>::quiet_NaN()};
        std::copy(values, values + 6, list.plane(0, 0));
        const QImage grey = list.toImage(0, QImage::Format_Grayscale8);
        const uchar expected[6] = {0, 0, 1, 254, 255, 0};
        QVERIFY(std::memcmp(grey.constScanLine(0), expected, 6) == 0);

        // One channel becomes grey RGB and opaque ARGB.
        const QImage rgb = list.toImage(0, QImage::Format_RGB888);
        // Pixel 3 held 254.4, and its rounded value is repeated in red, green and blue.
        QCOMPARE(rgb.pixel(3, 0), qRgb(254, 254, 254));
        QCOMPARE(list.toImage(0, QImage::Format_ARGB32).pixel(2, 0), qRgba(1, 1, 1, 255));

        // Two channels: grey and alpha.
        QCOMPARE(list.append(2, 1, 2), 1);
        // Only pixel 0 is filled. Its second plane must be used as alpha, not as a colour channel.
        list.plane(1, 0)[0] = 200.f;
        list.plane(1, 1)[0] = 10.f;
        QCOMPARE(list.toImage(1, QImage::Format_ARGB32).pixel(0, 0), qRgba(200, 200, 200, 10));

        // Three channels: opaque ARGB, channel 0 for grey; a blank image is zero.
        QCOMPARE(list.append(1, 1, 3), 2);
        // Read before anything is written, to show that an image appended by size starts at zero.
        QCOMPARE(list.plane(2, 1)[0], 0.f);
        list.plane(2, 0)[0] = 10.f;
        list.plane(2, 1)[0] = 20.f;
        list.plane(2, 2)[0] = 30.f;
        QCOMPARE(list.toImage(2, QImage::Format_ARGB32).pixel(0, 0), qRgba(10, 20, 30, 255));
        // Grey takes plane 0 as it is, here 10, and not a weighted mix of the three colours.
        QCOMPARE(list.toImage(2, QImage::Format_Grayscale8).pixelColor(0, 0).red(), 10);

        // Growing the list kept the earlier images.
        QCOMPARE(list.plane(1, 0)[0], 200.f);
        QVERIFY(std::memcmp(list.toImage(0, QImage::Format_Grayscale8).constScanLine(0), expected, 6) == 0);
    }

    void invalidRequests()
    {
        GmicImageList list;
        // A null picture, a zero side and a negative channel count each give -1 and add nothing,
        // so the list is still empty afterwards.
        QCOMPARE(list.append(QImage()), -1);
        QCOMPARE(list.append(0, 4, 3), -1);
        QCOMPARE(list.append(4, 4, -1), -1);
        QVERIFY(list.isEmpty());
        QVERIFY(list.toImage(0, QImage::Format_RGB888).isNull());
        // An index outside the list gives 0 or a null pointer, so callers can ask without checking
        // the size first.
        QCOMPARE(list.width(-1), 0);
        QVERIFY(!list.plane(0, 0));

        QCOMPARE(list.append(2, 2, 3), 0);
        // Channels count from 0, so plane 3 of a three-channel image is one past the end.
        QVERIFY(!list.plane(0, 3));
        QVERIFY(!list.plane(1, 0));
        QVERIFY(list.toImage(0, QImage::Format_Invalid).isNull());

        // Moving hands the images over; clear frees them.
        GmicImageList moved(std::move(list));
        // The list that was moved from must be empty but still usable, as it receives the images
        // back two lines further down.
        QCOMPARE(moved.size(), 1);
        QCOMPARE(list.size(), 0);
        list = std::move(moved);
        QCOMPARE(list.size(), 1);
        list.clear();
        QVERIFY(list.isEmpty());
    }

    void runChangesImagesInPlace()
    {
        GmicImageList list;
        const QImage first = noiseImage(16, 12, QImage::Format_RGB888);
        list.append(first);
        // A second image of another size and channel count shows that a run keeps the entries of a
        // list apart.
        list.append(noiseImage(5, 9, QImage::Format_Grayscale8));
        // Taken before the run because the images are overwritten in place.
        const std::vector<float> before = snapshot(list, 0);

        TestSupport::MessageCatcher catcher;
        QVERIFY(runGmic(QStringLiteral("-blur 2"), list));
        // Success has to be silent as well as reported by the return value.
        QVERIFY(!catcher.contains(QStringLiteral("GMIC error")));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.width(0), 16);
        QCOMPARE(list.height(0), 12);
        QCOMPARE(list.channels(0), 3);
        QCOMPARE(list.width(1), 5);
        QVERIFY(snapshot(list, 0) != before);
        // A blur of noise lowers the spread of values.
        const QImage blurred = list.toImage(0, QImage::Format_RGB888);
        QVERIFY(TestSupport::maxChannelDifference(blurred, first) > 0);

        // Nothing at all for an empty command.
        const std::vector<float> afterBlur = snapshot(list, 0);
        // An empty or blank command counts as success, so callers can pass a command that turned
        // out to have nothing to do.
        QVERIFY(runGmic(QString(), list));
        QVERIFY(runGmic(QStringLiteral("  "), list));
        QVERIFY(snapshot(list, 0) == afterBlur);

        // Commands that the later users send exist in this G'MIC.
        QVERIFY(runGmic(QStringLiteral("-denoise_haar 5"), list));
        // Only acceptance and the number of images matter here, not the values that these filters
        // produce.
        QVERIFY(runGmic(QStringLiteral("-gradient_norm"), list));
        QCOMPARE(list.size(), 2);
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<QString>("command");
        // A piece of the expected text, enough to show that the message names the command at
        // fault.
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown command") << "-no_such_command_here 3" << "Unknown command";
        // The command exists but its required argument is missing, so it fails later than an
        // unknown name does.
        QTest::newRow("bad argument") << "-sharpen" << "sharpen";
        QTest::newRow("patch inpaint without mask") << "-inpaint_matchpatch 1" << "inpaint_matchpatch";
    }

    void failuresAreReported()
    {
        QFETCH(QString, command);
        QFETCH(QString, message);
        GmicImageList list;
        list.append(noiseImage(8, 8, QImage::Format_RGB888));
        const std::vector<float> before = snapshot(list, 0);

        TestSupport::MessageCatcher catcher;
        QVERIFY(!runGmic(command, list));
        QVERIFY(catcher.contains(QStringLiteral("GMIC error")));
        QVERIFY(catcher.contains(message));
        // A failed run must hand back the list as it was, with the same images and the same
        // values.
        QCOMPARE(list.size(), 1);
        QVERIFY(snapshot(list, 0) == before);

        // With a place for the message the caller reports it: nothing is logged.
        catcher.clear();
        // Text already in the string has to be replaced, not kept or added to.
        QString error = QStringLiteral("stale");
        QVERIFY(!runGmic(command, list, &error));
        QVERIFY(error.contains(message));
        QVERIFY(catcher.messages().isEmpty());

        // The next job runs normally and clears the message.
        QVERIFY(runGmic(QStringLiteral("-blur 1"), list, &error));
        QVERIFY(error.isEmpty());
    }

    void resizeGivesAskedSize_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QSize>("expected");
        // The numbers are joined into "-resize 37,23,100%,100%,5 -sharpen 50", two commands in one
        // run. The two 100% leave depth and channels as they are.
        QTest::newRow("save resize") << int(QImage::Format_RGB888) << QSize(64, 48)
                                     << QString("-resize " + QString::number(37) + "," + QString::number(23)
                                                + ",100%,100%,5 -sharpen 50")
                                     << QSize(37, 23);
        QTest::newRow("enlarge") << int(QImage::Format_RGB888) << QSize(10, 6) << "-resize 25,15,100%,100%,5"
                                 << QSize(25, 15);
        // Percentages refer to the current size, so half of 40 x 30 is 20 x 15.
        QTest::newRow("half") << int(QImage::Format_Grayscale8) << QSize(40, 30) << "-resize 50%,50%"
                              << QSize(20, 15);
        QTest::newRow("with alpha") << int(QImage::Format_ARGB32) << QSize(20, 20) << "-resize 7,9,100%,100%,5"
                                    << QSize(7, 9);
    }

    void resizeGivesAskedSize()
    {
        QFETCH(int, format);
        QFETCH(QSize, source);
        QFETCH(QString, command);
        QFETCH(QSize, expected);
        QImage image = TestSupport::gradientImage(source.width(), source.height()).convertToFormat(QImage::Format(format));
        // The QImage overload replaces the picture by the result: its size may change, but its
        // format must not.
        QVERIFY(runGmic(command, image));
        QCOMPARE(image.size(), expected);
        QCOMPARE(image.format(), QImage::Format(format));
        // A gradient stays a gradient: dark on the left, light on the right.
        QVERIFY(qGray(image.pixel(0, expected.height() / 2)) < qGray(image.pixel(expected.width() - 1, expected.height() / 2)));
    }

    void imageRunFailureKeepsImage()
    {
        const QImage original = noiseImage(12, 7, QImage::Format_RGB888);
        // Both share their pixels until one is written to, so a change to image would leave
        // original intact for the comparison.
        QImage image = original;
        TestSupport::MessageCatcher catcher;
        // Without arguments the command fails inside the interpreter, and the picture must come
        // through unchanged.
        QVERIFY(!runGmic(QStringLiteral("-resize"), image));
        QVERIFY(catcher.contains(QStringLiteral("GMIC error")));
        QVERIFY(sameRows(image, original));

        // A command that removes every image is a failure too.
        catcher.clear();
        // The command itself succeeds but leaves an empty list, so there is no picture to hand
        // back. The catcher was cleared above so that the message found here belongs to this run.
        QVERIFY(!runGmic(QStringLiteral("-remove"), image));
        QVERIFY(catcher.contains(QStringLiteral("GMIC error")));
        QVERIFY(sameRows(image, original));

        QImage null;
        // A null picture cannot be appended to a list, so the run is refused and the picture stays
        // null.
        QVERIFY(!runGmic(QStringLiteral("-blur 1"), null));
        QVERIFY(null.isNull());
    }
};

// As the Q_OBJECT class lives in a .cpp, the moc output included below supplies its meta-object.
TESSARO_TEST_MAIN(TestGmicBridge)
#include "tst_gmicbridge.moc"
