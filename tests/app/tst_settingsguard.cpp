// The settings files are checked as text before the toolkit decodes anything in them: values
// the programs never store are dropped, what they store stays byte for byte.

#include "testsupport.h"

#include <QDataStream>
#include <QDateTime>
#include <QPointF>
#include <QSettings>
#include <QTemporaryDir>

#include "app/settingsguard.h"

namespace {

using Writer = std::function<void(QSettings &)>;

// The text the toolkit writes for these values.
QByteArray written(const Writer &write)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("written.conf"));
    {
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
    for (const char c : stream)
        text += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    return text + ')';
}

// The list the stream says holds 2^31 - 1 values (ending the start of the old program).
QByteArray hugeList()
{
    return QByteArray("\0\0\0\x09\x7f\xff\xff\xff", 8);
}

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
    QSettings settings(path, QSettings::IniFormat);
    QVariantMap values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

} // namespace

class TestSettingsGuard : public QObject {
    Q_OBJECT

private slots:
    // Everything the programs write stays, byte for byte.
    void storedValuesStay()
    {
        const QByteArray text = written([](QSettings &s) {
            s.setValue("lastSave", "/home/u/Pictures, old");
            s.setValue("openRecent", QStringList{"/a/b.jpg", "/c/d, e.png"});
            s.setValue("lastSearch", QStringList{"@at", "x"});
            s.setValue("CountRuns", 12);
            s.setValue("LastVerCheckUpdates", 2.5);
            s.setValue("KelvorLastNews", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
            s.setValue("MainWindow/geometry", QRect(10, 20, 800, 600));
            s.setValue("MainWindow/maximized", true);
            s.setValue("ColorDialog/customColors", QByteArray("\0\x01\xff()\\\n", 8));
            s.setValue("SkinTonePickerWidget/SkinToneWidget.currPos", 0.5f);
            s.setValue("SkinTonePickerWidget/SkinLightningWidget.currPos", QPointF(0.25, 0.75));
            s.setValue("YesNoDialog/0123456789abcdef0123456789abcdef", 1);
            s.setValue("Tutorial/0123456789abcdef0123456789abcdef", 2);
            s.setValue("PrintDlg_Format", "A4 лист");
        });
        const SettingsGuard::Result result = SettingsGuard::filter(text, SettingsGuard::editorRules());
        QCOMPARE(result.dropped, QStringList());
        QCOMPARE(result.bytes, text);
    }

    void droppedUnread_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("kept");
        const QByteArray kept = "[General]\nlastSave=/home/u\n";
        QTest::newRow("huge list under an unknown key")
            << kept + "bomb=" + streamedText(hugeList()) + "\n" << QStringList{"bomb"} << QStringList{"lastSave"};
        QTest::newRow("the same under a known key")
            << kept + "CountRuns=" + streamedText(hugeList()) + "\n" << QStringList{"CountRuns"}
            << QStringList{"lastSave"};
        QTest::newRow("written with plain escapes")
            << kept + "KelvorLastNews=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n" << QStringList{"KelvorLastNews"}
            << QStringList{"lastSave"};
        QTest::newRow("an at sign made by an escape")
            << kept + "lastBatch=\\x40Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n" << QStringList{"lastBatch"}
            << QStringList{"lastSave"};
        QTest::newRow("in a list")
            << kept + "openRecent=a, " + streamedText(hugeList()) + "\n" << QStringList{"openRecent"}
            << QStringList{"lastSave"};
        QTest::newRow("a picture where a rectangle is stored")
            << "[MainWindow]\ngeometry=" + streamedText(variantStream(QImage(4, 4, QImage::Format_RGB32)))
                   + "\nmaximized=true\n"
            << QStringList{"MainWindow/geometry"} << QStringList{"MainWindow/maximized"};
        QTest::newRow("a list where a date is stored")
            << kept + "CheckUpdate=" + streamedText(variantStream(QVariantList{1, 2}), "@DateTime(") + "\n"
            << QStringList{"CheckUpdate"} << QStringList{"lastSave"};
        QTest::newRow("a date too long to be one")
            << kept + "CheckUpdate=" + streamedText(variantStream(QDateTime::currentDateTime()) + QByteArray(600, 'x'))
                   + "\n"
            << QStringList{"CheckUpdate"} << QStringList{"lastSave"};
        QTest::newRow("a byte array where none is stored")
            << kept + "[Preferences]\nuseGpu=@ByteArray(x)\nspotRemovalMarkers=false\n"
            << QStringList{"Preferences/useGpu"} << QStringList{"lastSave", "Preferences/spotRemovalMarkers"};
        QTest::newRow("unknown group and key")
            << kept + "[Other]\nkey=1\n[%General]\nlastSave=2\n" << QStringList{"Other/key", "General/lastSave"}
            << QStringList{"lastSave"};
        QTest::newRow("a value on many lines")
            << kept + "bomb=\"a\n" + streamedText(hugeList()) + "\"\nCountRuns=3\n" << QStringList{"bomb"}
            << QStringList{"lastSave", "CountRuns"};
        QTest::newRow("a value too long to be one")
            << kept + "lastBatch=" + QByteArray(70000, 'a') + "\n" << QStringList{"lastBatch"}
            << QStringList{"lastSave"};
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
        TestSupport::MessageCatcher log;
        QVERIFY(SettingsGuard::cleanFile(path, SettingsGuard::editorRules()));
        for (const QString &key : dropped)
            QVERIFY2(log.contains(key + QStringLiteral(": ")), qPrintable(key));
        const QVariantMap values = readBack(path);
        QStringList keys = values.keys();
        keys.sort();
        kept.sort();
        QCOMPARE(keys, kept);
        // Nothing is left to drop.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(SettingsGuard::filter(file.readAll(), SettingsGuard::editorRules()).dropped, QStringList());
    }

