// The guarded picture reader that every road goes through: what the declared size decides on
// each road (open, folder-strip thumbnail, pasted bytes), reduced decodes that never hold the
// declared picture, files that lie about their size, and transparency where it matters. The
// hostile files are read in a child process of this test whose address space is limited to a
// little more than it holds at the start: a decode of the declared picture cannot succeed there.
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <cstdio>
#include <numeric>
#include <sys/resource.h>

#include "app/messagelog.h"
#include "hostilefiles.h"
#include "io/guardedimage.h"
#include "io/openimagefile.h"

using namespace HostileFiles;
using ImageOpen::DecodeResult;

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Files the tests write double as the seed corpus of the thumbnail fuzz target.
void keepAsSeed(const QByteArray &bytes, const QString &name)
{
    const QString dir = QDir(QStringLiteral(TEST_BIN_DIR)).filePath(QStringLiteral("../fuzz-corpus/thumbnail"));
    QDir().mkpath(dir);
    writeFile(QDir(dir).filePath(name), bytes);
}

// A line of /proc/self/status in KiB.
qint64 statusKiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// PNG chunks are guarded by a CRC-32 over type and data.
quint32 crc32Of(const char *data, int size)
{
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i) {
        crc ^= uchar(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void fixChunkCrc(QByteArray &png, int chunkAt)
{
    const quint32 length = qFromBigEndian<quint32>(png.constData() + chunkAt);
    const quint32 crc = crc32Of(png.constData() + chunkAt + 4, int(length + 4));
    qToBigEndian(crc, png.data() + chunkAt + 8 + int(length));
}

// A PNG whose header declares `declared` rows while its data holds `rows`.
QByteArray pngLyingAboutRows(quint32 width, quint32 rows, quint32 declared)
{
    QByteArray png = pngRows(width, rows, PNG_COLOR_TYPE_GRAY, 8, false, [](quint32 y, std::vector<png_byte> &row) {
        std::fill(row.begin(), row.end(), png_byte(40 + y % 150));
    });
    // IHDR follows the 8-byte signature: length, type, width, height.
    qToBigEndian(declared, png.data() + 8 + 8 + 4);
    fixChunkCrc(png, 8);
    return png;
}

QString outcomeName(DecodeResult r)
{
    switch (r) {
    case DecodeResult::Failed: return QStringLiteral("failed");
    case DecodeResult::Full: return QStringLiteral("full");
    case DecodeResult::Reduced: return QStringLiteral("reduced");
    case DecodeResult::Refused: return QStringLiteral("refused");
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------
// The child: reads the files of one folder on one road under an address-space limit and prints
// one line per file.

int runChild()
{
    const QString road = qEnvironmentVariable("GUARDED_ROAD");
    const QString folder = qEnvironmentVariable("GUARDED_FOLDER");
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    TestSupport::MessageCatcher catcher;
    // Warm up what the first read loads (image plugins), then limit the address space to what
    // is mapped now and a margin far below any declared picture.
    GuardedImage::readData(encoded(photoLike(8, 8), "PNG"), QStringLiteral("warm-up"));
    GuardedImage::readData(encoded(photoLike(8, 8), "JPG"), QStringLiteral("warm-up"));
    const qint64 margin = qint64(qEnvironmentVariableIntValue("GUARDED_MARGIN_MIB")) << 20;
    const rlimit limit{rlim_t(statusKiB("VmSize:") * 1024 + margin), rlim_t(statusKiB("VmSize:") * 1024 + margin)};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return 3;
    const qint64 start = statusKiB("VmRSS:");

    if (road == QLatin1String("strip")) {
        // The folder strip's worker over the whole folder, as the strip runs it.
        OpenImageFile worker(names, folder + QLatin1Char('/'), 80, 60, names.size(), 0, 0);
        worker.readAhead = 2;
        QMap<int, QImage> icons;
        QObject::connect(&worker, &OpenImageFile::sendIcon, [&](const QImage &image, int item, int) {
            icons.insert(item, image);
            worker.setFlagLoading(item);
        });
        worker.open();
        for (int i = 0; i < names.size(); ++i) {
            const QImage icon = icons.value(i);
            std::printf("FILE %s %s %dx%d\n", qPrintable(names.at(i)), icon.isNull() ? "null" : "shown", icon.width(),
                        icon.height());
        }
    } else {
        for (const QString &name : names) {
            const QString path = folder + QLatin1Char('/') + name;
            GuardedImage::Result r;
            if (road == QLatin1String("open")) {
                r = GuardedImage::read(path);
            } else {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    return 4;
                GuardedImage::Options options;
                options.keepAlpha = true;
                r = GuardedImage::readData(file.readAll(), QStringLiteral("clipboard"), options);
            }
            std::printf("FILE %s %s %dx%d\n", qPrintable(name), qPrintable(outcomeName(r.outcome)), r.image.width(),
                        r.image.height());
        }
    }
    std::printf("PEAK %lld\nREFUSALS %d\n", (statusKiB("VmHWM:") - start) / 1024,
                int(std::count_if(catcher.messages().cbegin(), catcher.messages().cend(),
                                  [](const QString &m) { return m.contains(QLatin1String("image refused:")); })));
    std::fflush(stdout);
    return 0;
}

} // namespace

class TestGuardedImage : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    // Each hostile picture lies beside an ordinary photo and is read on one road in a child
    // process: the photo comes through, the hostile one is refused (with a log line) or reduced,
    // and the child's resident memory grows by little more than the reduced picture.
    void hostileRoads_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected"); // the strip: "shown" or "null"
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("peakMiB");

        const QByteArray jpeg = jpegClaiming(60000, 60000);
        const QByteArray tiff = sharedStripTiff(30000, 30000, 1000);
        const QByteArray gif = gifScreen(16000, 16000);
        const QByteArray png = pngBomb(20000, 20000, 200);
        const QByteArray smallerPng = pngBomb(9000, 7000, 90);
        QTest::newRow("strip: JPEG frame 60000 x 60000") << "strip" << "hostile.jpg" << jpeg << "null" << QSize(0, 0) << 64;
        QTest::newRow("strip: TIFF 30000 x 30000, shared strips") << "strip" << "hostile.tif" << tiff << "null" << QSize(0, 0) << 64;
        // A GIF's screen is painted row by row around its frame, never held whole.
        QTest::newRow("strip: GIF screen 16000 x 16000") << "strip" << "hostile.gif" << gif << "shown" << QSize(80, 60) << 64;
        QTest::newRow("strip: PNG of one colour 20000 x 20000") << "strip" << "hostile.png" << png << "shown" << QSize(80, 60) << 64;
        QTest::newRow("open: GIF screen 16000 x 16000") << "open" << "hostile.gif" << gif << "reduced"
                                                         << ImageOpen::reducedSize(QSize(16000, 16000)) << 160;
        QTest::newRow("open: GIF of one colour 10000 x 10000") << "open" << "hostile.gif" << gifOneColour(10000, 10000)
                                                                << "reduced" << ImageOpen::reducedSize(QSize(10000, 10000))
                                                                << 160;
        const QByteArray scans = jpegScans(2000, 2000, 60000);
        QTest::newRow("strip: JPEG of 60000 scans") << "strip" << "hostile.jpg" << scans << "null" << QSize(0, 0) << 64;
        QTest::newRow("pasted: JPEG of 60000 scans") << "pasted" << "hostile.jpg" << scans << "refused" << QSize(0, 0) << 64;
        QTest::newRow("open: PNG of one colour 9000 x 7000") << "open" << "hostile.png" << smallerPng << "reduced"
                                                              << ImageOpen::reducedSize(QSize(9000, 7000)) << 160;
        QTest::newRow("pasted: JPEG frame 60000 x 60000") << "pasted" << "hostile.jpg" << jpeg << "refused" << QSize(0, 0) << 64;
        QTest::newRow("pasted: TIFF 30000 x 30000, shared strips") << "pasted" << "hostile.tif" << tiff << "refused" << QSize(0, 0) << 64;
    }

    void hostileRoads()
    {
        QFETCH(QString, road);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QFETCH(QSize, size);
        QFETCH(int, peakMiB);

        static int run = 0;
        const QString folder = m_dir.filePath(QStringLiteral("roads%1").arg(++run));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QLatin1Char('/') + name, bytes));
        keepAsSeed(bytes.left(1 << 20), name);
        // The ordinary photo beside it, first in the folder.
        QVERIFY(photoLike(640, 480).save(folder + QStringLiteral("/a-photo.jpg"), "JPG", 85));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GUARDED_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("GUARDED_ROAD"), road);
        env.insert(QStringLiteral("GUARDED_FOLDER"), folder);
        env.insert(QStringLiteral("GUARDED_MARGIN_MIB"), QString::number(peakMiB + 448));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(300000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QString err = QString::fromUtf8(child.readAllStandardError());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, qPrintable(out + err));

        QMap<QString, QStringList> files;
        qint64 peak = -1;
        int refusals = -1;
        for (const QString &line : out.split(QLatin1Char('\n'))) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.value(0) == QLatin1String("FILE"))
                files.insert(parts.value(1), parts.mid(2));
            else if (parts.value(0) == QLatin1String("PEAK"))
                peak = parts.value(1).toLongLong();
            else if (parts.value(0) == QLatin1String("REFUSALS"))
                refusals = parts.value(1).toInt();
        }
        QVERIFY2(files.size() == 2, qPrintable(out + err));
        qInfo().noquote() << QStringLiteral("%1 bytes, peak growth %2 MiB").arg(bytes.size()).arg(peak);
        const QString ordinary = road == QLatin1String("strip") ? QStringLiteral("shown") : QStringLiteral("full");
        QCOMPARE(files.value(QStringLiteral("a-photo.jpg")).value(0), ordinary);
        QCOMPARE(files.value(name).value(0), expected);
        if (size.isValid() && !size.isEmpty())
            QCOMPARE(files.value(name).value(1), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
        const bool refused = expected == QLatin1String("refused") || expected == QLatin1String("null");
        QCOMPARE(refusals, refused ? 1 : 0);
        QVERIFY2(peak >= 0 && peak < peakMiB, qPrintable(QString::number(peak)));
    }

    // What the reader decides from the header, and what the chosen decode may hold: refused
    // beyond the ceiling or the budget, reduced to what covers a thumbnail, whole within the limit.
    void decisions_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("cover");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QSize>("size");
        const int reduced = int(DecodeResult::Reduced), full = int(DecodeResult::Full);
        const qint64 small = GuardedImage::SmallDecodeBytes;
        QTest::newRow("JPEG covering a thumbnail, scaled in the DCT")
            << encoded(photoLike(2400, 1800), "JPG") << QSize(80, 60) << small << reduced << QSize(80, 60);
        QTest::newRow("portrait JPEG: the shorter side meets the thumbnail")
            << encoded(photoLike(300, 400), "JPG") << QSize(80, 60) << small << reduced << QSize(80, 106);
        QTest::newRow("PNG row by row") << encoded(photoLike(1200, 600), "PNG") << QSize(80, 60) << small << reduced
                                        << QSize(120, 60);
        QTest::newRow("smaller than the thumbnail: whole")
            << encoded(photoLike(40, 30), "PNG") << QSize(80, 60) << small << full << QSize(40, 30);
        QTest::newRow("GIF row by row") << gifScreen(4000, 4000) << QSize(80, 60) << qint64(32) * 1048576 << reduced
                                        << QSize(80, 80);
        const int refused = int(DecodeResult::Refused);
        QTest::newRow("interlaced GIF past the budget")
            << gifOneColour(8000, 6000, true) << QSize(80, 60) << qint64(32) * 1048576 << refused << QSize();
        QTest::newRow("a thumbnail of a picture whose whole decode exceeds the budget")
            << encoded(photoLike(1500, 1000), "BMP") << QSize(80, 60) << qint64(4) * 1048576 << refused << QSize();
        QTest::newRow("no thumbnail asked: the open road's limit")
            << encoded(photoLike(300, 200), "PNG") << QSize() << small << full << QSize(300, 200);
    }

    void decisions()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, cover);
        QFETCH(qint64, budget);
        QFETCH(int, outcome);
        QFETCH(QSize, size);
        const int refused = int(DecodeResult::Refused);
        GuardedImage::Options options = GuardedImage::thumbnail(cover);
        options.limits.maxDecodeBytes = budget;
        TestSupport::MessageCatcher catcher;
        const GuardedImage::Result r = GuardedImage::readData(bytes, QStringLiteral("picture"), options);
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(r.image.size(), size.isValid() ? size : QSize(0, 0));
        QCOMPARE(catcher.contains(QStringLiteral("image refused:")), outcome == refused);
        // What the decode holds is known before it starts and stays within the budget; a refusal
        // says what it would have needed.
        QVERIFY(r.workingBytes > 0);
        QCOMPARE(r.workingBytes <= budget, r.outcome != DecodeResult::Refused);
        QCOMPARE(GuardedImage::reservedBytes(), qint64(0));
    }

    // Compressed PNG text is inflated within a bound per file, whatever road reads it: the
    // chunks that do not fit are left out, the picture is the same.
    void compressedText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("kept");
        const int kib = 1024;
        QTest::newRow("a few chunks within the bound")
            << pngTextChunks(3, 100 * kib) << QStringList{"Comment0", "Comment1", "Comment2"};
        QTest::newRow("chunks past the bound: the first that fit")
            << pngTextChunks(40, 256 * kib) << QStringList{"Comment0", "Comment1", "Comment2", "Comment3"};
        QTest::newRow("one chunk past the bound alone") << pngTextChunks(1, 1100 * kib) << QStringList();
        const QByteArray damaged = deflatedText(50 * kib).left(40) + QByteArray(200, '\x5a');
        QTest::newRow("a damaged chunk among sound ones")
            << pngWith(ztxtChunk(deflatedText(100 * kib), "A") + ztxtChunk(damaged, "B")
                       + ztxtChunk(deflatedText(100 * kib), "C"))
            << QStringList{"A", "C"};
        // Plain text is read as it stands: it costs no more than its bytes.
        QTest::newRow("plain text beside compressed text past the bound")
            << pngWith(pngChunk("tEXt", "Plain" + QByteArray(1, '\0') + QByteArray(2 << 20, 'p'))
                       + ztxtChunk(deflatedText(2 << 20), "Packed"))
            << QStringList{"Plain"};
    }

    void compressedText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, kept);
        static int run = 0;
        const QString path = m_dir.filePath(QStringLiteral("text%1.png").arg(++run));
        QVERIFY(writeFile(path, bytes));
        keepAsSeed(bytes.left(1 << 20), QStringLiteral("text%1.png").arg(run));
        const QImage plain = GuardedImage::readData(pngWith(QByteArray()), QStringLiteral("plain")).image;
        QVERIFY(!plain.isNull());
        for (const bool fromFile : {true, false}) {
            const GuardedImage::Result r = fromFile ? GuardedImage::read(path)
                                                    : GuardedImage::readData(bytes, QStringLiteral("pasted"));
            QCOMPARE(int(r.outcome), int(DecodeResult::Full));
            QStringList keys = r.image.textKeys();
            keys.sort();
            QCOMPARE(keys, kept);
            for (const QString &key : qAsConst(keys))
                QVERIFY(!r.image.text(key).isEmpty());
            QCOMPARE(r.image.convertToFormat(plain.format()), plain);
        }
    }

    // The console drops the space the colour is followed by: the words of the line stay apart.
    void consoleLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused") << jpegClaiming(60000, 60000)
                                 << QStringLiteral("image refused: \"hostile\" declared 60000 x 60000, more pixels");
        QTest::newRow("reduced") << encoded(photoLike(600, 400), "PNG")
                                 << QStringLiteral("image reduced: \"hostile\" QSize(600, 400) QSize(");
    }

    void consoleLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        MessageLog::install();
        FILE *console = std::tmpfile();
        QVERIFY(console);
        MessageLog::hooks().console = console;
        GuardedImage::Options options = GuardedImage::thumbnail(QSize(60, 40));
        GuardedImage::readData(bytes, QStringLiteral("hostile"), options);
        MessageLog::resetHooks();
        qInstallMessageHandler(nullptr);
        std::rewind(console);
        QByteArray written(4096, '\0');
        written.resize(int(std::fread(written.data(), 1, size_t(written.size()), console)));
        std::fclose(console);
        // Without its colour sequences.
        const QString line = QString::fromUtf8(written).remove(QRegularExpression(QStringLiteral("\033\\[[0-9;]*m")));
        QVERIFY2(line.contains(expected), qPrintable(line));
    }

    // The strip's rule brings the shorter side to the thumbnail's; where that does not cover the
    // thumbnail the other side is taken. Never larger than the picture.
    void coverSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("cover");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("portrait") << QSize(3000, 4000) << QSize(80, 60) << QSize(80, 106);
        QTest::newRow("landscape of the thumbnail's shape") << QSize(4000, 3000) << QSize(80, 60) << QSize(80, 60);
        QTest::newRow("thumbnail wider than the picture's shape") << QSize(4000, 3000) << QSize(80, 50) << QSize(80, 60);
        QTest::newRow("picture smaller than the thumbnail") << QSize(50, 40) << QSize(80, 60) << QSize(50, 40);
        QTest::newRow("sliver") << QSize(30000, 1) << QSize(80, 60) << QSize(30000, 1);
    }

    void coverSize()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, cover);
        QFETCH(QSize, expected);
        QCOMPARE(GuardedImage::coverSize(size, cover), expected);
    }

    // A file whose data ends early, or holds more or fewer rows than its header declares, stops
    // the decode: nothing is decoded past the data and nothing grows with the declared size.
    void lyingFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QSize>("size");
        const int failed = int(DecodeResult::Failed), reduced = int(DecodeResult::Reduced);
        const QByteArray jpeg = encoded(photoLike(640, 480), "JPG", 90);
        QTest::newRow("JPEG cut in half: its top, the rest grey") << jpeg.left(jpeg.size() / 2) << reduced << QSize(80, 60);
        QTest::newRow("JPEG frame of 8000 x 6000 over a 16 x 16 scan") << jpegClaiming(8000, 6000) << failed << QSize();
        QTest::newRow("PNG declaring 2000 rows, holding 1000") << pngLyingAboutRows(900, 1000, 2000) << failed << QSize();
        QTest::newRow("PNG declaring 1000 rows, holding 2000") << pngLyingAboutRows(900, 2000, 1000) << reduced
                                                               << QSize(80, 88);
        QTest::newRow("TIFF whose strips hold nothing") << [] {
            QByteArray tiff = sharedStripTiff(2000, 2000, 100);
            // The blob right after the header becomes zeros: no valid deflate stream at all.
            std::fill(tiff.begin() + 8, tiff.begin() + 24, '\0');
            return tiff;
        }() << failed << QSize();
    }

    void lyingFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, outcome);
        QFETCH(QSize, size);
        keepAsSeed(bytes, QStringLiteral("lying-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).left(40));
        const GuardedImage::Result r =
            GuardedImage::readData(bytes, QStringLiteral("picture"), GuardedImage::thumbnail(QSize(80, 60)));
        QCOMPARE(int(r.outcome), outcome);
        QCOMPARE(r.image.size(), size.isValid() ? size : QSize(0, 0));
        if (QByteArray(QTest::currentDataTag()).startsWith("JPEG cut")) {
            // The top of the picture as the whole file gives it, the bottom grey.
            const QImage whole = GuardedImage::readData(encoded(photoLike(640, 480), "JPG", 90), QStringLiteral("whole"),
                                                        GuardedImage::thumbnail(QSize(80, 60)))
                                     .image;
            QVERIFY(TestSupport::maxChannelDifference(r.image.copy(0, 0, 80, 20), whole.copy(0, 0, 80, 20)) <= 8);
            QCOMPARE(r.image.pixelColor(40, 58), QColor(128, 128, 128));
        }
    }

    // Stickers, cliparts and their previews keep transparency when reduced; the strip's
    // thumbnails come out as 24-bit RGB.
    void transparency()
    {
        QImage picture(800, 600, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        for (int y = 200; y < 400; ++y)
            for (int x = 300; x < 500; ++x)
                picture.setPixelColor(x, y, QColor(200, 30, 40));
        const QByteArray png = encoded(picture, "PNG");
        const QImage kept = GuardedImage::loadData(png, QStringLiteral("sticker"), QSize(80, 60));
        QCOMPARE(kept.size(), QSize(80, 60));
        QVERIFY(kept.hasAlphaChannel());
        QCOMPARE(qAlpha(kept.pixel(2, 2)), 0);
        QCOMPARE(kept.pixelColor(40, 30).alpha(), 255);
        QVERIFY(qAbs(kept.pixelColor(40, 30).red() - 200) <= 2);

        const GuardedImage::Result flat =
            GuardedImage::readData(png, QStringLiteral("thumbnail"), GuardedImage::thumbnail(QSize(80, 60)));
        QCOMPARE(flat.outcome, DecodeResult::Reduced);
        QCOMPARE(flat.image.format(), QImage::Format_RGB888);
    }

    // A thumbnail of a picture the open road reduces is scaled from the open's decode instead of
    // decoding the file again; a file rewritten since is decoded anew.
    void thumbnailOfAnOpenedHugePicture()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("huge.png"));
        // Over the open road's size limit, yet quick to inflate.
        QVERIFY(writeFile(path, pngBomb(6000, 6000, 90)));
        const GuardedImage::Result opened = GuardedImage::read(path);
        QCOMPARE(opened.outcome, DecodeResult::Reduced);
        const int shared = GuardedImage::sharedThumbnails();

        const GuardedImage::Result thumbnail = GuardedImage::read(path, GuardedImage::thumbnail(QSize(200, 150)));
        QCOMPARE(thumbnail.outcome, DecodeResult::Reduced);
        QCOMPARE(thumbnail.image.size(), QSize(200, 200));
        QCOMPARE(thumbnail.image.pixel(120, 80), qRgb(90, 90, 90));
        QCOMPARE(GuardedImage::sharedThumbnails(), shared + 1);
        // Larger than what is kept of the open: decoded.
        const GuardedImage::Result large = GuardedImage::read(path, GuardedImage::thumbnail(QSize(1500, 1500)));
        QCOMPARE(large.image.size(), QSize(1500, 1500));
        QCOMPARE(GuardedImage::sharedThumbnails(), shared + 1);

        QVERIFY(writeFile(path, pngBomb(6000, 6000, 200)));
        const GuardedImage::Result rewritten = GuardedImage::read(path, GuardedImage::thumbnail(QSize(200, 150)));
        QCOMPARE(rewritten.image.pixel(120, 80), qRgb(200, 200, 200));
        QCOMPARE(GuardedImage::sharedThumbnails(), shared + 1);
        QCOMPARE(GuardedImage::reservedBytes(), qint64(0));
    }

    // Many readers at once share one budget; none is left reserved afterwards.
    void parallelReadsReleaseTheBudget()
    {
        const QByteArray jpeg = encoded(photoLike(1600, 1200), "JPG");
        const QByteArray png = encoded(photoLike(1200, 900), "PNG");
        QVector<int> items(24);
        std::iota(items.begin(), items.end(), 0);
        const std::function<QSize(const int &)> read = [&](const int &i) {
            GuardedImage::Options options = GuardedImage::thumbnail(QSize(80, 60));
            options.limits.maxDecodeBytes = GuardedImage::SharedDecodeBytes;
            return GuardedImage::readData(i % 2 ? jpeg : png, QStringLiteral("picture"), options).image.size();
        };
        const QList<QSize> sizes = QtConcurrent::blockingMapped<QList<QSize>>(items, read);
        for (const QSize &s : sizes)
            QCOMPARE(s, QSize(80, 60));
        QCOMPARE(GuardedImage::reservedBytes(), qint64(0));
    }
};

int main(int argc, char *argv[])
{
    TestSupport::isolateEnvironment();
    QApplication app(argc, argv);
    TestSupport::configureApplication(TESTSUPPORT_APP_NAME);
    if (qEnvironmentVariableIsSet("GUARDED_CHILD"))
        return runChild();
    TestGuardedImage tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_guardedimage.moc"
