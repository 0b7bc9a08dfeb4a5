/*
 * Checks the settings.conf tuning format and the debug panel that loads and saves it. Byte-level
 * tests write a TuningFile into memory, compare sizes and offsets, and read back damaged copies.
 * Panel tests put a file into a temporary working folder, construct DebugWidget, which loads it,
 * and then look at the Tuning values, the recorded boxes and exit codes, or what save() wrote.
 * Tuning and the message hooks are process-wide, so init() and cleanup() set and restore them
 * around each test. One test starts this executable again with SETTINGSCONF_CHILD set to see the
 * real exit.
 */
#include "testsupport.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>

#include <cstdlib>

#include "panels/debugwidget.h"
#include "app/messagelog.h"
#include "app/tuning.h"
#include "presets/tuningfile.h"

namespace {

// A failed write gives an empty array, so the size checks fail instead of comparing half a file.
QByteArray bytesOf(const TuningFile &f)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!f.write(buffer))
        return QByteArray();
    return buffer.data();
}

TuningFile::ReadResult readBytes(const QByteArray &bytes, TuningFile &out)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return TuningFile::read(buffer, out);
}

QByteArray be32(qint32 v)
{
    // QDataStream writes big-endian unless told otherwise: 30 becomes 00 00 00 1e.
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << v;
    return out;
}

QByteArray beFloat(float v)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // From Qt 4.6 on the stream writes a float as an 8-byte double by default; the older version
    // setting keeps it at 4 bytes.
    s.setVersion(QDataStream::Qt_4_0);
    s << v;
    return out;
}

// A file content in which every field differs from its default.
TuningFile unusualContent()
{
    TuningFile f;
    // The formulas give different numbers within an entry, so swapped fields show up. Entry 2
    // becomes 21, 12 and 9, and the 21 is what applyAndCaptureAreInverse finds as its position.
    for (int i = 0; i < HslPreset::Count; ++i)
        f.hue[i] = {10 * i + 1, 5 * i + 2, 3 * i + 3};
    f.upCurve = QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(0.5, 0.25), QPointF(1, 0)});
    f.up = {0.0f, 0.125f, 0.5f};
    f.downCurve = QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(1, 0.75)});
    f.down = {0.25f};
    f.partExpRadius = 12.5f;
    for (int j = 0; j < PartExpPreset::Count; ++j)
        f.partExp[j] = {j + 40, -j - 20, j + 5};
    f.gpuSharpness = 77;
    f.vignettingS = 0.4f;
    f.vignettingH = 0.6f;
    f.vignettingThreshold = 1.25f;
    f.inpaint = {3, 4, 2.5f, 5, 6, 0.5f, 0.75f, 7, 0, 888};
    const qint32 order[4] = {3, 2, 1, 0};
    std::copy(order, order + 4, f.autoCorrectOrder);
    f.tonesWhitesPower = 1.5f;
    f.tonesBlacksPower = 2.5f;
    f.tonesHighlightsPower = 3.5f;
    f.tonesShadowsPower = 4.5f;
    f.tonesWhitesShift = 11;
    f.tonesBlacksShift = 12;
    f.tonesHighlightsShift = 13;
    f.tonesShadowsShift = 14;
    f.wbTintPower = 0.25f;
    f.wbTempPower = 0.75f;
    f.whiteBalanceRange = 0.5f;
    f.exposurePower = 2.0f;
    f.exposureShift = 99;
    f.contrastPower = 3.0f;
    f.contrastShift = 200;
    f.showFrame = true;
    f.showEyesMask = true;
    f.showGlareMask = true;
    f.skinBlurRadius = 33;
    f.skinBlurBlendMode = 13;
    f.skinToneBlendMode = 23;
    f.highPassRadius = 44;
    for (int m = 0; m < TuningFile::FaceMaskValues; ++m)
        f.faceMask[m] = 60 + m;
    return f;
}