    // The file other programs of the maker share keeps their plain values; streamed values the
    // programs do not store there go.
    void sharedFileKeepsPlainValues()
    {
        const QByteArray text = "[General]\nother=1\nbomb=" + streamedText(hugeList()) + "\n[Theirs]\nname=x\n";
        const SettingsGuard::Result result = SettingsGuard::filter(text, SettingsGuard::editorRules(), false);
        QCOMPARE(result.dropped.size(), 1);
        QVERIFY(result.dropped.first().startsWith(QStringLiteral("bomb: ")));
        QCOMPARE(result.bytes, QByteArray("[General]\nother=1\n\n[Theirs]\nname=x\n"));
    }

    // The files the programs open at start, found where the toolkit looks: the planted value is
    // gone before the first look-up.
    void userFilesAtStart()
    {
        const QString path = QSettings().fileName();
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        const QString shared = QFileInfo(path).path() + QStringLiteral("/") + QCoreApplication::organizationName()
            + QStringLiteral(".conf");
        for (const QString &planted : {path, shared}) {
            QFile file(planted);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nlang=en\nbomb=" + streamedText(hugeList()) + "\n");
        }
        SettingsGuard::cleanUserFiles(QCoreApplication::organizationName(), QCoreApplication::applicationName(),
                                      SettingsGuard::editorRules());
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("lang")).toString(), QStringLiteral("en"));
        QVERIFY(!settings.contains(QStringLiteral("bomb")));
        QCOMPARE(settings.allKeys(), QStringList{QStringLiteral("lang")});
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::remove(shared));
    }

    // A file too large to be the programs' own is set aside whole.
    void tooLargeFileSetAside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tessaro.conf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(SettingsGuard::MaxFileBytes + 1));
        file.close();
        QVERIFY(SettingsGuard::cleanFile(path, SettingsGuard::editorRules()));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(QFileInfo(path + QStringLiteral(".too-large")).size(), SettingsGuard::MaxFileBytes + 1);
    }
};

TESSARO_TEST_MAIN(TestSettingsGuard)
#include "tst_settingsguard.moc"
