// Hostile and huge pictures and state files: opening decides from the header, decodes reduced or
// refuses; the state-file reader keeps its pictures and masks within a budget. Each hostile file
// is opened in a child process of this test, which reports its peak resident memory.
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QImageWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <vector>
#include <tiffio.h>

#include "presets/document.h"
#include "engine/engine.h"
#include "hostilefiles.h"
#include "iofixtures.h"
#include "io/areascaler.h"
#include "io/guardedimage.h"
#include "io/imageopen.h"
#include "io/imagereader.h"
#include "io/openimagefile.h"
#include "notices/safenetwork.h"
#include "presets/preset.h"
#include "presets/presetfile.h"

using namespace HostileFiles;

namespace {

// True means the file opened and the whole array was accepted; a short write counts as failure. An
// existing file is truncated first, and the destructor closes it on return, so callers can hand
// the path to a child process straight away.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Files the tests write double as the seed corpus of the open road's fuzz target.
void keepAsSeed(const QByteArray &bytes, const QString &name)
{
    // The corpus folder sits beside the test's binary directory, not in the temporary directory,
    // so the seeds outlive the run. A failed write is ignored here: the callers have already
    // checked their own copy of the file.
    const QString dir = QDir(QStringLiteral(TEST_BIN_DIR)).filePath(QStringLiteral("../fuzz-corpus/imageopen"));
    QDir().mkpath(dir);
    writeFile(QDir(dir).filePath(name), bytes);
}

// Linux counts ru_maxrss in KiB, so 204800 becomes 200 MiB. The value is a high-water mark that
// does not fall when memory is freed. A caller therefore takes it once before the work and once
// after, and a reading taken in the long-lived test process would tell nothing about one file.
qint64 peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Converting to RGB888 first drops alpha, so an opaque black picture counts as blank, and it fixes
// the row at three bytes a pixel whatever the source format. Looping to 3 * width keeps the
// padding at the end of a scan line out of the answer. A null image has no rows and gives false.
bool anyPixelSet(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *line = rgb.constScanLine(y);
        for (int x = 0; x < 3 * rgb.width(); ++x)
            if (line[x])
                return true;
    }
    return false;
}

// Mean and largest channel difference of two images of one size.
struct Difference {
    // The defaults are the worst case, not zero: difference() returns them untouched when the
    // sizes differ, so the callers' tolerance checks fail instead of passing on a comparison that
    // never ran.
    double mean = 1e9;
    int max = 255;
    double above16 = 1; // share of channel values differing by more than 16
};

// Both images are brought to RGB888 and compared byte by byte, so alpha and the original formats
// play no part. Images of different size are not compared and come back with the failing defaults
// of Difference.
Difference difference(const QImage &a, const QImage &b)
{
    Difference d;
    if (a.size() != b.size())
        return d;
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    qint64 sum = 0, count = 0, large = 0;
    // The default of 255 has to go before the loop, or qMax() would keep it and report the largest
    // possible difference for equal images.
    d.max = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row), *q = y.constScanLine(row);
        for (int i = 0; i < 3 * x.width(); ++i) {
            const int diff = qAbs(int(p[i]) - int(q[i]));
            sum += diff;
            large += diff > 16;
            d.max = qMax(d.max, diff);
            ++count;
        }
    }
    // The divisor counts channel values, not pixels. For 200 x 150 pixels it is 90000, so 450
    // values differing by more than 16 give an above16 of 0.005.
    d.mean = double(sum) / count;
    d.above16 = double(large) / count;
    return d;
}

// ---------------------------------------------------------------------------------------------
// The child: opens or reads one file and prints what happened on one line.

// A state file of `count` copies of one brushed region in the list `list`, each with a brush of
// radius `brush`, and, when healSide is set, a heal picture whose header claims healSide².
QByteArray stateFile(const char *list, int count, float brush, int healSide)
{
    // The regions are made as a real Preset and pass through StateFile, so apart from the sizes
    // chosen here the file has the form the program writes itself.
    Preset written;
    RegionPreset region;
    region.brushPreset.size = brush;
    region.path.moveTo(100, 100);
    region.path.lineTo(160, 140);
    QVector<RegionPreset> regions(count, region);
    // "patch" selects the patch list and any other name the adjustment list. The same test picks
    // the key prefix below, and the two must agree or the heal pictures would belong to regions
    // that are not in the file.
    if (qstrcmp(list, "patch") == 0)
        written.patchPreset = regions;
    else
        written.spotAdjustmentPreset = regions;
    QVariantMap map = StateFile::toMap(written, 1.0f);
    // The heal bytes go into the finished map, not into a RegionPreset, so no picture of the
    // claimed size has to exist here. The keys follow the list's index, for example
    // patchPreset[0].heal up to patchPreset[39].heal for 40 regions.
    if (healSide > 0) {
        const QByteArray heal = jpegClaiming(healSide, healSide);
        const QString name = qstrcmp(list, "patch") == 0 ? QStringLiteral("patchPreset") : QStringLiteral("spotAdjustmentPreset");
        for (int i = 0; i < count; ++i)
            map.insert(name + QStringLiteral("[%1].heal").arg(i), heal);
    }
    return StateFile::serialize(map);
}

