// The "Tools" group page as a standalone widget driven with QTest.
#include "testsupport.h"

#include <QDesktopServices>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QUrl>

#include "app/globals.h"
#include "engine/engine.h"
#include "gui/commandlinkbutton.h"
#include "gui/toolheader.h"
#include "panels/compositionwidget.h"
#include "shell/enginelinks.h"

namespace {

// Receives the URLs the desktop would open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // In order of arrival; init() empties it, so a test sees only its own clicks.
    QList<QUrl> urls;
public slots:
    // Called by QDesktopServices through its name, given as "open" in initTestCase(). It must stay
    // a slot taking one QUrl, and a rename would not be noticed by the compiler.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// Checks the page's buttons, their signals and the widgets that give way to it. Most tests build a
// page of their own; the header and the URL sink are shared by the whole run.
class TestCompositionWidget : public QObject {
    Q_OBJECT

    ToolHeader header;
    // QDesktopServices keeps a pointer to it, so it must outlive the handlers, which
    // cleanupTestCase() removes.
    UrlSink sink;

private slots:
    void initTestCase()
    {
        // From here on links of both schemes land in the sink, so a click in a test never starts a
        // browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &sink, "open");
    }

    void cleanupTestCase()
    {
        // Must happen before the sink is destroyed along with the test object, or the desktop
        // services would be left with a dangling receiver.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    void init()
    {
        sink.urls.clear();
    }

    void sevenVisibleButtons()
    {
        CompositionWidget page;
        page.show();
        // isVisible() is true only when the parents are shown too, so the page has to be up before
        // the count.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QVector<QPair<QString, QString>> expected{
            {"cropButton", "Crop and rotate photos"},
            {"geometryButton", "Correction optical distortion"},
            {"fgExtractButton", "Fast background replacement"},
            {"vignettingButton", "Darkening edges effect"},
            {"lutButton", "Styles and loading your presets"},
            {"denoiseButton", "Fast Noise Reduction"},
            {"curveButton", "Convenient color and tone correction"}};
        int visible = 0;
        // Counts the command buttons of the whole page, so a newly added one fails the test even
        // if the list above is not updated.
        for (CommandLinkButton *button : page.findChildren<CommandLinkButton *>())
            visible += button->isVisible() ? 1 : 0;
        QCOMPARE(visible, 7);
        for (const auto &pair : expected) {
            auto *button = page.findChild<CommandLinkButton *>(pair.first);
            QVERIFY(button && button->isVisible());
            QCOMPARE(button->descriptionText(), pair.second);
            QCOMPARE(button->iconSize(), QSize(24, 24));
        }
        QCOMPARE(page.findChild<CommandLinkButton *>("cropButton")->text(), QStringLiteral("Crop and rotate"));
        auto *clipart = page.findChild<CommandLinkButton *>("clipartButton");
        // The button exists in the form but stays hidden, which is why the count above is seven
        // although it is found here.
        QVERIFY(clipart && !clipart->isVisible());
        QCOMPARE(clipart->text(), QStringLiteral("Insert Picture"));
        // The separator stands between Foreground Extraction and Vignetting.
        const int line = page.findChild<QFrame *>("line")->geometry().center().y();
        QVERIFY(line > page.findChild<QWidget *>("fgExtractButton")->geometry().bottom());
        QVERIFY(line < page.findChild<QWidget *>("vignettingButton")->geometry().top());
        // The crop glyph is an SVG picture.
        QVERIFY(!page.findChild<CommandLinkButton *>("cropButton")->icon().pixmap(24, 24).isNull());
    }

    void buttonsEmitTheirSignals()
    {
        CompositionWidget page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The extraction button is left out because what it does depends on a setting;
        // foregroundExtraction() covers it.
        const QVector<QPair<const char *, void (CompositionWidget::*)()>> buttons{
            {"cropButton", &CompositionWidget::cropButtonClicked},
            {"geometryButton", &CompositionWidget::geometryButtonClicked},
            {"vignettingButton", &CompositionWidget::vignettingButtonClicked},
            {"lutButton", &CompositionWidget::lutButtonClicked},
            {"denoiseButton", &CompositionWidget::denoiseButtonClicked},
            {"curveButton", &CompositionWidget::curveButtonClicked}};
        for (const auto &button : buttons) {
            // A new spy per button, so the count belongs to this one click.
            QSignalSpy spy(&page, button.second);
            QTest::mouseClick(page.findChild<QWidget *>(button.first), Qt::LeftButton);
            QCOMPARE(spy.size(), 1);
        }
        QSignalSpy clipart(&page, &CompositionWidget::clipartButtonClicked);
        // click() works on a hidden button, while a simulated mouse click needs one that is on
        // screen.
        page.findChild<CommandLinkButton *>("clipartButton")->click();
        QCOMPARE(clipart.size(), 1);
        // None of these buttons opens a link; they only emit.
        QVERIFY(sink.urls.isEmpty());
    }

