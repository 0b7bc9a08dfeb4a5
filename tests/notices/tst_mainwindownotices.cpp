// The notices in the real main window, against the local HTTPS server: catalogue items light the
// mode bar's badge, its plugin button opens the extensions page and sets the extensions mode, the
// menu's "Check update" and About run their dialogs over the window, and the first activation
// starts the notice chain once.

#include "noticefixture.h"
#include "app/buildinfo.h"

#include "engine/engine.h"
#include "gui/newsticker.h"
#include "notices/pluginwidget.h"
#include "notices/updatewidget2.h"
#include "shell/mainwindow.h"
#include "shell/modepanel.h"

#include "ui_mainwindow.h"
#include "ui_modepanel.h"

#include <QLabel>

using NoticeTest::Server;

namespace {
const QString Base = "/product/plugins/";

// The header carries the number of items offered, so the tests poll it as the sign that the
// background download has ended.
QString purchaseHeader(PluginWidget *page)
{
    return page->findChild<QLabel *>("pwLabelAccessToBuy")->text();
}
} // namespace

// Builds a real main window for each test and watches the notices through its widgets, the
// settings and the server. Dialogs opened from the window block in their own event loop, so each
// test arms NoticeTest::whenModal() first and then clicks or triggers; the callback inspects the
// dialog and closes it, which lets the blocked call return.
class TestMainWindowNotices : public QObject {
    Q_OBJECT
    Server *s = nullptr;
    QString savedCurrent;

private slots:
    void initTestCase()
    {
        savedCurrent = QDir::currentPath();
        // The current directory stays here for the whole class, and cleanupTestCase() puts the old
        // one back.
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        s = new Server();
        QVERIFY2(s->server.isReady(), qPrintable(s->server.error()));
    }
    void cleanupTestCase()
    {
        delete s;
        QDir::setCurrent(savedCurrent);
    }
    void init()
    {
        QSettings().clear();
        s->pointSitesHere();
        s->server.clearResponses();
        s->server.clearRequests();
        // The default set-up is a site that answers, with two catalogue items ready, because a
        // window starts loading its extensions page by itself.
        s->server.setBody("/probe/", "up");
        s->server.setBody(Base + "count.txt", "2");
        for (int n : {1, 2}) {
            s->server.setBody(Base + QString("%1/test.txt").arg(n), QString("Title=Item %1\n").arg(n).toUtf8());
            s->server.setBody(Base + QString("%1/news1.png").arg(n), NoticeTest::pngBytes(40, 40));
        }
        // This cache lies in the application-data folder and outlasts a test, so it is removed to
        // make sure that the files found later were downloaded by the window under test.
        QDir(Engine::instance()->appDataPath() + "pluginCache").removeRecursively();
    }

    void extensionsPageLoadsInTheBackground()
    {
        MainWindow window;
        PluginWidget *page = window.plugins();
        QVERIFY(page);
        QCOMPARE(page->parentWidget(), &window);
        QVERIFY(page->isHidden());
        // The load runs in the background, so the header is polled for up to ten seconds while
        // events are processed.
        QTRY_COMPARE_WITH_TIMEOUT(purchaseHeader(page), QString("Available for purchase (2)"), 10000);
        // The cache lies in the application-data folder.
        QVERIFY(QFileInfo(Engine::instance()->appDataPath() + "pluginCache/2/news1.png").isFile());
        // The plugin button is hidden in this edition, and so is its badge.
        QVERIFY(window.form()->modePanel->form()->pluginButton->isHidden());
        QVERIFY(window.form()->modePanel->pluginSticker()->isHidden());
    }

    void badgeAndPluginButton()
    {
        MainWindow window;
        ModePanel *bar = window.form()->modePanel;
        // The button is hidden in this edition and a hidden one cannot be clicked as a user would,
        // so the test shows it.
        bar->form()->pluginButton->show();
        bar->setGroupButtonsEnabled(true); // as once a photo is open
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PluginWidget *page = window.plugins();
        QTRY_COMPARE_WITH_TIMEOUT(purchaseHeader(page), QString("Available for purchase (2)"), 10000);
        QVERIFY(bar->pluginSticker()->isVisible());
        // Each item has its own seen flag, "false" once it is known and "true" after the page has
        // been opened. The badge is lit while items are unseen.
        QCOMPARE(QSettings().value("CheckPlugins/Item 1").toString(), QString("false"));

        // A known starting mode, so that the 26 found at the end can only come from the click.
        Engine::instance()->setMode(0);
        QWidget *modal = nullptr;
        bool badgeShown = true;
        QString seenFlag;
        // Must be armed before the click, which does not return until the page closes. The
        // captured locals stay alive because the callback runs inside that click. It polls every
        // 10 ms, giving up after about two seconds.
        NoticeTest::whenModal([&](QWidget *w) {
            modal = w;
            badgeShown = bar->pluginSticker()->isVisible();
            seenFlag = QSettings().value("CheckPlugins/Item 2").toString();
            QCOMPARE(Engine::instance()->mode(), 0); // the mode changes when the page closes
            static_cast<QDialog *>(w)->reject();
        });
        QTest::mouseClick(bar->form()->pluginButton, Qt::LeftButton);
        // The dialog is the very page the window created at the start, not a second one.
        QCOMPARE(modal, page);
        QVERIFY(!badgeShown);
        QCOMPARE(seenFlag, QString("true"));
        QCOMPARE(Engine::instance()->mode(), 26);
        QVERIFY(page->isHidden());
    }

