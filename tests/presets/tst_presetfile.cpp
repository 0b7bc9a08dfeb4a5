/*
 * Tests how an edit state is saved to disk and restored. A Preset goes through StateFile::toMap()
 * into a map of named values and serialize() turns the map into bytes; parse() and
 * Preset::fromFile() lead the way back, with a Document supplying the view scale and further
 * images. Some tests save with toFile() and reload. Others take the map, remove or replace entries
 * and write it with writeMap(), to see what the reader makes of a file the writer would not
 * produce. A file refused as damaged must leave both the Preset and the Document as they were.
 */
#include <QBuffer>
#include <QColor>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPolygonF>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>

#include "presets/document.h"
#include "presets/preset.h"
#include "presets/presetfile.h"
#include "smalldisk.h"
#include "testsupport.h"

using PresetChange = std::function<void(Preset &)>;
using StateCheck = std::function<void(const Preset &written, const Preset &target, const Preset &read,
                                      const Document &document)>;
// Both function types are used as test data columns, so QMetaType must know them, and the macro
// has to stand at global scope. A StateCheck gets, in this order, the state that was written, the
// target before reading, the target after reading, and the document.
Q_DECLARE_METATYPE(PresetChange)
Q_DECLARE_METATYPE(StateCheck)

namespace {

// The result ends in a slash because the tests treat a folder as a prefix: writeFailures() forms
// the file's path by appending the file name directly.
QString folderOf(const QTemporaryDir &dir)
{
    return dir.path() + QLatin1Char('/');
}

// The path at which toFile() leaves its file in that folder. Tests use it to read the bytes back
// or to put others in their place.
QString fileIn(const QTemporaryDir &dir)
{
    return dir.filePath(StateFile::FileName);
}

// A file that cannot be opened reads as empty, so callers that rely on the content check its size
// or compare it with something that is not empty.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates what was there. The file is flushed and closed when f goes out of scope, so
// a caller can read the bytes back right after the return.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Files the tests write double as the seed corpus of the state-file fuzz target.
void keepAsSeed(const QByteArray &bytes, const QString &name)
{
    // The folder lies beside the test binary's own and is created on demand. Results are ignored,
    // so a failure to store a seed does not fail a test, and a second run overwrites the seeds of
    // the same name.
    const QString dir = QDir(QStringLiteral(TEST_BIN_DIR)).filePath(QStringLiteral("../fuzz-corpus/presetfile"));
    QDir().mkpath(dir);
    writeBytes(QDir(dir).filePath(name), bytes);
}

// The first point becomes a move and each later one a line, so n points give n elements. Three
// points make one move and two lines, the count damagedPaths() expects of brushedRegion().
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    for (const QPointF &p : points) {
        if (path.elementCount() == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    return path;
}

// A smooth picture (JPEG keeps it within a few levels), padding bytes set too.
QImage picture(int w, int h, int seed)
{
    // A channel is seed + 2x + 3y + 40c: with seed 40, green at (1, 2) is 40 + 2 + 6 + 40 = 88.
    // The same arguments give the same bytes, and several tests call picture() a second time to
    // get the expected image.
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar *line = image.scanLine(y);
        // The whole row is filled first and the pixels are written over it, which leaves the seed
        // in the padding bytes. Left alone, those bytes would be undefined.
        std::memset(line, seed, size_t(image.bytesPerLine()));
        for (int x = 0; x < w; ++x) {
            // Values are capped at 255 instead of wrapping. A jump from 255 to 0 would be a hard
            // edge, which JPEG would not keep within the few levels the tests allow.
            for (int c = 0; c < 3; ++c)
                line[3 * x + c] = uchar(qMin(255, seed + 2 * x + 3 * y + 40 * c));
        }
    }
    return image;
}

// A PNG header of `size` at 16 bits a channel (RGBA) with an empty image data chunk: what the
// header declares, no pixels behind it.
QByteArray sixteenBitPngHeader(const QSize &size)
{
    // The CRC-32 that PNG prescribes for its chunks, worked out bit by bit. A reader that checks
    // it would otherwise reject the header before looking at the size.
    auto crc = [](const QByteArray &bytes) {
        quint32 c = 0xffffffffu;
        for (const char b : bytes) {
            c ^= uchar(b);
            // 0u - (c & 1u) is either 0 or all ones, so the polynomial is applied exactly when the
            // bit shifted out was set, without a branch.
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    // A chunk is the length, the type, the data and the checksum. The length counts the data
    // alone, while the checksum covers type and data but not the length.
    auto chunk = [&crc](const char *type, const QByteArray &data) {
        char word[4];
        qToBigEndian<quint32>(quint32(data.size()), word);
        const QByteArray body = QByteArray(type, 4) + data;
        QByteArray out = QByteArray(word, 4) + body;
        qToBigEndian<quint32>(crc(body), word);
        return out + QByteArray(word, 4);
    };
    // The 13 bytes are width, height, bit depth, colour type and three method bytes. The last
    // three keep the zeros of the initialiser.
    char header[13] = {};
    qToBigEndian<quint32>(quint32(size.width()), header);
    qToBigEndian<quint32>(quint32(size.height()), header + 4);
    header[8] = 16; // bits a channel
    header[9] = 6;  // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", QByteArray(header, 13)) + chunk("IDAT", QByteArray())
           + chunk("IEND", QByteArray());
}

// The image comes in by value, so inverting it in place detaches the copy and leaves the caller's
// image as it was.
QImage inverted(QImage image)
{
    StateFile::invertImage(image);
    return image;
}

// A brushed region away from the defaults in every stored member.
RegionPreset brushedRegion(int seed)
{
    // The seed shifts several members, so that regions made with different seeds are unequal and
    // an element read into the wrong place shows: seed 0 has brush size 6.5 and starts its path at
    // (10, 12), seed 1 has 7.5 and starts at (11, 12).
    RegionPreset r;
    r.brushPreset.size = 6.5f + seed;
    r.brushPreset.feather = 40 + seed;
    r.brushPreset.opacity = 70 - seed;
    r.hue.value = 3 + seed;
    r.saturation.value = -12;
    r.temp.value = 25;
    r.exposure.value = -30 + seed;
    for (int i = 0; i < PartExpPreset::Count; ++i)
        r.partExp[i].value = 10 * i - seed;
    r.unsharpMask.amount = 1.75f;
    r.unsharpMask.radius = 2.25f;
    r.unsharpMask.treshold = 7;
    r.tintPreset.value = -4;
    r.blur.value = 11;
    r.blur.blend = 60;
    r.contrast.value = 14;
    r.tonePreset.opacity = 33;
    r.tonePreset.color = {12, 200, 99};
    r.tonePreset.blend = 4;
    r.path = polyline({{10.0 + seed, 12}, {40, 30.5}, {55.25, 70}});
    r.pathCopy = polyline({{100, 12}, {130, 31}});
    r.startPoint = QPointF(3.5, 4.25);
    r.finishPoint = QPointF(90, 91);
    r.feather = 20;
    r.rotate = 12.5f;
    r.invert = false;
    r.ellipse = QRectF(5, 6, 70, 80);
    // These two run last because they derive their data from the members set above; a path or a
    // brush size changed afterwards would not be in them.
    r.updateStrokes();
    r.renderMask();
    return r;
}

RegionPreset radialRegion()
{
    // The region has an ellipse and no path. Its fractions, such as 20.125 and -37.5, are exact in
    // binary, which suits the check that the shape comes back unchanged.
    RegionPreset r;
    r.ellipse = QRectF(20.125, 30.5, 300.75, 150.25);
    r.rotate = -37.5f;
    r.feather = 80;
    r.invert = false;
    r.exposure.value = 40;
    return r;
}

LabelPreset textLayer(int seed)
{
    // The text has letters outside ASCII, so an encoding mistake shows. The seed goes into the
    // text and into the blue of its colour, which keeps two layers apart.
    LabelPreset l;
    l.text = QStringLiteral("Grüße %1").arg(seed);
    l.color = {250, 128, uchar(seed)};
    l.font = QStringLiteral("DejaVu Sans");
    l.left = false;
    l.center = true;
    l.bold = true;
    l.underline = true;
    l.opacity = 77;
    l.size = 31.5f;
    l.angle = -12.25f;
    l.pos = QPointF(100.5, 40.25);
    l.outline = 3;
    l.outlineColor = {1, 2, 3};
    l.shadowOpacity = 55;
    l.shadowSoftness = 12;
    l.shadowColor = {40, 50, 60};
    l.shadowAngle = 200.5f;
    l.shadowShift = 6;
    l.sticker = QStringLiteral("stickers/star.png");
    l.stickerOpacity = 66;
    l.stickerAngle = 15.5f;
    l.stickerPos = QPointF(8, 9);
    l.stickerSize = QSizeF(120, 80);
    return l;
}

QString writeCubeLut(const QTemporaryDir &dir)
{
    QByteArray text = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i)
        text += QByteArray::number(i & 1) + " " + QByteArray::number((i >> 1) & 1) + " 0.5\n";
    const QString path = dir.filePath(QStringLiteral("warm.cube"));
    writeBytes(path, text);
    return path;
}

// An edit state away from the defaults in every member the file stores, images aside.
Preset fullPreset(const QString &lutPath)
{
    Preset p;
    p.state = 1;
    // The values depend on the index and differ between the three members, so an element stored
    // under a neighbour's key would show. Index 0 has 1, -2 and 3; index 1 has 2, -3 and 5.
    for (int i = 0; i < HslPreset::Count; ++i) {
        p.hsl[i].hue = i + 1;
        p.hsl[i].saturation = -i - 2;
        p.hsl[i].lightness = 2 * i + 3;
        p.bw[i].value = 5 * i - 20;
    }
    p.contrast.value = 21;
    p.exposure.value = -17;
    p.clarityPreset.value = 9;
    for (int i = 0; i < PartExpPreset::Count; ++i)
        p.partExp[i].value = 4 * i - 6;
    p.saturation.value = 13;
    p.vibrance.value = -8;
    p.temp.value = 35;
    p.blur.value = 6;
    p.blur.blend = 45;
    p.unsharpMask.amount = 0.6f;
    p.unsharpMask.radius = 1.9f;
    p.unsharpMask.treshold = 5;
    p.cropPreset.rect = QRectF(10.5, 20.25, 300, 200.125);
    p.cropPreset.angle = -3.3f;
    p.geometryPreset.distortion = 4;
    p.geometryPreset.vertical = -5;
    p.geometryPreset.horizontal = 6;
    p.geometryPreset.aspect = -7;
    p.geometryPreset.angle = 1.1f;
    p.geometryPreset.flipHorizontal = true;
    p.geometryPreset.constrainCrop = false;
    p.geometryPreset.showGrid = true;
    p.vignettingPreset.amount = -40;
    p.vignettingPreset.midpoint = 30;
    p.vignettingPreset.roundness = 12;
    p.vignettingPreset.feather = 70;
    p.vignettingPreset.highlights = 15;

    p.spotRemovalPreset = {brushedRegion(0), brushedRegion(1)};
    p.spotAdjustmentPreset = {brushedRegion(2)};
    RegionPreset graduated;
    graduated.startPoint = QPointF(0.5, 10);
    graduated.finishPoint = QPointF(200.75, 180);
    graduated.saturation.value = 30;
    p.graduatedPreset = {graduated};
    p.radialPreset = {radialRegion()};
    // The one region with a heal picture. Its smooth content lets roundTrip() compare it after
    // JPEG with a tolerance of 8 levels.
    RegionPreset healed = brushedRegion(3);
    healed.heal = picture(16, 12, 40);
    p.healingBrushPreset = {healed};
    p.patchPreset = {brushedRegion(4)};

    p.fgExtractUsed = true;
    p.denoiseUsed = true;
    p.tonePreset.opacity = 35;
    p.tonePreset.color = {10, 20, 30};
    p.tonePreset.mode = 1;
    p.tonePreset.imgName = QStringLiteral("Textures/paper.jpg");
    p.tonePreset.blend = 1000;
    p.tintPreset.value = 7;
    p.labelPresets = {textLayer(1), textLayer(2)};

    p.autoImprove.value = 60;
    p.autoImprove.hdr = false;
    p.autoImprove.vibrance = true;
    p.autoImproveCb.value = true;
    p.autoImproveCb.lightOld = {240, 230, 220};
    p.autoImproveCb.darkOld = {5, 6, 7};
    p.autoImproveCb.rgbOld = QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(0.5, 0.6), QPointF(1, 1)});
    p.autoImproveCb.rOld = QPolygonF(QVector<QPointF>{QPointF(0, 0.1), QPointF(1, 0.9)});
    p.colorBalancePreset.light = {250, 240, 230};
    p.colorBalancePreset.dark = {3, 4, 5};
    // Called after both light and dark are set, as the range comes from the two: red gives 250 - 3
    // = 247, the number roundTrip() expects after reading.
    p.colorBalancePreset.updateRange();
    p.grainPreset.value = 40;
    p.grainPreset.dark = 1;
    p.grainPreset.gray = 2;
    p.grainPreset.light = 3;
    p.grainPreset.size = 4;