// Works on what the parent put in the environment: HOSTILE_CHILD selects the branch, HOSTILE_FILE
// the file. It prints one RESULT line and returns 0, or returns 2 without that line when its own
// setup fails, which the parent tells apart from a refusal. What a refusal looks like is left to
// the parent, so a refused file also ends in 0.
int runChild()
{
    const QString kind = qEnvironmentVariable("HOSTILE_CHILD");
    const QString path = qEnvironmentVariable("HOSTILE_FILE");
    QTemporaryDir dir;
    // Created before any file is touched, because the report is later built from the messages it
    // gathered while the file was being opened.
    TestSupport::MessageCatcher catcher;
    QElapsedTimer timer;
    qint64 baseline = 0;
    QString report;

    if (kind == QLatin1String("road")) {
        // One road a picture the user did not choose as a photo may come by.
        const QString road = qEnvironmentVariable("HOSTILE_ROAD");
        // Taken as late as possible, so that the memory of starting the application is in the
        // baseline and the rise up to the final reading belongs to this road.
        baseline = peakRssMiB();
        timer.start();
        QImage image;
        // Stays -1 on the roads that give back only a picture (strip, catalogue, notice). For
        // those the parent judges by width and height, which are 0 for a null image.
        int result = -1;
        if (road == QLatin1String("open")) {
            result = int(ImageOpen::decodeForOpen(path, false, image));
        } else if (road == QLatin1String("strip")) {
            // readScaled() is called directly, so the decoding runs on this thread and has
            // finished when the report is made.
            OpenImageFile worker({}, QString(), 122, 92, 0, 0, 0);
            image = worker.readScaled(path);
        } else if (road == QLatin1String("catalogue")) {
            image = GuardedImage::load(path, QSize(122, 122));
        } else if (road == QLatin1String("metadata")) {
            // wait() must come before the question: the answer is read once the reader has
            // finished its run, not while it is still at work.
            ImageReader reader;
            reader.setPath(path);
            reader.start();
            reader.wait();
            result = reader.hasMetadataCarrier();
        } else if (road == QLatin1String("notice")) {
            QFile file(path);
            // Returning here leaves out the RESULT line, and the exit code 2 makes runRoad()
            // report a failed child instead of a refused picture.
            if (!file.open(QIODevice::ReadOnly))
                return 2;
            image = decodeNoticePicture(file.readAll());
        } else {
            return 2;
        }
        // Takes the reason from the text after the last comma of the refusal; with several
        // refusals the last one wins. Spaces become underscores because parseReport() splits the
        // line at spaces: "image refused: x, needs more memory than allowed" is sent as
        // needs_more_memory_than_allowed.
        QString said;
        for (const QString &m : catcher.messages())
            if (m.contains(QLatin1String("image refused:")))
                said = m.section(QLatin1Char(','), -1).trimmed().replace(QLatin1Char(' '), QLatin1Char('_'));
        // The message text goes in last, since arg() looks for place markers in the string built
        // so far and would take a percent sign with a digit in that text for one of its own.
        // Booleans print as 0 or 1, which is how the parent compares them.
        report = QStringLiteral("result=%1 ms=%2 width=%3 height=%4 refusal=%5 reserved=%6 said=%7")
                     .arg(result)
                     .arg(timer.elapsed())
                     .arg(image.width())
                     .arg(image.height())
                     .arg(catcher.contains(QStringLiteral("image refused:")))
                     .arg(GuardedImage::reservedBytes())
                     .arg(said);
    } else if (kind == QLatin1String("picture")) {
        // A small photo is opened first, so that there is a document a refused file could damage.
        // If even this photo does not open, the run says nothing about the hostile file and ends
        // with 2.
        Engine *engine = Engine::instance();
        const QString first = dir.filePath(QStringLiteral("first.png"));
        photoLike(40, 30).save(first);
        if (engine->open(first) != Engine::OpenSuccess)
            return 2;
        // Lets work queued by the first opening run now, so that it neither changes the document
        // after its state has been noted nor counts towards the hostile file's time.
        QCoreApplication::processEvents();
        Document *previous = engine->currentDocument();
        // An edit marks the document: if a refused file reset or replaced the preset, the value 17
        // would be gone.
        previous->preset.exposure.value = 17;
        // The cache key stands for this very image content. Loading the same photo again would
        // give another key, so comparing keys shows the pixels were left alone without keeping a
        // second copy of them.
        const qint64 pixels = previous->images[DocumentImage::Source].cacheKey();
        baseline = peakRssMiB();

        timer.start();
        const int result = int(engine->open(path));
        // Read before the events are processed, so the time is that of open() itself; the queued
        // work still counts towards the peak memory.
        const qint64 ms = timer.elapsed();
        QCoreApplication::processEvents();
        const Document *now = engine->currentDocument();
        const QImage image = now ? now->images[DocumentImage::Source] : QImage();
        // A refused file has to leave four things standing: one document, the same object, its
        // edit, and the same pixels. After a successful opening this is expected to be 0, and the
        // parent looks at it only for refusals.
        const bool kept = engine->documents.size() == 1 && now == previous && now->preset.exposure.value == 17
            && image.cacheKey() == pixels;
        // Width, height and the nonzero flag describe the current document. After a refusal that
        // is still the first photo of 40 x 30, not the hostile file.
        report = QStringLiteral("result=%1 ms=%2 width=%3 height=%4 nonzero=%5 kept=%6 refusal=%7")
                     .arg(result)
                     .arg(ms)
                     .arg(image.width())
                     .arg(image.height())
                     .arg(anyPixelSet(image))
                     .arg(kept)
                     .arg(catcher.contains(QStringLiteral("image refused:")));
    } else {
        // The photo the state belongs to, and an edit in progress that a refused file must keep.
        const QStringList photo = qEnvironmentVariable("HOSTILE_PHOTO").split(QLatin1Char('x'));
        // The size arrives as text such as "640x480" and is split at the x. The picture is filled
        // because QImage leaves new pixels undefined, and originImg shares the same pixels until
        // one of the two is written to.
        Preset target;
        target.mainImg = QImage(photo.value(0).toInt(), photo.value(1).toInt(), QImage::Format_RGB888);
        target.mainImg.fill(Qt::gray);
        target.originImg = target.mainImg;
        target.exposure.value = 17;
        Document document;
        // A second mark, outside the preset: fromFile() is also handed the document, so a refused
        // file could disturb the view scale while leaving the preset alone.
        document.viewScale = 3.0f;
        // The copy must be made after the marks are set and before reading, as it is what the
        // target is compared with afterwards.
        const Preset before = target;
        baseline = peakRssMiB();

        timer.start();
        // Takes the folder with its closing slash, not the file. The parent therefore has to store
        // the state under the name "preset" in a folder of its own.
        const bool read = target.fromFile(QFileInfo(path).path() + QLatin1Char('/'), &document);
        const qint64 ms = timer.elapsed();
        int masks = 0, heals = 0;
        // Goes over pointers to the two lists, so no list is copied, and counts the regions that
        // came back with a mask or a heal picture. These counts show what the reader really kept
        // in memory after a successful read.
        for (const QVector<RegionPreset> *list : {&target.patchPreset, &target.spotAdjustmentPreset}) {
            for (const RegionPreset &r : *list) {
                masks += !r.mask.isNull();
                heals += !r.heal.isNull();
            }
        }
        // Exact comparison of the floating-point scale is right here: 3.0f was assigned above, not
        // computed, and any other value means the reader wrote to it.
        const bool kept = target.isEqual(before, true, true) && target.exposure.value == 17 && document.viewScale == 3.0f;
        report = QStringLiteral("result=%1 ms=%2 masks=%3 heals=%4 kept=%5 refusal=%6 implausible=%7")
                     .arg(read)
                     .arg(ms)
                     .arg(masks)
                     .arg(heals)
                     .arg(kept)
                     .arg(catcher.contains(QStringLiteral("damaged state file")))
                     .arg(catcher.contains(QStringLiteral("implausible outline")));
    }
    // The peak is read last, after the report has been put together, so it covers the whole run.
    // Flushing here sends the line down the pipe even if the process dies while tearing down; the
    // parent then fails on the exit status but can still show the report.
    std::printf("RESULT %s baseline=%lld rss=%lld\n", qPrintable(report), baseline, peakRssMiB());
    std::fflush(stdout);
    return 0;
}

