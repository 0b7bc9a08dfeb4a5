// The programs' settings format writes the toolkit's own INI text and reads it back the same, so
// other versions, the print program and the toolkit's INI reader share the files; a write that
// fails (a full disk) keeps the old file.

#include "smalldisk.h"
#include "testsupport.h"

#include <QColor>
#include <QDateTime>
#include <QSettings>
#include <cstring>

#include "app/settingsformat.h"
#include "app/settingsguard.h"

using TestSupport::SmallDisk;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two values are the same setting: equal, or both lists of equal entries.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.type() == QVariant::Double && b.type() == QVariant::Double)
        return a.toDouble() == b.toDouble() || (std::isnan(a.toDouble()) && std::isnan(b.toDouble()));
    return a == b;
}

} // namespace

class TestSettingsFormat : public QObject
{
    Q_OBJECT
private:
    QString m_dir;
    QTemporaryDir m_temp;
    int m_run = 0;

    // A new name each time: the toolkit keeps the files it read or wrote by name, whatever the
    // format, and answers from that until the file changes.
    QString freshPath() { return m_temp.filePath(QStringLiteral("s%1.conf").arg(m_run++)); }

    // `bytes` in a file of a new name, for a reader that has not seen it.
    QString freshFile(const QByteArray &bytes)
    {
        const QString path = freshPath();
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
    }

private slots:
    void values_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("plain") << "plain" << QVariant(QStringLiteral("text"));
        QTest::newRow("specials") << "Group/specials"
                                  << QVariant(QStringLiteral(" lead;semi,comma=eq \"quote\" back\\slash\ttab\nnl "));
        QTest::newRow("control and digit") << "ctl" << QVariant(QString::fromUtf8("\x01" "1\x7f" "a"));
        QTest::newRow("non-ASCII value") << "Ü" << QVariant(QString::fromUtf8("Grüße, 日本 \xF0\x9F\x93\xB7"));
        QTest::newRow("NUL in text") << "nul" << QVariant(QString::fromUtf8("a\0b", 3));
        QTest::newRow("at sign") << "at" << QVariant(QStringLiteral("@Rect(1 2 3 4)"));
        QTest::newRow("empty text") << "Group/empty" << QVariant(QString());
        QTest::newRow("slash in key") << "CheckPlugins/Title with / slash" << QVariant(true);
        QTest::newRow("key with spaces and %") << "MediaInfoDialog/Übersicht 100% [x]" << QVariant(false);
        QTest::newRow("nested group") << "a/b/c" << QVariant(1);
        QTest::newRow("group named General") << "General/key" << QVariant(2);
        QTest::newRow("bool") << "flag" << QVariant(true);
        QTest::newRow("int") << "count" << QVariant(-2147483647);
        QTest::newRow("long") << "big" << QVariant(qlonglong(1) << 40);
        QTest::newRow("double") << "ratio" << QVariant(0.1 + 0.2);
        QTest::newRow("string list") << "recent"
                                     << QVariant(QStringList{QStringLiteral("/a, b/c.jpg"), QString(), QStringLiteral("@x")});
        QTest::newRow("empty list") << "none" << QVariant(QStringList());
        QTest::newRow("one-entry list") << "one" << QVariant(QVariantList{QStringLiteral("x")});
        QTest::newRow("mixed list") << "mixed" << QVariant(QVariantList{1, QStringLiteral("two"), QRect(1, 2, 3, 4)});
        QTest::newRow("bytes") << "bytes" << QVariant(QByteArray("\x00\x01\xff\"\\,;=)", 10));
        QTest::newRow("point") << "pos" << QVariant(QPoint(-5, 7));
        QTest::newRow("rect") << "geometry" << QVariant(QRect(10, 20, 300, 400));
        QTest::newRow("size") << "size" << QVariant(QSize(640, 480));
        QTest::newRow("point float") << "pointf" << QVariant(QPointF(1.5, -2.25));
        QTest::newRow("colour") << "colour" << QVariant(QColor(10, 20, 30, 40));
        QTest::newRow("date and time") << "when" << QVariant(QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8), Qt::UTC));
        QTest::newRow("map") << "map" << QVariant(QVariantMap{{QStringLiteral("k"), 3}});
    }

    // The same file as the toolkit's INI writer makes, and each reads what the other wrote, as
    // the programs read it: without what the settings check leaves out (streamed values of types
    // that can ask for any amount of memory: a one-entry list, a colour, a map).
    void values()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        const QMap<QString, QVariant> entries{{key, value}, {QStringLiteral("zlast"), 5}, {QStringLiteral("Group/other"), 6}};

        const QString native = freshPath();
        const QString ours = freshPath();
        {
            QSettings n(native, QSettings::IniFormat);
            QSettings o(ours, SettingsFormat::format());
            for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
                n.setValue(it.key(), it.value());
                o.setValue(it.key(), it.value());
            }
        }
        QCOMPARE(QString::fromLatin1(contents(ours)), QString::fromLatin1(contents(native)));

        QSettings readByOurs(freshFile(contents(native)), SettingsFormat::format());
        QSettings readByNative(freshFile(SettingsGuard::filter(contents(ours)).bytes), QSettings::IniFormat);
        QCOMPARE(readByOurs.status(), QSettings::NoError);
        QCOMPARE(readByOurs.allKeys(), readByNative.allKeys());
        const QStringList leftOut{QStringLiteral("one-entry list"), QStringLiteral("colour"), QStringLiteral("map")};
        QCOMPARE(readByOurs.contains(key), !leftOut.contains(QLatin1String(QTest::currentDataTag())));
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            if (!readByOurs.contains(it.key()))
                continue;
            const QVariant a = readByOurs.value(it.key());
            const QVariant b = readByNative.value(it.key());
            QVERIFY2(sameValue(a, b), qPrintable(it.key()));
            // What a value reads back as is the toolkit's business (a bool comes back as text):
            // both readers agree, and agree with the value where the toolkit keeps the type.
            QVERIFY2(a.toString() == it.value().toString() || a == it.value() || it.value().canConvert<QStringList>(),
                     qPrintable(it.key()));
        }
    }

    // Text written by hand or by other programs: comments, odd spacing, quotes, line ends, a
    // byte-order mark and a broken section read the same through both (each from a file it has
    // not seen).
    void handWrittenText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("comments and spaces")
            << QByteArray("; comment\n[General]\n  a =  1 ; trailing\nb=\"  quoted , list \"  \n\n[G]\r\nc=x,y , z\r\n");
        QTest::newRow("escapes") << QByteArray("a=\\x41\\102\\n\\q\\\nb=\"multi\nline\"\n");
        QTest::newRow("percent keys") << QByteArray("[%General]\nk=1\n[a%2Fb]\n%U00DCber%20=2\nkey\\sub=3\n%zz=4\n");
        QTest::newRow("bom") << QByteArray("\xef\xbb\xbfu=Gr\xc3\xbc\xc3\x9f" "e\n");
        QTest::newRow("broken") << QByteArray("[open\nno equals\n=empty key\nk=@Rect(1 2)\nv=@Variant(\\0\\0)\n");
    }
    void handWrittenText()
    {
        QFETCH(QByteArray, text);
        const QString path = freshPath();
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        QSettings ours(path, SettingsFormat::format());
        // A byte-order mark makes the text UTF-8 to ours and is no part of the first key; this
        // toolkit's reader takes it for one.
        const QByteArray bom("\xef\xbb\xbf");
        const bool marked = text.startsWith(bom);
        QSettings native(freshFile(marked ? text.mid(bom.size()) : text), QSettings::IniFormat);
        if (marked)
            native.setIniCodec("UTF-8");
        QCOMPARE(ours.allKeys(), native.allKeys());
        for (const QString &key : native.allKeys())
            QVERIFY2(sameValue(ours.value(key), native.value(key)), qPrintable(key));
        // What it cannot read is passed over without an error (the toolkit's reader reports an
        // unclosed section), which would stay the file's status and refuse the print program's store.
        QCOMPARE(ours.status(), QSettings::NoError);
    }

    // The tests, like the programs, make their settings in this format, in the private home.
    void defaultFormat()
    {
        QSettings settings;
        QCOMPARE(settings.format(), SettingsFormat::format());
        QVERIFY2(settings.fileName().startsWith(TestSupport::homeDir()), qPrintable(settings.fileName()));
        QVERIFY(settings.fileName().endsWith(QStringLiteral("/Kelvor Software/Tessaro.conf")));
    }

    // The native format would leave an empty file here, saying nothing.
    void fullDiskKeepsTheOldFile()
    {
        SmallDisk disk(256);
        const QString path = disk.filePath(QStringLiteral("Tessaro.conf"));
        {
            QSettings settings(path, SettingsFormat::format());
            settings.setValue(QStringLiteral("lang"), QStringLiteral("en"));
            settings.setValue(QStringLiteral("openRecent"), QStringList{QStringLiteral("/photos/a.jpg")});
        }
        const QByteArray old = contents(path);
        QVERIFY(old.contains("openRecent"));
        QVERIFY(disk.begin());
        QSettings settings(path, SettingsFormat::format());
        settings.setValue(QStringLiteral("long"), QString(2000, QLatin1Char('x')));
        settings.sync();
        disk.end();
        QCOMPARE(settings.status(), QSettings::AccessError);
        QCOMPARE(contents(path), old);
    }
};

TESSARO_TEST_MAIN(TestSettingsFormat)
#include "tst_settingsformat.moc"