    p.curvePreset.rgb = QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(0.25, 0.4), QPointF(1, 1)});
    p.curvePreset.g = QPolygonF(QVector<QPointF>{QPointF(0, 0.05), QPointF(0.7, 0.6), QPointF(1, 0.95)});
    RedEyesRegion eye;
    eye.mask.pos = QPointF(44.5, 55.25);
    eye.mask.mask = QImage(9, 9, QImage::Format_RGB888);
    eye.mask.mask.fill(Qt::white);
    p.redEyesPreset.regions = {eye};
    // With an empty path no LUT is loaded, which serves the tests that do not need the file.
    if (!lutPath.isEmpty())
        p.lutPreset.load(lutPath);
    p.lutPreset.opacity = 80;
    ClipartPreset clip;
    // Just a path; the test makes no such file. roundTrip() checks that the text comes back.
    clip.image = QStringLiteral("/tmp/cache/clipboard_5.png");
    clip.pos = QPointF(30.5, 40);
    clip.size = QSizeF(64, 48);
    clip.angle = 22.5f;
    clip.opacity = 90;
    clip.shadowOpacity = 30;
    p.clipartPresets = {clip};
    p.sunraysPreset.amount = 50;
    p.sunraysPreset.pos = QPointF(0.25, 0.75);
    return p;
}

// Tells the entries that hold encoded pictures, such as data.originImg or
// healingBrushPreset[0].heal. Their bytes may differ after a second save, so roundTrip() leaves
// them out when it compares values.
bool isImageKey(const QString &key)
{
    return key.startsWith(QLatin1String("data.")) || key.endsWith(QLatin1String(".heal"))
        || key.endsWith(QLatin1String(".mask.mask"));
}

// Writes `map` as the state file with the toolkit's own serialisation.
bool writeMap(const QTemporaryDir &dir, const QVariantMap &map)
{
    // Goes around toFile(), so a test can store a map with entries missing, replaced or damaged. A
    // test that calls it has to make the folder first.
    return writeBytes(fileIn(dir), StateFile::serialize(map));
}

QVariantMap readMap(const QTemporaryDir &dir)
{
    // The result of parse() is not looked at: parse() leaves the map alone when it fails, so a bad
    // file gives an empty map here.
    QVariantMap map;
    StateFile::parse(readBytes(fileIn(dir)), map);
    return map;
}

// The state a file is read into in the missing-key tests: different from fullPreset() wherever
// a member may be kept.
Preset readTarget()
{
    Preset t;
    t.grainPreset.value = 77;
    t.grainPreset.dark = 66;
    t.grainPreset.gray = 55;
    t.grainPreset.light = 44;
    t.grainPreset.size = 33;
    t.colorBalancePreset.light = {100, 101, 102};
    t.colorBalancePreset.dark = {7, 8, 9};
    t.autoImproveCb.lightOld = {1, 1, 1};
    t.autoImproveCb.rgbOld = QPolygonF(QVector<QPointF>{QPointF(0.3, 0.3)});
    // The exposure curve and the partExp level are tuning that regions take over from the state
    // they are read into. They are set here so that the last missingKeys() row can recognise them.
    t.exposure.upCurve = QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(1, 0.5)});
    t.partExp[1].level = 42;
    // One text layer against the two of fullPreset(): layer 0 is read over an existing one, while
    // layer 1 is new in the target.
    LabelPreset kept;
    kept.opacity = 12;
    kept.outline = 9;
    kept.outlineColor = {9, 9, 9};
    kept.shadowOpacity = 19;
    kept.shadowSoftness = 29;
    kept.shadowColor = {39, 39, 39};
    kept.shadowAngle = 49;
    kept.shadowShift = 59;
    t.labelPresets = {kept};
    return t;
}

