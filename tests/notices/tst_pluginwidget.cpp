// The extensions page: the status line, the purchase cards and their paging, prices and badges,
// the installed cards and their pages, the seen flags behind the mode bar's badge, the offline
// fallbacks, Open and Buy, and closing the page while the catalogue still loads.

#include "noticefixture.h"

#include "notices/pluginwidget.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QWheelEvent>

using NoticeTest::Server;

namespace {
const QString Base = "/product/plugins/";
const QChar Rouble(0x20BD);

// Builds an item as the page receives it. The defaults give a plain card without discount or
// novelty mark, and the order link ends in the title so that the Buy test can tell which item was
// opened.
itemModel item(const QString &title, const QString &price = "990", const QString &discount = QString(),
               bool isNew = false)
{
    itemModel m;
    m.title = title;
    m.description = "About " + title;
    m.price = price;
    m.discount = discount;
    m.order = "https://shop.kelvor-software.net/" + title;
    m.isNew = isNew;
    return m;
}

// The widgets are found by object name, so those names are part of what the tests rely on: after a
// rename in the page these helpers return null.
QListWidget *list(PluginWidget &page, const char *name) { return page.findChild<QListWidget *>(name); }
QLabel *label(PluginWidget &page, const char *name) { return page.findChild<QLabel *>(name); }
QPushButton *button(PluginWidget &page, const char *name) { return page.findChild<QPushButton *>(name); }

// The card is a widget laid over the list item, so its title is read from a label inside that
// widget and not from the item's own text.
QString cardTitle(QListWidget *column, int row)
{
    return column->itemWidget(column->item(row))->findChild<QLabel *>("cardTitle")->text();
}

// Creates the missing folders first, because QFile::open does not. A failing QVERIFY leaves only
// this helper; the calling test is marked as failed but carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Flags are stored one per title. Comparing them as text gives the same result whether the
// settings hand back a bool or the words true and false.
QVariant seen(const QString &key) { return QSettings().value("CheckPlugins/" + key); }
} // namespace

// The server lives for the whole run, the temporary folder for one test. Items reach the page in
// two ways: directly through its setItemFor... methods, which needs no network, or through
// start(), whose results arrive later and so have to be waited for.
class TestPluginWidget : public QObject {
    Q_OBJECT
    Server *s = nullptr;
    QTemporaryDir *tmp = nullptr;

    // Ends in a slash, so the tests can append names such as 1/test.txt directly.
    QString cache() const { return tmp->filePath("pluginCache/"); }

    // Lays out a catalogue as the page requests it: count.txt gives the number of items, and
    // folders numbered from 1 each hold a description and a picture. Folder n takes the title at
    // index n - 1, so for One, Two, Three folder 3 holds Three.
    void serveCatalogue(const QStringList &titles)
    {
        s->server.setBody(Base + "count.txt", QByteArray::number(titles.size()));
        for (int n = 1; n <= titles.size(); ++n) {
            s->server.setBody(Base + QString::number(n) + "/test.txt", "Title=" + titles.at(n - 1).toUtf8() + "\n");
            s->server.setBody(Base + QString::number(n) + "/news1.png", NoticeTest::pngBytes(60, 40));
        }
    }

private slots:
    void initTestCase()
    {
        // Makes the type known to Qt's meta-object system, so that an item can be carried in a
        // queued call from the worker thread to the page.
        qRegisterMetaType<itemModel>();
        s = new Server();
        QVERIFY2(s->server.isReady(), qPrintable(s->server.error()));
        QFont::insertSubstitution("Arial", "Liberation Sans");
    }
    void cleanupTestCase() { delete s; }
    void init()
    {
        QSettings().clear();
        // Comes after clear() because the site addresses are kept in the settings that clear()
        // empties.
        s->pointSitesHere();
        s->server.clearResponses();
        s->server.clearRequests();
        // Answering the probe makes the page take itself to be online. Tests for the offline case
        // point the probe elsewhere or hold this answer back.
        s->server.setBody("/probe/", "<html>up</html>");
        // Each test gets a new folder, and deleting the old object removes its files, so no cached
        // catalogue leaks into the next test.
        delete tmp;
        tmp = new QTemporaryDir();
        // The file does not exist until a test writes it, so programs installed on the machine
        // running the tests do not turn up as extensions.
        Parser::setUninstallRecordPath(tmp->filePath("uninstall.ini"));
        // The limits are static and outlive a test. One test raises them to 60 seconds, so they
        // are put back before each one.
        SafeNetworkManager::setTransferTimeoutMs(NoticeLimits::TransferTimeoutMs);
        SafeNetworkManager::setTransferDeadlineMs(NoticeLimits::TransferDeadlineMs);
    }
    // Runs after failed tests too. The record path is static, so it must not go on pointing into a
    // temporary folder.
    void cleanup() { Parser::setUninstallRecordPath(QString()); }

