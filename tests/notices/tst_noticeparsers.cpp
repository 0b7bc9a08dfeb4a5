// The readers of the notices' downloaded files, alone: decoding, line splitting, entries, button
// areas, versions, catalogue texts and the install record.

#include "testsupport.h"

#include "notices/noticeparsers.h"
#include "notices/safenetwork.h"

using namespace NoticeText;

namespace {
// Writes each UTF-16 unit with its low byte first and adds no byte order mark. U+20BD, for
// example, becomes the bytes BD 20.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}
} // namespace

// The readers are called as plain functions, with no server and no dialog. Most tests are tables:
// a _data function adds the rows and the function of the same name checks one row at a time, so a
// new case usually means one more row. No state is kept between tests.
class TestNoticeParsers : public QObject {
    Q_OBJECT
private slots:
    void decodesUtf16_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Without a mark the bytes are taken as little-endian. The third character lies above
        // 0xFF, so the row also proves that the high byte is used.
        QTest::newRow("little-endian, no mark") << utf16le("Ab\u20BD") << QString::fromUtf8("Ab\u20BD");
        QTest::newRow("little-endian mark") << QByteArray("\xFF\xFE", 2) + utf16le("Ab") << "Ab";
        // The length of 6 is given because the data holds zero bytes, at which a plain C string
        // would end.
        QTest::newRow("big-endian mark") << QByteArray("\xFE\xFF\x00\x41\x00\x62", 6) << "Ab";
        // Five bytes make two whole characters and one byte over. A single byte, as in the last
        // row, makes none, and the text is empty.
        QTest::newRow("odd last byte dropped") << utf16le("Ab") + 'x' << "Ab";
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("one byte") << QByteArray("x") << "";
    }
    void decodesUtf16()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeUtf16(bytes), text);
    }

    // The text is split at LF first. If that gives fewer lines than the minimum, it is split at CR
    // instead, and that result is returned whatever its length. The minimum is thus a switch
    // between the two endings and no promise about the size of the list.
    void splitsLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<QStringList>("lines");
        // A break at the end of the text yields a last, empty line, so a count of lines can be one
        // higher than expected.
        QTest::newRow("LF, empty lines kept") << "a\n\nb\n" << 2 << QStringList{"a", "", "b", ""};
        // The CR stays on the line because the LF split already gave enough lines. Code that reads
        // such lines has to trim them.
        QTest::newRow("CR LF keeps the CR") << "a\r\nb" << 2 << QStringList{"a\r", "b"};
        QTest::newRow("CR only") << "a\rb\rc" << 3 << QStringList{"a", "b", "c"};
        QTest::newRow("too few either way") << "abc" << 2 << QStringList{"abc"};
        // Two lines are fewer than the three asked for, so the LF result is dropped. There is no
        // CR to split at, and the whole text comes back as one line with the LF still in it.
        QTest::newRow("two LF lines, three needed, no CR") << "a\nb" << 3 << QStringList{"a\nb"};
    }
    void splitsLines()
    {
        QFETCH(QString, text);
        QFETCH(int, minimum);
        QFETCH(QStringList, lines);
        QCOMPARE(splitLines(text, minimum), lines);
    }

    // The reader takes the first line that begins with the key and returns what follows its equals
    // sign. An empty result can mean a missing line, an empty value or a line with more than one
    // equals sign, and callers cannot tell these apart.
    void readsEntries_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringList{"Active=1", "NewsID=7"} << "NewsID" << "7";
        // The line is trimmed at its ends only, so the blank after the equals sign belongs to the
        // value. This is why an item with "Active = 1" is not shown.
        QTest::newRow("blanks around = stay") << QStringList{"Active = 1"} << "Active" << " 1";
        QTest::newRow("line trimmed") << QStringList{"Title=Sale \r"} << "Title" << "Sale";
        // The line splits into three pieces at its two equals signs, and only two are accepted. A
        // link in a news file therefore cannot carry a query with a value.
        QTest::newRow("= in the value reads empty") << QStringList{"ButtonA1_URL=https://x/?a=b"}
                                                     << "ButtonA1_URL" << "";
        // ButtonsCountAB begins with ButtonsCountA and stands earlier, so its 5 is returned and
        // the exact key after it is not reached. The order of the lines in a file matters for keys
        // that share a beginning.
        QTest::newRow("first prefix match wins") << QStringList{"ButtonsCountAB=5", "ButtonsCountA=2"}
                                                 << "ButtonsCountA" << "5";
        QTest::newRow("case-sensitive") << QStringList{"title=Sale"} << "Title" << "";
        QTest::newRow("absent") << QStringList{"Active=1"} << "Title" << "";
    }
    void readsEntries()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(entryValue(lines, key), value);
    }

    // The text gives left, top, right and bottom, while QRect takes a width and a height, so the
    // reader has to subtract. Text of the wrong shape gives an empty rectangle and no error.
    void readsButtonAreas_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("exclusive right and bottom") << "(10,20,110,60)" << QRect(10, 20, 100, 40);
        QTest::newRow("blanks ignored") << "( 10 , 20 , 110 , 60 )" << QRect(10, 20, 100, 40);
        // The left edge becomes 0, so the area grows: 110 - 0 = 110 wide and 60 - 20 = 40 high.
        QTest::newRow("not a number reads 0") << "(x,20,110,60)" << QRect(0, 20, 110, 40);
        QTest::newRow("three numbers") << "(10,20,110)" << QRect();
        QTest::newRow("no parentheses") << "10,20,110,60" << QRect();
        QTest::newRow("empty") << "" << QRect();
        // The true width is 2147483647 + 2147483647 = 4294967294, which does not fit an int. It
        // has to be computed in a wider type and limited to 2147483647.
        QTest::newRow("huge edges do not overflow") << "(-2147483647,0,2147483647,1)"
                                                    << QRect(-2147483647, 0, 2147483647, 1);
    }
    void readsButtonAreas()
    {
        QFETCH(QString, text);
        QFETCH(QRect, rect);
        QCOMPARE(parseRect(text), rect);
    }

    void campaignQuery()
    {
        // With a null test name the query stops after utm_campaign; a name adds utm_term at the
        // end.
        QCOMPARE(linkWithQuery("https://k.example/sale", QString()),
                 QString("https://k.example/sale?utm_source=soft2news&utm_medium=full&utm_campaign=tessaro"));
        QCOMPARE(linkWithQuery("https://k.example/sale?x=1", "Spring"),
                 QString("https://k.example/sale?x=1?utm_source=soft2news&utm_medium=full"
                         "&utm_campaign=tessaro&utm_term=Spring"));
    }

    // An entry is a program and an edition with a comma between them. Both have to match, letter
    // case aside, and an entry lacking either part matches nothing.
    void ignoreEntries_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ignored");
        QTest::newRow("this program") << "Tessaro,full" << true;
        QTest::newRow("any letter case") << "TESSARO,Full" << true;
        QTest::newRow("other edition") << "Tessaro,lite" << false;
        QTest::newRow("other program") << "Ostrevel,full" << false;
        QTest::newRow("no comma") << "Tessaro" << false;
        QTest::newRow("leading comma") << ",full" << false;
    }
    void ignoreEntries()
    {
        QFETCH(QString, value);
        QFETCH(bool, ignored);
        QCOMPARE(isIgnored(value), ignored);
    }

    void abVariantByMinute()
    {
        const QStringList ab{"Active=1", "AB=1"};
        // Both conditions are needed for B: the entry AB=1 and a minute that selects it. Minute 37
        // does and 38 does not, and with AB=0 the result is A even at 37.
        QVERIFY(chooseVariantB(ab, QTime(10, 37)));
        QVERIFY(!chooseVariantB(ab, QTime(10, 38)));
        QVERIFY(!chooseVariantB({"Active=1", "AB=0"}, QTime(10, 37)));
    }

    void newsItemOfVariantB()
    {
        // The two variants differ in test name, button count and links, so an entry read with the
        // wrong letter shows up below.
        const QStringList lines{"Active=1",          "NewsID=9",          "Title=Sale",
                                "AB=1",              "TestNameA=first",   "TestNameB=second",
                                "ButtonsCountA=1",   "ButtonsCountB=2",   "ButtonA1_URL=https://a.example/",
                                "ButtonB1_URL=https://b.example/1", "ButtonB1_Rect=(0,0,10,10)",
                                "ButtonB2_URL=https://b.example/2", "ButtonB2_Rect=(10,20,110,60)"};
        const NewsItem b = readNewsItem(lines, true);
        QVERIFY(b.active);
        QCOMPARE(b.id, 9);
        QCOMPARE(b.title, QString("Sale"));
        QVERIFY(b.variantB);
        QCOMPARE(b.testName, QString("second"));
        QCOMPARE(b.buttonCount, 2);
        QCOMPARE(b.buttons.size(), 2);
        // Buttons are numbered from 1 in the file and from 0 in the list, so position 1 holds
        // ButtonB2.
        QCOMPARE(b.buttons.at(1).url, QString("https://b.example/2"));
        QCOMPARE(b.buttons.at(1).area, QRect(10, 20, 100, 40));

        const NewsItem a = readNewsItem(lines, false);
        // The same lines read as variant A give one button. Its link is there but its area is
        // missing, which leaves the rectangle empty and does not drop the button.
        QCOMPARE(a.testName, QString("first"));
        QCOMPARE(a.buttons.size(), 1);
        QCOMPARE(a.buttons.at(0).area, QRect()); // no _Rect entry

        // The B flag without "AB=1" falls back to A.
        QStringList noAb = lines;
        noAb.removeAll("AB=1");
        QVERIFY(!readNewsItem(noAb, true).variantB);
    }

    void newsIgnoreNeedsButtons()
    {
        // The matching entry is the second one, so the walk has to go on past an entry for another
        // program.
        const QStringList base{"Active=1", "NewsID=3", "Title=T", "IgnoreApp1=Other,full",
                               "IgnoreApp2=tessaro,FULL"};
        QVERIFY(!readNewsItem(base, false).ignored); // no buttons: no effect
        QVERIFY(readNewsItem(base + QStringList{"ButtonsCountA=1"}, false).ignored);
        // The walk stops at the first missing number.
        const QStringList gap{"Active=1", "ButtonsCountA=1", "IgnoreApp2=Tessaro,full"};
        // IgnoreApp1 is missing, so the walk ends before it gets to the matching IgnoreApp2.
        QVERIFY(!readNewsItem(gap, false).ignored);
    }

    // The count comes from a downloaded file and must not set the amount of memory used.
    // buttonCount keeps the number as written, while the list stops at the number of lines, here
    // 3. Only the first button has an entry; the other two stay empty.
    void hugeButtonCountMakesNoMoreButtonsThanLines()
    {
        const QStringList lines{"Active=1", "ButtonsCountA=2000000000", "ButtonA1_URL=https://a.example/"};
        const NewsItem item = readNewsItem(lines, false);
        QCOMPARE(item.buttonCount, 2000000000);
        QCOMPARE(item.buttons.size(), lines.size());
    }

    // The buttons and ignore entries are read in one pass; they must be what a scan of the lines
    // for each numbered key finds (the first line that begins with the key).
    void numberedEntriesAsTheLineScanFindsThem_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("in order") << QStringList{"ButtonsCountA=2", "ButtonA1_URL=u1", "ButtonA1_Rect=(1,2,3,4)",
                                                 "ButtonA2_URL=u2", "IgnoreApp1=tessaro,full"};
        QTest::newRow("first line wins") << QStringList{"ButtonsCountA=2", "ButtonA2_URL=first", "ButtonA2_URL=second"};
        // ButtonA12_URL does not begin with ButtonA1_URL, because a 2 stands where the underscore
        // is expected. Button 1 gets "one", and button 2 finds nothing.
        QTest::newRow("a longer number is another key")
            << QStringList{"ButtonsCountA=2", "ButtonA12_URL=twelve", "ButtonA1_URL=one"};
        QTest::newRow("leading zero names nothing") << QStringList{"ButtonsCountA=1", "ButtonA01_URL=zero"};
        // ButtonA1_URLX begins with the key ButtonA1_URL, so x is taken as the link. The second
        // line likewise matches ButtonA1_Rect, but its value is y, which is no area.
        QTest::newRow("longer suffix still begins with the key")
            << QStringList{"ButtonsCountA=1", "ButtonA1_URLX=x", "ButtonA1_Rect (0,0,5,5)=y"};
        QTest::newRow("two equals signs read empty") << QStringList{"ButtonsCountA=1", "ButtonA1_URL=a=b"};
        // IgnoreApp10 begins with IgnoreApp1 and stands first, so the lookup for number 1 returns
        // its value and the item is ignored. The real IgnoreApp1 is not read.
        QTest::newRow("ignore number is a prefix of a longer one")
            << QStringList{"ButtonsCountA=1", "IgnoreApp10=tessaro,full", "IgnoreApp1=other,full"};
        // Number 1 is answered by the IgnoreApp10 line, so there is no gap. The walk goes on to 2
        // and finds the match at 3.
        QTest::newRow("ignore walk continues through shared digits")
            << QStringList{"ButtonsCountA=1", "IgnoreApp10=a,b", "IgnoreApp2=c,d", "IgnoreApp3=tessaro,full"};
        // Number 2 is missing, so the match at 3 is not reached and the item is not ignored.
        QTest::newRow("ignore walk stops at a gap")
            << QStringList{"ButtonsCountA=1", "IgnoreApp1=a,b", "IgnoreApp3=tessaro,full"};
        // Without a count there are no buttons, and then the ignore entries have no effect either.
        QTest::newRow("no count") << QStringList{"ButtonA1_URL=u", "IgnoreApp1=tessaro,full"};
    }
    // Works out the expected buttons and ignore flag the slow way, with one entryValue() lookup
    // for each numbered key, and compares them with the result of readNewsItem(). If the matching
    // rule of entryValue() changes, the one-pass reader has to change with it, or these rows fail.
    void numberedEntriesAsTheLineScanFindsThem()
    {
        QFETCH(QStringList, lines);
        const NewsItem item = readNewsItem(lines, false);
        // The list is limited by the smallest of three numbers: the count in the file, the number
        // of lines and MaxNewsButtons. The qMax below turns a negative count into an empty list.
        const int made = qMin(qMin(item.buttonCount, int(lines.size())), NoticeLimits::MaxNewsButtons);
        QCOMPARE(item.buttons.size(), qMax(0, made));
        for (int n = 1; n <= item.buttons.size(); ++n) {
            const QString key = "ButtonA" + QString::number(n);
            QCOMPARE(item.buttons.at(n - 1).url, entryValue(lines, key + "_URL"));
            QCOMPARE(item.buttons.at(n - 1).area, parseRect(entryValue(lines, key + "_Rect")));
        }
        bool ignored = false;
        // The loop ends at the first number without a value or at the first match. With no buttons
        // it does not start at all.
        for (int n = 1; item.buttonCount > 0; ++n) {
            const QString value = entryValue(lines, "IgnoreApp" + QString::number(n));
            if (value.isEmpty())
                break;
            if (isIgnored(value)) {
                ignored = true;
                break;
            }
        }
        QCOMPARE(item.ignored, ignored);
    }

    // A 64 KiB news file of short lines and a huge count: a bounded set of buttons.
    void largeNewsFileMakesBoundedButtons()
    {
        QStringList lines{"Active=1", "ButtonsCountA=99999"};
        // Each character takes two bytes, so 64 KiB is 32 × 1024 characters. A new line adds 15
        // with its break, and stopping 16 short keeps the last one within the size.
        while (lines.join('\n').size() < 32 * 1024 - 16)
            lines << QString("ButtonA%1_URL=u").arg(lines.size() % 7);
        // The text goes through the whole chain a download takes: decoding, splitting, then
        // reading.
        const NewsItem item = readNewsItem(splitLines(decodeUtf16(utf16le(lines.join('\n'))), 2), false);
        QCOMPARE(item.buttons.size(), NoticeLimits::MaxNewsButtons);
        QCOMPARE(item.buttons.at(0).url, QString("u"));
        // Position 7 is button 8, for which no line exists. It is still made, with an empty link.
        QCOMPARE(item.buttons.at(7).url, QString());
    }

    // The height passed in is that of the window as it stands. The result is the size the window
    // is to be fixed at, and the rows cover its lower and upper limits.
    void classicSizes_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("currentHeight");
        QTest::addColumn<QSize>("size");
        QTest::newRow("no FormAdd") << QStringList() << 342 << QSize(639, 392);
        QTest::newRow("FormAddW=0") << QStringList{"FormAddW=0"} << 342 << QSize(640, 392);
        // An entry that is present is added to 640 or 393: 640 + 60 = 700 and 393 + 7 = 400.
        // Without the entries the size is 639 × 392.
        QTest::newRow("both") << QStringList{"FormAddW=60", "FormAddH=7"} << 342 << QSize(700, 400);
        // A value that is not a number is treated like a missing entry, which gives 639, and not
        // like a 0, which would give 640.
        QTest::newRow("letters") << QStringList{"FormAddW=wide"} << 342 << QSize(639, 392);
        // 392 is the least height here; a window already 450 high is not made smaller.
        QTest::newRow("taller window kept") << QStringList() << 450 << QSize(639, 450);
        // 640 - 9999 would be negative, so the width is held at 0.
        QTest::newRow("negative never below 0") << QStringList{"FormAddW=-9999"} << 0 << QSize(0, 392);
        // The limit is Qt's largest widget size, 2^24 - 1 = 16777215. The sum of 640 and the
        // largest int must be kept from overflowing before it is limited.
        QTest::newRow("huge clamps") << QStringList{"FormAddW=2147483647"} << 0 << QSize((1 << 24) - 1, 392);
    }
    void classicSizes()
    {
        QFETCH(QStringList, extra);
        QFETCH(int, currentHeight);
        QFETCH(QSize, size);
        QCOMPARE(readClassicNewsItem(QStringList{"Active=1"} + extra, currentHeight).size, size);
    }

    void classicText()
    {
        // There are two blocks with a line between them that belongs to neither. Their lines are
        // joined into one text, and the second start marker still counts with more text behind it.
        const QStringList lines{"Active=1", "Title=Tom && Jerry", ">> BEGIN_NEWS_BLOCK", "  first  ",
                                "second && third", ">> END_NEWS_BLOCK", "outside", ">> BEGIN_NEWS_BLOCK x",
                                "later", ">> END_NEWS_BLOCK"};
        const ClassicNewsItem item = readClassicNewsItem(lines, 342);
        QCOMPARE(item.title, QString("Tom & Jerry"));
        QCOMPARE(item.text, QString("first\nsecond & third\nlater"));

        // A block without an end marker runs to the last line; a file without any marker gives an
        // empty text.
        QCOMPARE(readClassicNewsItem({"Active=1", ">> BEGIN_NEWS_BLOCK", "runs", "to the end"}, 0).text,
                 QString("runs\nto the end"));
        QCOMPARE(readClassicNewsItem({"Active=1", "no markers"}, 0).text, QString());
    }

    // The classic format has rules of its own: the program name matches in any letter case, but
    // the edition has to be exactly "full". The names that match are those of two other programs,
    // and an entry for this one has no effect.
    void classicIgnore_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("ignored");
        QTest::newRow("Ostrevel full") << "IgnoreApp1=ostrevel,full" << true;
        QTest::newRow("Vardeno full") << "IgnoreApp1=VARDENO,full" << true;
        QTest::newRow("edition case matters") << "IgnoreApp1=Vardeno,Full" << false;
        QTest::newRow("this program not listed") << "IgnoreApp1=Tessaro,full" << false;
        // The entry begins like a matching one, but it has three parts where exactly two are
        // expected.
        QTest::newRow("three parts skipped") << "IgnoreApp1=Vardeno,full,x" << false;
    }
    void classicIgnore()
    {
        QFETCH(QString, entry);
        QFETCH(bool, ignored);
        QCOMPARE(readClassicNewsItem({"Active=1", entry}, 0).ignored, ignored);
    }

    void updateButtonLines()
    {
        const QStringList lines{"3.30", "01.02.2025", "5",
                                "Download(170,170,250,191)",
                                "junk line",
                                "Close(10,10,20)",           // three pieces: skipped
                                "CloseDownload(1,2,3,4)",    // both names: Download
                                "Close( 5 , 6 , 25 , 16 )"};
        const QVector<UpdateArea> areas = placeButtons(lines, 2);
        QCOMPARE(areas.size(), 3);
        QCOMPARE(int(areas.at(0).button), int(UpdateButton::Download));
        // As with the news buttons, the right and bottom edges are exclusive: 250 - 170 = 80 and
        // 191 - 170 = 21.
        QCOMPARE(areas.at(0).rect, QRect(170, 170, 80, 21));
        QCOMPARE(int(areas.at(1).button), int(UpdateButton::Download));
        QCOMPARE(areas.at(1).rect, QRect(1, 2, 2, 2));
        QCOMPARE(int(areas.at(2).button), int(UpdateButton::Close));
        // The last of the five lines is still reached, and the blanks around its numbers do no
        // harm: 25 - 5 = 20 and 16 - 6 = 10.
        QCOMPARE(areas.at(2).rect, QRect(5, 6, 20, 10));

        // A count past the end stops at the end; a count of 0 places nothing.
        QCOMPARE(placeButtons({"4", "x", "99", "Close(1,1,2,2)"}, 2).size(), 1);
        QCOMPARE(placeButtons({"4", "x", "0", "Close(1,1,2,2)"}, 2).size(), 0);
        // The list is too short to have a count line at position 2. The reader must check this
        // before it looks there.
        QCOMPARE(placeButtons({"4", "x"}, 2).size(), 0);
    }

    // Versions are compared with 3.25 as decimal numbers and not part by part, so 3.125 is older
    // and 3.3 is newer.
    void versions_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("check");
        QTest::newRow("same with blanks") << " 3.25 " << int(VersionCheck::Same);
        QTest::newRow("CR of a CR LF list") << "3.25\r" << int(VersionCheck::Same);
        // The number equals 3.25 but the text does not. Same means equal text after trimming, so
        // this comes out as NotNewer.
        QTest::newRow("3.250") << "3.250" << int(VersionCheck::NotNewer);
        QTest::newRow("3.2") << "3.2" << int(VersionCheck::NotNewer);
        QTest::newRow("3.125") << "3.125" << int(VersionCheck::NotNewer);
        QTest::newRow("3.3") << "3.3" << int(VersionCheck::Newer);
        QTest::newRow("4") << "4" << int(VersionCheck::Newer);
        QTest::newRow("letters") << "new" << int(VersionCheck::NotANumber);
        QTest::newRow("comma") << "3,3" << int(VersionCheck::NotANumber);
        QTest::newRow("infinity") << "inf" << int(VersionCheck::NotANumber);
        QTest::newRow("nan") << "nan" << int(VersionCheck::NotANumber);
    }
    void versions()
    {
        QFETCH(QString, line);
        QFETCH(int, check);
        // The number read from the line is handed back through the pointer, and it is checked only
        // where the result is Newer.
        double site = -1;
        QCOMPARE(int(compareVersion(line, "3.25", &site)), check);
        if (check == int(VersionCheck::Newer))
            QCOMPARE(site, line.toDouble());
    }

    // Anything that is not a positive number counts as 0, so a bad answer means an empty
    // catalogue. Large numbers are cut to 200, which limits how many items a downloaded count can
    // ask for.
    void catalogueCount_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");
        QTest::newRow("three") << QByteArray("3") << 3;
        QTest::newRow("line break") << QByteArray("3\r\n") << 3;
        QTest::newRow("zero") << QByteArray("0") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("letters") << QByteArray("three") << 0;
        QTest::newRow("negative") << QByteArray("-4") << 0;
        QTest::newRow("capped") << QByteArray("9999") << 200;
    }
    void catalogueCount()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        QCOMPARE(parseCount(body), count);
    }

    void itemTexts()
    {
        // The fourth of these lines carries both "Price=" and "Title=", and the others cover a
        // second equals sign, CR LF, a repeated key and a line without any key.
        const QByteArray text = "Title=First\r\n"
                                "Description=a=b\n"
                                "Price=100 Title=Second\n"
                                "Discount=25\n"
                                "Order=https://shop.example/buy\n"
                                "Title=Third\xC3\xA9\n"
                                "unrelated\n"
                                "New=True\n";
        const ItemText item = readItemText(text, true);
        QCOMPARE(item.title, QString::fromUtf8("Third\u00e9")); // the last line wins
        QCOMPARE(item.description, QString("a=b"));
        QCOMPARE(item.price, QString()); // its line carried "Title=" and went to the title
        QCOMPARE(item.discount, QString("25"));
        QCOMPARE(item.order, QString("https://shop.example/buy"));
        QVERIFY(item.hasNew);
        QVERIFY(!item.isNew); // "True" is not "true"

        // The key may stand anywhere in the line, but the value is what follows the first equals
        // sign. That is why the title keeps the words "100 Title=Second".
        QCOMPARE(readItemText("Price=100 Title=Second\n", false).title, QString("100 Title=Second"));
        QVERIFY(readItemText("Title=x\nNew=true\n", true).isNew);
        // The second argument decides whether the New line is looked at. With false the entry is
        // passed over although it is there.
        QVERIFY(!readItemText("Title=x\nNew=true\n", false).hasNew);
        // The length of 12 keeps the zero byte and what follows it in the input. The title ends at
        // that byte, so "cd" is dropped.
        QCOMPARE(readItemText(QByteArray("Title=ab\0cd\n", 12), false).title, QString("ab"));
    }

    void installKeys()
    {
        // The second GUID replaces the first, and the CR before a line break does not become part
        // of the path.
        const InstallKeys keys = readInstallKeys("GUID=ABC-1\nPathToExeFile=C:\\x.exe\r\nNameFile=run.sh\n"
                                                 "GUID=ABC-2\n");
        QCOMPARE(keys.guid, QString("ABC-2"));
        QCOMPARE(keys.pathToExe, QString("C:\\x.exe"));
        QCOMPARE(keys.nameFile, QString("run.sh"));
    }

    void newness_data()
    {
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<bool>("isNew");
        QTest::newRow("yesterday") << 1 << true;
        QTest::newRow("29 days") << 29 << true;
        // An item is new for less than 30 days. With today at 1 March 2025, 31 January is 29 days
        // back and still new, while 30 January is 30 days back and is not.
        QTest::newRow("30 days") << 30 << false;
        QTest::newRow("40 days") << 40 << false;
        // A negative age gives a date three days ahead, which counts as new.
        QTest::newRow("future") << -3 << true;
    }
    void newness()
    {
        QFETCH(int, daysAgo);
        QFETCH(bool, isNew);
        const QDate today(2025, 3, 1);
        QCOMPARE(isNewItem(today.addDays(-daysAgo), today), isNew);
        // An item without a known date is treated as new.
        QVERIFY(isNewItem(QDate(), today));
        // The line brings its own break at both ends, so it stays separate even when it is
        // appended to a text that does not end in one. readItemText() looks for exactly this
        // "New=true".
        QCOMPARE(newnessLine(true), QByteArray("\nNew=true\n"));
        QCOMPARE(newnessLine(false), QByteArray("\nNew=false\n"));
    }

    void uninstallRecord()
    {
        // A section name holds a group and an entry, divided by a backslash or a slash. The sample
        // has both kinds, a comment line, blanks around an equals sign and a header that ends in
        // CR LF.
        const QByteArray ini = "; installed extensions\n"
                               "[Wow6432Node\\{G}_is1]\n"
                               "InstallLocation = /opt/kelvor/x/\n"
                               "DisplayName=X Extension\n"
                               "[Native/{G}]\n"
                               "DisplayName=Native X\n"
                               "[NoSeparator]\n"
                               "DisplayName=lost\n"
                               "[Native/{H}]\r\n"
                               "broken line without equals\n";
        const UninstallRecord record = parseUninstallRecord(ini);
        QCOMPARE(record.entries("Wow6432Node"), QStringList{"{G}_is1"});
        QCOMPARE(record.entries("Native"), (QStringList{"{G}", "{H}"}));
        QCOMPARE(record.values("Wow6432Node", "{G}_is1").value("InstallLocation"), QString("/opt/kelvor/x/"));
        QCOMPARE(record.values("Native", "{G}").value("DisplayName"), QString("Native X"));
        // The section is listed although its only line could not be read, so an entry can exist
        // without values.
        QVERIFY(record.values("Native", "{H}").isEmpty());
        // A header without a separator is dropped together with the values under it, and they do
        // not slip into the section before it.
        QVERIFY(record.entries("NoSeparator").isEmpty());
    }

    void prices_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<bool>("discounted");
        QTest::addColumn<qint64>("reduced");
        // Half a unit is rounded up: 999 × 0.5 = 499.5 becomes 500, and in the next row 1990 ×
        // 0.75 = 1492.5 becomes 1493.
        QTest::newRow("999 at 50 %") << "999" << "50" << true << qint64(500);
        QTest::newRow("1990 at 25 %") << "1990" << "25" << true << qint64(1493);
        QTest::newRow("no discount") << "1990" << "0" << false << qint64(1990);
        // A discount that is not a number counts as none, so the price stays as it is.
        QTest::newRow("discount in letters") << "1990" << "half" << false << qint64(1990);
        // A price in letters reads as 0. The discount is judged without looking at the price, so
        // the item still counts as discounted.
        QTest::newRow("price in letters") << "free" << "20" << true << qint64(0);
    }
    void prices()
    {
        QFETCH(QString, price);
        QFETCH(QString, discount);
        QFETCH(bool, discounted);
        QFETCH(qint64, reduced);
        QCOMPARE(isDiscounted(discount), discounted);
        QCOMPARE(reducedPrice(price, discount), reduced);
    }

    void badgeTextOrigin()
    {
        // The longer text starts further left, at 21 and not 25, while the height stays the same.
        QCOMPARE(discountTextOrigin("5"), QPoint(25, -9));
        QCOMPARE(discountTextOrigin("15"), QPoint(21, -9));
    }
};

TESSARO_TEST_MAIN(TestNoticeParsers)
#include "tst_noticeparsers.moc"
