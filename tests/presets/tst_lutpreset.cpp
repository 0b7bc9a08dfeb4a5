/*
 * Tests a record that pairs a named colour lookup table with an opacity: building tables, loading
 * and saving them, storing the record as JSON or a variant map, comparing records and applying one
 * to a pixel. Tables are made in memory from a function of the entry's indexes, or as raw bytes
 * written to a temporary file and read back through load. A thread through the load tests is that
 * name and table change together or not at all. Tests with relative names switch the working
 * folder, which is shared by the whole process, so they must not run alongside each other in one
 * process.
 */
#include "testsupport.h"

#include <QBuffer>
#include <QDataStream>
#include <QJsonObject>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "presets/lutpreset.h"

namespace {

using EntryFn = std::function<void(int r, int g, int b, float *out)>;

// Builds the flat array that LutTable expects: three floats per entry, with red running fastest
// and blue slowest. For n = 3, entry (2, 1, 0) starts at float 3 * (2 + 3 * 1) = 15. fn must fill
// all three floats it is pointed at, or they stay 0. The result is null if create refuses the
// size.
std::shared_ptr<const LutTable> makeTable(int n, const EntryFn &fn)
{
    std::vector<float> values(3 * std::size_t(n) * n * n);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                fn(r, g, b, values.data() + 3 * (r + n * (g + n * b)));
    return LutTable::create(n, std::move(values));
}

// Entry (r, g, b) of an n-table holds (r, g, b) / (n - 1) shifted per channel, so all differ.
std::shared_ptr<const LutTable> rampTable(int n)
{
    // n must be at least 2, since n - 1 is the divisor. For n = 3, entry (2, 1, 0) becomes (1,
    // 0.25, 0.1). The different scales and the 0.1 offset make swapped channels show up.
    return makeTable(n, [n](int r, int g, int b, float *out) {
        out[0] = float(r) / (n - 1);
        out[1] = float(g) / (n - 1) * 0.5f;
        out[2] = float(b) / (n - 1) * 0.25f + 0.1f;
    });
}

// With every entry alike, interpolation gives the same colour wherever a pixel lands, so tests
// using it depend on opacity and clamping and not on indexing.
std::shared_ptr<const LutTable> constantTable(int n, float red, float green, float blue)
{
    return makeTable(n, [=](int, int, int, float *out) {
        out[0] = red;
        out[1] = green;
        out[2] = blue;
    });
}

// False means the file could not be opened or took fewer bytes than given. The file is closed on
// return, so the caller can load it straight away.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty result as an empty file; callers notice
// through their size checks.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The binary form built by hand: a size, then `floats` big-endian floats.
QByteArray binaryBytes(qint32 size, qint64 floats)
{
    // Size and float count are separate arguments so that a row can make the header disagree with
    // the data. A correct file for size 2 has 3 * 8 = 24 floats and 4 + 96 = 100 bytes.
    QByteArray bytes(4 + 4 * floats, '\0');
    qToBigEndian(size, bytes.data());
    for (qint64 i = 0; i < floats; ++i) {
        // The values cycle through 0, 1/7 up to 6/7, so they stay inside 0 to 1 and would not be
        // altered by clamping.
        const float v = float(i % 7) / 7.f;
        quint32 word;
        // Copies the bit pattern into an integer so that its bytes can be swapped; converting the
        // value would lose the fraction.
        std::memcpy(&word, &v, 4);
        qToBigEndian(word, bytes.data() + 4 + 4 * i);
    }
    return bytes;
}

QByteArray cubeText(int n, const QByteArray &row)
{
    // The header is followed by n * n * n copies of the same row, the full count for a 3D table of
    // that size.
    QByteArray text = "TITLE \"test\"\nLUT_3D_SIZE " + QByteArray::number(n) + "\n";
    for (int i = 0; i < n * n * n; ++i)
        text += row + "\n";
    return text;
}

// Runs a test body with the working folder set to `dir`, as the program runs from its own folder.
class WorkingFolder {
public:
    // The old folder is stored before the switch, and the destructor goes back to it even when a
    // failed check returns early. Declare it after the QTemporaryDir: it is then destroyed first,
    // and the process has left the folder before that is removed.
    explicit WorkingFolder(const QString &dir) : m_old(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~WorkingFolder() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

} // namespace

// The slots are paired as Qt Test requires: a slot ending in _data supplies the rows for the slot
// of the same name. The shared rule under test is that opacity belongs to the record and not to
// the table, so loading a file leaves it alone.
class TestLutPreset : public QObject {
    Q_OBJECT
private slots:
    void defaults()
    {
        LutPreset lut;
        QCOMPARE(lut.opacity, 100);
        QCOMPARE(lut.size(), 0);
        QVERIFY(!lut.isSet());
        QVERIFY(lut.table() == nullptr);
        QVERIFY(lut.name().isEmpty());
        QVERIFY(lut.isEqual(LutPreset()));
    }