// Compares the bit patterns, because == takes 0.0f and -0.0f for equal and QCOMPARE allows floats
// a small difference.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// Most tests are a pair of slots, where the one ending in _data fills the table and the other runs
// once for each row. A test makes its own temporary folder; the LUT file is what they share.
class TestPresetFile : public QObject
{
    Q_OBJECT

private:
    // Path of the LUT file in m_lutDir. The folder is a member so that the file exists as long as
    // the test object does.
    QString m_lutPath;
    QTemporaryDir m_lutDir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_lutDir.isValid());
        m_lutPath = writeCubeLut(m_lutDir);
        // Loading the LUT once here separates a faulty test file from a faulty state file. When
        // initTestCase() fails, Qt Test does not run the other tests.
        Preset probe;
        QVERIFY(probe.lutPreset.load(m_lutPath));
    }

    // The file is the toolkit's version 7 map: a big-endian count, then the entries with the
    // largest key first; the toolkit's own reader and ours read the same map from it.
    void fileLayout()
    {
        QTemporaryDir dir;
        Document document;
        document.viewScale = 0.75f;
        const Preset preset = fullPreset(m_lutPath);
        QVERIFY(preset.toFile(folderOf(dir), &document));
        const QByteArray bytes = readBytes(fileIn(dir));
        keepAsSeed(bytes, QStringLiteral("full"));

        // toMap() is what the file should contain, so the raw bytes can be checked against its
        // number of entries and its last key.
        const QVariantMap written = StateFile::toMap(preset, document.viewScale);
        // The two reads that follow take bytes 0 to 3 and 4 to 7, so a shorter file must stop the
        // test here.
        QVERIFY(bytes.size() > 8);
        QCOMPARE(qFromBigEndian<quint32>(bytes.constData()), quint32(written.size()));
        const quint32 firstKeyBytes = qFromBigEndian<quint32>(bytes.constData() + 4);
        // Key lengths are counted in bytes and keys are stored as UTF-16, two bytes a unit:
        // "scale" would give 10. lastKey() is the largest key and so the first one in the file.
        QCOMPARE(firstKeyBytes, quint32(2 * written.lastKey().size()));

        QVariantMap ours;
        QString error;
        QVERIFY2(StateFile::parse(bytes, ours, &error), qPrintable(error));
        QDataStream stream(bytes);
        // The version has to be set before reading. With its default version the stream would
        // expect the layout of a newer Qt and misread the values.
        stream.setVersion(QDataStream::Qt_4_0);
        QVariantMap theirs;
        stream >> theirs;
        QCOMPARE(stream.status(), QDataStream::Ok);
        QCOMPARE(ours, theirs);
        QCOMPARE(ours, written);
        // Comparing QVariants converts between number types, so the equality above could hold for
        // a float that came back as a double. The type is therefore checked by itself.
        QCOMPARE(ours.value(QStringLiteral("scale")).userType(), int(QMetaType::Float));
        QCOMPARE(ours.value(QStringLiteral("unsharpMask.amount")).userType(), int(QMetaType::Float));
    }

    void parserReadsWhatTheToolkitWrites_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("int") << QVariant(-123456);
        // The integer rows lie outside the range of the next smaller type: 4000000000 does not fit
        // an int, -5000000000 needs 64 bits, and 18000000000000000000 is too large for a signed
        // 64-bit number.
        QTest::newRow("uint") << QVariant(4000000000u);
        QTest::newRow("long long") << QVariant(qint64(-5000000000));
        QTest::newRow("unsigned long long") << QVariant(quint64(18000000000000000000ull));
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("double") << QVariant(-0.1);
        QTest::newRow("float") << QVariant(3.4e38f);
        QTest::newRow("string") << QVariant(QStringLiteral("Grüße ✓"));
        // Empty and null strings are written differently: an empty one has length 0, a null one
        // the marker 0xffffffff and no data. The parser must not take the marker for a length.
        QTest::newRow("empty string") << QVariant(QString(QLatin1String("")));
        QTest::newRow("null string") << QVariant(QString());
        QTest::newRow("bytes") << QVariant(QByteArray("\0\1\2\xff", 4));
        QTest::newRow("null bytes") << QVariant(QByteArray());
        QTest::newRow("point") << QVariant(QPointF(-1.5, 1e300));
        QTest::newRow("rectangle") << QVariant(QRectF(1, 2, 3.5, -4));
        QTest::newRow("size") << QVariant(QSizeF(7, 8.25));
        QTest::newRow("invalid") << QVariant();
    }

    void parserReadsWhatTheToolkitWrites()
    {
        QFETCH(QVariant, value);
        // The value is stored under a Latin and a Cyrillic key, next to an entry whose key is a
        // null string. This puts keys of different forms and lengths around the value, so a value
        // read too short or too long spoils the entry after it.
        const QVariantMap map{{QStringLiteral("b"), value}, {QString(), 1}, {QStringLiteral("ключ"), value}};
        QVariantMap parsed;
        QString error;
        QVERIFY2(StateFile::parse(StateFile::serialize(map), parsed, &error), qPrintable(error));
        QCOMPARE(parsed, map);
        QCOMPARE(parsed.value(QStringLiteral("b")).userType(), value.userType());
    }

    // Everything the writer does not produce, and every length that runs past the data, is damage.
    void parserRejects_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // One entry with key "k": 4 bytes of count, 4 of key length and 2 of key, then the value's
        // type and its data. The offsets used below follow from this layout.
        auto entry = [](const QVariant &v) {
            return StateFile::serialize(QVariantMap{{QStringLiteral("k"), v}});
        };
        const QByteArray good = entry(QStringLiteral("text"));
        QTest::newRow("empty data") << QByteArray();
        QTest::newRow("count only half") << QByteArray("\0\0", 2);
        // mid(4) drops the real count and keeps the entry, so that another count can be put in
        // front of it.
        QTest::newRow("count beyond the data") << QByteArray("\xff\xff\xff\xff", 4) + good.mid(4);
        QTest::newRow("one entry missing") << QByteArray("\0\0\0\2", 4) + good.mid(4);
        // The value is one byte short, so its own length runs past the end.
        QTest::newRow("truncated value") << good.left(good.size() - 1);
        // 4 bytes of count, 6 of key with its length, and 2 of the 4 type bytes.
        QTest::newRow("truncated type") << good.left(4 + 6 + 2);
        QByteArray oddKey = good;
        // Byte 7 is the low byte of the key length, which changes from 2 to 3. A UTF-16 key cannot
        // have an odd number of bytes.
        oddKey[7] = 3;
        QTest::newRow("odd key length") << oddKey;
        QByteArray longKey = good;
        // Byte 5 is the second highest byte of the key length, so 2 becomes 0x7f0002, far more
        // than the data holds.
        longKey[5] = 0x7f;
        QTest::newRow("key beyond the data") << longKey;
        QByteArray longBytes = entry(QByteArray("abc"));
        // "abc" takes the last three bytes, and the one before them is the low byte of its length.
        // The length changes from 3 to 64.
        longBytes[longBytes.size() - 4] = 0x40;
        QTest::newRow("bytes beyond the data") << longBytes;
        QByteArray hugeString = entry(QStringLiteral("abcd"));
        // "abcd" is 8 bytes of UTF-16 with the 4-byte length in front, hence 12 from the end.
        // 0xfffffffe is even and one below the marker for null, so neither the odd length nor the
        // null case catches it.
        qToBigEndian<quint32>(0xfffffffeu, hugeString.data() + hugeString.size() - 12);
        QTest::newRow("string of 4 GiB") << hugeString;
        // From here on the rows are well-formed streams of types the parser does not accept. They
        // must be refused as a whole, not skipped entry by entry.
        QTest::newRow("colour") << entry(QColor(1, 2, 3));
        QTest::newRow("string list") << entry(QStringList{QStringLiteral("a")});
        QTest::newRow("variant list") << entry(QVariantList{1, 2});
        QTest::newRow("polygon (user type)") << entry(QVariant::fromValue(QPolygonF(QVector<QPointF>{QPointF(1, 2)})));
        QTest::newRow("date and time") << entry(QDateTime(QDate(2020, 1, 2), QTime(3, 4), Qt::UTC));
        QTest::newRow("nested map") << entry(QVariantMap{{QStringLiteral("x"), 1}});
    }

    void parserRejects()
    {
        QFETCH(QByteArray, bytes);
        // The map starts with an entry of its own, so a parser that cleared or half filled its
        // output before failing would be noticed.
        QVariantMap map{{QStringLiteral("untouched"), 1}};
        QString error;
        QVERIFY(!StateFile::parse(bytes, map, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(map, (QVariantMap{{QStringLiteral("untouched"), 1}}));
    }

    // A state with regions, text layers, clipart, curves and a LUT comes back equal, and writing
    // it again gives the same entries (images aside, which are lossy JPEG).
    void roundTrip()
    {
        QTemporaryDir dir;
        Document document;
        document.viewScale = 1.6f;
        const Preset original = fullPreset(m_lutPath);
        // Checked first, because two states without a LUT would compare equal and the test would
        // say nothing about it.
        QVERIFY(original.lutPreset.isSet());
        QVERIFY(original.toFile(folderOf(dir), &document));

        Document reopened;
        Preset restored;
        QVERIFY(restored.fromFile(folderOf(dir), &reopened));
        // Mode and images are left out, as the images went through JPEG. The last argument turns
        // the log on, which names the first difference if there is one.
        QVERIFY(restored.isEqual(original, false, false, true));
        QVERIFY(original.isEqual(restored));
        QCOMPARE(reopened.viewScale, 1.6f);

        const QVariantMap before = StateFile::toMap(original, document.viewScale);
        const QVariantMap after = StateFile::toMap(restored, reopened.viewScale);
        // The sets of keys are compared first, in full. The loop then walks the old entries, so an
        // extra key in the new map would go unseen without this line.
        QCOMPARE(after.keys(), before.keys());
        for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
            if (!isImageKey(it.key()))
                QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
        }

        // Derived data is rebuilt: outlines, masks, the region's exposure table and the heal image.
        const RegionPreset &spot = restored.spotRemovalPreset[1];
        // Size and outline of the rebuilt mask are compared with those of the original region,
        // whose mask came from renderMask().
        QVERIFY(!spot.mask.isNull());
        QCOMPARE(spot.mask.size(), original.spotRemovalPreset[1].mask.size());
        QCOMPARE(spot.boundCopy, original.spotRemovalPreset[1].boundCopy);
        const RegionPreset &healed = restored.healingBrushPreset[0];
        QCOMPARE(healed.heal.size(), QSize(16, 12));
        // The decoded picture may have another pixel format, so it is converted before the
        // comparison. 8 levels is the loss allowed for JPEG.
        QVERIFY(TestSupport::maxChannelDifference(healed.heal.convertToFormat(QImage::Format_RGB888),
                                                  original.healingBrushPreset[0].heal) <= 8);
        // Worked out from the restored colours: light red 250 minus dark red 3.
        QCOMPARE(restored.colorBalancePreset.range.r, quint8(247));
        QCOMPARE(restored.lutPreset.size(), 2);
        QCOMPARE(restored.clipartPresets[0].image, QStringLiteral("/tmp/cache/clipboard_5.png"));
    }

    // The stream keeps 32-bit floats: every float member comes back with the same bits.
    void floatsKeepTheirBits_data()
    {
        QTest::addColumn<float>("value");
        // Values that a detour through decimal text with few digits, or a flush of tiny numbers to
        // zero, would change. 1.0e-40 lies below the smallest normal float, and negative zero
        // differs from zero in the sign bit alone.
        QTest::newRow("tenth") << 0.1f;
        QTest::newRow("third") << 1.0f / 3.0f;
        QTest::newRow("negative large") << -123456.79f;
        QTest::newRow("smallest normal") << 1.17549435e-38f;
        QTest::newRow("subnormal") << 1.0e-40f;
        QTest::newRow("largest") << 3.40282347e38f;
        QTest::newRow("negative zero") << -0.0f;
    }

    void floatsKeepTheirBits()
    {
        QFETCH(float, value);
        QTemporaryDir dir;
        Document document;
        // The same value goes into the document's scale and into ten members, each of which has
        // its own entry in the file.
        document.viewScale = value;
        Preset p;
        p.unsharpMask.amount = value;
        p.unsharpMask.radius = value;
        p.cropPreset.angle = value;
        p.geometryPreset.angle = value;
        RegionPreset r;
        r.rotate = value;
        r.unsharpMask.amount = value;
        p.radialPreset = {r};
        LabelPreset l;
        l.size = value;
        l.angle = value;
        l.shadowAngle = value;
        l.stickerAngle = value;
        p.labelPresets = {l};
        QVERIFY(p.toFile(folderOf(dir), &document));

        Document reopened;
        Preset q;
        QVERIFY(q.fromFile(folderOf(dir), &reopened));
        // value(0) gives a default element when a list came back empty, so a lost region or layer
        // fails the bit comparison instead of reading out of range.
        const float read[] = {reopened.viewScale, q.unsharpMask.amount, q.unsharpMask.radius, q.cropPreset.angle,
                              q.geometryPreset.angle, q.radialPreset.value(0).rotate,
                              q.radialPreset.value(0).unsharpMask.amount, q.labelPresets.value(0).size,
                              q.labelPresets.value(0).angle, q.labelPresets.value(0).shadowAngle,
                              q.labelPresets.value(0).stickerAngle};
        // The message holds the position in the array above, which tells the member that went
        // wrong.
        for (size_t i = 0; i < std::size(read); ++i)
            QVERIFY2(sameBits(read[i], value), qPrintable(QStringLiteral("float %1: %2").arg(i).arg(double(read[i]))));
    }

    // The cropped image is stored when the crop matters to baked pixels or brushed regions, but
    // only a patch region reads it back.
    void croppedImage_data()
    {
        QTest::addColumn<PresetChange>("change");
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("healing region only") << PresetChange([](Preset &p) {
            p.healingBrushPreset = {brushedRegion(0)};
        }) << true << false;
        // An ellipse alone does not cause the cropped image to be stored. A graduated region,
        // further down, does.
        QTest::newRow("radial region only") << PresetChange([](Preset &p) {
            p.radialPreset = {radialRegion()};
        }) << false << false;
        QTest::newRow("patch region") << PresetChange([](Preset &p) {
            p.patchPreset = {brushedRegion(0)};
        }) << true << true;
        QTest::newRow("graduated region") << PresetChange([](Preset &p) {
            p.graduatedPreset = {RegionPreset()};
        }) << true << false;
        // No region at all: baked pixels are reason enough to store the cropped image, though
        // reading leaves the target's own in place.
        QTest::newRow("rasterized without regions") << PresetChange([](Preset &p) {
            p.rasterized = true;
            p.originImg = picture(8, 8, 1);
        }) << true << false;
        QTest::newRow("patch region, not cropped") << PresetChange([](Preset &p) {
            // Overrides the true that croppedImage() sets before it calls change(). Without the
            // crop even a patch region stores no cropped image.
            p.croped = false;
            p.patchPreset = {brushedRegion(0)};
        }) << false << false;
    }

    void croppedImage()
    {
        QFETCH(PresetChange, change);
        QFETCH(bool, written);
        QFETCH(bool, loaded);
        QTemporaryDir dir;
        Document document;
        Preset p;
        // The common state comes first and change() after it, so that a row can take any of it
        // back.
        p.croped = true;
        p.croppedFileImg = picture(24, 16, 90);
        change(p);
        QVERIFY(p.toFile(folderOf(dir), &document));
        QCOMPARE(readMap(dir).contains(QStringLiteral("data.croppedFileImg")), written);

        // 30 x 20 against the written 24 x 16: the size alone tells whether the target kept its
        // image or took the one from the file.
        const QImage reopenedImage = picture(30, 20, 5);
        Preset target;
        target.croppedFileImg = reopenedImage;
        QVERIFY(target.fromFile(folderOf(dir), &document));
        if (loaded) {
            // The reader brings the stored JPEG to RGB888. State is 0 here, so no inversion
            // interferes with the comparison.
            QCOMPARE(target.croppedFileImg.format(), QImage::Format_RGB888);
            QVERIFY(TestSupport::maxChannelDifference(target.croppedFileImg, p.croppedFileImg) <= 8);
        } else {
            QCOMPARE(target.croppedFileImg, reopenedImage);
        }
    }

    // Each row removes keys from a written file and reads it into a state that differs from the
    // written one, then checks what the reader made of the absence.
    void missingKeys_data()
    {
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<StateCheck>("check");
        // A check runs inside a lambda, so a failing QCOMPARE leaves the lambda and not the test
        // function. The failure is recorded all the same, and nothing follows the call to check().
        QTest::newRow("scale keeps the view scale")
            << QStringList{QStringLiteral("scale")}
            << StateCheck([](const Preset &, const Preset &, const Preset &, const Document &d) {
                   // 4 is the scale the document had before reading; the written file would have
                   // set 2.
                   QCOMPARE(d.viewScale, 4.0f);
               });
        QTest::newRow("grain value keeps all grain values")
            << QStringList{QStringLiteral("grainPreset.value")}
            << StateCheck([](const Preset &, const Preset &t, const Preset &r, const Document &) {
                   // grainPreset.value decides for the whole group. The other four entries are
                   // still in the file but are not used once it is gone.
                   QCOMPARE(r.grainPreset.value, t.grainPreset.value);
                   QCOMPARE(r.grainPreset.dark, t.grainPreset.dark);
                   QCOMPARE(r.grainPreset.gray, t.grainPreset.gray);
                   QCOMPARE(r.grainPreset.light, t.grainPreset.light);
                   QCOMPARE(r.grainPreset.size, t.grainPreset.size);
               });
        QTest::newRow("state reads 0")
            << QStringList{QStringLiteral("state")}
            << StateCheck([](const Preset &, const Preset &, const Preset &r, const Document &) {
                   QCOMPARE(r.state, 0);
               });
        QTest::newRow("plain values read 0")
            << QStringList{QStringLiteral("contrast.value"), QStringLiteral("cropPreset.rect"),
                           QStringLiteral("geometryPreset.constrainCrop"), QStringLiteral("tonePreset.imgName")}
            << StateCheck([](const Preset &, const Preset &, const Preset &r, const Document &) {
                   QCOMPARE(r.contrast.value, 0);
                   QVERIFY(r.cropPreset.rect.isNull());
                   // A fresh Preset has true here, and so does the target. False shows that a
                   // missing plain value is read as zero instead of falling back to the default or
                   // to the old value.
                   QCOMPARE(r.geometryPreset.constrainCrop, false);
                   QVERIFY(r.tonePreset.imgName.isEmpty());
               });
        QTest::newRow("colour balance kept")
            << QStringList{QStringLiteral("colorBalancePreset.light.r")}
            << StateCheck([](const Preset &, const Preset &t, const Preset &r, const Document &) {
                   // Removing light.r alone keeps all of light and dark from the target, so a
                   // balance mixed from file and target cannot arise.
                   QVERIFY(r.colorBalancePreset.light == t.colorBalancePreset.light);
                   QVERIFY(r.colorBalancePreset.dark == t.colorBalancePreset.dark);
               });
        QTest::newRow("colour correction switch keeps switch and levels")
            << QStringList{QStringLiteral("autoImproveCb.value")}
            << StateCheck([](const Preset &w, const Preset &t, const Preset &r, const Document &) {
                   // The switch decides for itself and the levels. The curves have their own
                   // entries and still come from the file; the next row removes the curve size and
                   // finds the reverse.
                   QCOMPARE(r.autoImproveCb.value, t.autoImproveCb.value);
                   QVERIFY(r.autoImproveCb.lightOld == t.autoImproveCb.lightOld);
                   QCOMPARE(r.autoImproveCb.rgbOld, w.autoImproveCb.rgbOld);
               });
        QTest::newRow("colour correction curves kept")
            << QStringList{QStringLiteral("autoImproveCb.rgbOld.size")}
            << StateCheck([](const Preset &w, const Preset &t, const Preset &r, const Document &) {
                   QCOMPARE(r.autoImproveCb.rgbOld, t.autoImproveCb.rgbOld);
                   QCOMPARE(r.autoImproveCb.rOld, t.autoImproveCb.rOld);
                   QVERIFY(r.autoImproveCb.lightOld == w.autoImproveCb.lightOld);
               });
        QTest::newRow("text opacity kept")
            << QStringList{QStringLiteral("labelPresets[0].opacity")}
            << StateCheck([](const Preset &w, const Preset &t, const Preset &r, const Document &) {
                   // Opacity is decided for each layer on its own: layer 0 keeps the target's 12,
                   // while layer 1 has its entry and gets 77.
                   QCOMPARE(r.labelPresets[0].opacity, t.labelPresets[0].opacity);
                   QCOMPARE(r.labelPresets[1].opacity, w.labelPresets[1].opacity);
                   QCOMPARE(r.labelPresets[0].outline, w.labelPresets[0].outline);
               });
        QTest::newRow("text outline keeps outline and shadow")
            << QStringList{QStringLiteral("labelPresets[0].outline")}
            << StateCheck([](const Preset &w, const Preset &t, const Preset &r, const Document &) {
                   // The outline entry decides for the outline, its colour and all the shadow
                   // members. The rest of the layer, such as its text, still comes from the file.
                   const LabelPreset &l = r.labelPresets[0];
                   const LabelPreset &k = t.labelPresets[0];
                   QCOMPARE(l.outline, k.outline);
                   QVERIFY(l.outlineColor == k.outlineColor);
                   QCOMPARE(l.shadowOpacity, k.shadowOpacity);
                   QCOMPARE(l.shadowSoftness, k.shadowSoftness);
                   QVERIFY(l.shadowColor == k.shadowColor);
                   QCOMPARE(l.shadowAngle, k.shadowAngle);
                   QCOMPARE(l.shadowShift, k.shadowShift);
                   QCOMPARE(l.text, w.labelPresets[0].text);
               });
        QTest::newRow("region brush size reads 0, not the default")
            << QStringList{QStringLiteral("spotRemovalPreset[1].brushPreset.size")}
            << StateCheck([](const Preset &, const Preset &, const Preset &r, const Document &) {
                   // A new region has brush size 30, so 0 shows that the missing entry was read as
                   // zero and not skipped.
                   QCOMPARE(r.spotRemovalPreset[1].brushPreset.size, 0.0f);
               });
        QTest::newRow("region without heal stays without")
            << QStringList{QStringLiteral("healingBrushPreset[0].heal")}
            << StateCheck([](const Preset &, const Preset &, const Preset &r, const Document &) {
                   QVERIFY(r.healingBrushPreset[0].heal.isNull());
               });
        QTest::newRow("region exposure and temperature inherit the state's tuning")
            << QStringList{QStringLiteral("spotAdjustmentPreset[0].exposure.value")}
            << StateCheck([](const Preset &w, const Preset &t, const Preset &r, const Document &) {
                   // The value itself reads 0, but the curve and the partExp level come from the
                   // state being read into, not from the file. The partExp value does come from
                   // the file, so one region is put together from both sources.
                   const RegionPreset &region = r.spotAdjustmentPreset[0];
                   QCOMPARE(region.exposure.value, 0);
                   QCOMPARE(region.exposure.upCurve, t.exposure.upCurve);
                   QCOMPARE(region.partExp[1].level, t.partExp[1].level);
                   QCOMPARE(region.partExp[1].value, w.spotAdjustmentPreset[0].partExp[1].value);
               });
    }

    void missingKeys()
    {
        QFETCH(QStringList, removed);
        QFETCH(StateCheck, check);
        QTemporaryDir dir;
        const Preset written = fullPreset(QString());
        // The scale stored here is 2 and the document starts at 4, so the two can be told apart
        // after reading.
        QVariantMap map = StateFile::toMap(written, 2.0f);
        // remove() returns the number of entries taken out. Requiring 1 catches a key that is
        // misspelled in a row or no longer written, which would otherwise make the row test
        // nothing.
        for (const QString &key : removed)
            QVERIFY2(map.remove(key) == 1, qPrintable(key));
        QVERIFY(writeMap(dir, map));

        // A const copy is kept, since the checks need the values from before reading next to those
        // from after it.
        const Preset before = readTarget();
        Preset read = before;
        Document document;
        document.viewScale = 4.0f;
        QVERIFY(read.fromFile(folderOf(dir), &document));
        check(written, before, read, document);
    }

    // A list takes the stored count: kept elements are overwritten, surplus ones dropped; a count
    // that cannot be right reads as an empty list and says so.
    void listCounts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("count");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("logged");
        QTest::newRow("spot removal 2 over 5") << QStringLiteral("spotRemovalPreset.size") << QVariant(2) << 2 << false;
        QTest::newRow("negative") << QStringLiteral("spotRemovalPreset.size") << QVariant(-1) << 0 << true;
        QTest::newRow("int max") << QStringLiteral("patchPreset.size") << QVariant(INT_MAX) << 0 << true;
        // One more than the limit, so the row follows RegionPreset::MaxRegions if that changes.
        QTest::newRow("beyond the region limit") << QStringLiteral("radialPreset.size")
                                                 << QVariant(RegionPreset::MaxRegions + 1) << 0 << true;
        // An element needs entries of its own, so a count larger than the number of entries in the
        // map cannot be right.
        QTest::newRow("more elements than entries") << QStringLiteral("graduatedPreset.size") << QVariant(5000) << 0
                                                    << true;
        // 1e300 has no int value, so it has to be judged before or while it is converted, not
        // after.
        QTest::newRow("huge double") << QStringLiteral("healingBrushPreset.size") << QVariant(1e300) << 0 << true;
        // Text that is not a number converts to 0. That is a valid count, so the list becomes
        // empty without a message.
        QTest::newRow("text") << QStringLiteral("spotAdjustmentPreset.size") << QVariant(QStringLiteral("two")) << 0
                              << false;
        QTest::newRow("text layers negative") << QStringLiteral("labelPresets.size") << QVariant(-7) << 0 << true;
        QTest::newRow("text layers 1 over 5") << QStringLiteral("labelPresets.size") << QVariant(1) << 1 << false;
    }

    void listCounts()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, count);
        QFETCH(int, expected);
        QFETCH(bool, logged);
        QTemporaryDir dir;
        Preset written;
        written.spotRemovalPreset = {brushedRegion(0), brushedRegion(1)};
        written.labelPresets = {textLayer(0)};
        QVariantMap map = StateFile::toMap(written, 1.0f);
        // insert() replaces the count that toMap() stored and leaves the element entries as they
        // are, so count and content can disagree.
        map.insert(key, count);
        QVERIFY(writeMap(dir, map));

        Preset target;
        // All the lists start with five elements, so both a shorter list and an emptied one show
        // as a change.
        for (QVector<RegionPreset> *list : {&target.spotRemovalPreset, &target.spotAdjustmentPreset,
                                            &target.graduatedPreset, &target.radialPreset,
                                            &target.healingBrushPreset, &target.patchPreset})
            *list = QVector<RegionPreset>(5, brushedRegion(7));
        target.labelPresets = QVector<LabelPreset>(5, textLayer(9));
        Document document;
        TestSupport::MessageCatcher messages;
        QVERIFY(target.fromFile(folderOf(dir), &document));
        QCOMPARE(messages.contains(QStringLiteral("bad count of ") + key), logged);

        // The part before the first dot names the list: "patchPreset.size" gives "patchPreset".
        const QString list = key.section(QLatin1Char('.'), 0, 0);
        const int size = list == QLatin1String("labelPresets") ? target.labelPresets.size()
            : list == QLatin1String("spotRemovalPreset")       ? target.spotRemovalPreset.size()
            : list == QLatin1String("spotAdjustmentPreset")    ? target.spotAdjustmentPreset.size()
            : list == QLatin1String("graduatedPreset")         ? target.graduatedPreset.size()
            : list == QLatin1String("radialPreset")            ? target.radialPreset.size()
            : list == QLatin1String("healingBrushPreset")      ? target.healingBrushPreset.size()
                                                               : target.patchPreset.size();
        QCOMPARE(size, expected);
        // The right length alone could also come from cutting the old list. Comparing with the
        // written regions shows that the elements, made with seed 7 in the target, were
        // overwritten.
        if (key == QLatin1String("spotRemovalPreset.size") && expected == 2) {
            QVERIFY(target.spotRemovalPreset[0].isEqual(written.spotRemovalPreset[0]));
            QVERIFY(target.spotRemovalPreset[1].isEqual(written.spotRemovalPreset[1]));
        }
        if (key == QLatin1String("labelPresets.size") && expected == 1)
            QVERIFY(target.labelPresets[0].isEqual(written.labelPresets[0]));
    }

    // An empty map (what a damaged file used to read as) empties every list and zeroes the rest,
    // while the members the file may leave out keep their values.
    void emptyMap()
    {
        QTemporaryDir dir;
        // This is a valid file, a count of zero and no entries, so fromFile() succeeds and the
        // result comes from missing entries alone.
        QVERIFY(writeMap(dir, QVariantMap()));
        Preset target = fullPreset(m_lutPath);
        const Preset before = target;
        Document document;
        document.viewScale = 2.5f;
        QVERIFY(target.fromFile(folderOf(dir), &document));
        QVERIFY(target.spotRemovalPreset.isEmpty() && target.spotAdjustmentPreset.isEmpty()
                && target.graduatedPreset.isEmpty() && target.radialPreset.isEmpty()
                && target.healingBrushPreset.isEmpty() && target.patchPreset.isEmpty());
        QVERIFY(target.labelPresets.isEmpty());
        QCOMPARE(target.state, 0);
        QCOMPARE(target.contrast.value, 0);
        QCOMPARE(document.viewScale, 2.5f);
        // The groups that keep their values without entries, as in missingKeys(). Clipart is also
        // kept, whereas the text layers above are emptied.
        QVERIFY(target.grainPreset.isEqual(before.grainPreset));
        QVERIFY(target.curvePreset.isEqual(before.curvePreset));
        QVERIFY(target.lutPreset.isEqual(before.lutPreset));
        QCOMPARE(target.clipartPresets.size(), 1);
    }

    // Only positions of path elements are stored; a count below two leaves the path alone.
    void regionPaths_data()
    {
        QTest::addColumn<PresetChange>("change");
        QTest::addColumn<StateCheck>("check");
        QTest::newRow("single move stays empty")
            << PresetChange([](Preset &p) {
                   RegionPreset r;
                   // A lone move is one element, below the count of two that makes a path.
                   // QPainterPath also calls a path of just a move empty.
                   r.path.moveTo(5, 5);
                   p.spotRemovalPreset = {r};
               })
            << StateCheck([](const Preset &, const Preset &, const Preset &r, const Document &) {
                   QVERIFY(r.spotRemovalPreset[0].path.isEmpty());
                   QVERIFY(r.spotRemovalPreset[0].mask.isNull());
               });
        QTest::newRow("curves become lines through the control points")
            << PresetChange([](Preset &p) {
                   RegionPreset r;
                   r.path.moveTo(0, 0);
                   // One cubic curve is stored as three elements, two control points and the end
                   // point. With the move before it and the line after it the path has 1 + 3 + 1 =
                   // 5, and all five positions come back, the last four as lines.
                   r.path.cubicTo(10, 0, 20, 10, 30, 30);
                   r.path.lineTo(40, 50);
                   p.healingBrushPreset = {r};
               })
            << StateCheck([](const Preset &w, const Preset &, const Preset &r, const Document &) {
                   const QPainterPath &original = w.healingBrushPreset[0].path;
                   const QPainterPath &read = r.healingBrushPreset[0].path;
                   QCOMPARE(read.elementCount(), original.elementCount());
                   QVERIFY(read.elementAt(0).isMoveTo());
                   for (int i = 0; i < read.elementCount(); ++i) {
                       QCOMPARE(QPointF(read.elementAt(i)), QPointF(original.elementAt(i)));
                       if (i > 0)
                           QVERIFY(read.elementAt(i).isLineTo());
                   }
                   // The written region had no mask, since neither updateStrokes() nor
                   // renderMask() was called for it. The mask found here was made while reading.
                   QVERIFY(!r.healingBrushPreset[0].mask.isNull());
               });
        QTest::newRow("radial region keeps its shape exactly")
            << PresetChange([](Preset &p) { p.radialPreset = {radialRegion()}; })
            << StateCheck([](const Preset &w, const Preset &, const Preset &r, const Document &) {
                   const RegionPreset &a = w.radialPreset[0];
                   const RegionPreset &b = r.radialPreset[0];
                   // Compared as whole values with no allowance for rounding in the file; the
                   // shape is not rebuilt from a path, which stays empty.
                   QCOMPARE(b.ellipse, a.ellipse);
                   QCOMPARE(b.rotate, a.rotate);
                   QCOMPARE(b.feather, a.feather);
                   QCOMPARE(b.invert, a.invert);
                   QVERIFY(b.path.isEmpty());
               });
    }

    void regionPaths()
    {
        QFETCH(PresetChange, change);
        QFETCH(StateCheck, check);
        QTemporaryDir dir;
        Document document;
        Preset written;
        change(written);
        QVERIFY(written.toFile(folderOf(dir), &document));
        // The row's name becomes part of the seed's file name, with dashes for spaces.
        keepAsSeed(readBytes(fileIn(dir)), QStringLiteral("region-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        Preset read;
        QVERIFY(read.fromFile(folderOf(dir), &document));
        // read started as a fresh Preset, so another fresh one stands for the target before
        // reading.
        check(written, Preset(), read, document);
    }

    // Damaged path counts: an absurd count leaves the path alone; a missing point ends it.
    void damagedPaths_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("elements");
        QTest::addColumn<QString>("message");
        const QString count = QStringLiteral("spotRemovalPreset[0].path.elementCount");
        // Both rejected counts leave the three points that damagedPaths() puts into the target
        // beforehand.
        QTest::newRow("negative") << count << QVariant(-3) << 3 << QStringLiteral("bad count of ") + count;
        QTest::newRow("a billion") << count << QVariant(1000000000) << 3 << QStringLiteral("bad count of ") + count;
        // Elements 0 to 2 exist. Reading stops at the missing element[3] and keeps the three
        // points it has.
        QTest::newRow("one more than stored") << count << QVariant(4) << 3
                                              << QStringLiteral("missing spotRemovalPreset[0].path.element[3]");
        // The invalid QVariant tells damagedPaths() to remove the entry. The path then ends after
        // element 0, and element 2 is not joined across the gap.
        QTest::newRow("middle point missing") << QStringLiteral("spotRemovalPreset[0].path.element[1]") << QVariant()
                                              << 1 << QStringLiteral("missing spotRemovalPreset[0].path.element[1]");
        // Strokes no photo has are kept but not stamped into a mask.
        const QString implausible = QStringLiteral("implausible outline of spotRemovalPreset[0]");
        QTest::newRow("point far outside") << QStringLiteral("spotRemovalPreset[0].path.element[1]")
                                           << QVariant(QPointF(1e7, 1e7)) << 3 << implausible;
        QTest::newRow("brush wider than a photo") << QStringLiteral("spotRemovalPreset[0].brushPreset.size")
                                                  << QVariant(1e5f) << 3 << implausible;
        // Too small a brush is refused like too large a one: the stroke stays in the region, but
        // no mask is made.
        QTest::newRow("brush of 1e-4 pixels") << QStringLiteral("spotRemovalPreset[0].brushPreset.size")
                                              << QVariant(1e-4f) << 3 << implausible;
    }

    void damagedPaths()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(int, elements);
        QFETCH(QString, message);
        QTemporaryDir dir;
        Preset written;
        written.spotRemovalPreset = {brushedRegion(0)};
        QVariantMap map = StateFile::toMap(written, 1.0f);
        if (value.isValid())
            map.insert(key, value);
        else
            map.remove(key);
        QVERIFY(writeMap(dir, map));

        // The target already has a region with three points and a mask. The rows that expect no
        // mask thus also show that an old one does not survive.
        Preset target;
        target.spotRemovalPreset = {brushedRegion(0)};
        Document document;
        TestSupport::MessageCatcher messages;
        QVERIFY(target.fromFile(folderOf(dir), &document));
        QVERIFY2(messages.contains(message), qPrintable(messages.messages().join(QLatin1Char('\n'))));
        QCOMPARE(target.spotRemovalPreset[0].path.elementCount(), elements);
        // The implausible rows change a point or the brush size. The region is kept, and the
        // missing mask is the sign that it was not rendered.
        if (message.startsWith(QLatin1String("implausible")))
            QVERIFY(target.spotRemovalPreset[0].mask.isNull());
    }

    // A negative document keeps its working images inverted; reading it inverts each image the
    // file does not supply exactly once.
    void negativeInvertedOnce_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("rasterized");
        QTest::addColumn<bool>("patch");
        // State 2 is the one treated as a negative below; the last row, with state 1, must see no
        // inversion at all.
        QTest::newRow("negative") << 2 << false << false;
        QTest::newRow("negative, rasterized") << 2 << true << false;
        QTest::newRow("negative, cropped with a patch") << 2 << false << true;
        QTest::newRow("black and white") << 1 << false << false;
    }

    void negativeInvertedOnce()
    {
        QFETCH(int, state);
        QFETCH(bool, rasterized);
        QFETCH(bool, patch);
        QTemporaryDir dir;
        Preset written;
        written.state = state;
        written.rasterized = rasterized;
        written.originImg = picture(12, 10, 3);
        written.croped = patch;
        written.croppedFileImg = picture(10, 6, 4);
        RegionPreset healed = brushedRegion(0);
        healed.heal = picture(8, 8, 9);
        written.healingBrushPreset = {healed};
        if (patch)
            written.patchPreset = {brushedRegion(1)};
        Document document;
        QVERIFY(written.toFile(folderOf(dir), &document));
        const QByteArray bytes = readBytes(fileIn(dir));
        keepAsSeed(bytes, QStringLiteral("state%1%2%3").arg(state).arg(rasterized).arg(patch));
        // The expected images are decoded from the bytes in the file and not taken from the
        // originals, so JPEG loss drops out and the comparisons can be exact.
        const QVariantMap map = readMap(dir);

        // The reopened photo's images.
        Preset target;
        // The images differ in size or seed, so one that ends up in the wrong field shows. mainImg
        // and originImg start as the same image, and each must still be inverted once.
        target.mainImg = picture(7, 5, 10);
        target.originImg = target.mainImg;
        target.croppedFileImg = picture(7, 5, 20);
        target.mainFileImg = picture(7, 5, 30);
        target.sourceImg = picture(5, 3, 40);
        target.coloringImg = picture(5, 3, 50);
        const Preset opened = target;
        Document reopened;
        reopened.images[1] = picture(3, 3, 60);
        reopened.images[2] = picture(3, 3, 70);
        reopened.images[3] = picture(5, 3, 80);
        QVERIFY(target.fromFile(folderOf(dir), &reopened));

        const bool negative = state == 2;
        // Inverting twice gives the image back, so a second inversion would look exactly like a
        // missing one; both fail against this expectation.
        auto expect = [&](const QImage &image) { return negative ? inverted(image) : image; };
        QImage stored;
        // The stored picture replaces both the origin and the main image, and it is not inverted,
        // even for a negative.
        if (rasterized) {
            stored.loadFromData(map.value(QStringLiteral("data.originImg")).toByteArray());
            stored = stored.convertToFormat(QImage::Format_RGB888);
            QCOMPARE(target.originImg, stored);
            QCOMPARE(target.mainImg, stored);
        } else {
            QCOMPARE(target.originImg, expect(opened.originImg));
            QCOMPARE(target.mainImg, expect(opened.mainImg));
        }
        // With a patch the cropped image comes from the file and stays as stored. Otherwise the
        // target's own is kept and inverted along with the rest.
        if (patch) {
            QImage cropped;
            cropped.loadFromData(map.value(QStringLiteral("data.croppedFileImg")).toByteArray());
            QCOMPARE(target.croppedFileImg, cropped.convertToFormat(QImage::Format_RGB888));
        } else {
            QCOMPARE(target.croppedFileImg, expect(opened.croppedFileImg));
        }
        QCOMPARE(target.mainFileImg, expect(opened.mainFileImg));
        QCOMPARE(target.sourceImg, expect(opened.sourceImg));
        // The colouring image and images[1] of the document stay as they are for a negative too,
        // while images[2] and images[3] are inverted.
        QCOMPARE(target.coloringImg, opened.coloringImg);
        QCOMPARE(reopened.images[1], picture(3, 3, 60));
        QCOMPARE(reopened.images[2], expect(picture(3, 3, 70)));
        QCOMPARE(reopened.images[3], expect(picture(5, 3, 80)));
        QImage heal;
        heal.loadFromData(map.value(QStringLiteral("healingBrushPreset[0].heal")).toByteArray());
        // Heal pictures come from the file and are inverted for a negative all the same, unlike
        // the stored origin and cropped images.
        QCOMPARE(target.healingBrushPreset[0].heal, expect(heal));
    }

    // The pictures and masks one file asks for share a budget set by the photo's size; past it
    // the file is refused as damaged and nothing of the state or the document changes. Masks
    // wider or taller than twice the photo are not rendered at all.
    void readBudget_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<PresetChange>("change");
        QTest::addColumn<QString>("extraKey"); // "<list>.heal" or "redEyes": pictures claiming 4000 x 4000
        QTest::addColumn<int>("extraCount");
        QTest::addColumn<bool>("sixteenBits"); // those pictures are 16-bit PNGs instead of JPEGs
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("masks");
        QTest::addColumn<QString>("message");
        auto brushes = [](int count, float size, QPainterPath path) {
            // Captures by value, because the function is called from readBudget() after these
            // locals are gone. The regions have neither outline nor mask, so the reader has to
            // make both.
            return PresetChange([=](Preset &p) {
                RegionPreset r;
                r.brushPreset.size = size;
                r.path = path;
                p.spotAdjustmentPreset = QVector<RegionPreset>(count, r);
            });
        };
        // The stroke spans 60 x 40 pixels, and the brush size is added on each side.
        const QPainterPath stroke = polyline({{900, 700}, {960, 740}});
        QPainterPath zigzag;
        zigzag.moveTo(0, 0);
        for (int i = 1; i <= 50; ++i)
            zigzag.lineTo(i % 2 ? 1000 : 0, 2 * i);
        QTest::newRow("masks within the budget")
            << QSize(2000, 1500) << brushes(10, 300, stroke) << QString() << 0 << false << true << 10 << QString();
        // With brush 1400 a mask is 60 + 2800 by 40 + 2800 pixels, 2860 x 2840 = 8122400 bytes at
        // one byte a pixel. Forty of them are 309 MiB, the figure in the message.
        QTest::newRow("masks past the budget")
            << QSize(2000, 1500) << brushes(40, 1400, stroke) << QString() << 0 << false << false << 0
            << QStringLiteral("masks of 309 MiB do not fit in the 256 MiB left of 256 MiB");
        // One 4000 x 4000 picture at four bytes a pixel is 64000000 bytes, 61 MiB, which leaves
        // 194 of the 256. Fifty masks of 2060 x 2040 need 200 MiB: they would fit alone but not
        // after the picture.
        QTest::newRow("pictures and masks together past the budget")
            << QSize(2000, 1500) << brushes(50, 1000, stroke) << QStringLiteral("spotAdjustmentPreset") << 1 << false
            << false << 0 << QStringLiteral("masks of 200 MiB do not fit in the 194 MiB left of 256 MiB");
        // The masks are small here, 2000 x 1100 or about 6 MiB for all three. What is limited is
        // the work of drawing fifty long lines with a wide brush.
        QTest::newRow("stamping past the limit")
            << QSize(2000, 2000) << brushes(3, 500, zigzag) << QString() << 0 << false << false << 0
            << QStringLiteral("million brush pixels");
        // 60 + 2 x 700 = 1460 pixels, wider than twice 640. The file is still accepted, and both
        // regions come back without a mask.
        QTest::newRow("mask wider than twice the photo")
            << QSize(640, 480) << brushes(2, 700, stroke) << QString() << 0 << false << true << 0
            << QStringLiteral("implausible outline of spotAdjustmentPreset[1]");
        // Five pictures at 61 MiB each are 305 MiB, while the two in the next row are 122 MiB and
        // fit.
        QTest::newRow("heal pictures past the budget")
            << QSize(640, 480) << brushes(5, 20, stroke) << QStringLiteral("spotAdjustmentPreset") << 5 << false
            << false << 0 << QStringLiteral("its pictures would take 305 MiB, more than 256 MiB");
        QTest::newRow("heal pictures within the budget")
            << QSize(640, 480) << brushes(2, 20, stroke) << QStringLiteral("spotAdjustmentPreset") << 2 << false
            << true << 2 << QString();
        QTest::newRow("red-eye masks past the budget")
            << QSize(640, 480) << PresetChange([](Preset &) {}) << QStringLiteral("redEyes") << 5 << false
            << false << 0 << QStringLiteral("its pictures would take 305 MiB, more than 256 MiB");
        // Eight bytes a pixel: three of them ask for 366 MiB, where four bytes a pixel would fit.
        QTest::newRow("16-bit pictures past the budget")
            << QSize(640, 480) << brushes(3, 20, stroke) << QStringLiteral("spotAdjustmentPreset") << 3 << true
            << false << 0 << QStringLiteral("its pictures would take 366 MiB, more than 256 MiB");
    }

    void readBudget()
    {
        QFETCH(QSize, photo);
        QFETCH(PresetChange, change);
        QFETCH(QString, extraKey);
        QFETCH(int, extraCount);
        QFETCH(bool, sixteenBits);
        QFETCH(bool, read);
        QFETCH(int, masks);
        QFETCH(QString, message);
        Preset written;
        change(written);
        QVariantMap map = StateFile::toMap(written, 1.0f);
        // Becomes a picture of a few hundred bytes whose header claims 4000 x 4000, so the file
        // stays small while decoding would need the full size.
        QByteArray huge;
        {
            QBuffer buffer(&huge);
            buffer.open(QIODevice::WriteOnly);
            picture(16, 16, 5).save(&buffer, "JPG");
        }
        // 0xff 0xc0 starts the frame header of a baseline JPEG. After the marker come two bytes of
        // length and one of precision, so the height is at offset 5 and the width at 7.
        const int frame = huge.indexOf("\xff\xc0");
        QVERIFY(frame > 0);
        qToBigEndian<quint16>(4000, huge.data() + frame + 5);
        qToBigEndian<quint16>(4000, huge.data() + frame + 7);
        if (sixteenBits)
            huge = sixteenBitPngHeader(QSize(4000, 4000));
        // Red-eye regions need their count and position added as well. The heal pictures go to
        // regions that change() has already put into the map.
        for (int i = 0; i < extraCount; ++i) {
            if (extraKey == QLatin1String("redEyes")) {
                map.insert(QStringLiteral("RedEyesPreset.regions.size"), extraCount);
                map.insert(QStringLiteral("RedEyesPreset.regions[%1].mask.pos").arg(i), QPointF(i, i));
                map.insert(QStringLiteral("RedEyesPreset.regions[%1].mask.mask").arg(i), huge);
            } else {
                map.insert(QStringLiteral("%1[%2].heal").arg(extraKey).arg(i), huge);
            }
        }
        QTemporaryDir dir;
        QVERIFY(writeMap(dir, map));
        keepAsSeed(readBytes(fileIn(dir)),
                   QStringLiteral("budget-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));

        Preset target;
        // The budget depends on the size of the photo, so the target needs its images before
        // fromFile() is called.
        target.mainImg = picture(photo.width(), photo.height(), 3);
        target.originImg = target.mainImg;
        target.exposure.value = 17;
        const Preset before = target;
        Document document;
        document.viewScale = 3.0f;
        document.images[2] = picture(4, 4, 2);
        TestSupport::MessageCatcher messages;
        QCOMPARE(target.fromFile(folderOf(dir), &document), read);
        if (!message.isEmpty())
            QVERIFY2(messages.contains(message), qPrintable(messages.messages().join(QLatin1Char('\n'))));
        // The refusal can come after part of the file was understood. State, scale and document
        // image must then still be the old ones.
        if (!read) {
            QVERIFY(messages.contains(QStringLiteral("damaged state file")));
            QVERIFY(target.isEqual(before, true, true));
            QCOMPARE(target.exposure.value, 17);
            QCOMPARE(document.viewScale, 3.0f);
            QCOMPARE(document.images[2], picture(4, 4, 2));
            return;
        }
        // Counts the masks that were made, so a row can expect some regions to be read but not
        // rendered.
        int rendered = 0;
        for (const RegionPreset &r : target.spotAdjustmentPreset) {
            rendered += !r.mask.isNull();
            if (!r.mask.isNull()) {
                // Masks cover the outline's bounding rectangle.
                QCOMPARE(r.mask.size(), r.bound.boundingRect().size().toSize());
            }
        }
        QCOMPARE(rendered, masks);
        // The pictures within the budget are decoded at the size they claim, although there is
        // data for far fewer pixels.
        if (extraCount > 0 && extraKey != QLatin1String("redEyes")) {
            for (const RegionPreset &r : target.spotAdjustmentPreset)
                QCOMPARE(r.heal.size(), QSize(4000, 4000));
        }
    }

    void invertImageCoversPadding()
    {
        QImage image(3, 2, QImage::Format_RGB888); // 9 bytes of pixels, 12 per line
        for (int y = 0; y < 2; ++y)
            std::memset(image.scanLine(y), 0x0f, size_t(image.bytesPerLine()));
        StateFile::invertImage(image);
        // The loop runs over all 12 bytes of a line. 0x0f turning into 0xf0 in bytes 9 to 11 shows
        // that the padding is inverted as well.
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < image.bytesPerLine(); ++x)
                QCOMPARE(image.constScanLine(y)[x], uchar(0xf0));
        }
        // A null image has no bytes to invert, and the call must leave it null.
        QImage null;
        StateFile::invertImage(null);
        QVERIFY(null.isNull());
    }

    // A damaged file changes nothing at all: not the state, not the document.
    void damagedFileChangesNothing_data()
    {
        // A positive cut is the length to keep, -2 keeps half, -1 drops the last byte and 0 keeps
        // all. patchAt is where patchBytes go, and -1 empties the file.
        QTest::addColumn<int>("cut");
        QTest::addColumn<QByteArray>("patchBytes");
        QTest::addColumn<int>("patchAt");
        QTest::newRow("cut after the count") << 4 << QByteArray() << 0;
        QTest::newRow("cut in the middle") << -2 << QByteArray() << 0;
        QTest::newRow("last byte missing") << -1 << QByteArray() << 0;
        QTest::newRow("count of 4 billion") << 0 << QByteArray("\xff\xff\xff\xf0", 4) << 0;
        // Offset 4 is the length of the first key. 0x7ffffffe is even, so it is refused for being
        // too long and not for being odd.
        QTest::newRow("first key 2 GiB long") << 0 << QByteArray("\x7f\xff\xff\xfe", 4) << 4;
        QTest::newRow("empty file") << 0 << QByteArray() << -1;
    }

    void damagedFileChangesNothing()
    {
        QFETCH(int, cut);
        QFETCH(QByteArray, patchBytes);
        QFETCH(int, patchAt);
        QTemporaryDir dir;
        Document document;
        const Preset written = fullPreset(m_lutPath);
        QVERIFY(written.toFile(folderOf(dir), &document));
        QByteArray bytes = readBytes(fileIn(dir));
        if (cut > 0)
            bytes.truncate(cut);
        else if (cut == -2)
            bytes.truncate(bytes.size() / 2);
        else if (cut == -1)
            bytes.chop(1);
        // With no patch bytes replace() takes out nothing and puts in nothing, so the rows that
        // only cut the file pass through here unchanged.
        if (patchAt >= 0)
            bytes.replace(patchAt, patchBytes.size(), patchBytes);
        else
            bytes.clear();
        QVERIFY(writeBytes(fileIn(dir), bytes));

        // The target has a state, an image, a region and a text layer, so a reader that cleared
        // any of them before finding the damage would be caught.
        Preset target;
        target.state = 2;
        target.mainImg = picture(6, 4, 1);
        target.spotRemovalPreset = {brushedRegion(5)};
        target.labelPresets = {textLayer(4)};
        const Preset before = target;
        Document reopened;
        reopened.viewScale = 3.0f;
        reopened.images[2] = picture(4, 4, 2);
        TestSupport::MessageCatcher messages;
        QVERIFY(!target.fromFile(folderOf(dir), &reopened));
        QVERIFY(messages.contains(QStringLiteral("damaged state file")));
        // Mode and images are included in the comparison. A refusal must come before the first
        // change, or the old state would have to be put back.
        QVERIFY(target.isEqual(before, true, true));
        QCOMPARE(target.mainImg, before.mainImg);
        QCOMPARE(reopened.viewScale, 3.0f);
        QCOMPARE(reopened.images[2], picture(4, 4, 2));
    }

    void missingFile()
    {
        QTemporaryDir dir;
        Preset target;
        target.state = 2;
        Document document;
        TestSupport::MessageCatcher messages;
        QVERIFY(!target.fromFile(folderOf(dir), &document));
        QVERIFY(messages.contains(QStringLiteral("cant open")));
        // The message has to name the full path, which tells the user which file was looked for.
        QVERIFY(messages.contains(fileIn(dir)));
        QCOMPARE(target.state, 2);
    }

    // Embedded pictures are decoded only in the formats written and up to the largest photo.
    void embeddedImages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<QString>("message");
        auto encoded = [](const QImage &image, const char *format) {
            QByteArray b;
            QBuffer buffer(&b);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, format);
            return b;
        };
        QTest::newRow("jpeg") << encoded(picture(8, 8, 1), "JPG") << true << QString();
        QTest::newRow("png") << encoded(picture(8, 8, 1), "PNG") << true << QString();
        // A valid picture that Qt can read, refused because the state file is never written with
        // it.
        QTest::newRow("bmp") << encoded(picture(8, 8, 1), "BMP") << false << QStringLiteral("is not a picture");
        QTest::newRow("garbage") << QByteArray("not a picture at all") << false << QStringLiteral("is not a picture");
        // A JPEG frame header claiming 60000 x 60000 pixels, beyond the largest photo.
        QByteArray huge = encoded(picture(8, 8, 1), "JPG");
        // The same place in the frame header as in readBudget(), here set to a size beyond the
        // largest photo. It is refused by its header, so no memory is asked for.
        const int frame = huge.indexOf("\xff\xc0");
        QVERIFY(frame > 0);
        qToBigEndian<quint16>(60000, huge.data() + frame + 5);
        qToBigEndian<quint16>(60000, huge.data() + frame + 7);
        QTest::newRow("huge header") << huge << false << QStringLiteral("unusable size 60000x60000");
        // Half a PNG still has its signature and size. It passes those checks and fails while its
        // pixels are decoded, hence the different message.
        QByteArray cut = encoded(picture(64, 64, 1), "PNG");
        cut.truncate(cut.size() / 2);
        QTest::newRow("truncated png") << cut << false << QStringLiteral("does not decode");
        // Pictures that lie about their size never reach the toolkit's plugins: an icon whose
        // directory says 16 x 16 around a 2000 x 2000 PNG, a vector picture of one pixel drawn
        // at 60000 x 60000, a JPEG start with no JPEG after it.
        const QByteArray inner = encoded(QImage(2000, 2000, QImage::Format_RGB888), "PNG");
        // An icon file starts with a 6-byte directory and one 16-byte entry for each image, so the
        // PNG begins at offset 22. Width and height in the entry say 16, and the PNG inside is
        // 2000 x 2000.
        QByteArray icon("\0\0\1\0\1\0", 6);
        icon += QByteArray("\x10\x10\0\0\1\0\x20\0", 8);
        char sizes[8];
        qToLittleEndian<quint32>(quint32(inner.size()), sizes);
        qToLittleEndian<quint32>(22, sizes + 4);
        icon += QByteArray(sizes, 8) + inner;
        QTest::newRow("icon lying about its size") << icon << false << QStringLiteral("is not a picture");
        QTest::newRow("svg lying about its size")
            << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\" "
                          "viewBox=\"0 0 1 1\"><image width=\"60000\" height=\"60000\"/></svg>")
            << false << QStringLiteral("is not a picture");
        QTest::newRow("jpeg start only") << QByteArray("\xff\xd8\x00\x00<svg/>", 9) << false
                                         << QStringLiteral("is not a picture");
    }

    void embeddedImages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decoded);
        QFETCH(QString, message);
        QTemporaryDir dir;
        Preset written;
        // A rasterized state is what makes the reader look for data.originImg, the entry replaced
        // below.
        written.rasterized = true;
        written.exposure.value = 23;
        RegionPreset healed = brushedRegion(3);
        healed.heal = picture(16, 12, 40);
        written.healingBrushPreset = {healed};
        QVariantMap map = StateFile::toMap(written, 1.0f);
        map.insert(QStringLiteral("data.originImg"), bytes);
        QVERIFY(writeMap(dir, map));
        keepAsSeed(readBytes(fileIn(dir)),
                   QStringLiteral("embedded-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));

        Preset target;
        // 5 x 5 against the 8 x 8 of the pictures that decode, so a kept image and a replaced one
        // differ in size.
        target.originImg = picture(5, 5, 9);
        Document document;
        TestSupport::MessageCatcher messages;
        QVERIFY(target.fromFile(folderOf(dir), &document));
        // The rest of the file is read whatever became of the one picture.
        QCOMPARE(target.exposure.value, 23);
        QCOMPARE(target.healingBrushPreset.size(), 1);
        QCOMPARE(target.healingBrushPreset[0].heal.size(), QSize(16, 12));
        if (decoded) {
            QCOMPARE(target.originImg.size(), QSize(8, 8));
        } else {
            QCOMPARE(target.originImg, picture(5, 5, 9));
            QVERIFY2(messages.contains(message), qPrintable(messages.messages().join(QLatin1Char('\n'))));
        }
        QCOMPARE(target.originImg.format(), QImage::Format_RGB888);
        // The target's main image was empty. It follows the origin image in both cases, also when
        // the stored picture was refused and the old origin stayed.
        QCOMPARE(target.mainImg, target.originImg);
    }

    void writeFailures()
    {
        QTemporaryDir dir;
        Document document;
        const Preset preset = fullPreset(QString());
        TestSupport::MessageCatcher messages;
        const QString missing = folderOf(dir) + QStringLiteral("absent/");
        QVERIFY(!preset.toFile(missing, &document));
        QVERIFY(messages.contains(QStringLiteral("cant open")));
        // toFile() does not create the folder it is given, and nothing is left at that path.
        QVERIFY(!QFile::exists(missing + StateFile::FileName));
        // The folder exists, so it is the missing document that makes this call fail.
        QVERIFY(!preset.toFile(folderOf(dir), nullptr));
    }

    // A write that fails part-way (here: the file size limit) leaves the old file as it was and no
    // temporary file behind.
    void failedWriteKeepsOldFile()
    {
        QTemporaryDir dir;
        Document document;
        const Preset small;
        QVERIFY(small.toFile(folderOf(dir), &document));
        const QByteArray old = readBytes(fileIn(dir));
        // Makes sure that there is a real file to lose before the failing write is tried.
        QVERIFY(old.size() > 1000);

        Preset large = fullPreset(QString());
        // Baked pixels are stored in the file, so the 400 x 300 picture takes it past the limit
        // set below.
        large.rasterized = true;
        large.originImg = picture(400, 300, 7);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Passing the file size limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored the write returns an error that toFile() can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Only the soft limit is lowered, so it can be raised again without privileges. 100 bytes
        // above the old size let the write begin and then fail part-way.
        limited.rlim_cur = rlim_t(old.size() + 100);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        TestSupport::MessageCatcher messages;
        const bool written = large.toFile(folderOf(dir), &document);
        // Limit and handler are restored before the first check. A failing QVERIFY returns at once
        // and would leave the limit in force for the rest of the process.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!written);
        QVERIFY(messages.contains(QStringLiteral("cant write")));
        QCOMPARE(readBytes(fileIn(dir)), old);
        // The state file is the only file left in the folder, so the partly written one was
        // removed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{StateFile::FileName});

        // Without the limit the same state replaces the file.
        QVERIFY(large.toFile(folderOf(dir), &document));
        Preset back;
        QVERIFY(back.fromFile(folderOf(dir), &document));
        QVERIFY(back.isEqual(large));
        QCOMPARE(back.originImg.size(), QSize(400, 300));
    }

    // A state smaller than the save file's buffer on a full disk: the earlier state stays (an
    // empty one would read as none), and the reason is logged.
    void fullDiskKeepsSmallState()
    {
        TestSupport::SmallDisk disk(256);
        const QString folder = disk.dir.path() + QLatin1Char('/');
        Document document;
        Preset earlier;
        earlier.vignettingPreset.amount = 30;
        QVERIFY(earlier.toFile(folder, &document));
        const QByteArray old = readBytes(folder + StateFile::FileName);
        // Below 16384 bytes the state fits into the write buffer, so the lack of space does not
        // show in the write calls but when the buffer is flushed. The lower bound makes sure that
        // there is an old state to compare with.
        QVERIFY(old.size() > 300 && old.size() < 16384);

        Preset later = earlier;
        // Just the sign changes, so the new state is about as large as the old one and a file that
        // was replaced after all differs from it.
        later.vignettingPreset.amount = -30;
        QVERIFY(disk.begin());
        TestSupport::MessageCatcher messages;
        const bool written = later.toFile(folder, &document);
        // Ended before the checks, because a failing one returns from the function at once.
        disk.end();
        QVERIFY(!written);
        QCOMPARE(readBytes(folder + StateFile::FileName), old);
        // The log must give the system's own text for the error and not just say that writing
        // failed.
        QVERIFY(messages.contains(QString::fromLocal8Bit(std::strerror(disk.cause))));
    }
};

// The .moc include below supplies the meta-object code of TestPresetFile, through which Qt Test
// finds the private slots.
TESSARO_TEST_MAIN(TestPresetFile)
#include "tst_presetfile.moc"
