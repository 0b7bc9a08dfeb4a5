// The settings files are checked as text before the toolkit decodes anything in them: values
// that could stall, crash or exhaust the reader are dropped, everything else stays byte for byte.

#include "testsupport.h"

#include <QDataStream>
#include <QDateTime>
#include <QPointF>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>

#include "app/settingsformat.h"
#include "app/settingsguard.h"

#include <limits>
#include <unistd.h>

namespace {

using Writer = std::function<void(QSettings &)>;

// The text the toolkit writes for these values.
QByteArray written(const Writer &write)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("written.conf"));
    {
        // The block ends the settings object before the file is opened below: its destructor
        // writes the pending values, and without that the file could still be missing or empty.
        QSettings settings(path, QSettings::IniFormat);
        write(settings);
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A streamed value as the file holds it: every byte escaped.
QByteArray streamedText(const QByteArray &stream, const char *prefix = "@Variant(")
{
    QByteArray text(prefix);
    // The cast keeps each byte between 0 and 255, and the padding gives it two digits, so 9
    // becomes \x09. The eight bytes of hugeList() thus become 32 characters between the prefix and
    // the closing bracket.
    for (const char c : stream)
        text += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    return text + ')';
}

// The list the stream says holds 2^31 - 1 values (ending the start of the old program).
QByteArray hugeList()
{
    // The length is given because the data starts with zero bytes; taken as a C string it would be
    // empty. The stream ends right after the count, so none of the promised values follow.
    return QByteArray("\0\0\0\x09\x7f\xff\xff\xff", 8);
}

// Streaming a QVariant writes its type ahead of the value, which is what a reader of the text goes
// by. The fixed stream version keeps the bytes the same whichever toolkit release builds the
// tests.
QByteArray variantStream(const QVariant &value, QDataStream::Version version = QDataStream::Qt_4_0)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(version);
    out << value;
    return bytes;
}

// Every key and value of the file, read by the toolkit.
QVariantMap readBack(const QString &path)
{
    // Reads with the toolkit's own INI format rather than the programs' format, so nothing but the
    // file's text decides what comes back. Call it only on a file that has been filtered, since
    // value() decodes whatever is left.
    QSettings settings(path, QSettings::IniFormat);
    QVariantMap values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

} // namespace

