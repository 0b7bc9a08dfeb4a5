/*
 * Tests a panel header with a title, an arrow button and a help button that opens a web link. For
 * the whole run the listed URL schemes are routed to a recorder object, so an opened link shows up
 * in its list instead of starting a browser. The tests check how the link changes the layout, and
 * that refused links leave the list empty. The list is shared by the tests and cleared before each
 * one.
 */
#include "testsupport.h"

#include "guitest.h"
#include "gui/header.h"
#include "gui/helplink.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace {
// Stands in for the browser: every scheme the desktop could open ends up here.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by name through the meta-object system, so it has to remain a
    // slot called open that takes one QUrl.
    void open(const QUrl &url) { opened << url; }
};

// Includes schemes that must be refused, so that opening one by mistake is recorded here and does
// not reach the desktop. Registration and removal both use this list.
const char *const kSchemes[] = {"https", "http", "file", "ftp", "javascript", "mailto", "data"};
} // namespace

class TestHeader : public QObject {
    Q_OBJECT
private:
    // Must outlive the handlers registered in initTestCase; cleanupTestCase removes them while
    // this object still exists.
    UrlRecorder recorder;

private slots:
    void initTestCase()
    {
        GuiTest::useDarkLook();
        for (const char *scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    }

    void cleanupTestCase()
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    void init() { recorder.opened.clear(); }

    void layout_data()
    {
        // Steps: L set a link, E set an empty link, A hide the arrow.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("arrow");
        QTest::addColumn<bool>("question");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::newRow("new header: centred, no question") << "" << true << false << 41 << 41;
        QTest::newRow("with a link") << "L" << true << true << 41 << 41;
        // An empty link is not the same as no link: it narrows the right spacer from 41 to 9 px.
        // In the 318 px header the title then grows from 234 to 266 px.
        QTest::newRow("empty link: hidden, narrow spacer") << "E" << true << false << 41 << 9;
        QTest::newRow("link then empty") << "LE" << true << false << 41 << 9;
        // Hiding the arrow keeps its 41 px free, so the title does not shift.
        QTest::newRow("arrow hidden") << "A" << false << false << 41 << 41;
        QTest::newRow("arrow hidden, with a link") << "AL" << false << true << 41 << 41;
    }

    void layout()
    {
        QFETCH(QString, steps);
        QFETCH(bool, arrow);
        QFETCH(bool, question);
        QFETCH(int, left);
        QFETCH(int, right);
        QWidget panel;
        auto *header = new Header(&panel);
        header->setText(QStringLiteral("Vignetting"));
        for (const QChar c : steps) {
            if (c == 'L')
                header->setQuestionLink(QStringLiteral("https://help.kelvor.net/vignetting?utm_medium=headers#video"));
            else if (c == 'E')
                header->setQuestionLink(QString());
            else
                header->hideArrowButton();
        }
        panel.resize(318, 32);
        header->resize(318, 32);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Delivers layout requests that are still queued, so the geometry checked below is final.
        QCoreApplication::sendPostedEvents();

        auto *title = header->findChild<QLabel *>(QStringLiteral("headerLabel"));
        QCOMPARE(title->text(), QStringLiteral("Vignetting"));
        QVERIFY(title->font().bold());
        QCOMPARE(title->font().pixelSize(), 13);
        QCOMPARE(header->findChild<QPushButton *>(QStringLiteral("headerArrowButton"))->isVisible(), arrow);
        auto *help = header->findChild<QPushButton *>(QStringLiteral("headerQuestionButton"));
        QCOMPARE(help->isVisible(), question);
        QCOMPARE(help->toolTip(), QStringLiteral("Open a video tutorial on the site"));

        // Left margin 2, then the arrow column or its widened spacer.
        QCOMPARE(title->geometry().left(), 2 + left);
        // QRect::right() is the last pixel inside the rectangle, so the header's last pixel, width
        // - 1, is used to measure the gap.
        QCOMPARE(header->width() - 1 - title->geometry().right(), right);
    }

    void arrowEmits()
    {
        Header header;
        header.show();
        QSignalSpy arrow(&header, &Header::arrowButtonClicked);
        QTest::mouseClick(header.findChild<QPushButton *>(QStringLiteral("headerArrowButton")), Qt::LeftButton);
        QCOMPARE(arrow.count(), 1);
        QVERIFY(recorder.opened.isEmpty());
    }

    void questionOpensOnlyHttps_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https page") << "https://help.kelvor.net/tutorials/vignetting?utm_source=app&utm_medium=headers#video" << true;
        // QUrl turns scheme and host into lower case, so this spelling counts as https.
        QTest::newRow("upper-case scheme") << "HTTPS://HELP.KELVOR.NET/crop" << true;
        QTest::newRow("plain http") << "http://help.kelvor.net/crop" << false;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("mail") << "mailto:someone@kelvor.net" << false;
        // The right scheme is not enough: a link without a host is refused too.
        QTest::newRow("no host") << "https:///crop" << false;
        QTest::newRow("relative") << "tutorials/crop" << false;
        QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    }

    void questionOpensOnlyHttps()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        Header header;
        header.setQuestionLink(link);
        header.show();
        auto *help = header.findChild<QPushButton *>(QStringLiteral("headerQuestionButton"));
        // The button also shows for links that will be refused, as the scheme is checked on the
        // click.
        QVERIFY(help->isVisible());

        // Has to exist before the clicks, or the refusal message would be missed.
        TestSupport::MessageCatcher catcher;
        QTest::mouseClick(help, Qt::LeftButton);
        QTest::mouseClick(help, Qt::LeftButton);
        // Once per click; nothing is remembered between clicks.
        QCOMPARE(recorder.opened.size(), opens ? 2 : 0);
        if (opens)
            QCOMPARE(recorder.opened.first(), QUrl(link, QUrl::TolerantMode));
        else
            QVERIFY(catcher.contains(QStringLiteral("help link refused")));
        // Called after the recorder's count was checked, because an accepted link is opened once
        // more here.
        QCOMPARE(openHelpLink(link), opens);
    }

    void emptyLinkOpensNothing()
    {
        Header header;
        header.setQuestionLink(QString());
        // The button is hidden for an empty link and cannot be clicked, so the slot is called by
        // name. The outer check fails if no such slot exists.
        QVERIFY(QMetaObject::invokeMethod(&header, "questionButtonClicked"));
        QVERIFY(recorder.opened.isEmpty());
    }

    // A build without real sites carries stand-in addresses: no button that opens nothing.
    void placeholderLinkShowsNoButton()
    {
        Header header;
        // Shown first, so that isVisible() below depends on the button's own state and not on a
        // hidden header.
        header.show();
        auto *help = header.findChild<QPushButton *>(QStringLiteral("headerQuestionButton"));
        header.setQuestionLink(QStringLiteral("https://www.kelvor.example/help/text.php?utm_medium=headers"));
        QVERIFY(!help->isVisible());
        // Hiding is not permanent: a usable link set later on the same header brings the button
        // back.
        header.setQuestionLink(QStringLiteral("https://help.kelvor.net/text"));
        QVERIFY(help->isVisible());
    }
};

TESSARO_TEST_MAIN(TestHeader)
#include "tst_header.moc"
