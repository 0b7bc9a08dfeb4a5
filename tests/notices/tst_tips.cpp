// The tip and the how-to dialog: show counts under the text's MD5, the folder form and its timer,
// placement beside the parent's right edge, the animation's language fallback and the skip flag.

#include "httpsserver.h"
#include "testsupport.h"

#include "app/pathkey.h"
#include "engine/appservices.h"
#include "engine/engine.h"
#include "notices/mediainfodialog.h"
#include "shell/tutorialwidget.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QImageReader>
#include <QMovie>
#include <QPushButton>
#include <QSettings>

namespace {
// Reads the stored number through the same key function the app uses. A text without an entry
// gives 0, so 0 stands for "no count written".
int count(const QString &text)
{
    return QSettings().value("Tutorial/" + pathKey(text), 0).toInt();
}
} // namespace

// The tests share the process's QSettings and its current directory. Qt Test runs init before each
// test function, so show counts and skip flags start empty there, while the temporary directory
// stays the same for the whole class.
class TestTips : public QObject {
    Q_OBJECT
    QTemporaryDir work;
    QString savedCurrent;

private slots:
    void initTestCase()
    {
        // The old directory is kept so that cleanupTestCase can leave the temporary one before the
        // member work is destroyed and removes it. Some platforms refuse to delete a directory
        // that is still current.
        savedCurrent = QDir::currentPath();
        // The animation paths are relative ("tutorials/..."), so they resolve inside the temporary
        // directory and the test decides which files exist.
        QVERIFY(QDir::setCurrent(work.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(savedCurrent); }
    void init()
    {
        QSettings().clear();
        // Not the build's placeholder site, whose pages are never opened.
        QSettings().setValue("NoticeSites/Product", "https://www.tessaro-photo.net");
    }

    void tipShowsTwicePerText()
    {
        QWidget window;
        window.resize(1200, 800);
        // A child widget reports isVisible() only while its parent is shown too, so without this
        // line the visibility checks below would fail whatever the tip did.
        window.show();
        TutorialWidget tip(&window);
        tip.hide();
        const QString a = "Tip A", b = "Tip B";
        for (int i = 1; i <= 3; ++i) {
            // Without this the third pass would still see the tip left open by the second. With
            // it, passes 1 and 2 show the tip and store 1 and 2, while pass 3 leaves it hidden and
            // the count at 2.
            tip.hide();
            tip.showTip(a, "https://www.tessaro-photo.net/video-a");
            QCOMPARE(tip.isVisible(), i <= 2);
            QCOMPARE(count(a), qMin(i, 2));
        }
        // Another text counts apart; the key is the lower-case hex MD5 of the text.
        tip.hide();
        tip.showTip(b, "https://www.tessaro-photo.net/video-b");
        QVERIFY(tip.isVisible());
        // childKeys() lists just the keys outside any group, so an empty list means no counter was
        // written at the top level.
        QVERIFY(QSettings().childKeys().isEmpty());
        QSettings settings;
        settings.beginGroup("Tutorial");
        // The key is computed here without pathKey, so a change to that function, which would
        // orphan the counts users already have, makes the test fail.
        QCOMPARE(settings.value(QString(QCryptographicHash::hash(b.toUtf8(), QCryptographicHash::Md5).toHex())),
                 QVariant(1));
        QVERIFY(tip.findChild<QPushButton *>("videoButton")->isVisible());
        QVERIFY(!tip.findChild<QPushButton *>("openFolderButton")->isVisible());
        QVERIFY(!tip.folderTip);
        // A placeholder page opens nothing: the tip keeps its text without the button.
        tip.showTip("Tip C", "https://www.tessaro.example/video-c");
        QVERIFY(tip.isVisible());
        QVERIFY(tip.findChild<QPushButton *>("videoButton")->isHidden());
    }

    void closingOrWatchingEndsTheTip()
    {
        TestSupport::OpenedUrls opened;
        QWidget window;
        window.resize(1200, 800);
        window.show();
        TutorialWidget tip(&window);
        tip.showTip("Closed", "https://www.tessaro-photo.net/closed");
        QTest::mouseClick(tip.findChild<QPushButton *>("popupCloseButton"), Qt::LeftButton);
        QVERIFY(!tip.isVisible());
        // One showing alone would store 1. The 2 shows that the close button writes the limit at
        // once, which is why the next showTip with this text stays hidden.
        QCOMPARE(count("Closed"), 2);
        QVERIFY(opened.urls.isEmpty());
        tip.showTip("Closed", "https://www.tessaro-photo.net/closed");
        QVERIFY(!tip.isVisible());

        tip.showTip("Watched", "https://www.tessaro-photo.net/watched");
        QTest::mouseClick(tip.findChild<QPushButton *>("videoButton"), Qt::LeftButton);
        QVERIFY(!tip.isVisible());
        // Opening the page ends the tip in the same way as closing it: hidden, with the count
        // raised from 1 to 2.
        QCOMPARE(count("Watched"), 2);
        QCOMPARE(opened.urls.size(), 1);
        QCOMPARE(opened.urls[0].toString(), QString("https://www.tessaro-photo.net/watched"));
    }

    void placedBesideTheRightEdge()
    {
        QWidget window;
        window.resize(1200, 800);
        window.show();
        TutorialWidget tip(&window);
        tip.showTip("Placed", "https://www.tessaro-photo.net/p");
        // The tip's right edge stays 355 pixels inside the parent's. In a parent 1200 wide that is
        // x = 845, so a tip 300 wide would start at 545.
        QCOMPARE(tip.pos(), QPoint(1200 - tip.width() - 355, 87));
        window.resize(1500, 700);
        // The tip may move only once the resize has been processed, so this polls. The right edge
        // goes to 1500 - 355 = 1145, and the top stays at 87 although the height changed.
        QTRY_COMPARE(tip.pos(), QPoint(1500 - tip.width() - 355, 87));
    }

    void folderTipHidesAfterSixSecondsWithWhateverShows()
    {
        QWidget window;
        window.resize(1200, 800);
        window.show();
        TutorialWidget tip(&window);
        tip.showFolderTip("Saved", QDir::tempPath());
        QVERIFY(tip.folderTip);
        QVERIFY(tip.isVisible());
        QVERIFY(tip.findChild<QPushButton *>("openFolderButton")->isVisible());
        QVERIFY(!tip.findChild<QPushButton *>("videoButton")->isVisible());
        // The folder form leaves no count under its text, so it doesn't use up the two showings of
        // showTip.
        QCOMPARE(count("Saved"), 0);
        // A tip shown soon after goes with the folder form's timer.
        QTest::qWait(500);
        tip.showTip("Later tip", "https://www.tessaro-photo.net/later");
        // showTip switches the widget back to the video form, but the timer started by
        // showFolderTip keeps running and hides the new tip as well.
        QVERIFY(!tip.folderTip);
        QVERIFY(tip.isVisible());
        // The 15 seconds are an upper limit for slow machines; the wait ends as soon as the tip
        // hides.
        QTRY_VERIFY_WITH_TIMEOUT(!tip.isVisible(), 15000);
    }

    void howToAnimationFallsBackToTheNeutralFile()
    {
        QVERIFY(QDir().mkpath("tutorials"));
        QFile neutral("tutorials/fgExtractStartup.gif");
        QVERIFY(neutral.open(QIODevice::WriteOnly));
        neutral.write("GIF89a");
        // Closing writes the buffered bytes to disk, so the copy made below has the full content.
        neutral.close();
        setUiLanguage("ru");
        // No Russian file exists yet, so the lookup falls back to the name without a language
        // suffix. Once the copy with "_ru" is there, the same call prefers it.
        QCOMPARE(MediaInfoDialog::animationPath(), QString("tutorials/fgExtractStartup.gif"));
        QFile::copy("tutorials/fgExtractStartup.gif", "tutorials/fgExtractStartup_ru.gif");
        QCOMPARE(MediaInfoDialog::animationPath(), QString("tutorials/fgExtractStartup_ru.gif"));
        // Removed before the dialog is built, so its movie has to take the neutral file again.
        QFile::remove("tutorials/fgExtractStartup_ru.gif");

        MediaInfoDialog dialog;
        QCOMPARE(dialog.movie()->fileName(), QString("tutorials/fgExtractStartup.gif"));

        // The shipped animation decodes: two frames.
        QImageReader shipped(QStringLiteral(TEST_BIN_DIR "/tutorials/fgExtractStartup.gif"));
        QCOMPARE(shipped.imageCount(), 2);
        // Every read() moves on to the next frame, so two calls check the size of both.
        for (int frame = 0; frame < 2; ++frame)
            QCOMPARE(shipped.read().size(), QSize(240, 135));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(dialog.findChild<QLabel *>("label_8")->font().pixelSize(), 16);
    }

    void howToSkipFlagAndTutorialPage()
    {
        TestSupport::OpenedUrls opened;
        MediaInfoDialog dialog;
        // The window title is part of the settings key checked below, so it has to be set before
        // the box is clicked.
        dialog.setWindowTitle("Foreground Extraction");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *box = dialog.findChild<QCheckBox *>("checkBox");
        // A check box reacts on its indicator and text, not on the empty space beside them. The
        // default click at the widget's centre could miss, so this one aims near the left edge.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
        QCOMPARE(QSettings().value("MediaInfoDialog/Foreground Extraction"), QVariant(true));
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
        // Clearing the box stores false; it doesn't remove the key.
        QCOMPARE(QSettings().value("MediaInfoDialog/Foreground Extraction"), QVariant(false));

        QTest::mouseClick(dialog.findChild<QPushButton *>("tutorialButton"), Qt::LeftButton);
        // The Tutorial button opens the page and leaves the dialog up, so the user can still
        // continue from it.
        QVERIFY(dialog.isVisible());
        QCOMPARE(opened.urls.size(), 1);
        const QString url = opened.urls[0].toString();
        QVERIFY(url.contains("/kak-zamenit-fon-na-photo.php?utm_source="));
        QVERIFY(url.contains("&utm_medium=headers"));
        QVERIFY(url.endsWith(Engine::instance()->utmCampaign()));

        QTest::mouseClick(dialog.findChild<QPushButton *>("continueButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // While the tutorial page is the build's placeholder, the how-to offers no Tutorial button.
    void howToHidesAPlaceholderTutorial()
    {
        // Undoes what init has set, before the dialog is built, so the site falls back to the
        // build's own value.
        QSettings().remove("NoticeSites/Product");
        MediaInfoDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.findChild<QPushButton *>("tutorialButton")->isHidden());
        QVERIFY(dialog.findChild<QPushButton *>("continueButton")->isVisible());
    }
};

TESSARO_TEST_MAIN(TestTips)
#include "tst_tips.moc"