    void tableCreation()
    {
        // 2 and 256 are the smallest and largest sizes accepted. The larger table holds 3 * 256^3
        // floats, about 200 MB, which makes this the test that needs the most memory.
        QVERIFY(rampTable(2));
        QVERIFY(rampTable(256));
        // Three floats are the right count for size 1, so it is the size itself that is refused
        // here.
        QVERIFY(!LutTable::create(1, std::vector<float>(3)));
        QVERIFY(!LutTable::create(257, {}));
        // Size 2 needs 3 * 2^3 = 24 floats; 23 is one short.
        QVERIFY(!LutTable::create(2, std::vector<float>(23)));
        const auto t = rampTable(3);
        QCOMPARE(t->entry(2, 1, 0)[0], 1.f);
        QCOMPARE(t->entry(2, 1, 0)[1], 0.25f);
        // Compares addresses, not values: entry points into the table's own array, 15 floats from
        // its start.
        QCOMPARE(t->entry(2, 1, 0), t->values() + 3 * (2 + 3 * 1));
    }

    void copiesShareTheTable()
    {
        LutPreset a;
        a.setTable(QStringLiteral("lut/a.cube.bin"), rampTable(33));
        LutPreset b(a);
        LutPreset c;
        c = a;
        // Equal pointers show that a copy costs no second table, which for size 33 would be over
        // 400 KB.
        QCOMPARE(b.table(), a.table());
        QCOMPARE(c.table(), a.table());
        QCOMPARE(c.name(), a.name());
        QVERIFY(c.isEqual(a));
        // Changing a copy's table leaves the original alone.
        c.setTable(QStringLiteral("lut/b.cube.bin"), rampTable(2));
        QCOMPARE(a.size(), 33);
        QCOMPARE(b.table(), a.table());
    }

    void binaryLayout_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<qint64>("bytes");
        // The length is 4 + 12 * n^3 bytes: 4 + 12 * 8 = 100 for size 2, and 4 + 12 * 35937 =
        // 431248 for size 33.
        QTest::newRow("2") << 2 << qint64(100);
        QTest::newRow("33") << 33 << qint64(431248);
    }

    void binaryLayout()
    {
        QFETCH(int, n);
        QFETCH(qint64, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.cube.bin"));
        LutPreset lut;
        // The table is named after the file it is saved to, because load takes the path as the
        // name and isEqual compares names.
        lut.setTable(path, rampTable(n));
        QVERIFY(lut.save(path));

        const QByteArray data = readFile(path);
        QCOMPARE(qint64(data.size()), bytes);
        QCOMPARE(qFromBigEndian<qint32>(data.constData()), n);
        // Entry k is (k mod N, (k div N) mod N, k div N^2): red first.
        auto floatAt = [&](qint64 index) {
            // The first 4 bytes hold the size, so the floats are counted from there.
            const quint32 word = qFromBigEndian<quint32>(data.constData() + 4 + 4 * index);
            float v;
            std::memcpy(&v, &word, 4);
            return v;
        };
        // For n = 33 this is entry 1057, where red index 1 and green index 32 differ, so swapping
        // the two axes would read another entry. For n = 2 both indexes are 1 and only blue is
        // told apart.
        const int k = 1 + n * (n - 1);                    // entry (1, n - 1, 0)
        QCOMPARE(floatAt(3 * k), lut.table()->entry(1, n - 1, 0)[0]);
        QCOMPARE(floatAt(3 * k + 1), lut.table()->entry(1, n - 1, 0)[1]);
        QCOMPARE(floatAt(3 * k + 2), lut.table()->entry(1, n - 1, 0)[2]);

        // Read back under its own name it is the same record.
        LutPreset back;
        QVERIFY(back.load(path));
        QCOMPARE(back.name(), path);
        QVERIFY(back.isEqual(lut));
    }

    void twoByTwoBytes()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // Only the last channel is 1, whose float pattern is 3f800000, so both the channel order
        // and the big-endian byte order can be read from the first entry.
        QVERIFY(constantTable(2, 0.f, 0.f, 1.f)->writeBinary(buffer));
        const QByteArray data = buffer.data();
        QCOMPARE(data.size(), 100);
        QCOMPARE(data.left(4), QByteArray::fromHex("00000002"));
        QCOMPARE(data.mid(4, 12), QByteArray::fromHex("00000000 00000000 3f800000"));
    }

