// The news dialog and the classic news dialog against the local HTTPS server: which items show,
// what is remembered, the A/B variant, the link buttons and what they open, the window sizes.

#include "noticefixture.h"

#include "notices/newsdialog.h"
#include "notices/newsdialogclassic.h"

#include <QCheckBox>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>

using NoticeTest::Server;
using NoticeTest::utf16File;

namespace {
// The smallest item that shows: active, with an id and a title. It has no AB entry, so variant A
// is used, and no ButtonsCountA, so there are no link buttons. Tests append further entries to it.
const QStringList Sale{"Active=1", "NewsID=7", "Title=Sale"};

// Starts the dialog and waits until `replies` answers have been handled.
template <class Dialog>
void run(Dialog &dialog, int replies)
{
    // Dialog is a template parameter, so findChild needs the template keyword to parse as a member
    // template. The manager has to be a child object of the dialog for this lookup to work.
    auto *manager = dialog.template findChild<QNetworkAccessManager *>();
    QVERIFY(manager);
    // The spy must be connected before start(), or an early answer could go uncounted and the wait
    // below would run into its limit.
    QSignalSpy finished(manager, &QNetworkAccessManager::finished);
    dialog.start();
    // Ten seconds is only the upper limit; the wait ends as soon as the count matches. Callers
    // pass 2 for the data file plus the picture, or 1 when the dialog should stop after the data
    // file.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), replies, 10000);
}

// Tells the link buttons from the dialog's own ones by their empty object name; closeButton, for
// example, has a name and is left out. Giving link buttons a name would empty this list. Tests
// index the result and expect button 1 of the news file at position 0.
QList<QPushButton *> linkButtons(QDialog &dialog)
{
    QList<QPushButton *> buttons;
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->objectName().isEmpty())
            buttons << b;
    return buttons;
}
} // namespace

// The tests share one local server. Each one sets the bodies to be served, runs a dialog against
// them and then reads the window, the settings and the server's request list. What a test leaves
// in the settings or on the server is reset by init() before the next one.
class TestNewsDialog : public QObject {
    Q_OBJECT
    Server *s = nullptr;

    // Sets the data file of the newer dialog, so it has to run before the dialog is started. The
    // classic tests use other paths and set their bodies themselves.
    void serveNews(const QStringList &lines, const QString &ending = "\n")
    {
        s->server.setBody("/maker/news2/news2.dat", utf16File(lines, ending));
    }

private slots:
    void initTestCase()
    {
        s = new Server();
        QVERIFY2(s->server.isReady(), qPrintable(s->server.error()));
    }
    void cleanupTestCase() { delete s; }
    void init()
    {
        // A dialog that shows an item stores its id. Without this reset an id of 7 left by one
        // test would keep Sale from showing in the next.
        QSettings().clear();
        s->pointSitesHere();
        s->server.clearResponses();
        // Several tests compare the whole request list, so it must start empty.
        s->server.clearRequests();
        // The two variants get pictures of different sizes. A test that needs a broken or larger
        // picture replaces the body after this point.
        s->server.setBody("/maker/news2/news2_a.png", NoticeTest::pngBytes(300, 200));
        s->server.setBody("/maker/news2/news2_b.png", NoticeTest::pngBytes(320, 180));
    }

    // The dialog is built but not started, so these are the values before any answer arrives. The
    // size of 702 × 342 is also what remains later when no picture can be used.
    void freshDialog()
    {
        NewsDialog dialog;
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.size(), QSize(702, 342));
        QCOMPARE(dialog.windowTitle(), QString("Kelvor Software news"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QVERIFY(dialog.findChild<QCheckBox *>("followCheckBox")->isChecked());
        QCOMPARE(dialog.findChild<QPushButton *>("closeButton")->text(), QString("Close "));
    }

    void showsANewItemOnce()
    {
        serveNews(Sale);
        {
            // The first dialog lives in its own block and is gone before the second is built, so
            // the settings are all that links the two.
            NewsDialog dialog;
            run(dialog, 2);
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.windowTitle(), QString("Sale"));
            QCOMPARE(QSettings().value("KelvorNewsLastId").toInt(), 7);
            // Fixed at the picture's width and its height plus the bottom row.
            QCOMPARE(dialog.size(), QSize(300, 254));
            // Picture A is 300 × 200, and the row below it takes 54 more: 200 + 54 = 254. Equal
            // minimum and maximum sizes keep the window from being resized.
            QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
            // The data file comes first because its AB entry decides which picture is asked for.
            QCOMPARE(s->server.requests(),
                     (QStringList{"/maker/news2/news2.dat", "/maker/news2/news2_a.png"}));
        }
        NewsDialog again;
        // Both files are fetched again although id 7 is already stored; the stored id stops the
        // showing, not the download.
        run(again, 2);
        QVERIFY(!again.isVisible());
    }