// Runs the test body in a fresh working folder, as the editor runs in its executable's folder.
class WorkingFolder {
public:
    WorkingFolder() : previous(QDir::currentPath()) { QDir::setCurrent(dir.path()); }
    // The old folder is restored before the member dir is destroyed and deletes the temporary one,
    // so the process is not left standing in a removed folder.
    ~WorkingFolder() { QDir::setCurrent(previous); }
    QString path(const QString &name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
    QString previous;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Child mode: the editor's start-up path with the real message log and its real exit, in the
// folder given; the box is closed at once.
struct ChildLauncher {
    ChildLauncher()
    {
        const QByteArray folder = qgetenv("SETTINGSCONF_CHILD");
        if (folder.isEmpty())
            return;
        int argc = 1;
        char name[] = "child";
        char *argv[] = {name, nullptr};
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Kelvor Software"));
        QCoreApplication::setApplicationName(QStringLiteral("Tessaro"));
        QStandardPaths::setTestModeEnabled(true);
        MessageLog::install();
        // Only the box is replaced; the exit hook stays the real one, so a refused file ends the
        // process inside the DebugWidget constructor. Reaching exit(0) below means the file was
        // accepted.
        MessageLog::hooks().runBox = [](QMessageBox &) {};
        QDir::setCurrent(QString::fromLocal8Bit(folder));
        DebugWidget panel;
        std::exit(0);
    }
} childLauncher;

} // namespace

class TestSettingsConf : public QObject {
    Q_OBJECT

    struct Ends {
        QStringList boxes;
        QList<int> exitCodes;
    } ends;

private slots:
    void init()
    {
        Tuning::restoreInitialValues();
        ends = Ends();
        MessageLog::install();
        MessageLog::Hooks &h = MessageLog::hooks();
        h.console = std::tmpfile();
        h.runBox = [this](QMessageBox &box) { ends.boxes << box.text(); };
        // Returns instead of exiting, so the DebugWidget constructor runs on after a refused file
        // and the tests can inspect the panel.
        h.exitProcess = [this](int code) { ends.exitCodes << code; };
    }
    void cleanup()
    {
        // The hooks hold the only pointer to this stream, so it is closed before they are reset,
        // and nothing may be logged between the two steps.
        std::fclose(MessageLog::hooks().console);
        MessageLog::resetHooks();
        qInstallMessageHandler(nullptr);
        Tuning::restoreInitialValues();
    }

    void emptyCurvesLayout()
    {
        const QByteArray bytes = bytesOf(TuningFile());
        QCOMPARE(bytes.size(), TuningFile::EmptySize);
        // The literal is checked beside the constant, so that changing EmptySize along with the
        // layout does not go unnoticed.
        QCOMPARE(bytes.size(), 378);
        QCOMPARE(bytes.left(4), QByteArray::fromHex("00000004"));
        // Landmarks along the layout: counts of the four empty lists, the radius, the order
        // table and the last face-mask value.
        QCOMPARE(bytes.mid(100, 16), QByteArray(16, '\0'));
        // This offset and the later ones hold only while the four lists are empty, as each point
        // or entry moves the fields behind it.
        QCOMPARE(bytes.mid(116, 4), beFloat(0.0f));
        QCOMPARE(bytes.mid(168, 4), be32(30)); // GPU sharpness
        QCOMPARE(bytes.mid(184, 4), be32(12)); // patch size
        QCOMPARE(bytes.mid(224, 16), be32(0) + be32(1) + be32(2) + be32(3));
        QCOMPARE(bytes.mid(288, 4), be32(117)); // exposure shift
        // Six bytes, not a multiple of four, so the next field starts at 300 + 6 = 306.
        QCOMPARE(bytes.mid(300, 6), QByteArray(6, '\0'));
        QCOMPARE(bytes.mid(306, 4), be32(17)); // skin blur radius
        QCOMPARE(bytes.right(4), be32(30));    // faceMaskL
    }

    void sizeGrowsWithCurves_data()
    {
        QTest::addColumn<int>("upPoints");
        QTest::addColumn<int>("upEntries");
        QTest::addColumn<int>("downPoints");
        QTest::addColumn<int>("downEntries");
        QTest::newRow("only the up curve") << 3 << 0 << 0 << 0;
        QTest::newRow("tables of 256") << 9 << 256 << 9 << 256;
        QTest::newRow("uneven") << 1 << 2 << 5 << 7;
    }
    void sizeGrowsWithCurves()
    {
        QFETCH(int, upPoints);
        QFETCH(int, upEntries);
        QFETCH(int, downPoints);
        QFETCH(int, downEntries);
        TuningFile f;
        f.upCurve = QPolygonF(upPoints);
        f.up = QVector<float>(upEntries, 0.5f);
        f.downCurve = QPolygonF(downPoints);
        f.down = QVector<float>(downEntries, 0.25f);
        const QByteArray bytes = bytesOf(f);
        // A point takes two 8-byte doubles, a table entry one 4-byte float. The uneven row gives
        // 378 + 16 * 6 + 4 * 9 = 510; its four different counts would expose mixed-up lists.
        QCOMPARE(bytes.size(), 378 + 16 * (upPoints + downPoints) + 4 * (upEntries + downEntries));
        TuningFile back;
        QCOMPARE(readBytes(bytes, back), TuningFile::ReadResult::Ok);
        QVERIFY(back == f);
    }