    // With a real maker's site the button explains the extraction on its page; while the build
    // carries the placeholder site it opens the editor's own extraction tool instead.
    void foregroundExtraction_data()
    {
        QTest::addColumn<QString>("makerSite");
        // The address expected in the sink. An empty one means that the button must emit its
        // signal instead.
        QTest::addColumn<QString>("page");
        QTest::newRow("placeholder site") << QString() << QString();
        QTest::newRow("real site") << "https://www.kelvor-software.net"
                                   << "https://www.kelvor-software.net/tessaro/background-removal";
    }
    void foregroundExtraction()
    {
        QFETCH(QString, makerSite);
        QFETCH(QString, page);
        // The setting is written before the page is built, so it counts whether the page reads it
        // on construction or on the click.
        if (makerSite.isEmpty())
            QSettings().remove(QStringLiteral("NoticeSites/Maker"));
        else
            QSettings().setValue(QStringLiteral("NoticeSites/Maker"), makerSite);
        CompositionWidget hub;
        hub.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hub));
        QSignalSpy extraction(&hub, &CompositionWidget::fgExtractButtonClicked);
        // Watches a neighbouring button's signal to show that the click ends up nowhere else.
        QSignalSpy crop(&hub, &CompositionWidget::cropButtonClicked);
        QTest::mouseClick(hub.findChild<QWidget *>("fgExtractButton"), Qt::LeftButton);
        if (page.isEmpty()) {
            QVERIFY(sink.urls.isEmpty());
            QCOMPARE(extraction.size(), 1);
        } else {
            // Link and signal exclude each other: when the page is opened, the tool must not start
            // as well.
            QCOMPARE(sink.urls, QList<QUrl>{QUrl(page)});
            QCOMPARE(extraction.size(), 0);
        }
        QCOMPARE(crop.size(), 0);
        // QSettings is persistent, so a value left behind would change what later tests and runs
        // see.
        QSettings().remove(QStringLiteral("NoticeSites/Maker"));
    }

    void showAndHideSwitchTheHeader()
    {
        // The window's histogram gives way while the page shows.
        QWidget histogram;
        histogram.show();
        CompositionWidget page;
        page.setToolHeader(&header);
        // The callback gets the visibility the histogram should have: false when the page is
        // shown, true when it is hidden.
        PanelLinks::hidesHistogram(&page, [&histogram](bool visible) { histogram.setVisible(visible); });
        // The second round shows that the switch works again after a full show and hide, not just
        // the first time.
        for (int round = 0; round < 2; ++round) {
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            // isHidden() asks for the widget's own hidden state, so the answer does not depend on
            // the window system having exposed it.
            QVERIFY(histogram.isHidden());
            QVERIFY(!header.isHidden());
            QCOMPARE(header.caption(), QStringLiteral("TOOLS"));
            page.hide();
            QVERIFY(!histogram.isHidden());
            QVERIFY(header.isHidden());
        }
    }

    void buttonsRectFollowsTheScroll()
    {
        CompositionWidget page;
        // At 200 pixels high the buttons do not fit, which gives the scroll bar the range that is
        // verified below.
        page.resize(328, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QRect before = page.toolButtonsRect();
        auto *crop = page.findChild<QWidget *>("cropButton");
        auto *curve = page.findChild<QWidget *>("curveButton");
        // Re-centred with integer halves: within a pixel of the buttons.
        QVERIFY(qAbs(before.top() - crop->mapTo(&page, QPoint(0, 0)).y()) <= 1);
        // QRect::bottom() is the last row inside the rectangle, hence height - 1 on the button's
        // side.
        QVERIFY(qAbs(before.bottom() - curve->mapTo(&page, QPoint(0, curve->height() - 1)).y()) <= 1);
        QScrollBar *bar = page.findChild<QScrollArea *>("scrollArea")->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        // Scrolling down moves the content up by the same number of pixels, so the rectangle must
        // shift by exactly that and keep its size.
        QCOMPARE(page.toolButtonsRect(), before.translated(0, -bar->maximum()));
    }
};

// The .moc include that follows serves both Q_OBJECT classes defined here, the sink and the test.
TESSARO_TEST_MAIN(TestCompositionWidget)
#include "tst_compositionwidget.moc"