    void nothingShownNothingStored_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("storedId");
        // The value is read as " 1" with its blank, which is not "1", so the item does not count
        // as active.
        QTest::newRow("blanks around =") << QStringList{"Active = 1", "NewsID=7", "Title=Sale"} << -1;
        QTest::newRow("inactive") << QStringList{"Active=0", "NewsID=7", "Title=Sale"} << -1;
        // An item shows only if its id is above the stored one: 7 fails against a stored 7 and, in
        // the next row, against 8.
        QTest::newRow("same id") << Sale << 7;
        QTest::newRow("older id") << Sale << 8;
        QTest::newRow("no title") << QStringList{"Active=1", "NewsID=7"} << -1;
        QTest::newRow("empty title") << QStringList{"Active=1", "NewsID=7", "Title="} << -1;
        // The ignore entry works here because ButtonsCountA is 1;
        // ignoreEntryWithoutButtonsHasNoEffect() covers the same entry without buttons.
        QTest::newRow("ignored with a button")
            << QStringList{"Active=1", "NewsID=7", "Title=Sale", "ButtonsCountA=1",
                           "ButtonA1_URL=https://news.kelvor-software.net/", "IgnoreApp1=Tessaro,full"}
            << -1;
    }
    void nothingShownNothingStored()
    {
        QFETCH(QStringList, lines);
        // A value of -1 stands for nothing stored and is not written to the settings.
        QFETCH(int, storedId);
        if (storedId >= 0)
            QSettings().setValue("KelvorNewsLastId", storedId);
        serveNews(lines);
        NewsDialog dialog;
        // The picture is still fetched for an item that will not show, hence two answers.
        run(dialog, 2);
        QVERIFY(!dialog.isVisible());
        // The default of -1 makes a missing key compare equal to a storedId of -1. For the rows
        // with 7 and 8 the check proves that the old id was not overwritten.
        QCOMPARE(QSettings().value("KelvorNewsLastId", -1).toInt(), storedId);
    }

    void badFilesStopBeforeThePicture_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logged");
        QTest::newRow("empty") << QByteArray() << "finishedDat answer.isNull() || answer.isEmpty()";
        QTest::newRow("one line") << NoticeTest::utf16le("Active=1") << "finishedDat strings.size() < 2";
        // The 17 bytes are read as UTF-16: eight characters with the odd byte dropped, none of
        // them a line break. The page is therefore one line and fails the same check as the row
        // above.
        QTest::newRow("an HTML error page") << QByteArray("<html>oops</html>") << "finishedDat strings.size() < 2";
    }
    void badFilesStopBeforeThePicture()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, logged);
        s->server.setBody("/maker/news2/news2.dat", body);
        // The catcher has to exist before the dialog runs, since the message is logged while the
        // answer is handled.
        TestSupport::MessageCatcher log;
        NewsDialog dialog;
        run(dialog, 1);
        // A wrongly sent picture request could come shortly after the first answer. The pause
        // gives it time to reach the server, or the request list below would be compared too
        // early.
        QTest::qWait(50);
        QVERIFY(log.contains(logged));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(s->server.requests(), QStringList{"/maker/news2/news2.dat"});
    }

    void ignoreEntryWithoutButtonsHasNoEffect()
    {
        serveNews(Sale + QStringList{"IgnoreApp1=Tessaro,full"});
        NewsDialog dialog;
        run(dialog, 2);
        QVERIFY(dialog.isVisible());
    }

    // One row for each variant. The picture, the test name and the link differ between A and B, so
    // a mix of the two would be noticed.
    void abVariantFollowsTheMinute_data()
    {
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("testName");
        QTest::addColumn<QString>("url");
        QTest::newRow("10:37 is B") << 37 << "/maker/news2/news2_b.png" << "TestB" << "https://news.kelvor-software.net/b";
        QTest::newRow("10:38 is A") << 38 << "/maker/news2/news2_a.png" << "TestA" << "https://news.kelvor-software.net/a";
    }
    void abVariantFollowsTheMinute()
    {
        QFETCH(int, minute);
        QFETCH(QString, picture);
        QFETCH(QString, testName);
        QFETCH(QString, url);
        // The clock is fixed before the dialog starts, so the chosen variant does not depend on
        // when the test is run.
        NoticeTest::FixedClock clock(QDateTime(QDate(2025, 1, 2), QTime(10, minute)));
        serveNews(Sale + QStringList{"AB=1", "TestNameA=TestA", "TestNameB=TestB", "ButtonsCountA=1",
                                     "ButtonsCountB=2", "ButtonA1_URL=https://news.kelvor-software.net/a",
                                     "ButtonB1_URL=https://news.kelvor-software.net/b", "ButtonA1_Rect=(0,0,50,50)",
                                     "ButtonB1_Rect=(0,0,50,50)"});
        NewsDialog dialog;
        run(dialog, 2);
        QCOMPARE(s->server.requests().last(), picture);
        QCOMPARE(dialog.testName(), testName);
        // The count is the number in ButtonsCountB, which is 2 even though the file describes only
        // the first B button.
        QCOMPARE(dialog.buttonCount(), minute == 37 ? 2 : 1);
        TestSupport::OpenedUrls opened;
        QTest::mouseClick(linkButtons(dialog).first(), Qt::LeftButton);
        QCOMPARE(opened.urls.size(), 1);
        // The query ends with utm_term because the variant has a test name;
        // linkButtonCoversItsAreaAndClosesTheDialog() shows the link without one.
        QCOMPARE(opened.urls.first().toString(),
                 url + "?utm_source=soft2news&utm_medium=full&utm_campaign=tessaro&utm_term=" + testName);
    }

    void linkButtonCoversItsAreaAndClosesTheDialog()
    {
        serveNews(Sale + QStringList{"ButtonsCountA=2", "ButtonA1_URL=https://news.kelvor-software.net/sale",
                                     "ButtonA1_Rect=(10,20,110,60)", "ButtonA2_URL=https://news.kelvor-software.net/two",
                                     "ButtonA2_Rect=(120,20,220,60)"});
        NewsDialog dialog;
        run(dialog, 2);
        QVERIFY(dialog.isVisible());
        const QList<QPushButton *> buttons = linkButtons(dialog);
        QCOMPARE(buttons.size(), 2);
        // The four numbers are left, top, right and bottom edges, with right and bottom exclusive:
        // 110 - 10 = 100 wide and 60 - 20 = 40 high.
        QCOMPARE(buttons.at(0)->geometry(), QRect(10, 20, 100, 40));
        QCOMPARE(buttons.at(0)->cursor().shape(), Qt::PointingHandCursor);
        // The buttons lie over the picture area.
        QCOMPARE(dialog.childAt(50, 40), buttons.at(0));

        TestSupport::OpenedUrls opened;
        // The click goes to a point of the dialog, not to the button object. Point (50, 40) lies
        // inside the first area and outside the second, which starts at x = 120.
        NoticeTest::clickAt(&dialog, QPoint(50, 40));
        QCOMPARE(opened.urls.size(), 1);
        QCOMPARE(opened.urls.first().toString(),
                 QString("https://news.kelvor-software.net/sale?utm_source=soft2news&utm_medium=full&utm_campaign=tessaro"));
        QVERIFY(!dialog.isVisible());
        // Following a link ends the dialog as Rejected, so a caller cannot tell it from a plain
        // close by the result.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // A link with another scheme is refused and logged instead of opened, and the dialog closes
    // all the same.
    void linksOpenOnlyHttps()
    {
        serveNews(Sale + QStringList{"ButtonsCountA=1", "ButtonA1_URL=file:///etc/passwd",
                                     "ButtonA1_Rect=(0,0,50,50)"});
        NewsDialog dialog;
        run(dialog, 2);
        TestSupport::OpenedUrls opened;
        TestSupport::MessageCatcher log;
        QTest::mouseClick(linkButtons(dialog).first(), Qt::LeftButton);
        QVERIFY(opened.urls.isEmpty());
        QVERIFY(log.contains("help link refused"));
        QVERIFY(!dialog.isVisible());
    }

    void readsCarriageReturnOnlyFiles()
    {
        // Splitting at LF gives a single line here, so the reader has to fall back to splitting at
        // CR.
        serveNews(Sale, "\r");
        NewsDialog dialog;
        run(dialog, 2);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.windowTitle(), QString("Sale"));
    }

    void readsFilesWithAByteOrderMark()
    {
        // The mark is put in front of a file with CR LF endings, so each line still carries a CR
        // after splitting, and the entry reader has to trim it.
        s->server.setBody("/maker/news2/news2.dat", QByteArray("\xFF\xFE", 2) + utf16File(Sale, "\r\n"));
        NewsDialog dialog;
        run(dialog, 2);
        QVERIFY(dialog.isVisible());
    }

    void withoutPictureTheItemStillShows()
    {
        // The body arrives but is no image. The item shows anyway, and the window keeps the size
        // it was built with.
        s->server.setBody("/maker/news2/news2_a.png", "not a png");
        serveNews(Sale);
        NewsDialog dialog;
        run(dialog, 2);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.size(), QSize(702, 342));
    }

    void oversizedPictureIsNotDecoded()
    {
        // A valid PNG of 5000 × 10 has 50,000 pixels, fewer than the 60,000 of the accepted 300 ×
        // 200 picture. It is the long side that gets it refused, not the area.
        s->server.setBody("/maker/news2/news2_a.png", NoticeTest::pngBytes(5000, 10));
        serveNews(Sale);
        NewsDialog dialog;
        run(dialog, 2);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.size(), QSize(702, 342));
    }

    void followBoxAndCloseButton()
    {
        serveNews(Sale);
        NewsDialog dialog;
        run(dialog, 2);
        // The box starts checked, so the first click stores false and the second true. Each click
        // is stored at once, without waiting for the dialog to close.
        QTest::mouseClick(dialog.findChild<QCheckBox *>("followCheckBox"), Qt::LeftButton);
        QCOMPARE(QSettings().value("KelvorNewsCheck"), QVariant(false));
        QTest::mouseClick(dialog.findChild<QCheckBox *>("followCheckBox"), Qt::LeftButton);
        QCOMPARE(QSettings().value("KelvorNewsCheck"), QVariant(true));
        QTest::mouseClick(dialog.findChild<QPushButton *>("closeButton"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    }

    // ---- classic news dialog

    void classicFlowAndSize_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QSize>("size");
        // A missing entry counts as one less than an entry of 0: the width is 640 + FormAddW when
        // given but 639 when absent, and the height is 393 + FormAddH or 392. Hence 640 + 60 = 700
        // and 393 + 20 = 413.
        QTest::newRow("no FormAdd") << QStringList() << QSize(639, 392);
        QTest::newRow("FormAddW=0") << QStringList{"FormAddW=0"} << QSize(640, 392);
        QTest::newRow("FormAddW=60, FormAddH=20") << QStringList{"FormAddW=60", "FormAddH=20"} << QSize(700, 413);
    }
    void classicFlowAndSize()
    {
        QFETCH(QStringList, extra);
        QFETCH(QSize, size);
        s->server.setBody("/maker/news/news.png", NoticeTest::pngBytes(400, 200));
        // The extra entries come after the text block, which shows that entries are found behind
        // the end marker too. Doubled ampersands become single ones, and the lines of the block
        // are trimmed.
        s->server.setBody("/maker/news/news.dat",
                          utf16File(QStringList{"Active=1", "NewsID=12", "Title=Tom && Jerry",
                                                ">> BEGIN_NEWS_BLOCK", "  Big && small  ", "news",
                                                ">> END_NEWS_BLOCK", "not shown"}
                                    + extra));
        NewsDialogClassic dialog;
        run(dialog, 2);
        // The order is the reverse of the newer dialog's: the picture first, then the data file.
        QCOMPARE(s->server.requests(), (QStringList{"/maker/news/news.png", "/maker/news/news.dat"}));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.minimumSize(), size);
        QCOMPARE(dialog.maximumSize(), size);
        QCOMPARE(dialog.findChild<QLabel *>("newsTitleLabel")->text(), QString("Tom & Jerry"));
        QCOMPARE(dialog.findChild<QLabel *>("textLabel")->text(), QString("Big & small\nnews"));
        // The key is the same one the newer dialog uses, so an item shown by either raises the
        // stored id for both.
        QCOMPARE(QSettings().value("KelvorNewsLastId").toInt(), 12);
    }

    void classicPictureFitsTheImageArea()
    {
        s->server.setBody("/maker/news/news.png", NoticeTest::pngBytes(400, 200));
        // An empty data file keeps the dialog hidden, so the picture's handling is tested apart
        // from any item.
        s->server.setBody("/maker/news/news.dat", QByteArray());
        NewsDialogClassic dialog;
        auto *image = dialog.findChild<QWidget *>("imageWidget");
        // The picture is scaled to the widget's width, so that has to be set before the picture
        // arrives. Here 200 × 183 / 400 = 91.5, which becomes a height of 91.
        image->resize(183, 100);
        run(dialog, 2);
        QCOMPARE(image->minimumSize(), QSize(183, 91)); // 400 × 200 into 183 × 194
        QVERIFY(!dialog.isVisible());
    }

    void classicIgnoresOtherProgramsItems()
    {
        NewsDialogClassic dialog;
        // fillNews() is called directly, without the server. The malformed first entry does not
        // end the walk, so the second is still reached and hides the item. No button count is
        // needed here, unlike in the newer format.
        dialog.fillNews({"Active=1", "NewsID=3", "Title=T", "IgnoreApp1=x", "IgnoreApp2=Vardeno,full"});
        QVERIFY(!dialog.isVisible());
        QVERIFY(!QSettings().contains("KelvorNewsLastId"));
        // The same id can be used again because the ignored item stored nothing. An entry naming
        // this program has no effect in the classic dialog.
        dialog.fillNews({"Active=1", "NewsID=3", "Title=T", "IgnoreApp1=Tessaro,full"});
        QVERIFY(dialog.isVisible());
    }

    void classicCaption()
    {
        NewsDialogClassic dialog;
        dialog.fillNews({"Active=1", "NewsID=3", "Title=T", "ButtonCaption=Open the shop"});
        QCOMPARE(dialog.findChild<QPushButton *>("infoButton")->text(), QString("Open the shop"));
    }

    void classicReadMore()
    {
        NewsDialogClassic dialog;
        TestSupport::OpenedUrls opened;
        auto *info = dialog.findChild<QPushButton *>("infoButton");
        // The dialog is shown by hand, since no item is loaded that would show it.
        dialog.show();
        QTest::mouseClick(info, Qt::LeftButton);
        QVERIFY(opened.urls.isEmpty()); // no item was ever shown
        // The id is read from the settings at the moment of the click, so a value written after
        // the dialog was built is used, and it becomes the page name 41.php.
        QSettings().setValue("KelvorNewsLastId", 41); // as stored by either news dialog
        QTest::mouseClick(info, Qt::LeftButton);
        QCOMPARE(opened.urls.size(), 1);
        QCOMPARE(opened.urls.first().toString(),
                 s->url("/maker/news/41.php?utm_source=softnews&utm_medium=tessaro&utm_campaign=full"));
        // Unlike a link button of the newer dialog, this one leaves the window open.
        QVERIFY(dialog.isVisible());
    }
};

// The include below pulls in the generated meta-object code. It is needed because the Q_OBJECT
// class is defined in a source file and not in a header.
TESSARO_TEST_MAIN(TestNewsDialog)
#include "tst_newsdialog.moc"