    void roundTripThroughTheFile()
    {
        WorkingFolder folder;
        const TuningFile original = unusualContent();
        // Without this difference a read that left back at its defaults would pass.
        QVERIFY(original != TuningFile());
        QVERIFY(original.save(QStringLiteral("settings.conf")));
        QFile file(QStringLiteral("settings.conf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        TuningFile back;
        QCOMPARE(TuningFile::read(file, back), TuningFile::ReadResult::Ok);
        QVERIFY(back == original);
    }

    void applyAndCaptureAreInverse()
    {
        const TuningFile original = unusualContent();
        Preset own;
        own.hsl[2].hue = 40; // user values are no tuning
        own.partExp[1].value = -30;
        original.apply(own);
        QCOMPARE(Tuning::exposureShift.load(), 99);
        QCOMPARE(Tuning::autoCorrectOrder[0].load(), 3);
        // 60 + 11 = 71 and, below, 60 + 13 = 73: the values unusualContent() gave to face-mask
        // entries 11 and 13.
        QCOMPARE(Tuning::scaleUnderNoseMask.load(), 71);
        QCOMPARE(Tuning::faceMaskL.load(), 73);
        QCOMPARE(own.hsl[2].position, 21);
        QCOMPARE(own.hsl[2].hue, 40);
        QCOMPARE(own.partExp[1].value, -30);
        QCOMPARE(own.vignettingPreset.threshold, 1.25f);
        // capture() collects from both places apply() wrote to, the process-wide Tuning values and
        // the preset, so equality covers both halves of the content.
        QVERIFY(TuningFile::capture(own) == original);
    }

    void brokenFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("expected");
        const QByteArray good = bytesOf(unusualContent());
        const int wrong = int(TuningFile::ReadResult::WrongFormat);
        const int corrupt = int(TuningFile::ReadResult::Corrupt);
        // Just the first four bytes change and the rest stays readable, so the result must name
        // the format and not damage.
        QTest::newRow("format 3") << (be32(3) + good.mid(4)) << wrong;
        QTest::newRow("format 5") << (be32(5) + good.mid(4)) << wrong;
        QTest::newRow("empty") << QByteArray() << corrupt;
        QTest::newRow("half a format number") << QByteArray::fromHex("0000") << corrupt;
        QTest::newRow("format only") << be32(4) << corrupt;
        // The curve's count ends at byte 104, so a cut at 110 leaves 6 of the 16 bytes of its
        // first point.
        QTest::newRow("cut inside a curve") << good.left(110) << corrupt;
        QTest::newRow("one byte short") << good.left(good.size() - 1) << corrupt;
        QTest::newRow("one byte more") << (good + '\0') << corrupt;
        // A point count far beyond the rest of the file.
        QByteArray huge = good;
        // 2147483647 points of 16 bytes would need about 32 GiB, so the count has to be checked
        // against the bytes left before memory is reserved.
        huge.replace(100, 4, be32(0x7fffffff));
        QTest::newRow("count beyond the file") << huge << corrupt;
        QByteArray negative = good;
        negative.replace(100, 4, QByteArray::fromHex("ffffffff"));
        QTest::newRow("count of all ones") << negative << corrupt;
        // A count one larger than the real one shifts every later field.
        QByteArray shifted = good;
        // The real count is 3; a fourth point swallows the next 16 bytes.
        shifted.replace(100, 4, be32(4));
        QTest::newRow("count off by one") << shifted << corrupt;
    }
    void brokenFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, expected);
        // Starts with values other than the defaults, so a reader that clears its target before
        // failing is noticed.
        TuningFile out = unusualContent();
        QCOMPARE(int(readBytes(bytes, out)), expected);
        QVERIFY(out == unusualContent()); // untouched
    }