    void saveWithoutTable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("none.cube.bin"));
        QVERIFY(!LutPreset().save(path));
        // The refusal must come before the file is created, or an empty file would be left behind.
        QVERIFY(!QFile::exists(path));
    }

    void badBinaryKeepsRecord_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("one byte short") << binaryBytes(2, 24).chopped(1);
        // 35936 is one less than 33^3 = 35937.
        QTest::newRow("one entry short") << binaryBytes(33, 3 * 35936);
        QTest::newRow("one byte over") << binaryBytes(2, 24) + '\0';
        // Size 200 calls for 4 + 12 * 8000000 = 96000004 bytes, while the file has 100.
        QTest::newRow("size promising more") << binaryBytes(200, 24);
        // For sizes 0 and 1 the float count agrees with the header, so a length check alone would
        // accept them; the range check has to refuse them.
        QTest::newRow("size 0") << binaryBytes(0, 0);
        QTest::newRow("size 1") << binaryBytes(1, 3);
        QTest::newRow("size 257") << binaryBytes(257, 0);
        QTest::newRow("negative size") << binaryBytes(-2, 24);
        // The cube of this size does not fit in 64 bits, so the size has to be refused before it
        // is used to work out a length.
        QTest::newRow("huge size") << binaryBytes(std::numeric_limits<qint32>::max(), 24);
        QTest::newRow("empty file") << QByteArray();
        // The explicit length is needed because the literal would otherwise end at its first zero
        // byte.
        QTest::newRow("size cut short") << QByteArray("\0\0\0", 3);
    }

    void badBinaryKeepsRecord()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.cube.bin"));
        QVERIFY(writeFile(path, bytes));

        LutPreset lut;
        // A value other than the default 100 makes a reset of the record visible.
        lut.opacity = 40;
        lut.setTable(QStringLiteral("lut/old.cube.bin"), rampTable(4));
        // The copy shares the table, so comparing pointers afterwards shows that the very same
        // table is still in place.
        const LutPreset before = lut;

        TestSupport::MessageCatcher catcher;
        QVERIFY(!lut.load(path));
        QVERIFY(catcher.contains(QStringLiteral("lutBin.read err")));
        QVERIFY(catcher.contains(path));
        QCOMPARE(lut.name(), before.name());
        QCOMPARE(lut.table(), before.table());
        QCOMPARE(lut.opacity, 40);
    }

    void cubeTextLoads()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clamp.cube"));
        // Each row has one value below 0, one above 1 and one in between. They load as 0, 1 and
        // 0.25, so text tables are clamped to the range 0 to 1.
        QVERIFY(writeFile(path, cubeText(2, "-0.2 1.4 0.25")));

        LutPreset lut;
        lut.opacity = 70;
        QVERIFY(lut.load(path));
        QCOMPARE(lut.name(), path);
        QCOMPARE(lut.size(), 2);
        QCOMPARE(lut.opacity, 70);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(lut.table()->values()[3 * i], 0.f);
            QCOMPARE(lut.table()->values()[3 * i + 1], 1.f);
            QCOMPARE(lut.table()->values()[3 * i + 2], 0.25f);
        }

        // The converter's path: text in, binary out, equal table back.
        const QString bin = path + QStringLiteral(".bin");
        QVERIFY(lut.save(bin));
        LutPreset converted;
        QVERIFY(converted.load(bin));
        // The binary file carries no opacity, so the converted record still has its default 100
        // and needs the 70 copied in before the names become the only difference.
        converted.opacity = lut.opacity;
        QVERIFY(!converted.isEqual(lut));   // other name
        // Passing the shared table back with a new name renames the record without rebuilding its
        // table.
        lut.setTable(bin, lut.sharedTable());
        QVERIFY(converted.isEqual(lut));
    }

    void failedLoadKeepsRecord_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // An empty file name tells the test to write nothing and load a path that does not exist.
        QTest::newRow("missing file") << QString() << QByteArray() << QStringLiteral("file.open err");
        // 257 is one above the largest size, so the text reader stops with an error instead of
        // building a table.
        QTest::newRow("bad cube text") << QStringLiteral("bad.cube") << QByteArray("LUT_3D_SIZE 257\n0 0 0\n")
                                       << QStringLiteral("lutReader.LoadCubeFile err 23");
        // A one-dimensional table is readable text but leaves no 3D table, which has its own
        // message.
        QTest::newRow("1D cube") << QStringLiteral("oned.cube") << QByteArray("LUT_1D_SIZE 2\n0 0 0\n1 1 1\n")
                                 << QStringLiteral("lutReader.LUT3D.isEmpty()");
        // The contents are a correct binary table, yet the error comes from the text reader: the
        // suffix that selects the binary form is matched with regard to case.
        QTest::newRow("binary suffix in capitals") << QStringLiteral("caps.CUBE.BIN") << binaryBytes(2, 24)
                                                   << QStringLiteral("lutReader.LoadCubeFile err");
    }

    void failedLoadKeepsRecord()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(file.isEmpty() ? QStringLiteral("absent.cube") : file);
        if (!file.isEmpty())
            QVERIFY(writeFile(path, bytes));

        LutPreset lut;
        lut.setTable(QStringLiteral("lut/old.cube.bin"), rampTable(3));
        const auto oldTable = lut.table();
        TestSupport::MessageCatcher catcher;
        QVERIFY(!lut.load(path));
        // The caught messages are printed on failure, so a changed wording can be seen at once.
        QVERIFY2(catcher.contains(message), qPrintable(catcher.messages().join(QLatin1Char('\n'))));
        // The prefix is a terminal colour sequence. Calling first() relies on the check above,
        // which has already returned if no message was caught.
        QVERIFY(catcher.messages().first().startsWith(QStringLiteral("\033[38;5;208m")));
        QCOMPARE(lut.name(), QStringLiteral("lut/old.cube.bin"));
        QCOMPARE(lut.table(), oldTable);
    }

    void emptyPathClears()
    {
        LutPreset lut;
        lut.opacity = 30;
        lut.setTable(QStringLiteral("lut/a.cube.bin"), rampTable(2));
        // An empty path is a request to clear and not an error: load returns true and drops name
        // and table, while opacity keeps its 30.
        QVERIFY(lut.load(QString()));
        QVERIFY(!lut.isSet());
        QVERIFY(lut.name().isEmpty());
        QCOMPARE(lut.opacity, 30);
    }

    void relativeNamesStayInCatalogue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("loads");
        QTest::newRow("catalogue path") << QStringLiteral("lut/warm.cube.bin") << true;
        // A name without a folder is looked up in lut, since the test puts warm.cube.bin nowhere
        // else.
        QTest::newRow("bare file name") << QStringLiteral("warm.cube.bin") << true;
        // The test creates no folder x, so this row relies on the dot segments being resolved in
        // the name before the file is opened.
        QTest::newRow("dot segments inside") << QStringLiteral("lut/./x/../warm.cube.bin") << true;
        QTest::newRow("climbing out") << QStringLiteral("../secret.cube.bin") << false;
        QTest::newRow("climbing out of lut") << QStringLiteral("lut/../../secret.cube.bin") << false;
        // The file does exist in app, so being next to lut and not inside it is what makes the
        // load fail.
        QTest::newRow("next to lut") << QStringLiteral("lut/../beside.cube.bin") << false;
    }

    void relativeNamesStayInCatalogue()
    {
        QFETCH(QString, name);
        QFETCH(bool, loads);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("app/lut")));
        // The same valid table goes to all three places, so a refusal can only come from where the
        // file lies and not from its contents.
        const QByteArray table = binaryBytes(2, 24);
        QVERIFY(writeFile(dir.filePath(QStringLiteral("app/lut/warm.cube.bin")), table));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("app/beside.cube.bin")), table));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("secret.cube.bin")), table));
        WorkingFolder cwd(dir.filePath(QStringLiteral("app")));

        LutPreset lut;
        TestSupport::MessageCatcher catcher;
        QCOMPARE(lut.load(name), loads);
        QCOMPARE(lut.isSet(), loads);
        // The record starts empty, so after a refused load its name is still empty.
        QCOMPARE(lut.name(), loads ? name : QString());
        if (!loads)
            QVERIFY(catcher.contains(QStringLiteral("file.open err")));
    }

    void isEqual_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("equal");
        QTest::newRow("copy") << "none" << true;
        QTest::newRow("same values, own table") << "rebuilt" << true;
        // Floats near 0.25 are about 3e-8 apart, so 1e-7 gives a different value, and table values
        // are compared without tolerance.
        QTest::newRow("one component by 1e-7") << "component" << false;
        QTest::newRow("name case") << "name" << false;
        QTest::newRow("opacity") << "opacity" << false;
        QTest::newRow("size") << "size" << false;
        QTest::newRow("no table") << "cleared" << false;
        // NaN is not equal to itself, so two tables built separately with NaN differ even though
        // they were built alike.
        QTest::newRow("NaN in both tables") << "nan" << false;
    }

    void isEqual()
    {
        QFETCH(QString, change);
        QFETCH(bool, equal);
        LutPreset a;
        a.setTable(QStringLiteral("lut/a.cube.bin"), constantTable(3, 0.5f, 0.25f, 0.75f));
        // The copy shares a's table, so the "none" case compares two records on one table; each
        // branch below changes a single aspect.
        LutPreset b = a;
        if (change == QLatin1String("rebuilt")) {
            b.setTable(a.name(), constantTable(3, 0.5f, 0.25f, 0.75f));
        } else if (change == QLatin1String("component")) {
            b.setTable(a.name(), makeTable(3, [](int r, int g, int b, float *out) {
                out[0] = 0.5f;
                out[1] = (r == 2 && g == 1 && b == 0) ? 0.25f + 1e-7f : 0.25f;
                out[2] = 0.75f;
            }));
        } else if (change == QLatin1String("name")) {
            // Keeping the shared table leaves the letter case of the name as the only difference.
            b.setTable(QStringLiteral("lut/A.cube.bin"), a.sharedTable());
        } else if (change == QLatin1String("opacity")) {
            b.opacity = 99;
        } else if (change == QLatin1String("size")) {
            b.setTable(a.name(), constantTable(2, 0.5f, 0.25f, 0.75f));
        } else if (change == QLatin1String("cleared")) {
            b.setTable(a.name(), nullptr);
        } else if (change == QLatin1String("nan")) {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            // Both records get a table of their own, so the comparison has to look at the values.
            a.setTable(a.name(), constantTable(2, nan, 0.f, 0.f));
            b.setTable(a.name(), constantTable(2, nan, 0.f, 0.f));
        }
        QCOMPARE(a.isEqual(b), equal);
        QCOMPARE(b.isEqual(a), equal);
    }

    void jsonCodec()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("lut")));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("lut/warm.cube.bin")), binaryBytes(2, 24)));
        WorkingFolder cwd(dir.path());

        LutPreset source;
        source.opacity = 65;
        QVERIFY(source.load(QStringLiteral("lut/warm.cube.bin")));
        QJsonObject json;
        // An unrelated key must stay, which is why the object holds three keys once the codec has
        // added its two.
        json.insert(QStringLiteral("name"), QStringLiteral("Warm"));
        LutPreset::effectToJson(json, source);
        QCOMPARE(json.value(QStringLiteral("lutPreset.name")).toString(), QStringLiteral("lut/warm.cube.bin"));
        QCOMPARE(json.value(QStringLiteral("lutPreset.opacity")).toInt(), 65);
        QCOMPARE(json.size(), 3);

        // Reading loads the table again from the catalogue.
        LutPreset target;
        QVERIFY(LutPreset::jsonToEffect(json, target));
        QVERIFY(target.isEqual(source));

        // Without the name nothing changes.
        LutPreset untouched = target;
        // Returns false and ignores the opacity 5 as well: the name key decides whether anything
        // is read.
        QVERIFY(!LutPreset::jsonToEffect(QJsonObject{{QStringLiteral("lutPreset.opacity"), 5}}, untouched));
        QVERIFY(untouched.isEqual(target));

        // A name without opacity reads opacity 0.
        LutPreset noOpacity;
        QVERIFY(LutPreset::jsonToEffect(QJsonObject{{QStringLiteral("lutPreset.name"), QStringLiteral("lut/warm.cube.bin")}},
                                        noOpacity));
        // The missing value replaces the default 100 with 0, so a record read this way has no
        // visible effect until its opacity is raised.
        QCOMPARE(noOpacity.opacity, 0);
        QVERIFY(noOpacity.isSet());

        // An effect written without a LUT clears the LUT it is laid over.
        QJsonObject plain;
        LutPreset::effectToJson(plain, LutPreset());
        QCOMPARE(plain.value(QStringLiteral("lutPreset.name")).toString(), QString());
        // Returning true also shows that the empty name was written as a key, since a missing key
        // returns false. The opacity goes from 65 to the 100 of the default record.
        QVERIFY(LutPreset::jsonToEffect(plain, target));
        QVERIFY(!target.isSet());
        QCOMPARE(target.opacity, 100);
    }

    void codecsNeverMismatchNameAndTable()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("lut")));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("lut/warm.cube.bin")), binaryBytes(2, 24)));
        WorkingFolder cwd(dir.path());

        LutPreset lut;
        QVERIFY(lut.load(QStringLiteral("lut/warm.cube.bin")));
        const auto table = lut.table();
        const QJsonObject json{{QStringLiteral("lutPreset.name"), QStringLiteral("lut/gone.cube.bin")},
                               {QStringLiteral("lutPreset.opacity"), 40}};
        // False does not mean that the record is untouched: the table cannot be loaded, so name
        // and table stay, but the opacity 40 is still taken over.
        QVERIFY(!LutPreset::jsonToEffect(json, lut));
        QCOMPARE(lut.name(), QStringLiteral("lut/warm.cube.bin"));
        QCOMPARE(lut.table(), table);
        QCOMPARE(lut.opacity, 40);

        QVariantMap map{{QStringLiteral("lutPreset.name"), QStringLiteral("../../etc/passwd")},
                        {QStringLiteral("lutPreset.opacity"), 20}};
        // The variant map form goes through the same limits on relative names, so a path climbing
        // out of the catalogue leaves name and table as they were.
        QVERIFY(!LutPreset::fromVariantMap(map, lut));
        QCOMPARE(lut.name(), QStringLiteral("lut/warm.cube.bin"));
        QCOMPARE(lut.table(), table);
    }

    void variantMapCodec()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("user.cube.bin"));
        QVERIFY(writeFile(path, binaryBytes(2, 24)));

        LutPreset source;
        source.opacity = 55;
        // The path is absolute and lies outside any lut folder, and it loads: the catalogue limit
        // applies to relative names.
        QVERIFY(source.load(path));
        QVariantMap map;
        LutPreset::toVariantMap(map, source);
        QCOMPARE(map.size(), 2);
        // Checks the stored types themselves, because value conversions would hide a number kept
        // as a string.
        QCOMPARE(map.value(QStringLiteral("lutPreset.name")).userType(), int(QMetaType::QString));
        QCOMPARE(map.value(QStringLiteral("lutPreset.opacity")).userType(), int(QMetaType::Int));

        LutPreset target;
        QVERIFY(LutPreset::fromVariantMap(map, target));
        QVERIFY(target.isEqual(source));

        LutPreset untouched = target;
        QVERIFY(!LutPreset::fromVariantMap(QVariantMap{{QStringLiteral("lutPreset.opacity"), 3}}, untouched));
        QVERIFY(untouched.isEqual(target));

        // As with JSON, a name without an opacity loads the table and reads the opacity as 0.
        map.remove(QStringLiteral("lutPreset.opacity"));
        QVERIFY(LutPreset::fromVariantMap(map, target));
        QCOMPARE(target.opacity, 0);
    }

    void applyToPixel_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("opacity");
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        // Zero bytes need an explicit length here too, or the array would be empty.
        const QByteArray black("\0\0\0", 3);
        const QByteArray white("\xff\xff\xff", 3);
        // Halfway between 255 and 0 is 127.5, which is truncated to 127, or 7f.
        QTest::newRow("black table, opacity 50") << 17 << "black" << 50 << white << QByteArray("\x7f\x7f\x7f");
        QTest::newRow("black table, opacity 100") << 17 << "black" << 100 << QByteArray("\x10\x80\xc8") << black;
        QTest::newRow("opacity 0") << 17 << "black" << 0 << QByteArray("\x10\x80\xc8") << QByteArray("\x10\x80\xc8");
        QTest::newRow("opacity above 100 acts as 100") << 5 << "black" << 300 << white << black;
        QTest::newRow("negative opacity acts as 0") << 5 << "black" << -50 << white << white;
        // 255 x 0.2, 0.4, 0.6 truncated: 51, 102, 153.
        QTest::newRow("first entry") << 33 << "corners" << 100 << black << QByteArray("\x33\x66\x99");
        // An input of 255 has to land exactly on the last index, 32, without reading past the
        // table. The expected bytes are 153, 102 and 51.
        QTest::newRow("last entry of 33") << 33 << "corners" << 100 << white << QByteArray("\x99\x66\x33");
        // Pure red selects entry (1, 0, 0), and the swap table gives (b, r, g) = (0, 1, 0), which
        // is pure green. A mixed-up axis would give another colour.
        QTest::newRow("channels follow their index") << 2 << "swap" << 100 << QByteArray("\xff\x00\x00", 3)
                                                     << QByteArray("\x00\xff\x00", 3);
        // 0.7 x (101, 51, 201) = (70.7, 35.7, 140.7), between the entries.
        QTest::newRow("interpolates between entries") << 3 << "ramp" << 100 << QByteArray("\x65\x33\xc9")
                                                      << QByteArray("\x46\x23\x8c");
        QTest::newRow("values above 1 saturate") << 2 << "bright" << 100 << QByteArray("\x10\x20\x30") << white;
        // This table also has -1 in its green channel, so the row covers values below 0 as well.
        QTest::newRow("NaN reads as 0") << 2 << "nan" << 100 << QByteArray("\x10\x20\x30") << black;
    }

    void applyToPixel()
    {
        QFETCH(int, n);
        QFETCH(QString, table);
        QFETCH(int, opacity);
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        std::shared_ptr<const LutTable> t;
        if (table == QLatin1String("black"))
            t = constantTable(n, 0.f, 0.f, 0.f);
        else if (table == QLatin1String("bright"))
            t = constantTable(n, 1.5f, 3.f, 100.f);
        else if (table == QLatin1String("nan"))
            t = constantTable(n, std::nanf(""), -1.f, std::nanf(""));
        else if (table == QLatin1String("corners"))
            t = makeTable(n, [n](int r, int g, int b, float *o) {
                const bool first = r == 0 && g == 0 && b == 0;
                const bool last = r == n - 1 && g == n - 1 && b == n - 1;
                // The entries between the two corners are 0, so any weight given to a neighbour
                // would darken the result.
                o[0] = first ? 0.2f : last ? 0.6f : 0.f;
                o[1] = (first || last) ? 0.4f : 0.f;
                o[2] = first ? 0.6f : last ? 0.2f : 0.f;
            });
        else if (table == QLatin1String("swap"))   // output red <- blue index, green <- red, blue <- green
            t = makeTable(n, [](int r, int g, int b, float *o) {
                o[0] = float(b);
                o[1] = float(r);
                o[2] = float(g);
            });
        else if (table == QLatin1String("ramp"))   // 0, 0.35, 0.7 along each index
            t = makeTable(n, [](int r, int g, int b, float *o) {
                o[0] = r * 0.35f;
                o[1] = g * 0.35f;
                o[2] = b * 0.35f;
            });
        // Stops here if a table was refused; otherwise the record would have none and the pixel
        // would come back unchanged.
        QVERIFY(t);
        LutPreset lut;
        lut.opacity = opacity;
        lut.setTable(QStringLiteral("t"), t);

        QByteArray pixel = in;
        // The pixel is changed in place as three bytes in the order red, green, blue. data()
        // detaches the copy, so the fetched input keeps its bytes.
        applyLutToPixel(lut, reinterpret_cast<uchar *>(pixel.data()));
        // Hex text makes a failed comparison readable, as raw bytes may not print.
        QCOMPARE(pixel.toHex(), out.toHex());
    }

    void applyWithoutTable()
    {
        QByteArray pixel("\x10\x20\x30");
        // The default opacity is 100, so it is the missing table that leaves the pixel as it was.
        applyLutToPixel(LutPreset(), reinterpret_cast<uchar *>(pixel.data()));
        QCOMPARE(pixel, QByteArray("\x10\x20\x30"));
    }
};

TESSARO_TEST_MAIN(TestLutPreset)
#include "tst_lutpreset.moc"