// Finds the RESULT line wherever it stands in the output, so other lines printed before it do no
// harm. "RESULT result=2 ms=15" gives result -> 2 and ms -> 15, and an empty value as in "said="
// is kept as an empty string. Without the marker the map is empty, which the callers treat as a
// failed child.
QMap<QString, QString> parseReport(const QString &out)
{
    QMap<QString, QString> values;
    const int at = out.indexOf(QLatin1String("RESULT "));
    if (at < 0)
        return values;
    // The 7 skips the marker "RESULT " with its space. The values themselves must hold no space,
    // or they would be cut apart in the split below.
    const QString line = out.mid(at + 7).section(QLatin1Char('\n'), 0, 0);
    for (const QString &pair : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        values.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return values;
}

using Generator = std::function<QByteArray()>;

// A TIFF of photoLike() pixels written through libtiff in the given layout.
struct TiffLayout {
    // The defaults describe the plainest file: 8-bit RGB, interleaved, in strips, first row at the
    // top. Tiled layouts are to be 8-bit and interleaved, because writeTiff() fills a tile with
    // one byte per sample and all samples of a pixel side by side.
    quint16 photometric = PHOTOMETRIC_RGB;
    quint16 bits = 8;
    quint16 samples = 3;
    bool planar = false;
    bool tiled = false;
    // Only the tag changes. writeTiff() stores the rows in the same order either way, so another
    // value makes a file that a reader has to turn before showing it.
    quint16 orientation = ORIENTATION_TOPLEFT;
};

// False means the file could not be created or that a row or tile was not written; the generators
// then return no bytes.
bool writeTiff(const QString &path, int w, int h, const TiffLayout &l)
{
    const QImage source = photoLike(w, h);
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    // TIFFSetField() takes variable arguments, so the compiler converts nothing: each value has to
    // be passed in the type libtiff reads for that tag, here 32 bits.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, quint32(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, quint32(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, l.orientation);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, l.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // Two samples are grey and alpha, four are RGB and alpha. The extra one is declared as
    // unassociated alpha, meaning the colours are not multiplied by it.
    if (l.samples == 4 || l.samples == 2) {
        const quint16 extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    std::vector<quint16> map(256);
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        // Colour map entries have 16 bits, and multiplying by 257 spreads 0..255 over 0..65535.
        // Red rises, green falls and blue runs through its range five times with the index (i = 52
        // gives 260 & 255 = 4), so a reader that swaps channels or treats the index as grey gives
        // clearly different colours.
        std::vector<quint16> r(256), g(256), b(256);
        for (int i = 0; i < 256; ++i) {
            r[size_t(i)] = quint16(i * 257);
            g[size_t(i)] = quint16((255 - i) * 257);
            b[size_t(i)] = quint16(((i * 5) & 255) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    const int bytes = l.bits / 8;
    // Sample c of pixel (x, y): the colour's channel, grey for one-channel layouts.
    auto sample = [&](int x, int y, int c) -> quint16 {
        // Layouts with fewer than three samples get the mean of the colour for every sample, so in
        // a grey and alpha file the alpha equals the grey. A fourth sample is the constant 200.
        // With 16 bits the low byte varies by column: v = 100 in column 3 becomes 25703, or
        // 0x6467, whose high byte is still 100.
        const uchar *p = source.constScanLine(y) + 3 * x;
        const int v = l.samples < 3 ? (p[0] + p[1] + p[2]) / 3 : (c < 3 ? p[c] : 200);
        return l.bits == 16 ? quint16(v * 257 + (x & 7)) : quint16(v);
    };
    bool ok = true;
    if (l.tiled) {
        // The TIFF format wants tile sides in multiples of 16, so this is the smallest tile. Both
        // tags must be set before TIFFTileSize() is asked for the buffer size.
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
        std::vector<uchar> tile(size_t(TIFFTileSize(tif)));
        for (int ty = 0; ty < h && ok; ty += 16)
            for (int tx = 0; tx < w && ok; tx += 16) {
                // Tiles are stored whole even where they stick out of the picture. Of 300 rows the
                // last tile row, starting at 288, covers only 12, and clearing the buffer keeps
                // the previous tile's pixels out of the other 4.
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = 0; y < 16 && ty + y < h; ++y)
                    for (int x = 0; x < 16 && tx + x < w; ++x)
                        for (int c = 0; c < l.samples; ++c)
                            tile[size_t((y * 16 + x) * l.samples + c)] = uchar(sample(tx + x, ty + y, c));
                ok = TIFFWriteTile(tif, tile.data(), quint32(tx), quint32(ty), 0, 0) >= 0;
            }
    } else {
        // Seven rows do not divide the heights used here: 300 rows make 42 full strips and a last
        // one of 6, so a short final strip is part of the test.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 7u);
        // Separate planes are written as one full pass over the picture per sample, with one
        // sample per pixel in the row. Interleaved data takes a single pass with the samples side
        // by side. The plane loop has to be the outer one, because compressed scan lines must be
        // written in order within a strip and each strip belongs to one plane.
        const int planes = l.planar ? l.samples : 1;
        const int perPixel = l.planar ? 1 : l.samples;
        std::vector<uchar> row(size_t(w) * perPixel * bytes);
        for (int plane = 0; plane < planes && ok; ++plane)
            for (int y = 0; y < h && ok; ++y) {
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < perPixel; ++c) {
                        const quint16 v = sample(x, y, l.planar ? plane : c);
                        const size_t i = size_t(x * perPixel + c);
                        if (bytes == 2)
                            reinterpret_cast<quint16 *>(row.data())[i] = v;
                        else
                            row[i] = uchar(v);
                    }
                ok = TIFFWriteScanline(tif, row.data(), quint32(y), quint16(plane)) >= 0;
            }
    }
    // Closing writes the directory, without which the file cannot be read, and frees the handle
    // also after a failed row.
    TIFFClose(tif);
    return ok;
}

// The open road as it was: decode the whole picture, then the size limit's smooth scaling.
QImage decodeThenScale(const QString &path, qint64 maxBytes)
{
    // A failed decode gives a null image, whose size matches no expected size, so the callers'
    // size comparison fails.
    QImage image;
    if (!ImageOpen::decodeImage(path, false, image))
        return QImage();
    ImageOpen::limitImage(image, maxBytes);
    return image;
}

} // namespace

// Lets QTest keep a Generator in a data table. The macro specialises a template and so has to
// stand at global scope, outside the unnamed namespace. The tables hold recipes instead of bytes:
// a file is made when its row runs, not for all rows up front.
Q_DECLARE_METATYPE(Generator)

class TestHostileFiles : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object and removes its contents with it. Tests share it, so rows
    // that must not see each other's files make numbered folders inside.
    QTemporaryDir m_dir;

    // Reads `path` by one road in a child process; its report, empty (after a failed check) when
    // the child did not finish cleanly.
    static QMap<QString, QString> runRoad(const QString &road, const QString &path)
    {
        // The child is this same program: main() sees HOSTILE_CHILD and goes to runChild() instead
        // of the tests. A fresh process per file is needed because the peak memory of a process
        // does not go down again, so one heavy file would hide the figures of those after it.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOSTILE_CHILD"), QStringLiteral("road"));
        env.insert(QStringLiteral("HOSTILE_ROAD"), road);
        env.insert(QStringLiteral("HOSTILE_FILE"), path);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        // The wait is up to five minutes, room for a loaded machine. A child still running after
        // that is reported as failed, and the QProcess destructor kills it.
        const bool finished = child.waitForFinished(300000);
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QMap<QString, QString> r = parseReport(out);
        // An empty map stands for every way the child can fail: timeout, crash, exit code 2 or no
        // RESULT line. Callers check for it first, since a missing key reads as an empty string
        // and would give a misleading message further on.
        if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || r.isEmpty()) {
            qWarning().noquote() << out + QString::fromUtf8(child.readAllStandardError());
            return {};
        }
        return r;
    }

    // The 40000 x 40000 PNG the foreign pictures hold or name: made once, it takes half a second
    // of a core (several under load), and every row wants it twice.
    static const QByteArray &hugePng()
    {
        // Made on the first call and kept until the program ends. The table of
        // foreignPictures_data() only stores lambdas that call this, so building the table does
        // not yet pay for it.
        static const QByteArray png = pngBilevel(40000, 40000);
        return png;
    }