    void loadFailuresEndTheProgram_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("message");
        const QByteArray good = bytesOf(unusualContent());
        QTest::newRow("missing") << QByteArray() << "can't open file: settings.conf";
        QTest::newRow("format 3") << (be32(3) + good.mid(4)) << "version of settings.conf is wrong";
        // Damage is reported with the same words as a wrong format; a missing file has its own
        // message.
        QTest::newRow("truncated") << good.left(300) << "version of settings.conf is wrong";
        QTest::newRow("trailing bytes") << (good + "x") << "version of settings.conf is wrong";
    }
    void loadFailuresEndTheProgram()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        WorkingFolder folder;
        if (!content.isEmpty())
            QVERIFY(writeAll(QStringLiteral("settings.conf"), content));
        TestSupport::MessageCatcher catcher;
        DebugWidget panel;
        // The message must reach the catcher and the installed handler alike, since boxes and
        // exitCodes are filled by the handler's hooks.
        QVERIFY2(catcher.contains(message), qPrintable(catcher.messages().join('\n')));
        QCOMPARE(ends.boxes, QStringList{message});
        QCOMPARE(ends.exitCodes, QList<int>{1});
        // Nothing of a refused file is taken.
        QCOMPARE(Tuning::exposureShift.load(), 117);
        QCOMPARE(Tuning::autoCorrectOrder[0].load(), 0);
        QCOMPARE(panel.ownPreset().hsl[0].range, 0);
    }

    void editorExitsWithCodeOne()
    {
        WorkingFolder folder;
        // 4 + 374 = 378 bytes, the right size for empty curves, so the format number 3 is what
        // gets the file refused.
        QVERIFY(writeAll(folder.path(QStringLiteral("settings.conf")), be32(3) + QByteArray(374, '\0')));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SETTINGSCONF_CHILD"), folder.path(QString()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 1);
        // The child sets no console hook, so the message is expected on its standard output.
        QVERIFY(QString::fromLocal8Bit(child.readAllStandardOutput()).contains("version of settings.conf is wrong"));
    }

    void saveWritesWhatLoadRead()
    {
        WorkingFolder folder;
        // Values the controls hold exactly (whole radius, in range, two decimals).
        TuningFile original = unusualContent();
        original.partExpRadius = 12.0f;
        original.vignettingS = 0.5f;
        original.vignettingH = 0.75f;
        original.vignettingThreshold = 1.25f;
        original.inpaint.blendThreshold = 0.5f;
        QVERIFY(original.save(QStringLiteral("settings.conf")));
        // An older, longer file must be replaced whole.
        DebugWidget panel;
        QVERIFY(ends.exitCodes.isEmpty());
        // The content needs 378 + 16 * 5 + 4 * 4 = 474 bytes. If save() did not cut the file to
        // that, leftover bytes would make the read below return Corrupt.
        QVERIFY(writeAll(QStringLiteral("settings.conf"), QByteArray(5000, 'x')));
        panel.save();
        const QByteArray saved = readAll(QStringLiteral("settings.conf"));
        TuningFile back;
        QCOMPARE(readBytes(saved, back), TuningFile::ReadResult::Ok);
        QVERIFY(back == original);
        QCOMPARE(saved, bytesOf(original));
    }

    void saveTakesValuesThroughTheControls()
    {
        WorkingFolder folder;
        TuningFile original;
        original.partExpRadius = 12.9f;
        original.gpuSharpness = 250;     // beyond the slider's 100
        original.vignettingH = 0.123f;   // two decimals on the control
        original.inpaint.radius = 0;     // below the box's 1
        original.tonesWhitesPower = 99;  // not taken through a control by save
        QVERIFY(original.save(QStringLiteral("settings.conf")));
        DebugWidget panel;
        panel.save();
        TuningFile back;
        QCOMPARE(readBytes(readAll(QStringLiteral("settings.conf")), back), TuningFile::ReadResult::Ok);
        // 12.9 becomes 12 and not 13: the fraction is cut off, not rounded.
        QCOMPARE(back.partExpRadius, 12.0f);
        QCOMPARE(back.gpuSharpness, 100);
        QCOMPARE(back.vignettingH, 0.12f);
        QCOMPARE(back.inpaint.radius, 1);
        QCOMPARE(back.tonesWhitesPower, 99.0f);
    }

    void saveThatCannotOpenChangesNothing()
    {
        WorkingFolder folder;
        QVERIFY(TuningFile().save(QStringLiteral("settings.conf")));
        DebugWidget panel;
        QVERIFY(QFile::remove(QStringLiteral("settings.conf")));
        QVERIFY(QDir().mkdir(QStringLiteral("settings.conf"))); // cannot be written as a file
        // Ticked but not yet stored: if save() copied the controls into Tuning before opening the
        // file, showFrame would be true at the end.
        panel.findChild<QCheckBox *>(QStringLiteral("gShowFrame"))->setChecked(true);
        TestSupport::MessageCatcher catcher;
        panel.save();
        QVERIFY(catcher.contains(QStringLiteral("can't open file: settings.conf")));
        QVERIFY(catcher.messages().join(QString()).contains(QStringLiteral("\033[38;5;208m")));
        QVERIFY(ends.exitCodes.isEmpty());
        QCOMPARE(Tuning::showFrame.load(), false); // no seeding ran
    }

    void shippedFileMakesExposureWork()
    {
        QFile file(QStringLiteral(TEST_BIN_DIR "/settings.conf"));
        QVERIFY2(file.open(QIODevice::ReadOnly), "the build installs settings.conf next to the editor");
        TuningFile shipped;
        QCOMPARE(TuningFile::read(file, shipped), TuningFile::ReadResult::Ok);
        QCOMPARE(shipped.up.size(), 256);
        QCOMPARE(shipped.down.size(), 256);
        QVERIFY(shipped.upCurve.size() >= 2);
        QVERIFY(shipped.downCurve.size() >= 2);
        for (const QVector<float> *table : {&shipped.up, &shipped.down}) {
            // Black and white stay put (exactly: QCOMPARE on floats would let 1e-9 pass).
            QVERIFY(table->first() == 0.0f);
            QVERIFY(table->last() == 0.0f);
            for (float v : *table)
                QVERIFY(v >= 0.0f && v <= 1.0f);
        }
        // Full brightening and darkening keep the order of the levels.
        for (int i = 1; i < 256; ++i) {
            // A level plus its full shift must not fall below that of the level before. With up
            // values 0.30 and 0.29 at levels 100 and 101, 176.5 would be followed by 174.95 and
            // the check would fail.
            QVERIFY(i + 255 * shipped.up[i] >= i - 1 + 255 * shipped.up[i - 1]);
            QVERIFY(i - 255 * shipped.down[i] >= i - 1 - 255 * shipped.down[i - 1]);
        }
        ExposurePreset exposure;
        exposure.up = shipped.up;
        exposure.down = shipped.down;
        exposure.value = 50;
        // Must follow each change of value before lut is read again. The entries are signed
        // shifts: level 128 has to rise by more than 20 at 50 and drop by more than 20 at -50.
        exposure.updateLut();
        QVERIFY(exposure.lut[128] > 20);
        exposure.value = -50;
        exposure.updateLut();
        QVERIFY(exposure.lut[128] < -20);

        // Every hue belongs to some range.
        for (int h = 0; h < 360; ++h) {
            bool covered = false;
            for (const TuningFile::HueShape &s : shipped.hue) {
                // Shortest way round the circle. For h = 350 and position 10: 340 + 540 = 880, 880
                // % 360 = 160, 160 - 180 = -20, so 20. Adding 540 keeps the dividend positive when
                // h is smaller than position.
                const int d = qAbs(((h - s.position) % 360 + 540) % 360 - 180);
                covered = covered || d < s.range;
            }
            QVERIFY2(covered, qPrintable(QString::number(h)));
        }
        // The process-wide values are the initial ones.
        const TuningFile initial = TuningFile::capture(Preset());
        QCOMPARE(shipped.exposureShift, initial.exposureShift);
        QCOMPARE(shipped.skinBlurRadius, initial.skinBlurRadius);
        QCOMPARE(shipped.faceMask[6], initial.faceMask[6]);
        QCOMPARE(shipped.inpaint.radius, 99999);
        QCOMPARE(shipped.gpuSharpness, 30);
    }

    // Every shipped value is one the panel's controls can hold: loading the file and saving it
    // again gives the same bytes, so pressing "Save" never alters the shipped tuning.
    void shippedFileSurvivesThePanel()
    {
        WorkingFolder folder;
        const QByteArray shipped = readAll(QStringLiteral(TEST_BIN_DIR "/settings.conf"));
        QVERIFY(!shipped.isEmpty());
        // The panel works on a copy in the temporary folder, so save() does not overwrite the
        // installed file.
        QVERIFY(writeAll(QStringLiteral("settings.conf"), shipped));
        DebugWidget panel;
        QVERIFY(ends.exitCodes.isEmpty());
        // Clarity and the partial exposures compare each pixel with a blurred surround.
        QVERIFY(Tuning::partExpRadius.load() >= 1.0f);
        panel.save();
        QCOMPARE(readAll(QStringLiteral("settings.conf")), shipped);
    }
};

TESSARO_TEST_MAIN(TestSettingsConf)
#include "tst_settingsconf.moc"