// The tests go from the text to the files: filter() on bytes in memory, cleanFile() on one file in
// a temporary folder, and cleanUserFiles() on the paths the application itself uses. Tests of the
// last kind share those paths, so each removes its files at the end; a leftover would show up as
// extra keys in the next one.
class TestSettingsGuard : public QObject {
    Q_OBJECT

private slots:
    // Everything the programs (any version, and the print program) write stays, byte for byte,
    // whoever wrote it.
    void storedValuesStay()
    {
        const QByteArray text = written([](QSettings &s) {
            s.setValue("lastSave", "/home/u/Pictures, old");
            s.setValue("openRecent", QStringList{"/a/b.jpg", "/c/d, e.png"});
            // The toolkit doubles an at sign that starts a text, so this entry is stored as @@at
            // and must not be taken for a typed value.
            s.setValue("lastSearch", QStringList{"@at", "x"});
            s.setValue("CountRuns", 12);
            s.setValue("LastVerCheckUpdates", 2.5);
            s.setValue("KelvorLastNews", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
            s.setValue("MainWindow/geometry", QRect(10, 20, 800, 600));
            s.setValue("MainWindow/maximized", true);
            // The length counts the literal's closing zero as the eighth byte. Zeros, brackets, a
            // backslash and a line end all need care in the stored form, so this entry shows that
            // the filter leaves such escapes alone.
            s.setValue("ColorDialog/customColors", QByteArray("\0\x01\xff()\\\n", 8));
            // The suffix makes this a float rather than a double. A finite position must stay;
            // droppedUnread() has the same key with a value that is not a number, which must go.
            s.setValue("SkinTonePickerWidget/SkinToneWidget.currPos", 0.5f);
            s.setValue("SkinTonePickerWidget/SkinLightningWidget.currPos", QPointF(0.25, 0.75));
            s.setValue("YesNoDialog/0123456789abcdef0123456789abcdef", 1);
            s.setValue("Tutorial/0123456789abcdef0123456789abcdef", 2);
            s.setValue("PrintDlg_Format", "A4 лист");
            // Keys made of texts that hold a '/'.
            s.setValue("CheckPlugins/Frames 1/2", true);
            s.setValue("MediaInfoDialog/Extraktion / Hintergrund", true);
            // What another version or another program of the maker stores.
            s.setValue("WriteLogDll", QString());
            s.setValue("Newer/option", QStringList{"a", "b"});
            s.setValue("Newer/since", QDate(2027, 3, 4));
            s.setValue("Newer/size", QSize(30, 40));
            s.setValue("Newer/ratio", QSizeF(1.5, 2));
            s.setValue("Newer/area", QRectF(0.5, 0.5, 10, 10));
            s.setValue("Newer/count", qulonglong(1) << 40);
        });
        const SettingsGuard::Result result = SettingsGuard::filter(text);
        // Compared before the bytes, so that a failure names the keys that went instead of showing
        // two long texts.
        QCOMPARE(result.dropped, QStringList());
        QCOMPARE(result.bytes, text);
    }

    // In each row `dropped` holds the keys the log must name, and `kept` is the complete list of
    // keys left in the file, not a sample. Keys of the [General] section carry no group name,
    // those of other sections do.
    void droppedUnread_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("kept");
        // This is the text that opens many of the rows, not the column of the same name.
        const QByteArray kept = "[General]\nlastSave=/home/u\n";
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("huge list")
            << kept + "bomb=" + streamedText(hugeList()) + "\n" << QStringList{"bomb"} << QStringList{"lastSave"};
        // The same eight bytes as hugeList(), in the shorter escapes \0 and \t. The filter has to
        // judge the decoded bytes; a search for one spelling would miss this one.
        QTest::newRow("written with plain escapes")
            << kept + "KelvorLastNews=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n" << QStringList{"KelvorLastNews"}
            << QStringList{"lastSave"};
        // \x40 is the at sign, so the prefix of a typed value appears only once the escapes are
        // decoded.
        QTest::newRow("an at sign made by an escape")
            << kept + "lastBatch=\\x40Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n" << QStringList{"lastBatch"}
            << QStringList{"lastSave"};
        // One bad element takes the whole entry with it: the harmless "a" before it does not keep
        // openRecent in the file.
        QTest::newRow("in a list")
            << kept + "openRecent=a, " + streamedText(hugeList()) + "\n" << QStringList{"openRecent"}
            << QStringList{"lastSave"};
        // The picture is small and its stream complete, so being well formed is not enough to
        // stay. The next entry of the same section must survive the cut.
        QTest::newRow("a picture")
            << "[MainWindow]\ngeometry=" + streamedText(variantStream(QImage(4, 4, QImage::Format_RGB32)))
                   + "\nmaximized=true\n"
            << QStringList{"MainWindow/geometry"} << QStringList{"MainWindow/maximized"};
        // The prefix promises a date but the stream holds a list, so the prefix alone must not
        // decide.
        QTest::newRow("a list as a date")
            << kept + "CheckUpdate=" + streamedText(variantStream(QVariantList{1, 2}), "@DateTime(") + "\n"
            << QStringList{"CheckUpdate"} << QStringList{"lastSave"};
        QTest::newRow("a date too long to be one")
            << kept + "CheckUpdate=" + streamedText(variantStream(QDateTime::currentDateTime()) + QByteArray(600, 'x'))
                   + "\n"
            << QStringList{"CheckUpdate"} << QStringList{"lastSave"};
        // The quotes run over the line end, so "hidden=" is part of the value of text and not an
        // entry. A filter working line by line would cut into that value; here only bomb, after
        // the closing quote, may go.
        QTest::newRow("after a quoted value on many lines")
            << kept + "text=\"a\nhidden=" + streamedText(hugeList()) + "\"\nbomb=" + streamedText(hugeList()) + "\n"
            << QStringList{"bomb"} << QStringList{"lastSave", "text"};
        QTest::newRow("a value too long to be one")
            << kept + "lastBatch=" + QByteArray(70000, 'a') + "\n" << QStringList{"lastBatch"}
            << QStringList{"lastSave"};
        // One bad coordinate is enough: the point has a finite x of 0.5 and an infinite y. The
        // finite float under another key stays.
        QTest::newRow("positions that are no numbers")
            << "[SkinTonePickerWidget]\nSkinToneWidget.currPos="
                   + streamedText(variantStream(std::numeric_limits<float>::quiet_NaN()))
                   + "\nSkinLightningWidget.currPos=" + streamedText(variantStream(QPointF(0.5, -inf)))
                   + "\nother=" + streamedText(variantStream(0.25f)) + "\n"
            << QStringList{"SkinTonePickerWidget/SkinToneWidget.currPos", "SkinTonePickerWidget/SkinLightningWidget.currPos"}
            << QStringList{"SkinTonePickerWidget/other"};
        // The numbers of @Rect are x, y, width and height. The first right edge would be
        // 2147483647 + 2147483647 - 1, past the int range. The second is built from its corners,
        // which each fit, but its width would be 2^32. The small one ends at -100 + 2147483647 - 1
        // = 2147483546, which fits, so a large width alone is no reason to drop it.
        QTest::newRow("rectangles beyond the coordinate range")
            << "[MainWindow]\ngeometry=@Rect(2147483647 0 2147483647 100)\nmaximized=false\n[ColorDialog]\ngeometry="
                   + streamedText(variantStream(QRect(QPoint(-2147483647 - 1, 0), QPoint(2147483647, 10))))
                   + "\nsmall=@Rect(-100 -100 2147483647 10)\n"
            << QStringList{"MainWindow/geometry", "ColorDialog/geometry"}
            << QStringList{"MainWindow/maximized", "ColorDialog/small"};
    }