    void freshPage()
    {
        PluginWidget page;
        QCOMPARE(page.size(), QSize(1030, 555));
        QCOMPARE(page.windowTitle(), QString("PluginWidget"));
        QVERIFY(page.windowFlags() & Qt::WindowCloseButtonHint);
    }

    void statusLineCountsDots()
    {
        // Holding the probe's answer keeps the page in its checking state for as long as the test
        // needs.
        TestSupport::HttpResponse held;
        held.hold = true;
        s->server.setResponse("/probe/", held);
        PluginWidget page;
        page.start(cache(), QString(), QString(), QString());
        QVERIFY(QDir(cache()).exists());
        QLabel *status = label(page, "label_3");
        QCOMPARE(status->text(), QString("Checking connection"));
        // The page must be shown first: children of a hidden window report isVisible() as false
        // whatever their own state.
        page.show();
        QVERIFY(status->isVisible());
        QVERIFY(!button(page, "pwButtonSite")->isVisible());
        QVERIFY(!list(page, "pwListWidgetAccessToBuyCol1")->isVisible());
        QStringList texts;
        // Calls the timer's slot by name, which gives five ticks without waiting five seconds. The
        // dots run from none to three and start over, so the fourth call shows none and the fifth
        // shows one again.
        for (int i = 0; i < 5; ++i) {
            QMetaObject::invokeMethod(&page, "updateProgressBar");
            texts << status->text();
        }
        QCOMPARE(texts, (QStringList{"Checking connection.", "Checking connection..", "Checking connection...",
                                     "Checking connection", "Checking connection."}));
        // The timer really ticks once a second.
        auto *timer = page.findChild<QTimer *>();
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        // The manual calls ended at one dot, so the next real tick has to show two.
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString("Checking connection.."), 3000);
        s->server.releaseHeld();
    }

    void sevenPurchaseItemsAndPaging()
    {
        PluginWidget page;
        // Nothing of the test listens at this address, so the catalogue brings no items and the
        // counts below come only from the test. The call is still needed, as it prepares the
        // widgets.
        page.start(cache(), "https://127.0.0.1:1/none", QString(), QString()); // widgets prepared
        page.show();
        QListWidget *left = list(page, "pwListWidgetAccessToBuyCol1");
        QListWidget *right = list(page, "pwListWidgetAccessToBuyCol2");
        QPushButton *next = button(page, "pwButtonNext");
        QPushButton *back = button(page, "pwButtonBack");
        // Items go to the left and right columns in turn: odd ones left, even ones right. Seven
        // items give 4 and 3 rows, with 7 in left row 3 and 6 in right row 2. The Next button
        // appears with the fifth item, which opens a third row.
        for (int i = 1; i <= 7; ++i) {
            page.setItemForBuyMenu(item(QString::number(i)));
            QCOMPARE(next->isVisible(), i >= 5);
        }
        QCOMPARE(left->count(), 4);
        QCOMPARE(right->count(), 3);
        QCOMPARE(cardTitle(left, 0), QString("1"));
        QCOMPARE(cardTitle(left, 3), QString("7"));
        QCOMPARE(cardTitle(right, 2), QString("6"));
        QCOMPARE(label(page, "pwLabelAccessToBuy")->text(), QString("Available for purchase (7)"));
        QVERIFY(back->isVisible() && !back->isEnabled());

        // Each click moves both columns by one row. Two rows make up a view, so the last position
        // is the number of left rows less two: 4 - 2 = 2. There Next is disabled, and back at row
        // 0 the Back button is.
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(left->currentRow(), 1);
        QVERIFY(next->isEnabled() && back->isEnabled());
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(left->currentRow(), 2);
        QCOMPARE(right->currentRow(), 2);
        QVERIFY(!next->isEnabled());
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(left->currentRow(), 1);
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(left->currentRow(), 0);
        QVERIFY(!back->isEnabled() && next->isEnabled());
    }

    void fivePurchaseItemsExample()
    {
        // Neither started nor shown, so only isEnabled() can be checked here. Five items give
        // three left rows, and 3 - 2 = 1 is the last position: a single step disables Next.
        PluginWidget page;
        for (int i = 1; i <= 5; ++i)
            page.setItemForBuyMenu(item(QString::number(i)));
        page.setNextCurrent();
        QCOMPARE(list(page, "pwListWidgetAccessToBuyCol1")->currentRow(), 1);
        QVERIFY(!button(page, "pwButtonNext")->isEnabled());
        page.setBackCurrent();
        QCOMPARE(list(page, "pwListWidgetAccessToBuyCol1")->currentRow(), 0);
        QVERIFY(!button(page, "pwButtonBack")->isEnabled());
    }

    void untitledItemsAreDropped()
    {
        PluginWidget page;
        QSignalSpy badge(&page, &PluginWidget::onShowNewPlugin);
        page.setItemForBuyMenu(item(QString()));
        QCOMPARE(list(page, "pwListWidgetAccessToBuyCol1")->count(), 0);
        QCOMPARE(badge.count(), 0);
        // A settings group is listed only once a key has been written below it, so its absence
        // shows that no seen flag was stored for the empty title.
        QVERIFY(!QSettings().childGroups().contains("CheckPlugins"));
    }

    // The reduced price is rounded to whole units with halves going up: 999 less 50 % is 499.5 and
    // shows 500, 1990 less 25 % is 1492.5 and shows 1493. An empty third column means no reduction
    // is expected; a discount of 0 and one that is not a number both lead there.
    void pricesAndBadges_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("reduced");
        QTest::newRow("999 at 50 %") << "999" << "50" << QString("500 ") + Rouble;
        QTest::newRow("1990 at 25 %") << "1990" << "25" << QString("1493 ") + Rouble;
        QTest::newRow("no discount") << "1990" << "0" << QString();
        QTest::newRow("discount in letters") << "1990" << "half" << QString();
    }
    void pricesAndBadges()
    {
        QFETCH(QString, price);
        QFETCH(QString, discount);
        QFETCH(QString, reduced);
        PluginWidget page;
        page.setItemForBuyMenu(item("X", price, discount, true));
        QListWidget *left = list(page, "pwListWidgetAccessToBuyCol1");
        QWidget *card = left->itemWidget(left->item(0));
        QCOMPARE(left->item(0)->sizeHint(), QSize(337, 197));
        QCOMPARE(static_cast<QGroupBox *>(card)->title(), QString("Novelty"));
        QCOMPARE(card->findChild<QLabel *>("cardPrice")->text(), price + " " + Rouble);
        auto *reducedLabel = card->findChild<QLabel *>("cardReducedPrice");
        auto *badge = card->findChild<QLabel *>("cardBadge");
        // Without a discount the reduced price and the badge are not created at all, so the
        // lookups return null; they are not just hidden. With one, the full price stays on the
        // card, struck through.
        if (reduced.isEmpty()) {
            QVERIFY(!reducedLabel && !badge);
        } else {
            QCOMPARE(reducedLabel->text(), reduced);
            QCOMPARE(badge->pixmap(Qt::ReturnByValue).size(), QSize(54, 54));
            QVERIFY(card->findChild<QLabel *>("cardPrice")->styleSheet().contains("line-through"));
        }
        QVERIFY(static_cast<QGroupBox *>(card)->title().isEmpty() == false);
        // The second item lands in the right column, so its card is row 0 there. It is not marked
        // as new, and its group box title has to be empty.
        page.setItemForBuyMenu(item("Y"));
        QVERIFY(static_cast<QGroupBox *>(list(page, "pwListWidgetAccessToBuyCol2")->itemWidget(
                    list(page, "pwListWidgetAccessToBuyCol2")->item(0)))->title().isEmpty());
    }

    void buyOpensTheOrderPageOverHttpsOnly()
    {
        PluginWidget page;
        page.setItemForBuyMenu(item("Good"));
        itemModel bad = item("Bad");
        // The scheme alone decides here: this card is built like the first one and its button is
        // clicked as well, but no address may be opened. Good stands in the left column and Bad in
        // the right, so the loop clicks both.
        bad.order = "file:///etc/passwd";
        page.setItemForBuyMenu(bad);
        TestSupport::OpenedUrls opened;
        for (const char *column : {"pwListWidgetAccessToBuyCol1", "pwListWidgetAccessToBuyCol2"}) {
            QListWidget *l = list(page, column);
            QTest::mouseClick(l->itemWidget(l->item(0))->findChild<QPushButton *>("cardBuyButton"), Qt::LeftButton);
        }
        QCOMPARE(opened.urls.size(), 1);
        QCOMPARE(opened.urls.first().toString(), QString("https://shop.kelvor-software.net/Good"));
    }

    void installedCardsAndPages()
    {
        PluginWidget page;
        page.start(cache(), "https://127.0.0.1:1/none", QString(), QString());
        page.show();
        QListWidget *installed = list(page, "pwListWidgetYourExtensions");
        // The list stays hidden while there are no extensions and appears with the first card.
        QVERIFY(!installed->isVisible());
        for (int i = 1; i <= 4; ++i)
            page.setItemForExtensionsMenu(QString(), QString("Ext %1").arg(i));
        QVERIFY(installed->isVisible());
        QCOMPARE(installed->count(), 4);
        QVERIFY(!page.findChild<QPushButton *>("pageButton0"));
        // Four cards fill one page and need no page buttons. The fifth opens a second page, which
        // is filled up with placeholders: 5 cards + 3 placeholders = 8 rows, two pages, buttons 0
        // and 1. The heading counts real cards only, so it says 5 while the list holds 8.
        page.setItemForExtensionsMenu(QString(), "Ext 5");
        QCOMPARE(installed->count(), 8); // five cards and three placeholders
        int placeholders = 0;
        for (int row = 0; row < installed->count(); ++row)
            placeholders += installed->itemWidget(installed->item(row))->objectName() == "installedPlaceholder";
        QCOMPARE(placeholders, 3);
        QCOMPARE(label(page, "pwLabelYourExtensions")->text(), QString("Your extensions (5)"));
        QVERIFY(!label(page, "label")->isVisible());
        QVERIFY(page.findChild<QPushButton *>("pageButton0"));
        QVERIFY(page.findChild<QPushButton *>("pageButton1"));
        QVERIFY(!page.findChild<QPushButton *>("pageButton2"));
        QCOMPARE(installed->item(0)->sizeHint(), QSize(239, 97));

        QTest::mouseClick(page.findChild<QPushButton *>("pageButton1"), Qt::LeftButton);
        // The card under the top left corner shows which page is in view. Page 1 begins at row 1 *
        // 4 = 4; its placeholders make it a full page, so that row can reach the top.
        QCOMPARE(installed->indexAt(QPoint(5, 5)).row(), 4);
        QTest::mouseClick(page.findChild<QPushButton *>("pageButton0"), Qt::LeftButton);
        QCOMPARE(installed->indexAt(QPoint(5, 5)).row(), 0);
    }

    void wheelDoesNotScrollTheLists()
    {
        PluginWidget page;
        page.start(cache(), "https://127.0.0.1:1/none", QString(), QString());
        // Nine cards need more than one page, so there is something the wheel could scroll to.
        for (int i = 0; i < 9; ++i)
            page.setItemForExtensionsMenu(QString(), QString::number(i));
        QListWidget *installed = list(page, "pwListWidgetYourExtensions");
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // A return value of true swallows the event. Only the wheel over a list's viewport is
        // stopped: the same wheel on the page itself passes, and so does a mouse press on the
        // viewport, without which clicks would not get through.
        QVERIFY(page.eventFilter(installed->viewport(), &wheel));
        QVERIFY(!page.eventFilter(&page, &wheel));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(!page.eventFilter(installed->viewport(), &press));
    }

    void seenFlagsAcrossRuns()
    {
        {
            // The inner scope destroys the first page before the second one is made, so only the
            // settings carry over, as between two runs of the program.
            PluginWidget page;
            QSignalSpy badge(&page, &PluginWidget::onShowNewPlugin);
            for (const char *t : {"A", "B", "C"})
                page.setItemForBuyMenu(item(t));
            // Each unknown title signals once and is stored as false. hideNewLabel() then turns
            // the flags to true, and this page remembers having been opened: Late is stored as
            // seen without a signal.
            QCOMPARE(badge.count(), 3);
            QCOMPARE(seen("A").toString(), QString("false"));
            page.hideNewLabel();
            for (const char *t : {"A", "B", "C"})
                QCOMPARE(seen(t).toString(), QString("true"));
            // After the page was opened, new arrivals are seen at once.
            page.setItemForBuyMenu(item("Late"));
            QCOMPARE(badge.count(), 3);
            QCOMPARE(seen("Late").toString(), QString("true"));
        }
        // A new page does not remember being opened and goes by the stored flags alone. A, B and C
        // are seen and stay silent, while D is unknown and signals. Installed extensions share the
        // same flags and the same signal.
        PluginWidget nextRun;
        QSignalSpy badge(&nextRun, &PluginWidget::onShowNewPlugin);
        for (const char *t : {"A", "B", "C"})
            nextRun.setItemForBuyMenu(item(t));
        QCOMPARE(badge.count(), 0);
        nextRun.setItemForBuyMenu(item("D"));
        QCOMPARE(badge.count(), 1);
        nextRun.setItemForExtensionsMenu(QString(), "Installed one");
        QCOMPARE(badge.count(), 2);
        QCOMPARE(seen("Installed one").toString(), QString("false"));
    }

    void unseenStoredFlagKeepsSignalling()
    {
        PluginWidget first;
        first.setItemForBuyMenu(item("A"));
        PluginWidget second;
        QSignalSpy badge(&second, &PluginWidget::onShowNewPlugin);
        // Nobody opened the page in between, so the flag is still false. A stored false counts as
        // unseen just like a missing key, and the item signals again in each run until
        // hideNewLabel() is called.
        second.setItemForBuyMenu(item("A"));
        QCOMPARE(badge.count(), 1);
        QCOMPARE(seen("A").toString(), QString("false"));
    }

    void titleWithASlashStaysUnmarked()
    {
        PluginWidget page;
        // QSettings takes a slash as a group separator, so this title becomes the key Video in a
        // subgroup Photo instead of a key directly under CheckPlugins. hideNewLabel() does not
        // mark it, and the next run signals it again.
        page.setItemForBuyMenu(item("Photo/Video"));
        page.hideNewLabel();
        PluginWidget nextRun;
        QSignalSpy badge(&nextRun, &PluginWidget::onShowNewPlugin);
        nextRun.setItemForBuyMenu(item("Photo/Video"));
        QCOMPARE(badge.count(), 1);
    }

    void onlineCatalogueFillsThePage()
    {
        serveCatalogue({"One", "Two", "Three"});
        PluginWidget page;
        QSignalSpy badge(&page, &PluginWidget::onShowNewPlugin);
        page.start(cache(), QString(), QString(), QString());
        page.show();
        // The heading carries the number of cards, so waiting for (3) means that all three items
        // have been handed over.
        QTRY_COMPARE_WITH_TIMEOUT(label(page, "pwLabelAccessToBuy")->text(), QString("Available for purchase (3)"),
                                  10000);
        QVERIFY(!label(page, "label_3")->isVisible());
        QCOMPARE(badge.count(), 3);
        // Three is the third item: One is left row 0, Two right row 0, Three left row 1.
        QCOMPARE(cardTitle(list(page, "pwListWidgetAccessToBuyCol1"), 1), QString("Three"));
        // Pictures are stored under the item's number, the same layout the offline path reads
        // back.
        QVERIFY(QFileInfo(cache() + "3/news1.png").isFile());
        QVERIFY(s->server.requests().contains("/probe/"));
    }

    void offlineWithoutCacheShowsTheFailure()
    {
        // Overrides the address set by init() with one where no test server listens, so the probe
        // fails. The temporary folder is new, which leaves no cache to fall back on.
        QSettings().setValue("NoticeSites/Probe", "https://127.0.0.1:1");
        PluginWidget page;
        page.start(cache(), QString(), QString(), QString());
        page.show();
        QLabel *status = label(page, "label_3");
        QTRY_COMPARE_WITH_TIMEOUT(status->text(),
                                  QString("Failed to load program extension data. To view available "
                                          "extensions, go to the site."),
                                  10000);
        QPushButton *site = button(page, "pwButtonSite");
        QVERIFY(site->isVisible());
        QCOMPARE(site->text(), QString("Extension directory"));
        QVERIFY(!list(page, "pwListWidgetAccessToBuyCol1")->isVisible());
        // Has to exist before the click, so that the address is recorded here and no browser is
        // opened.
        TestSupport::OpenedUrls opened;
        QTest::mouseClick(site, Qt::LeftButton);
        QCOMPARE(opened.urls.size(), 1);
        QCOMPARE(opened.urls.first().toString(), s->url("/product/addons/list-addons.php"));
    }

    void offlineReadsTheCache()
    {
        // Written in the layout of the online catalogue. The probe fails again, but this time the
        // cached item is shown as a normal card and the failure text stays hidden.
        writeFile(cache() + "1/test.txt", "Title=Cached\nNew=true\n");
        writeFile(cache() + "1/news1.png", NoticeTest::pngBytes(8, 8));
        QSettings().setValue("NoticeSites/Probe", "https://127.0.0.1:1");
        PluginWidget page;
        page.start(cache(), QString(), QString(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(label(page, "pwLabelAccessToBuy")->text(), QString("Available for purchase (1)"),
                                  10000);
        page.show();
        QVERIFY(!label(page, "label_3")->isVisible());
        QListWidget *left = list(page, "pwListWidgetAccessToBuyCol1");
        QCOMPARE(static_cast<QGroupBox *>(left->itemWidget(left->item(0)))->title(), QString("Novelty"));
    }

    void openStartsOnlyTheRecordedProgram()
    {
        const QString folder = tmp->filePath("install");
        // The script creates this file, so its existence proves that the recorded program ran. The
        // execute permission set below is needed for it to start at all.
        const QString marker = tmp->filePath("started.txt");
        writeFile(folder + "/run.sh", ("#!/bin/sh\necho started > '" + marker + "'\n").toUtf8());
        QFile::setPermissions(folder + "/run.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The G in this section name matches the GUID of the cached description. The match makes
        // the item an installed one, and the program to start is InstallLocation joined with
        // NameFile: the install folder plus run.sh.
        writeFile(tmp->filePath("uninstall.ini"),
                  ("[Native\\{G}]\nInstallLocation=" + folder + "\nDisplayName=Runner\n").toUtf8());
        // The cache holds a program too: it must never be started.
        writeFile(cache() + "1/test.txt", "Title=Runner\nGUID=G\nNameFile=run.sh\nPathToExeFile=" +
                                              (cache() + "1/evil.sh").toUtf8() + "\n");
        writeFile(cache() + "1/news1.png", NoticeTest::pngBytes(8, 8));
        QSettings().setValue("NoticeSites/Probe", "https://127.0.0.1:1");
        PluginWidget page;
        page.start(cache(), QString(), QString(), QString());
        QListWidget *installed = list(page, "pwListWidgetYourExtensions");
        // One installed card and three placeholders fill the page of four, while the heading
        // counts just the one.
        QTRY_COMPARE_WITH_TIMEOUT(installed->count(), 4, 10000);
        QCOMPARE(label(page, "pwLabelYourExtensions")->text(), QString("Your extensions (1)"));
        QWidget *card = installed->itemWidget(installed->item(0));
        QCOMPARE(card->findChild<QLabel *>("installedName")->text(), QString("Runner"));
        QTest::mouseClick(card->findChild<QPushButton *>("installedOpenButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 5000);

        // A path the install record did not name is not started.
        QFile::remove(marker);
        TestSupport::MessageCatcher log;
        // Leads to the same script but is spelled differently from the recorded path, so it is
        // refused. The second path was never recorded at all. The wait below gives a wrongly
        // started script time to write its marker.
        page.startApplication(folder + "/../install/run.sh");
        page.startApplication("/bin/true");
        QVERIFY(log.contains("extension program not started"));
        QTest::qWait(300);
        QVERIFY(!QFileInfo::exists(marker));
    }

    // The page waits for the catalogue off the GUI thread: while the server holds the item count,
    // the GUI thread is free (this test runs on and clicks reach a window), and the catalogue
    // still arrives once the server answers.
    void inputIsAnsweredWhileTheCountIsHeld()
    {
        // The count is held until the click has been checked, so the limits are raised far enough
        // that the worker does not give up the request first.
        SafeNetworkManager::setTransferTimeoutMs(60000);
        SafeNetworkManager::setTransferDeadlineMs(60000);
        serveCatalogue({"One"});
        TestSupport::HttpResponse held;
        held.body = "1";
        held.hold = true;
        s->server.setResponse(Base + "count.txt", held);
        QPushButton other("Elsewhere");
        other.show();
        QSignalSpy clicked(&other, &QPushButton::clicked);
        PluginWidget page;
        page.start(cache(), QString(), QString(), QString());
        page.show();
        // Makes sure the worker is already stuck in the held request before the click; otherwise
        // the click would prove nothing about a blocked GUI thread.
        QVERIFY(s->server.waitForRequest(Base + "count.txt", 10000));
        QTest::mouseClick(&other, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // Only now may the count come: a fetch blocking the GUI thread would have given up.
        s->server.releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(label(page, "pwLabelAccessToBuy")->text(), QString("Available for purchase (1)"),
                                  20000);
    }

    void closingWhileTheServerHoldsItemTwo()
    {
        serveCatalogue({"One", "Two", "Three"});
        TestSupport::HttpResponse held;
        held.hold = true;
        s->server.setResponse(Base + "2/test.txt", held);
        auto *page = new PluginWidget();
        page->start(cache(), QString(), QString(), QString());
        // At this point the worker waits for a server that does not answer. Item 1 is awaited as
        // well, so that the page is destroyed in the middle of loading with a card already in
        // place.
        QVERIFY(s->server.waitForRequest(Base + "2/test.txt", 10000));
        QTRY_COMPARE_WITH_TIMEOUT(list(*page, "pwListWidgetAccessToBuyCol1")->count(), 1, 5000);
        // Installed before the delete, because the message looked for would come from the page's
        // destruction.
        TestSupport::MessageCatcher log;
        delete page;
        // The worker stopped before the page's wait for it ran out.
        QVERIFY(!log.contains("did not stop in time"));
        // Released only after the check, so the worker has to stop without the server's help.
        s->server.releaseHeld();
        QTest::qWait(100);
    }

    void closingWhileAnItemWaitsForThePage()
    {
        serveCatalogue({"One", "Two", "Three"});
        auto *page = new PluginWidget();
        page->start(cache(), QString(), QString(), QString());
        // Item 2 may already be shown on a fast machine: only the first one is certain.
        QTRY_VERIFY_WITH_TIMEOUT(list(*page, "pwListWidgetAccessToBuyCol1")->count() >= 1, 10000);
        // Keep the GUI thread busy: the worker fetches item 2 and blocks handing it over.
        QTRY_VERIFY_WITH_TIMEOUT(s->server.requests().contains(Base + "2/news1.png"), 5000);
        QThread::msleep(300);
        TestSupport::MessageCatcher log;
        // The worker waits for the GUI thread while the GUI thread, inside the destructor, waits
        // for the worker. The page has to release the pending hand-over, or both would wait until
        // the time limit runs out.
        delete page;
        // The worker stopped before the page's wait for it ran out.
        QVERIFY(!log.contains("did not stop in time"));
        // Runs the event loop once more, so that anything still queued for the deleted page would
        // show itself within this test.
        QTest::qWait(100);
    }
};

TESSARO_TEST_MAIN(TestPluginWidget)
#include "tst_pluginwidget.moc"