    void checkUpdateFromTheMenu()
    {
        s->server.setBody("/product/updates2.txt", NoticeTest::utf16File({"3.3", "01.06.2025", "0"}));
        s->server.setBody("/product/updates-full-1.png", NoticeTest::pngBytes(300, 200));
        MainWindow window;
        // A first start opens maximized; the notice follows a window of its own size here.
        window.setWindowState(Qt::WindowNoState);
        window.setGeometry(100, 100, 900, 700);
        window.show();
        QWidget *parent = nullptr;
        QSize size;
        // Rectangle the notice takes as its reference; it should be the window's geometry.
        QRect reference;
        NoticeTest::whenModal([&](QWidget *w) {
            auto *notice = qobject_cast<UpdateWidget2 *>(w);
            if (!notice)
                return;
            parent = notice->parentWidget();
            reference = notice->referenceRect();
            // The notice takes the size of its picture, which arrives from the server after the
            // dialog is up, so the size is awaited before Escape closes it.
            QTRY_COMPARE_WITH_TIMEOUT(notice->size(), QSize(300, 200), 10000);
            size = notice->size();
            QTest::keyClick(notice, Qt::Key_Escape);
        });
        window.form()->actionCheck_update->trigger();
        QCOMPARE(parent, &window);
        QCOMPARE(reference, window.geometry());
        QCOMPARE(size, QSize(300, 200));
        // The settings began empty, so one check from the menu leaves the counter at 1.
        QCOMPARE(QSettings().value("CheckUpdatesCount").toInt(), 1);
    }

    void aboutFromTheMenu()
    {
        MainWindow window;
        QWidget *parent = nullptr;
        QString name;
        // Reads the parent and name while the dialog is up; reject() then lets trigger() return.
        NoticeTest::whenModal([&](QWidget *w) {
            parent = w->parentWidget();
            name = w->objectName();
            static_cast<QDialog *>(w)->reject();
        });
        window.form()->actionAboute->trigger();
        QCOMPARE(name, QString("AboutDialog"));
        QCOMPARE(parent, &window);
    }

    void firstActivationRunsTheChainOnce()
    {
        MainWindow window;
        qApp->installEventFilter(&window);
        TestSupport::OpenedUrls opened;
        TestSupport::MessageCatcher log;
        // The activation is sent by hand, so the test needs neither a shown window nor a window
        // manager. The second one stands for the user returning to the window and must start
        // nothing.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&window, &activate);
        QCoreApplication::sendEvent(&window, &activate);
        int starts = 0;
        // Each start of the chain logs this text, and adding the bool counts the messages that
        // contain it.
        for (const QString &m : log.messages())
            starts += m.contains("showOthersDialogs false");
        QCOMPARE(starts, 1);
        // First run: the welcome page, once.
        QTRY_COMPARE_WITH_TIMEOUT(opened.urls.size(), 1, 5000);
        // The version is sent as major x 100 + minor, so 2.5 would give 205.
        QCOMPARE(opened.urls.first().toString(), s->url("/product/welcome.php?btv=&vers=" + QString::number(BuildInfo::versionMajor() * 100 + BuildInfo::versionMinor())));
        // Leaves time for a second page to open, so the unchanged count means that none came.
        QTest::qWait(1300);
        QCOMPARE(opened.urls.size(), 1);
        // The counter stands at 2 after a single start from empty settings.
        QCOMPARE(QSettings().value("CountRuns").toInt(), 2);
        qApp->removeEventFilter(&window);
    }
};

TESSARO_TEST_MAIN(TestMainWindowNotices)
#include "tst_mainwindownotices.moc"