    // The planted values go before anything decodes them; the rest reads as before.
    void droppedUnread()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tessaro.conf"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        // Must exist before the cleaning, as the dropped keys are checked through the messages
        // logged meanwhile.
        TestSupport::MessageCatcher log;
        QVERIFY(SettingsGuard::cleanFile(path));
        for (const QString &key : dropped)
            QVERIFY2(log.contains(key + QStringLiteral(": ")), qPrintable(key));
        // The toolkit first sees the file here, after the cleaning; the other way round it would
        // decode the planted values.
        const QVariantMap values = readBack(path);
        QStringList keys = values.keys();
        keys.sort();
        kept.sort();
        QCOMPARE(keys, kept);
        // Nothing is left to drop.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(SettingsGuard::filter(file.readAll()).dropped, QStringList());
    }

    // A file with more values than the programs ever store keeps the first ones only, whether
    // they come as entries or as list elements.
    void manyValuesBounded_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("perEntry");
        QTest::addColumn<int>("keptEntries");
        // The entry lang counts too, so there are MaxValues + 3001 values, of which 3001 must go.
        QTest::newRow("entries") << SettingsGuard::MaxValues + 3000 << 1 << SettingsGuard::MaxValues;
        // Holds 40000 list elements, and lang takes one value of the limit. With a limit that is a
        // multiple of 100, the last list that would have fitted no longer does, so MaxValues / 100
        // - 1 lists and lang remain.
        QTest::newRow("list elements") << 400 << 100 << SettingsGuard::MaxValues / 100;
    }
    void manyValuesBounded()
    {
        QFETCH(int, entries);
        QFETCH(int, perEntry);
        QFETCH(int, keptEntries);
        QByteArray text = "[General]\nlang=en\n[YesNoDialog]\n";
        // Starts with one element, so the loop adds perEntry - 1 more: for 3 the value is "1, 1,
        // 1".
        QByteArray value = "1";
        for (int k = 1; k < perEntry; ++k)
            value += ", 1";
        for (int i = 0; i < entries; ++i)
            text += QByteArray::number(i) + '=' + value + '\n';
        const SettingsGuard::Result result = SettingsGuard::filter(text);
        // The surplus is reported as one line that begins with its number, not as a line for each
        // entry. The space after the number keeps 3001 from matching 30010.
        QCOMPARE(result.dropped.size(), 1);
        QVERIFY2(result.dropped.first().startsWith(QString::number(entries - keptEntries + 1) + QLatin1Char(' ')),
                 qPrintable(result.dropped.first()));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("many.conf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(result.bytes);
        file.close();
        const QVariantMap values = readBack(path);
        QCOMPARE(values.value(QStringLiteral("lang")).toString(), QStringLiteral("en"));
        QCOMPARE(values.size(), keptEntries);
    }

    // The files the programs open at start, found where the toolkit looks: the planted value is
    // gone before the first look-up.
    void userFilesAtStart()
    {
        const QString path = QSettings().fileName();
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // The organisation-wide fallback lies beside the organisation's folder.
        const QString shared = QFileInfo(QFileInfo(path).path()).path() + QStringLiteral("/")
            + QCoreApplication::organizationName() + QStringLiteral(".conf");
        // Both files get the same text because the toolkit falls back to the organisation's file
        // for keys the first one lacks: a planted value left in either would be found below.
        for (const QString &planted : {path, shared}) {
            QFile file(planted);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nlang=en\nbomb=" + streamedText(hugeList()) + "\n");
        }
        SettingsGuard::cleanUserFiles(QCoreApplication::organizationName(), {QCoreApplication::applicationName()});
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("lang")).toString(), QStringLiteral("en"));
        QVERIFY(!settings.contains(QStringLiteral("bomb")));
        // The keys of both files are merged, so lang is listed once though both hold it.
        QCOMPARE(settings.allKeys(), QStringList{QStringLiteral("lang")});
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::remove(shared));
    }

    // Files that cannot be rewritten (a read-only file, a read-only folder), with or without a
    // temporary folder to work in: the planted entry still never reaches the reader, every other
    // value reads as stored, and the user's files stay byte for byte. Checked as an ordinary
    // user: for root nothing is read-only.
    void unwritableFilesReadChecked_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<bool>("noTempFolder");
        QTest::newRow("read-only file") << false << false;
        QTest::newRow("read-only folder") << true << false;
        QTest::newRow("read-only file, no temporary folder") << false << true;
    }
    void unwritableFilesReadChecked()
    {
        QFETCH(bool, readOnlyFolder);
        QFETCH(bool, noTempFolder);
        if (geteuid() == 0) {
            // The same test function, run again by an ordinary user.
            QProcess user;
            user.setProcessChannelMode(QProcess::ForwardedChannels);
            // Starts this same program with the function and the current row as its argument, so
            // the child runs just that row. Its user is not root, so it passes over this branch
            // and does the real checks.
            user.start(QStringLiteral("setpriv"),
                       {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                        QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                        QStringLiteral("unwritableFilesReadChecked:") + QString::fromLatin1(QTest::currentDataTag())});
            if (!user.waitForStarted(10000))
                QSKIP("no way to run as an ordinary user (setpriv)");
            QVERIFY(user.waitForFinished(120000));
            QCOMPARE(user.exitStatus(), QProcess::NormalExit);
            // The test library's exit code counts the failures, so zero means that the row passed
            // in the child.
            QCOMPARE(user.exitCode(), 0);
            return;
        }
        const QString folder = QFileInfo(QSettings().fileName()).path();
        QVERIFY(QDir().mkpath(folder));
        const QString own = QSettings().fileName();
        const QString shared = QFileInfo(folder).path() + QStringLiteral("/") + QCoreApplication::organizationName()
            + QStringLiteral(".conf");
        const QString print = folder + QStringLiteral("/Vardeno.conf");
        // A backslash in a stored key stands for the group separator, so A\B is read back as
        // CheckPlugins/A/B.
        const QByteArray ownText = "[General]\nlang=en\nbomb=" + streamedText(hugeList()) + "\n[CheckPlugins]\nA\\B=true\n";
        const QByteArray sharedText = "[General]\nfromShared=1\n";
        const QByteArray printText = "[General]\nWriteLogDll=\nbomb=" + streamedText(hugeList()) + "\n";
        for (const auto &file : {qMakePair(own, ownText), qMakePair(shared, sharedText), qMakePair(print, printText)}) {
            QFile out(file.first);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file.second);
            out.close();
            // Done only once the text is written and the file closed. In the read-only folder row
            // the files stay writable and the folder's permissions are what stands in the way.
            if (!readOnlyFolder)
                QVERIFY(out.setPermissions(QFile::ReadOwner));
        }
        // The checks below return from the function when they fail, so the variable is put back by
        // a destructor. The object has to be made before the variable changes, as it saves the
        // value at that moment.
        struct TempFolder {
            const QByteArray saved = qgetenv("TMPDIR");
            ~TempFolder() { qputenv("TMPDIR", saved); }
        } tempFolder;
        if (noTempFolder)
            qputenv("TMPDIR", QFile::encodeName(folder + QStringLiteral("/no-such-folder")));
        const QFile::Permissions open = QFileInfo(folder).permissions();
        // Only the right to write is taken away; without the execute right the files inside could
        // not be opened at all.
        if (readOnlyFolder)
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        TestSupport::MessageCatcher log;
        SettingsGuard::cleanUserFiles(QCoreApplication::organizationName(),
                                      {QCoreApplication::applicationName(), QStringLiteral("Vardeno")});
        QVERIFY(log.contains(QStringLiteral("bomb: ")));
        {
            QSettings settings;
            // The key fromShared comes from the organisation's file, so the fallback must still
            // work when the file is read in checked form.
            QCOMPARE(settings.allKeys(), (QStringList{QStringLiteral("CheckPlugins/A/B"),
                                                      QStringLiteral("fromShared"), QStringLiteral("lang")}));
            QCOMPARE(settings.value(QStringLiteral("lang")).toString(), QStringLiteral("en"));
            // As the print program opens its settings.
            const auto printSettings = SettingsFormat::open(QCoreApplication::organizationName(), QStringLiteral("Vardeno"));
            // The print program gets its own file and the shared one, but not lang from the other
            // program's file. Capitals sort first, hence the order.
            QCOMPARE(printSettings->allKeys(), (QStringList{QStringLiteral("WriteLogDll"), QStringLiteral("fromShared")}));
        }
        // The user's files as they were.
        QVERIFY(QFile::setPermissions(folder, open));
        // The settings objects are gone by now, so anything they might have written on closing
        // would show in this comparison. The files are then removed, since the next row creates
        // them anew.
        for (const auto &file : {qMakePair(own, ownText), qMakePair(shared, sharedText), qMakePair(print, printText)}) {
            QFile in(file.first);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QCOMPARE(in.readAll(), file.second);
            in.close();
            QVERIFY(QFile::setPermissions(file.first, QFile::ReadOwner | QFile::WriteOwner));
            QVERIFY(QFile::remove(file.first));
        }
    }

    // A file too large to be the programs' own is set aside whole.
    void tooLargeFileSetAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tessaro.conf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over the limit, the smallest size that must be refused; resizing reaches it
        // without building the content in memory.
        QVERIFY(file.resize(SettingsGuard::MaxFileBytes + 1));
        file.close();
        QVERIFY(SettingsGuard::cleanFile(path));
        QVERIFY(!QFileInfo::exists(path));
        // The full size under the new name shows that the file was moved and not cut down.
        QCOMPARE(QFileInfo(path + QStringLiteral(".too-large")).size(), SettingsGuard::MaxFileBytes + 1);
    }
};

TESSARO_TEST_MAIN(TestSettingsGuard)
#include "tst_settingsguard.moc"