private slots:
    // Each file is opened (pictures, with a small photo already open) or read into a state of a
    // photo (state files) in a child process: it finishes with a reduced picture within the
    // limit or a refusal that leaves the open photo or state as it was, and never takes 600 MB.
    void hostileFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Generator>("generate");
        QTest::addColumn<QString>("photo");    // state files: the photo's size
        QTest::addColumn<QString>("expected"); // "refused", "reduced", "opened", or for state files "read"
        // Compared with the opened size in the picture rows that are not refused. State files
        // leave it empty.
        QTest::addColumn<QSize>("declared");

        // The header alone claims 3.6 billion pixels, so the refusal has to come from the declared
        // size, before memory is asked for.
        QTest::newRow("JPEG, frame header patched to 60000 x 60000")
            << "picture" << Generator([] { return jpegClaiming(60000, 60000); }) << QString() << "refused"
            << QSize(60000, 60000);
        QTest::newRow("TIFF 30000 x 30000, strips sharing one blob")
            << "picture" << Generator([] { return sharedStripTiff(30000, 30000, 1000); }) << QString() << "refused"
            << QSize(30000, 30000);
        // 12000 x 12000 at three bytes a pixel is 432 MB, still under the declared-size ceiling,
        // so this one has to be opened smaller instead of being refused like the 30000 x 30000
        // file above.
        QTest::newRow("TIFF 12000 x 12000, strips sharing one blob")
            << "picture" << Generator([] { return sharedStripTiff(12000, 12000, 500); }) << QString() << "reduced"
            << QSize(12000, 12000);
        // Held whole at three bytes a pixel this would take 1.2 GB. It can stay below the 600 MiB
        // checked in hostileFiles() only if the full picture never exists in memory in that form.
        QTest::newRow("PNG bomb 20000 x 20000")
            << "picture" << Generator([] { return pngBomb(20000, 20000, 200); }) << QString() << "reduced"
            << QSize(20000, 20000);
        QTest::newRow("GIF, logical screen 16000 x 16000")
            << "picture" << Generator([] { return gifScreen(16000, 16000); }) << QString() << "reduced"
            << QSize(16000, 16000);
        QTest::newRow("GIF of one colour 10000 x 10000")
            << "picture" << Generator([] { return gifOneColour(10000, 10000); }) << QString() << "reduced"
            << QSize(10000, 10000);
        // One megapixel is harmless by size, so the declared size cannot be the ground for
        // refusing it; the cost lies in the number of scans.
        QTest::newRow("progressive JPEG of 60000 scans, 1000 x 1000")
            << "picture" << Generator([] { return jpegScans(1000, 1000, 60000); }) << QString() << "refused"
            << QSize(1000, 1000);
        // The chunks would unpack to 7.2 GB of text beside a picture of 16 x 16. The picture is to
        // open at its own size, so the text must be neither gathered nor taken as a reason to
        // refuse.
        QTest::newRow("PNG of 900 compressed text chunks of 8 MB")
            << "picture" << Generator([] { return pngTextChunks(900, 8000000); }) << QString() << "opened"
            << QSize(16, 16);
        // A brush radius of 5000 on a photo 640 wide makes the outlines implausible. The file is
        // still read, with the regions kept and their masks left out.
        QTest::newRow("state file, 40 brushes of 5000 on a small photo")
            << "state" << Generator([] { return stateFile("patch", 40, 5000.0f, 0); }) << "640x480" << "read"
            << QSize();
        // A radius of 1500 spans about 3000 pixels, less than twice either side of a 3000 x 2000
        // photo. The outlines are therefore plausible one by one, and it is the sum of 40 masks
        // that has to be refused.
        QTest::newRow("state file, 40 brushes of 1500 past the budget")
            << "state" << Generator([] { return stateFile("adjustment", 40, 1500.0f, 0); }) << "3000x2000"
            << "refused" << QSize();
        // The brushes are small here, so the refusal must come from the heal pictures: 40 headers
        // claiming 4000 x 4000 make 640 million pixels.
        QTest::newRow("state file, 40 heal pictures of 4000 x 4000")
            << "state" << Generator([] { return stateFile("patch", 40, 20.0f, 4000); }) << "640x480" << "refused"
            << QSize();
    }

    void hostileFiles()
    {
        QFETCH(QString, kind);
        QFETCH(Generator, generate);
        QFETCH(QString, photo);
        QFETCH(QString, expected);
        QFETCH(QSize, declared);

        // The function runs once per row, and the static counter gives each row its own folder.
        // State files need that, since they all have to carry the same file name.
        static int run = 0;
        const QString folder = m_dir.filePath(QStringLiteral("hostile%1").arg(++run));
        QVERIFY(QDir().mkpath(folder));
        // Pictures are named .jpg whatever they contain, so the TIFF, PNG and GIF rows succeed
        // only when the format is taken from the content.
        const QString path = folder + (kind == QLatin1String("state") ? QStringLiteral("/preset") : QStringLiteral("/picture.jpg"));
        const QByteArray bytes = generate();
        QVERIFY(!bytes.isEmpty());
        QVERIFY(writeFile(path, bytes));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOSTILE_CHILD"), kind);
        env.insert(QStringLiteral("HOSTILE_FILE"), path);
        env.insert(QStringLiteral("HOSTILE_PHOTO"), photo);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(300000));
        // Read before the checks on how the child ended, so that the output is at hand for the
        // message when no report can be found in it.
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QMap<QString, QString> r = parseReport(out);
        QVERIFY2(!r.isEmpty(), qPrintable(out + QString::fromUtf8(child.readAllStandardError())));
        qInfo().noquote() << QStringLiteral("%1 bytes: %2 ms, peak %3 MiB (%4 MiB before)")
                                 .arg(bytes.size())
                                 .arg(r.value("ms"), r.value("rss"), r.value("baseline"));
        // An absolute limit in MiB that includes what the application itself needs, unlike the
        // TIFF and foreign-picture tests, which limit the rise above the baseline.
        QVERIFY2(r.value("rss").toLongLong() < 600, qPrintable(r.value("rss")));

        if (kind == QLatin1String("picture")) {
            // A failed opening alone is not enough: the refusal message shows it was a decision
            // and not a decoder error, and "kept" shows the open photo came through unharmed.
            if (expected == QLatin1String("refused")) {
                QCOMPARE(r.value("result").toInt(), int(Engine::OpenFailed));
                QCOMPARE(r.value("refusal"), QString("1"));
                QCOMPARE(r.value("kept"), QString("1"));
            } else if (expected == QLatin1String("opened")) {
                QCOMPARE(r.value("result").toInt(), int(Engine::OpenSuccess));
                QCOMPARE(QSize(r.value("width").toInt(), r.value("height").toInt()), declared);
            } else {
                QCOMPARE(r.value("result").toInt(), int(Engine::OpenReduced));
                const QSize opened(r.value("width").toInt(), r.value("height").toInt());
                // The size must be the one reducedSize() predicts from the declared size. The two
                // checks after it do not rely on that function: the bytes stay within the limit,
                // and the sides keep their ratio to within 0.01.
                QCOMPARE(opened, ImageOpen::reducedSize(declared));
                QVERIFY(qint64(opened.width()) * opened.height() * 3 <= ImageOpen::MaxImageBytes);
                QVERIFY(qAbs(double(opened.width()) / opened.height() - double(declared.width()) / declared.height())
                        < 0.01);
                // Size checks would also pass for a buffer that was allocated but never filled, so
                // at least one colour value must differ from zero.
                QCOMPARE(r.value("nonzero"), QString("1"));
            }
        } else if (expected == QLatin1String("refused")) {
            // On this branch result is the boolean of fromFile(), not an Engine value, so 0 means
            // the file was rejected.
            QCOMPARE(r.value("result"), QString("0"));
            QCOMPARE(r.value("refusal"), QString("1"));
            QCOMPARE(r.value("kept"), QString("1"));
        } else {
            // Outlines wider than twice the photo are kept without a mask.
            QCOMPARE(r.value("result"), QString("1"));
            // No mask may have been built for the 40 outlines. The message checked next shows that
            // they were dropped for their size and not simply absent from the file.
            QCOMPARE(r.value("masks"), QString("0"));
            QCOMPARE(r.value("implausible"), QString("1"));
        }
    }

    // TIFFs whose sample counts or strips and tiles ask the decoder for far more than the pixels
    // they declare, on every road a TIFF is read by: opened, as a folder-strip neighbour, as a
    // catalogue picture or background, and by the metadata reader. Each is refused before a
    // decoder allocates by them (or, for the metadata reader, read without its pixels), in a
    // child process that stays within a few MiB of where it started.
    void tiffLayouts_data()
    {
        QTest::addColumn<Generator>("generate");
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("why");
        // Every file is combined with every road, 6 x 4 = 24 rows. The order of this list matters
        // a little: with "open" first, the seeds written by tiffLayouts() get the run numbers 1,
        // 5, 9 and so on.
        const QStringList roads{QStringLiteral("open"), QStringLiteral("strip"), QStringLiteral("catalogue"),
                                QStringLiteral("metadata")};
        // A null "why" marks a file whose picture is sound and has to open. It becomes an empty
        // string in the table, which tiffLayouts() tests for.
        struct File {
            const char *label;
            Generator generate;
            const char *why;
        };
        // The sample counts make small pictures costly: 400 x 300 pixels with 5633 samples are
        // about 676 million values in one strip, while the picture is 360000 bytes in RGB. The
        // tile of 16384 x 16384 with three samples holds about 805 million values for the same
        // small picture.
        const File files[] = {
            {"palette of 5633 samples, 400 x 300 in one strip", [] { return samplesTiff(400, 300, 3, 5633, 300); },
             "a palette picture with more than one sample per pixel"},
            {"palette of 5633 samples, 1000 x 1000", [] { return samplesTiff(1000, 1000, 3, 5633, 1000); },
             "a palette picture with more than one sample per pixel"},
            {"grey with 5632 extra samples, 1000 x 1000 in one strip",
             [] { return samplesTiff(1000, 1000, 1, 5633, 1000); }, "needs more memory than allowed"},
            {"RGB of two samples", [] { return samplesTiff(400, 300, 2, 2, 300); },
             "fewer samples per pixel than its colour model has"},
            {"RGB 400 x 300 in one tile of 16384 x 16384", [] { return samplesTiff(400, 300, 2, 3, 0, 16384); },
             "needs more memory than allowed"},
            // Only the metadata reader's library decodes the thumbnail; the picture itself opens.
            {"EXIF thumbnail of 20000 x 20000", [] { return exifThumbnailTiff(20000); }, nullptr},
        };
        // The rows hold copies of the generator and the strings, as this array is gone by the time
        // they run.
        for (const File &f : files)
            for (const QString &road : roads)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(f.label), road)))
                    << f.generate << road << QString::fromLatin1(f.why);
    }

    void tiffLayouts()
    {
        QFETCH(Generator, generate);
        QFETCH(QString, road);
        QFETCH(QString, why);
        static int run = 0;
        const QString folder = m_dir.filePath(QStringLiteral("tiff%1").arg(++run));
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(QStringLiteral("picture.tif"));
        const QByteArray bytes = generate();
        QVERIFY(writeFile(path, bytes));
        // The same bytes come round once for each road, so they are stored as a seed on one of
        // them only.
        if (road == QLatin1String("open"))
            keepAsSeed(bytes, QStringLiteral("samples%1.tif").arg(run));

        const QMap<QString, QString> r = runRoad(road, path);
        QVERIFY(!r.isEmpty());
        qInfo().noquote() << QStringLiteral("%1 bytes: %2 ms, peak %3 MiB (%4 MiB before)")
                                 .arg(bytes.size())
                                 .arg(r.value("ms"), r.value("rss"), r.value("baseline"));
        // The rise above the baseline is limited, not the total, because the libraries loaded at
        // the start differ between systems. 32 MiB is far below the hundreds of megabytes these
        // layouts ask for.
        QVERIFY2(r.value("rss").toLongLong() - r.value("baseline").toLongLong() < 32,
                 qPrintable(r.value("rss") + QStringLiteral(" MiB after ") + r.value("baseline")));
        // Whatever was reserved from the shared decoding budget has to be given back by the end,
        // on refusal as on success. A reservation left behind would make later pictures fail for
        // want of memory.
        QCOMPARE(r.value("reserved"), QString("0"));
        // This road yields no picture, so its width is 0 in any case and says nothing; memory and
        // reservations are what can be checked.
        if (road == QLatin1String("metadata"))
            return;
        if (why.isEmpty()) {
            QVERIFY(r.value("width").toInt() > 0);
            return;
        }
        QCOMPARE(r.value("width"), QString("0"));
        // Only the open road reports a DecodeResult. On the strip and catalogue roads result stays
        // -1, and the null picture is the evidence of refusal.
        if (road == QLatin1String("open")) {
            QCOMPARE(r.value("result").toInt(), int(ImageOpen::DecodeResult::Refused));
            // The expected text gets the same underscores the child put into its message,
            // otherwise the two could not match.
            QVERIFY2(r.value("said").contains(QString(why).replace(QLatin1Char(' '), QLatin1Char('_'))),
                     qPrintable(r.value("said")));
        }
    }

    // Pictures in formats no photo is read in, each hiding a 40000 x 40000 PNG and named as a
    // photo, on every road a picture comes by: opened, as a folder-strip neighbour, as a
    // catalogue picture and as a notice picture. Each is refused before any decoder sees it (the
    // toolkit's icon and vector plugins would decode the hidden PNG whole), in a child process
    // that stays within a few MiB of where it started.
    void foreignPictures_data()
    {
        // The name is a column because part of the test is the disguise: icons and vector pictures
        // carry the endings .png and .jpg.
        QTest::addColumn<QString>("name");
        QTest::addColumn<Generator>("generate");
        QTest::addColumn<QString>("road");
        const QStringList roads{QStringLiteral("open"), QStringLiteral("strip"), QStringLiteral("catalogue"),
                                QStringLiteral("notice")};
        struct File {
            const char *label, *name;
            Generator generate;
        };
        // The first two files carry the PNG inside themselves. The third only names "huge.png",
        // which works because foreignPictures() puts that file in the same folder.
        const File files[] = {
            {"icon of 1 x 1 holding the PNG", "icon.png", [] { return icoHolding(hugePng()); }},
            {"vector picture with the PNG inside", "vector.png", [] { return svgWithPng(hugePng()); }},
            {"vector picture naming the PNG beside it", "tiny.jpg", [] { return svgImage("huge.png"); }},
        };
        // The lambdas are copied into the rows, and the large PNG is built when the first row
        // calls one of them.
        for (const File &f : files)
            for (const QString &road : roads)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(f.label), road)))
                    << QString::fromLatin1(f.name) << f.generate << road;
    }

    void foreignPictures()
    {
        QFETCH(QString, name);
        QFETCH(Generator, generate);
        QFETCH(QString, road);
        static int run = 0;
        const QString folder = m_dir.filePath(QStringLiteral("foreign%1").arg(++run));
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(name);
        QVERIFY(writeFile(path, generate()));
        // Written for every row under the exact name the third file refers to. If it were missing,
        // that file would look harmless simply because there was nothing to load.
        QVERIFY(writeFile(QDir(folder).filePath(QStringLiteral("huge.png")), hugePng()));
        QVERIFY(photoLike(64, 48).save(QDir(folder).filePath(QStringLiteral("photo.jpg"))));

        const QMap<QString, QString> r = runRoad(road, path);
        QVERIFY(!r.isEmpty());
        qInfo().noquote() << QStringLiteral("%1 ms, peak %2 MiB (%3 MiB before)").arg(r.value("ms"), r.value("rss"), r.value("baseline"));
        // Refusal shows in the same way on all four roads: no picture comes back and nothing stays
        // reserved.
        QCOMPARE(r.value("width"), QString("0"));
        QCOMPARE(r.value("reserved"), QString("0"));
        // Even at one bit a pixel, 40000 x 40000 takes 200 million bytes, about 190 MiB, so a
        // decoder that unpacked the hidden PNG would go far past 32 MiB.
        QVERIFY2(r.value("rss").toLongLong() - r.value("baseline").toLongLong() < 32,
                 qPrintable(r.value("rss") + QStringLiteral(" MiB after ") + r.value("baseline")));
        if (road == QLatin1String("open")) {
            QCOMPARE(r.value("result").toInt(), int(ImageOpen::DecodeResult::Refused));
            QCOMPARE(r.value("refusal"), QString("1"));
        }
    }

    // A real large photo: decoded in the DCT at the reduced size, it matches decoding it whole
    // and scaling it down, as opening did before.
    void largeJpegMatchesDecodeThenScale()
    {
        const QString path = m_dir.filePath(QStringLiteral("large.jpg"));
        QVERIFY(photoLike(12000, 9000).save(path, "JPG", 90));
        // The reference follows the old road to the same byte limit, so both pictures should come
        // out in the same size and can be compared value by value.
        const QImage before = decodeThenScale(path, ImageOpen::MaxImageBytes);
        QImage now;
        QCOMPARE(ImageOpen::decodeForOpen(path, false, now), ImageOpen::DecodeResult::Reduced);
        // 5912 x 4434 is exactly 4:3, like 12000 x 9000, and takes 78641424 bytes at three per
        // pixel. The literal guards against a change in rounding that would shift both roads
        // together and pass the comparison on the next line.
        QCOMPARE(now.size(), QSize(5912, 4434));
        QCOMPARE(now.size(), before.size());
        const Difference d = difference(now, before);
        qInfo("mean difference %.3f, largest %d, above 16: %.5f%%", d.mean, d.max, 100 * d.above16);
        // The test picture's fine checkerwork is where the DCT's scaling and area averaging part.
        QVERIFY2(d.mean < 1.0, qPrintable(QString::number(d.mean)));
        QVERIFY(d.above16 < 0.01);
    }

    // Above a (small) size limit each layout takes its road: PNG and common TIFF row by row,
    // JPEG in the DCT, the rest whole and scaled by bands. All match the old decode-then-scale.
    void reducedRoadsMatchDecodeThenScale_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Generator>("generate");
        QTest::addColumn<double>("tolerance"); // mean channel difference
        // 400 x 300 is 360000 bytes in RGB, four times the limit set in the test below, so both
        // sides are halved.
        const int w = 400, h = 300;
        auto png = [w, h](int colorType, int depth, bool interlaced) {
            // Captures by copy, because the generator runs long after this table function has
            // returned.
            return Generator([=] {
                const QImage source = photoLike(w, h);
                return pngRows(quint32(w), quint32(h), colorType, depth, interlaced, [&](quint32 y, std::vector<png_byte> &row) {
                    const uchar *p = source.constScanLine(int(y));
                    // Palette pictures fall into the last case with one channel; their value is
                    // the mean of the colour, used as an index.
                    const int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < channels; ++c) {
                            // Opaque: the old road weighted colours by alpha when scaling, but
                            // pictures opened at their own size keep their colours as stored.
                            int v = channels >= 3 ? (c < 3 ? p[3 * x + c] : 255) : (c == 0 ? (p[3 * x] + p[3 * x + 1] + p[3 * x + 2]) / 3 : 255);
                            // Diagonal stripes five pixels wide: x + y from 0 to 4 gives 0, from 5
                            // to 9 gives 1. A grey mean cannot be stored in one bit, so the
                            // pattern replaces the photo here.
                            if (colorType == PNG_COLOR_TYPE_GRAY && depth == 1)
                                v = ((x + int(y)) / 5) % 2;
                            const size_t i = size_t(x * channels + c);
                            // One-bit pixels are packed from the highest bit down. Pixel 10 lies
                            // in byte 1 under the mask 0x80 >> 2 = 0x20; its bit is cleared first
                            // and then set if needed, so the neighbours in the byte stay as they
                            // are.
                            if (depth == 16)
                                reinterpret_cast<quint16 *>(row.data())[i] = quint16(v * 257 + (x & 7));
                            else if (depth == 1)
                                row[i / 8] = png_byte((row[i / 8] & ~(0x80 >> (i % 8))) | (v ? 0x80 >> (i % 8) : 0));
                            else
                                row[i] = png_byte(v);
                        }
                });
            });
        };
        QTest::newRow("PNG RGB") << "rgb.png" << png(PNG_COLOR_TYPE_RGB, 8, false) << 1.0;
        QTest::newRow("PNG RGB, 16 bits") << "rgb16.png" << png(PNG_COLOR_TYPE_RGB, 16, false) << 1.0;
        QTest::newRow("PNG RGBA") << "rgba.png" << png(PNG_COLOR_TYPE_RGB_ALPHA, 8, false) << 1.0;
        QTest::newRow("PNG grey") << "grey.png" << png(PNG_COLOR_TYPE_GRAY, 8, false) << 1.0;
        QTest::newRow("PNG grey and alpha") << "greyalpha.png" << png(PNG_COLOR_TYPE_GRAY_ALPHA, 8, false) << 1.0;
        QTest::newRow("PNG 1-bit grey") << "mono.png" << png(PNG_COLOR_TYPE_GRAY, 1, false) << 2.0;
        QTest::newRow("PNG palette") << "palette.png" << png(PNG_COLOR_TYPE_PALETTE, 8, false) << 1.0;
        QTest::newRow("PNG interlaced (whole)") << "interlaced.png" << png(PNG_COLOR_TYPE_RGB, 8, true) << 1.0;
        // libtiff writes to a file, so the bytes take a detour over the disk. The rows can share
        // one file name because each generator reads its file back before the next one runs. Empty
        // bytes report a failed write to the test.
        auto tiff = [this, w, h](TiffLayout layout) {
            return Generator([=] {
                const QString path = m_dir.filePath(QStringLiteral("layout.tif"));
                if (!writeTiff(path, w, h, layout))
                    return QByteArray();
                QFile f(path);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            });
        };
        QTest::newRow("TIFF RGB") << "rgb.tif" << tiff({}) << 1.0;
        QTest::newRow("TIFF RGB, 16 bits") << "rgb16.tif" << tiff({PHOTOMETRIC_RGB, 16, 3, false, false}) << 1.0;
        QTest::newRow("TIFF RGBA") << "rgba.tif" << tiff({PHOTOMETRIC_RGB, 8, 4, false, false}) << 1.0;
        QTest::newRow("TIFF grey") << "grey.tif" << tiff({PHOTOMETRIC_MINISBLACK, 8, 1, false, false}) << 1.0;
        QTest::newRow("TIFF grey, 16 bits") << "grey16.tif" << tiff({PHOTOMETRIC_MINISBLACK, 16, 1, false, false}) << 1.0;
        QTest::newRow("TIFF white is zero") << "white.tif" << tiff({PHOTOMETRIC_MINISWHITE, 8, 1, false, false}) << 1.0;
        QTest::newRow("TIFF palette") << "palette.tif" << tiff({PHOTOMETRIC_PALETTE, 8, 1, false, false}) << 1.0;
        QTest::newRow("TIFF tiled (whole)") << "tiled.tif" << tiff({PHOTOMETRIC_RGB, 8, 3, false, true}) << 1.0;
        QTest::newRow("TIFF planar (whole)") << "planar.tif" << tiff({PHOTOMETRIC_RGB, 8, 3, true, false}) << 1.0;
        // The stored rows are the same as in the plain RGB file; only the orientation tag says
        // that the first one belongs at the bottom. A reducer that ignored the tag would give a
        // mirrored picture and a large difference.
        QTest::newRow("TIFF upside down (whole)")
            << "flipped.tif" << tiff({PHOTOMETRIC_RGB, 8, 3, false, false, ORIENTATION_BOTLEFT}) << 1.0;
        QTest::newRow("JPEG") << "baseline.jpg" << Generator([w, h] { return encoded(photoLike(w, h), "JPG", 92); }) << 1.5;
        // Written through QImageWriter because the progressive layout is an option of the writer.
        QTest::newRow("JPEG progressive") << "progressive.jpg" << Generator([w, h] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpeg");
            writer.setQuality(92);
            writer.setProgressiveScanWrite(true);
            writer.write(photoLike(w, h));
            return bytes;
        }) << 1.5;
        QTest::newRow("BMP (whole)") << "picture.bmp" << Generator([w, h] { return encoded(photoLike(w, h), "BMP"); }) << 1.0;
        QTest::newRow("GIF") << "picture.gif" << Generator([w, h] { return gifPicture(photoLike(w, h), false); }) << 1.0;
        QTest::newRow("GIF interlaced") << "interlaced.gif"
                                        << Generator([w, h] { return gifPicture(photoLike(w, h), true); }) << 1.0;
        // The frame is 280 x 230 at (70, 40) on a screen of 400 x 300, which leaves margins of 70
        // and 50 pixels at the sides and 40 and 30 above and below. A frame offset that is lost or
        // applied twice would therefore show on each axis.
        QTest::newRow("GIF frame inside a larger screen") << "framed.gif" << Generator([w, h] {
            return gifPicture(photoLike(w - 120, h - 70), false, QSize(w, h), QPoint(70, 40));
        }) << 1.0;
    }

    void reducedRoadsMatchDecodeThenScale()
    {
        QFETCH(QString, name);
        QFETCH(Generator, generate);
        QFETCH(double, tolerance);
        const QByteArray bytes = generate();
        QVERIFY(!bytes.isEmpty());
        const QString path = m_dir.filePath(name);
        QVERIFY(writeFile(path, bytes));
        keepAsSeed(bytes, name);

        ImageOpen::DecodeLimits limits;
        // 90000 bytes, exactly a 200 x 150 picture at three bytes a pixel, which is why the test
        // can expect that size literally.
        limits.maxBytes = 200 * 150 * 3;
        QImage now;
        QCOMPARE(ImageOpen::decodeForOpen(path, false, now, limits), ImageOpen::DecodeResult::Reduced);
        // The reference reads the same file through the whole decoder, so losses from the file
        // format itself are in both pictures and cancel out.
        const QImage before = decodeThenScale(path, limits.maxBytes);
        QCOMPARE(now.size(), QSize(200, 150));
        QCOMPARE(before.size(), now.size());
        const Difference d = difference(now, before);
        QVERIFY2(d.mean <= tolerance, qPrintable(QStringLiteral("mean %1, largest %2").arg(d.mean).arg(d.max)));
        // The mean could hide a few badly wrong rows or columns. Requiring less than 1% of the
        // values to be off by more than 16 catches those; a single wrong row of 150 would be about
        // 0.7%, two would be over.
        QVERIFY2(d.above16 < 0.01, qPrintable(QString::number(d.above16)));
    }

    // What the header declares decides before decoding: the ceiling, the memory a whole decode
    // (or a JPEG's buffered coefficients) would take, and within the limit the old decode.
    void decisions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Generator>("generate");
        QTest::addColumn<qint64>("maxPixels");
        QTest::addColumn<qint64>("maxDecodeBytes");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        // Rows that are not about the ceiling or the memory budget use the program's own limits,
        // so that only the property named in the row decides.
        const qint64 pixels = ImageOpen::MaxDeclaredPixels, budget = ImageOpen::MaxDecodeBytes;
        const int refused = int(ImageOpen::DecodeResult::Refused), reduced = int(ImageOpen::DecodeResult::Reduced);
        const int full = int(ImageOpen::DecodeResult::Full), failed = int(ImageOpen::DecodeResult::Failed);
        auto progressive = [](int w, int h) {
            return Generator([=] {
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                QImageWriter writer(&buffer, "jpeg");
                writer.setProgressiveScanWrite(true);
                writer.write(photoLike(w, h));
                return bytes;
            });
        };
        // 3000 x 2000 is 6 million pixels against a ceiling lowered to 5 million.
        QTest::newRow("over the ceiling") << "ceiling.png" << Generator([] { return pngBomb(3000, 2000, 90); })
                                          << qint64(5000000) << budget << refused << "more pixels than can be opened";
        // GIF frames are decoded row by row, only an interlaced one gathered at a byte a pixel.
        QTest::newRow("GIF screen past the budget streams") << "screen.gif" << Generator([] { return gifScreen(2000, 2000); })
                                                            << pixels << qint64(8 << 20) << reduced << QString();
        // Whole, this picture would be 18 million bytes in RGB against a budget of 8388608. It is
        // still opened because the rows go straight into the scaler.
        QTest::newRow("GIF of one colour past the budget streams")
            << "onecolour.gif" << Generator([] { return gifOneColour(3000, 2000); }) << pixels << qint64(8 << 20)
            << reduced << QString();
        // 4000 x 3000 at one byte a pixel is 12 million bytes, more than the 8388608 allowed, and
        // an interlaced frame has to be gathered before its rows are in order.
        QTest::newRow("interlaced GIF past the budget")
            << "interlaced.gif" << Generator([] { return gifOneColour(4000, 3000, true); }) << pixels
            << qint64(8 << 20) << refused << "decoding needs more memory than allowed";
        // Each scan of a progressive file is decoded over all the blocks of its components: a
        // photo's ten scans go over each block five or six times.
        const char *passes = "decode every block more often than a photo's do";
        QTest::newRow("JPEG of 5000 scans") << "scans.jpg" << Generator([] { return jpegScans(64, 64, 5000); })
                                            << pixels << budget << refused << passes;
        // Together with the next row this brackets the bound: 40 scans are refused and 30 are
        // opened at full size, in a picture small enough that nothing else could decide.
        QTest::newRow("JPEG of 40 scans, most over every block")
            << "scans40.jpg" << Generator([] { return jpegScans(64, 64, 40); }) << pixels << budget << refused << passes;
        QTest::newRow("JPEG of 30 scans, most over every block")
            << "scans30.jpg" << Generator([] { return jpegScans(64, 64, 30); }) << pixels << budget << full << QString();
        QTest::newRow("GIF screen within the budget") << "screen2.gif" << Generator([] { return gifScreen(1000, 1000); })
                                                      << pixels << qint64(8 << 20) << reduced << QString();
        // 1200 x 900 is 3240000 bytes in RGB, just above the budget of 3145728, and the
        // coefficients of a progressive file must be held until its last scan. The baseline file
        // in the next row has the same size and budget but needs no such buffer, so it is reduced.
        QTest::newRow("progressive JPEG past the budget")
            << "progressive.jpg" << progressive(1200, 900) << pixels << qint64(3 << 20) << refused
            << "decoding needs more memory than allowed";
        QTest::newRow("baseline JPEG of that size")
            << "baseline.jpg" << Generator([] { return encoded(photoLike(1200, 900), "JPG"); }) << pixels
            << qint64(3 << 20) << reduced << QString();
        // 1200 x 900 in grey is 1080000 bytes, slightly more than the 1048576 allowed. The plain
        // PNG after it has the same size and budget and passes because it can be read row by row.
        QTest::newRow("interlaced PNG past the budget") << "interlaced.png" << Generator([] {
            return pngRows(1200, 900, PNG_COLOR_TYPE_GRAY, 8, true, [](quint32 y, std::vector<png_byte> &row) {
                std::fill(row.begin(), row.end(), png_byte(y));
            });
        }) << pixels << qint64(1 << 20) << refused << "decoding needs more memory than allowed";
        QTest::newRow("plain PNG of that size streams") << "plain.png" << Generator([] { return pngBomb(1200, 900, 77); })
                                                        << pixels << qint64(1 << 20) << reduced << QString();
        QTest::newRow("within the limit") << "small.png" << Generator([] { return encoded(photoLike(150, 100), "PNG"); })
                                          << pixels << budget << full << QString();
        QTest::newRow("not a photo format") << "icon.icns" << Generator([] { return encoded(photoLike(64, 64), "icns"); })
                                            << pixels << budget << refused << "which is not opened as a photo";
        // The first 20 bytes of a BMP are the file header of 14 and the start of the next one. The
        // cut falls inside the width, so no size can be known before decoding.
        QTest::newRow("no size before decoding") << "cut.bmp" << Generator([] { return encoded(photoLike(64, 64), "BMP").left(20); })
                                                 << pixels << budget << refused << "no size before decoding";
        // A TIFF decoder holds a strip (or tile) of every stored sample beside the picture.
        QTest::newRow("TIFF strip past the budget") << "strip.tif" << Generator([] { return samplesTiff(150, 100, 1, 1, 100); })
                                                    << pixels << qint64(20000) << refused
                                                    << "decoding needs more memory than allowed";
        // Paired with the row above: at a byte a sample, one strip of 100 rows takes 15000 bytes
        // beside the 15000 of the picture, over the budget of 20000. With one-row strips it is 150
        // bytes beside the picture, which fits.
        QTest::newRow("TIFF of one-row strips within it") << "rows.tif" << Generator([] { return samplesTiff(150, 100, 1, 1, 1); })
                                                          << pixels << qint64(20000) << full << QString();
        QTest::newRow("TIFF palette of two samples") << "palette2.tif" << Generator([] { return samplesTiff(150, 100, 3, 2, 1); })
                                                     << pixels << budget << refused
                                                     << "a palette picture with more than one sample per pixel";
        // Ordinary layouts with extra samples or separate planes, here to make sure the sample
        // checks do not turn away honest files. At 150 x 100 they lie within the size limit and
        // open in full.
        auto tiff = [this](TiffLayout layout) {
            return Generator([=] {
                const QString path = m_dir.filePath(QStringLiteral("honest.tif"));
                if (!writeTiff(path, 150, 100, layout))
                    return QByteArray();
                QFile f(path);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            });
        };
        QTest::newRow("TIFF RGB and alpha") << "rgba.tif" << tiff({PHOTOMETRIC_RGB, 8, 4, false, false}) << pixels
                                            << budget << full << QString();
        QTest::newRow("TIFF grey and alpha") << "greyalpha.tif" << tiff({PHOTOMETRIC_MINISBLACK, 8, 2, false, false})
                                             << pixels << budget << full << QString();
        QTest::newRow("TIFF RGB in planes") << "planes.tif" << tiff({PHOTOMETRIC_RGB, 8, 3, true, false}) << pixels
                                            << budget << full << QString();
        // These two are failures and not refusals: the first has no picture format to judge, the
        // second has a sound header but lacks the data behind it.
        QTest::newRow("not a picture") << "text.jpg" << Generator([] { return QByteArray("not a picture"); })
                                       << pixels << budget << failed << QString();
        QTest::newRow("truncated PNG") << "cut.png" << Generator([] { return pngBomb(1200, 900, 77).left(300); })
                                       << pixels << budget << failed << QString();
    }

    void decisions()
    {
        QFETCH(QString, name);
        QFETCH(Generator, generate);
        QFETCH(qint64, maxPixels);
        QFETCH(qint64, maxDecodeBytes);
        QFETCH(int, result);
        QFETCH(QString, message);
        const QByteArray bytes = generate();
        const QString path = m_dir.filePath(name);
        QVERIFY(writeFile(path, bytes));
        keepAsSeed(bytes, name);

        ImageOpen::DecodeLimits limits;
        // At 90000 bytes, pictures up to 200 x 150 are opened in full and larger ones are reduced,
        // for every row of the table.
        limits.maxBytes = 200 * 150 * 3;
        limits.maxPixels = maxPixels;
        limits.maxDecodeBytes = maxDecodeBytes;
        // The target starts as a small red picture instead of a null one, so that a refused or
        // failed opening which cleared or overwrote it would be noticed.
        QImage image(3, 3, QImage::Format_RGB888);
        image.fill(Qt::red);
        const QImage untouched = image;
        TestSupport::MessageCatcher catcher;
        QCOMPARE(int(ImageOpen::decodeForOpen(path, false, image, limits)), result);
        if (!message.isEmpty())
            QVERIFY2(catcher.contains(message), qPrintable(catcher.messages().join(QLatin1Char('\n'))));
        // The three outcomes have different duties: refusing or failing leaves the caller's image
        // alone, a full opening equals the plain decoder pixel for pixel, and a reduced one is
        // within the limit and not blank.
        if (result == int(ImageOpen::DecodeResult::Refused) || result == int(ImageOpen::DecodeResult::Failed)) {
            QCOMPARE(image, untouched);
        } else if (result == int(ImageOpen::DecodeResult::Full)) {
            QImage old;
            QVERIFY(ImageOpen::decodeImage(path, false, old));
            QCOMPARE(image, old);
        } else {
            QVERIFY(qint64(image.width()) * image.height() * 3 <= limits.maxBytes);
            QVERIFY(anyPixelSet(image));
        }
    }

    // Camera RAW above the limit is developed at half size; above the ceiling it is refused
    // before anything is unpacked.
    void rawHalfSize()
    {
        const QString path = m_dir.filePath(QStringLiteral("camera.dng"));
        QVERIFY(IoFixtures::writeDng(path, 1, false));
        QImage whole;
        QCOMPARE(ImageOpen::decodeForOpen(path, true, whole), ImageOpen::DecodeResult::Full);

        ImageOpen::DecodeLimits limits;
        // Half the bytes of the whole picture: too few for full size, enough for half size, which
        // needs a quarter. A whole of 100 x 80 has 24000 bytes, a limit of 12000, and 6000 at 50 x
        // 40.
        limits.maxBytes = qint64(whole.width()) * whole.height() * 3 / 2;
        QImage half;
        QCOMPARE(ImageOpen::decodeForOpen(path, true, half, limits), ImageOpen::DecodeResult::Reduced);
        // Tells developing at half size from developing whole and scaling to the limit, which
        // would give about 0.71 of the width. The rounding up and the extra pixel allow for odd
        // sizes.
        QVERIFY(half.width() <= (whole.width() + 1) / 2 + 1);
        QVERIFY(qint64(half.width()) * half.height() * 3 <= limits.maxBytes);

        // The other limits are kept, so the lowered ceiling alone turns the same file from reduced
        // into refused.
        limits.maxPixels = 100;
        TestSupport::MessageCatcher catcher;
        QImage none;
        QCOMPARE(ImageOpen::decodeForOpen(path, true, none, limits), ImageOpen::DecodeResult::Refused);
        QVERIFY(none.isNull());
        QVERIFY(catcher.contains(QStringLiteral("image refused:")));
    }

    // The size limit never turns a picture into nothing: a sliver whose short side rounds to
    // zero, which the toolkit's scaling cannot make, is scaled by bands to one pixel wide.
    void limitImageNeverEmpty()
    {
        // 90000 bytes against 7200 asks for a factor of about 0.28, which would round the width of
        // 1 to 0. With the width held at 1, the height follows from the bytes: 7200 / 3 = 2400.
        QImage sliver(1, 30000, QImage::Format_RGB888);
        sliver.fill(QColor(10, 200, 30));
        QVERIFY(ImageOpen::limitImage(sliver, 7200));
        QCOMPARE(sliver.size(), QSize(1, 2400));
        // A picture of one colour must keep that colour exactly, however unevenly the 30000 rows
        // fall on 2400.
        QCOMPARE(sliver.pixelColor(0, 1200), QColor(10, 200, 30));
        QCOMPARE(ImageOpen::reducedSize(QSize(30000, 1), 7200), QSize(2400, 1));
    }

    // The row scaler against a plain double-precision area average: exact overlaps in both
    // directions, on noise (where a tap off by one column or row shows) and on a gradient.
    void areaScalerMatchesExactAverage_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<int>("channels");
        QTest::newRow("uneven factors") << QSize(997, 601) << QSize(311, 187) << 3;
        QTest::newRow("same size") << QSize(64, 48) << QSize(64, 48) << 3;
        QTest::newRow("just below the size") << QSize(101, 99) << QSize(100, 98) << 3;
        QTest::newRow("one column, one row") << QSize(333, 257) << QSize(1, 1) << 3;
        QTest::newRow("many taps a column") << QSize(1000, 40) << QSize(7, 40) << 3;
        QTest::newRow("more than 257 rows an output row") << QSize(5, 1400) << QSize(3, 2) << 3;
        QTest::newRow("grey, uneven") << QSize(517, 389) << QSize(100, 77) << 1;
        QTest::newRow("grey, many rows") << QSize(9, 900) << QSize(4, 1) << 1;
    }

    void areaScalerMatchesExactAverage()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        QFETCH(int, channels);
        const int sw = source.width(), sh = source.height(), tw = target.width(), th = target.height();
        // The body runs twice per row of the table, first on noise, then on a gradient from left
        // to right.
        for (const bool noise : {true, false}) {
            std::vector<uchar> pixels(size_t(sw) * sh * channels);
            // The fixed seed gives the same noise in every run, so a failure can be repeated. The
            // arithmetic wraps at 32 bits by definition, and the top byte is used because the low
            // bits of such a generator repeat after short periods.
            quint32 seed = 12345;
            for (size_t i = 0; i < pixels.size(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                pixels[i] = noise ? uchar(seed >> 24) : uchar((i / channels % sw) * 255 / sw);
            }
            AreaScaler scaler(source, target, channels);
            QVERIFY(scaler.isValid());
            // The scaler gets the rows one at a time from the top and is asked for its result only
            // after the last one.
            for (int y = 0; y < sh; ++y)
                scaler.addRow(pixels.data() + size_t(y) * sw * channels);
            const QImage out = scaler.result();
            QCOMPARE(out.size(), target);

            // Output pixel (x, y) covers [x * sw / tw, (x + 1) * sw / tw) by [y * sh / th, ...).
            auto overlap = [](int i, int o, int from, int to) {
                // Length that source cell [i, i + 1) shares with output cell o. From 997 to 311
                // columns, output 1 covers 3.206 to 6.412: source column 3 counts 0.794, columns 4
                // and 5 count 1, column 6 counts 0.412. A cell outside gives a negative length,
                // raised to 0.
                const double a = double(o) * from / to, b = double(o + 1) * from / to;
                return std::max(0.0, std::min(b, i + 1.0) - std::max(a, double(i)));
            };
            int worst = 0, off = 0;
            for (int y = 0; y < th; ++y) {
                for (int x = 0; x < tw; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        double sum = 0, weight = 0;
                        // Starts at the first source row the output row touches and goes one past
                        // the last whole step to include a partly covered row. A row too many does
                        // no harm, since its overlap is 0, and the minimum keeps the index inside
                        // the picture.
                        for (int j = int(double(y) * sh / th); j < std::min(sh, int(double(y + 1) * sh / th) + 1); ++j) {
                            const double wy = overlap(j, y, sh, th);
                            for (int i = int(double(x) * sw / tw); i < std::min(sw, int(double(x + 1) * sw / tw) + 1); ++i) {
                                const double w = wy * overlap(i, x, sw, tw);
                                // A one-channel source still yields an RGB picture, so its single
                                // value is expected in all three output channels.
                                sum += w * pixels[(size_t(j) * sw + i) * channels + (channels == 3 ? c : 0)];
                                weight += w;
                            }
                        }
                        const int expected = int(std::lround(sum / weight));
                        const int diff = qAbs(expected - int(out.constScanLine(y)[3 * x + c]));
                        worst = std::max(worst, diff);
                        // Counts the values that are off at all. The final check allows 1% of
                        // them, 1744 of the 174471 values at 311 x 187, but at least 2, because 1%
                        // of a 1 x 1 picture would be none.
                        off += diff > 0;
                    }
                }
            }
            // Single-precision sums may round a value lying on .5 the other way.
            QVERIFY2(worst <= 1 && off <= std::max(2, tw * th * 3 / 100),
                     qPrintable(QStringLiteral("%1: largest difference %2, %3 values off")
                                    .arg(noise ? "noise" : "gradient").arg(worst).arg(off)));
        }
    }

    // A source that stops early keeps the rows it gave and fills the rest.
    void areaScalerFillsWhatNeverCame()
    {
        // Four source rows make one output row. The 18 rows given complete output rows 0 to 3 and
        // leave row 4 half done.
        AreaScaler scaler(QSize(40, 40), QSize(10, 10), 1);
        std::vector<uchar> row(40, 200);
        for (int y = 0; y < 18; ++y)
            scaler.addRow(row.data());
        QCOMPARE(scaler.rowsTaken(), 18);
        scaler.fillRemaining(128);
        const QImage out = scaler.result();
        QCOMPARE(out.pixel(5, 3), qRgb(200, 200, 200));
        // Row 4 had only two of its four rows: it is the fill, not an average with nothing.
        QCOMPARE(out.pixel(5, 4), qRgb(128, 128, 128));
        QCOMPARE(out.pixel(5, 9), qRgb(128, 128, 128));
        // Rows past the declared height are ignored.
        scaler.addRow(row.data());
        QCOMPARE(out.pixel(0, 9), qRgb(128, 128, 128));
    }

    // Scaling by bands averages areas as the toolkit's smooth scaling does.
    void scaleBoundedMatchesSmoothScaling_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QSize>("target");
        // The widths and heights are chosen so that each row scales differently: uneven on both
        // axes, close to half, by height alone, and down to a handful of pixels.
        QTest::newRow("RGB888, uneven factors") << QImage::Format_RGB888 << QSize(311, 187);
        QTest::newRow("RGB32, halved") << QImage::Format_RGB32 << QSize(498, 300);
        QTest::newRow("ARGB32, same width") << QImage::Format_ARGB32 << QSize(997, 250);
        QTest::newRow("grey, tiny") << QImage::Format_Grayscale8 << QSize(7, 5);
    }

    void scaleBoundedMatchesSmoothScaling()
    {
        QFETCH(QImage::Format, format);
        QFETCH(QSize, target);
        const QImage source = photoLike(997, 601).convertToFormat(format);
        const QImage bands = ImageOpen::scaleBounded(source, target);
        QCOMPARE(bands.size(), target);
        // The result is RGB888 whatever the source format was; callers must not expect the format
        // they passed in.
        QCOMPARE(bands.format(), QImage::Format_RGB888);
        const Difference d = difference(bands, source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // The largest difference is limited as well, because an error at the seam between two
        // bands would touch few pixels and vanish in the mean.
        QVERIFY2(d.mean < 1.0 && d.max <= 8, qPrintable(QStringLiteral("mean %1, largest %2").arg(d.mean).arg(d.max)));
        // A larger target is not a reduction.
        QVERIFY(ImageOpen::scaleBounded(source, QSize(998, 10)).isNull());
    }
};

int main(int argc, char *argv[])
{
    // Comes before the application object, so that Qt already starts in the isolated environment.
    // The child processes pass through here as well.
    TestSupport::isolateEnvironment();
    QApplication app(argc, argv);
    TestSupport::configureApplication(TESTSUPPORT_APP_NAME);
    // The switch between the two lives of this program. It comes after the application has been
    // set up because runChild() processes events and opens documents, and before the test object
    // so that a child never starts the tests and with them further children.
    if (qEnvironmentVariableIsSet("HOSTILE_CHILD"))
        return runChild();
    TestHostileFiles tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_hostilefiles.moc"
