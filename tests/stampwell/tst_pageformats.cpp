/*
 * Checks how paper formats are converted between units, sized in pixels, held in a list and
 * carried to and from INI text. The conversion tests are tables of inputs and expected results.
 * The manager tests fill a list by hand or from INI bytes and compare the entries; the round trip
 * saves with one manager, inspects the raw bytes and reads them with a second one. The default
 * locale is shared by the process, and the tests that change it create a LocaleGuard first.
 */
#include "testsupport.h"

#include "pageformats.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

namespace {
// Returns an empty path if the file cannot be opened. The bytes go out unchanged, so "\r\n" and
// UTF-8 sequences in a test reach the reader as written, and the file is closed on return, before
// the caller reads it.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(text);
    return path;
}

// Restores the default locale when a test changes it.
struct LocaleGuard
{
    // A default-constructed QLocale copies the default locale of that moment, so the guard has to
    // be created before setDefault() is called.
    QLocale saved;
    // Runs on early returns too, so a failed check does not leave a foreign locale to the next
    // test.
    ~LocaleGuard() { QLocale::setDefault(saved); }
};
} // namespace

class TestPageFormats : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a value with the dpi of either side. The dpi matters only on a side measured
    // in pixels, which is why rows between other units can pass 0.
    void conversions_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("fromDpi");
        QTest::addColumn<float>("toDpi");
        QTest::addColumn<double>("expected");
        // Equal units return the value untouched: it is neither rounded to whole pixels nor scaled
        // by 600 / 300.
        QTest::newRow("same unit keeps fractions") << int(puPx) << int(puPx) << 10.4f << 300.f << 600.f << 10.4;
        // The source dpi of 72 plays no part, since an inch needs none: 1 × 300 = 300.
        QTest::newRow("inch to px") << int(puInc) << int(puPx) << 1.f << 72.f << 300.f << 300.0;
        QTest::newRow("cm to mm") << int(puCm) << int(puMm) << 2.f << 0.f << 0.f << 20.0;
        // 300 px at 300 dpi is one inch, which is 25.4 mm.
        QTest::newRow("px to mm") << int(puPx) << int(puMm) << 300.f << 300.f << 0.f << 25.4;
        // 210 / 25.4 × 300 = 2480.3, rounded to 2480.
        QTest::newRow("mm to px nearest") << int(puMm) << int(puPx) << 210.f << 0.f << 300.f << 2480.0;
        // 0.5 inch at 5 dpi is 2.5 px: halves go to the even neighbour.
        QTest::newRow("half to even down") << int(puInc) << int(puPx) << 0.5f << 0.f << 5.f << 2.0;
        // 0.5 inch at 7 dpi is 3.5 px, and the even neighbour is 4. Together with the row above
        // this tells half-to-even from plain rounding up, which would give 3 there.
        QTest::newRow("half to even up") << int(puInc) << int(puPx) << 0.5f << 0.f << 7.f << 4.0;
        // 9 is no known unit; taken as inches, 2 × 100 dpi gives 200 px.
        QTest::newRow("unknown unit is inches") << 9 << int(puPx) << 2.f << 0.f << 100.f << 200.0;
    }
    void conversions()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(float, value);
        QFETCH(float, fromDpi);
        QFETCH(float, toDpi);
        QFETCH(double, expected);
        const float r = ConvertPageUnitsEx(TPageUnits(from), TPageUnits(to), value, fromDpi, toDpi);
        // The function works in float, where 10.4 is not exact, so the result is compared with a
        // tolerance.
        QVERIFY2(qAbs(double(r) - expected) < 1e-4, qPrintable(QString::number(r)));
    }

    // A dpi of -1 asks for the format's own PageDpi; any other value in this table overrides it.
    void sizeInPixels_data()
    {
        QTest::addColumn<int>("units");
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<int>("pageDpi");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("expW");
        QTest::addColumn<int>("expH");
        QTest::newRow("A4 300") << int(puMm) << 210.0 << 297.0 << 0 << 300 << 2480 << 3508;
        // 210 / 25.4 × 200 = 1653.5 and 297 / 25.4 × 200 = 2338.6, so both sides round up.
        QTest::newRow("A4 200") << int(puMm) << 210.0 << 297.0 << 0 << 200 << 1654 << 2339;
        QTest::newRow("A4 600") << int(puMm) << 210.0 << 297.0 << 0 << 600 << 4961 << 7016;
        QTest::newRow("own dpi") << int(puMm) << 210.0 << 297.0 << 300 << -1 << 2480 << 3508;
        QTest::newRow("cm 10x15 at 300") << int(puCm) << 10.0 << 15.0 << 0 << 300 << 1181 << 1772;
        // A size already in pixels ignores both resolutions, the format's 72 and the requested
        // 600.
        QTest::newRow("pixels keep numbers") << int(puPx) << 1600.0 << 1200.0 << 72 << 600 << 1600 << 1200;
        // With -1 the format's own dpi of 0 is used, and the result is an empty size instead of a
        // fallback resolution.
        QTest::newRow("own dpi 0 gives nothing") << int(puMm) << 210.0 << 297.0 << 0 << -1 << 0 << 0;
    }
    void sizeInPixels()
    {
        QFETCH(int, units);
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(int, pageDpi);
        QFETCH(int, dpi);
        QFETCH(int, expW);
        QFETCH(int, expH);
        TPageFormat f;
        f.PageUnits = TPageUnits(units);
        f.PageWidth = w;
        f.PageHeight = h;
        f.PageDpi = pageDpi;
        const TSize s = f.GetSizeInPx(dpi);
        QCOMPARE(s.W, expW);
        QCOMPARE(s.H, expH);
    }

    void managerOwnsAndRemoves()
    {
        TPageFormatsManager m;
        for (int i = 0; i < 3; ++i) {
            // The test never deletes these objects: Add() hands them over to the manager.
            auto *f = new TPageFormat;
            f->FormatName = QString::number(i);
            // Gives the groups 6, 7, 6, so that a group's members are not neighbours in the list.
            f->FormatGroup = i == 1 ? 7 : 6;
            m.Add(f);
        }
        // A null pointer is ignored and takes no place in the list.
        m.Add(nullptr);
        QCOMPARE(m.Count(), 3);
        // -1 and 3 are the nearest indices outside 0..2; both calls have to leave the list alone.
        m.Remove(-1);
        m.Remove(3);
        QCOMPARE(m.Count(), 3);
        // Picks formats "0" and "2" and keeps their list order, so "2" comes second.
        const TFormats six = m.GetFormats(6);
        QCOMPARE(six.size(), 2);
        QCOMPARE(six[1]->FormatName, QStringLiteral("2"));
        // Here -1 is an ordinary group number that no format has, unlike in ReadFromINI, where it
        // asks for the formats of every group.
        QVERIFY(m.GetFormats(-1).isEmpty());
        // The entries behind the removed one move down, so format "1" is now at index 0.
        m.Remove(0);
        QCOMPARE(m.Count(), 2);
        QCOMPARE(m.At(0)->FormatName, QStringLiteral("1"));
    }

    // Five sections lie within Count. Group 7 is filtered out, which leaves Format1, 3, 4 and 5 at
    // indices 0 to 3; Format6 is beyond Count and is not read. The lower-case section and keys of
    // the third entry show that case does not matter.
    void readsFile()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("PrintFormats.ini"),
            "[Formats]\r\nCount=5\r\n"
            "[Format1]\r\nGroup=6\r\nName=A4 \xd0\xbb\xd0\xb8\xd1\x81\xd1\x82\r\nUnits=1\r\nW=210\r\nH=297\r\nDPI=300\r\n"
            "[Format2]\r\nGroup=7\r\nName=Other\r\n"
            "[format3]\r\nname=No group\r\nunits=0\r\nw=29.7\r\nh=42\r\n"
            "[Format4]\r\nGroup=6\r\nName=Defaults\r\nW=abc\r\n"
            "[Format5]\r\nGroup=6\r\nName=\"Quoted\"\r\nDPI=0x12C\r\n"
            "[Format6]\r\nGroup=6\r\nName=Beyond count\r\n");
        TPageFormatsManager m;
        QVERIFY(m.ReadFromINI(path, 6));
        QCOMPARE(m.Count(), 4);
        // The name is stored as raw UTF-8 bytes and has to be decoded as such.
        QCOMPARE(m.At(0)->FormatName, QString::fromUtf8("A4 лист"));
        QCOMPARE(int(m.At(0)->PageUnits), int(puMm));
        QCOMPARE(m.At(0)->PageWidth, 210.0);
        // A section without "Group" belongs to the group asked for.
        QCOMPARE(m.At(1)->FormatName, QStringLiteral("No group"));
        QCOMPARE(m.At(1)->FormatGroup, 6);
        QVERIFY(qAbs(m.At(1)->PageWidth - 29.7) < 1e-9);
        QCOMPARE(m.At(1)->PageDpi, 300);
        // Missing keys and unreadable numbers take the defaults.
        QCOMPARE(int(m.At(2)->PageUnits), int(puPx));
        // "W=abc" is no number and falls back to 1600; H is missing altogether and takes 1200.
        QCOMPARE(m.At(2)->PageWidth, 1600.0);
        QCOMPARE(m.At(2)->PageHeight, 1200.0);
        // Quotes around a value are not part of the name.
        QCOMPARE(m.At(3)->FormatName, QStringLiteral("Quoted"));
        QCOMPARE(m.At(3)->PageDpi, 300);

        // Group -1 lets Format2 in as well. The count goes from 4 to 5 and not to 9, because
        // reading replaces the list.
        QVERIFY(m.ReadFromINI(path, -1));
        QCOMPARE(m.Count(), 5);
        // The entry without a group has moved to index 2, behind Format2, and takes the -1 that
        // was asked for.
        QCOMPARE(m.At(2)->FormatGroup, -1);

        // A missing file is a success with an empty list; the formats read before must not remain.
        QVERIFY(m.ReadFromINI(dir.filePath(QStringLiteral("missing.ini")), 6));
        QCOMPARE(m.Count(), 0);
    }

    // Count and the sections present disagree in these rows. The sections have no Group key, so
    // they belong to the group asked for and none is filtered out.
    void damagedCount_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("huge count") << QByteArray("[Formats]\nCount=2000000000\n[Format1]\nName=One\n")
                                    << QStringList{"One"};
        QTest::newRow("missing section skipped")
            << QByteArray("[Formats]\nCount=3\n[Format1]\nName=One\n[Format3]\nName=Three\n")
            << QStringList{"One", "Three"};
        // A negative count reads nothing, even though Format1 exists.
        QTest::newRow("negative count") << QByteArray("[Formats]\nCount=-4\n[Format1]\nName=One\n") << QStringList{};
        // Section names ignore case, so both headers mean Format1, and the earlier one in the text
        // is used.
        QTest::newRow("first of two same sections wins")
            << QByteArray("[Formats]\nCount=1\n[FORMAT1]\nName=First\n[Format1]\nName=Second\n")
            << QStringList{"First"};
    }
    void damagedCount()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, names);
        TPageFormatsManager m;
        m.ReadFromData(text, 6);
        QStringList read;
        for (TPageFormat *f : m.Formats)
            read << f->FormatName;
        QCOMPARE(read, names);
    }

    // A point is accepted under either locale, a comma only where the locale uses it as the
    // decimal sign. A refused value gives the default width, 1600.
    void decimalSeparators_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("point under comma locale") << "ru_RU" << QByteArray("29.7") << 29.7;
        QTest::newRow("comma under comma locale") << "ru_RU" << QByteArray("29,7") << 29.7;
        QTest::newRow("point under point locale") << "en_US" << QByteArray("29.7") << 29.7;
        QTest::newRow("comma under point locale") << "en_US" << QByteArray("29,7") << 1600.0;
        // "inf" and "nan" can be parsed as floating-point numbers, so the reader has to turn them
        // down separately: they are no page sizes.
        QTest::newRow("minus infinity") << "en_US" << QByteArray("-inf") << 1600.0;
        QTest::newRow("infinity") << "ru_RU" << QByteArray("inf") << 1600.0;
        QTest::newRow("not a number") << "en_US" << QByteArray("nan") << 1600.0;
    }
    void decimalSeparators()
    {
        QFETCH(QString, locale);
        QFETCH(QByteArray, text);
        QFETCH(double, expected);
        LocaleGuard guard;
        QLocale::setDefault(QLocale(locale));
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("f.ini"),
                                       "[Formats]\nCount=1\n[Format1]\nGroup=6\nW=" + text + "\nH=42\n");
        TPageFormatsManager m;
        m.ReadFromINI(path, 6);
        QCOMPARE(m.Count(), 1);
        QVERIFY2(qAbs(m.At(0)->PageWidth - expected) < 1e-9, qPrintable(QString::number(m.At(0)->PageWidth)));
    }

    // Saves under a locale with a decimal comma and reads under one with a point, so a number
    // written in the locale's own form would not survive the trip.
    void savesAndReadsBack()
    {
        LocaleGuard guard;
        QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
        QTemporaryDir dir;
        // An older, longer list and a foreign section stay in the file.
        const QString path = writeFile(dir, QStringLiteral("PrintFormats.ini"),
            "; user notes\n[Formats]\nCount=3\n[Format3]\nGroup=6\nName=Old\n[Extra]\nKey=1\n");
        TPageFormatsManager m;
        auto *land = new TPageFormat;
        land->FormatGroup = 6;
        land->FormatName = QString::fromUtf8("Альбом");
        land->PageUnits = puCm;
        // Wider than high on purpose: saving puts the smaller side into W, so this format comes
        // back as 21 × 29.7.
        land->PageWidth = 29.7;
        land->PageHeight = 21;
        // 0 is a value of its own and has to come back as 0, not as the default of 300 that a
        // missing key gets.
        land->PageDpi = 0;
        m.Add(land);
        auto *px = new TPageFormat;
        px->FormatGroup = 6;
        px->FormatName = QStringLiteral("Screen");
        px->PageWidth = 1600;
        px->PageHeight = 1200;
        px->PageDpi = 96;
        m.Add(px);
        QVERIFY(m.SaveToIni(path));

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // Written with "." whatever the locale, the smaller side as W.
        QVERIFY2(text.contains("W=21\n"), text.constData());
        QVERIFY(text.contains("H=29.7\n"));
        // The file said 3 before; the new count hides the old Format3 section from the reader
        // although its text stays.
        QVERIFY(text.contains("Count=2\n"));
        QVERIFY(text.contains("; user notes"));
        QVERIFY(text.contains("[Extra]\nKey=1"));
        QVERIFY(text.contains("Name=Old"));

        // Under this locale "29,7" would be refused and replaced by the default, so a correct
        // height below proves that a point was written.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        TPageFormatsManager back;
        back.ReadFromINI(path, 6);
        QCOMPARE(back.Count(), 2);
        QCOMPARE(back.At(0)->FormatName, QString::fromUtf8("Альбом"));
        QCOMPARE(back.At(0)->PageWidth, 21.0);
        QVERIFY(qAbs(back.At(0)->PageHeight - 29.7) < 1e-12);
        QCOMPARE(back.At(0)->PageDpi, 0);
        // The swap applies to pixel formats too: 1600 × 1200 returns as 1200 × 1600.
        QCOMPARE(back.At(1)->PageWidth, 1200.0);
        QCOMPARE(back.At(1)->PageHeight, 1600.0);
    }

    // The parent folders do not exist, so the file cannot be created. The call has to return false
    // and fill the error text; savesAndReadsBack shows that the error argument may be left out.
    void failedSaveIsReported()
    {
        QTemporaryDir dir;
        TPageFormatsManager m;
        m.Add(new TPageFormat);
        QString error;
        QVERIFY(!m.SaveToIni(dir.filePath(QStringLiteral("no/such/folder/PrintFormats.ini")), &error));
        QVERIFY(!error.isEmpty());
    }
};

TESSARO_TEST_MAIN(TestPageFormats)
#include "tst_pageformats.moc"
