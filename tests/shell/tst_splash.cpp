/*
 * Checks how Splash picks and blends its pictures, using generated solid-colour images instead of
 * real artwork. The set-up fills a temporary folder with them and makes it the working folder, so
 * one pixel of the composite tells which file was painted. A case sets or clears the stored pair
 * number, builds a Splash, which takes that number and writes the next one, and then raises the
 * progress to bring in the second picture of the pair. The folder and the setting are shared by
 * all cases, so files removed by one case are gone for those after it.
 */
#include "testsupport.h"

#include "engine/appservices.h"

#include "shell/splash.h"

#include <QDir>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>

namespace {
const char *const kKey = "SplashCycles";

// A picture whose every pixel tells its pair and half.
QColor pictureColour(int pair, int half) { return QColor(pair * 20, half ? 200 : 40, 90); }
} // namespace

// The splash screen runs in a folder of its own: its pictures are relative to the working folder.
class TestSplash : public QObject {
    Q_OBJECT
private:
    QTemporaryDir folder;
    QString savedCurrent;

    // Pair 3 gives 3_0.png in (60, 40, 90) and 3_1.png in (60, 200, 90). A failed save is
    // recorded, but QVERIFY returns only from this helper and the caller goes on.
    void writePair(const QString &dir, int pair)
    {
        QDir().mkpath(dir);
        for (int half = 0; half < 2; ++half)
            QVERIFY(TestSupport::solidImage(700, 467, pictureColour(pair, half))
                        .save(dir + QStringLiteral("/%1_%2.png").arg(pair).arg(half)));
    }

private slots:
    void initTestCase()
    {
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        for (int pair = 1; pair <= 4; ++pair)
            writePair(QStringLiteral("splash"), pair);
        // Pair 7 lies outside the regular 1 to 4 but has pictures, so a stored 7 can be seen to be
        // shown once before the count returns to 1. Pair 5 gets no files, which
        // missingPicturesShowNothing relies on.
        writePair(QStringLiteral("splash"), 7);
        QVERIFY(TestSupport::solidImage(214, 81, Qt::white).save(QStringLiteral("splash/splashLogo.png")));
    }
    void cleanupTestCase() { QDir::setCurrent(savedCurrent); }

    void cycles_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("next");
        QTest::newRow("fresh") << QVariant() << 1 << 2;
        QTest::newRow("second") << QVariant(2) << 2 << 3;
        QTest::newRow("fourth") << QVariant(4) << 4 << 1;
        QTest::newRow("out of range") << QVariant(7) << 7 << 1;
    }
    void cycles()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, shown);
        QFETCH(int, next);
        {
            QSettings settings;
            // An invalid QVariant stands for a first start. The key has to be removed then, since
            // an earlier Splash has already written one.
            if (stored.isValid())
                settings.setValue(kKey, stored);
            else
                settings.remove(kKey);
        }
        Splash splash;
        QCOMPARE(Splash::current(), &splash);
        QCOMPARE(splash.compositeImage().pixelColor(10, 10), pictureColour(shown, 0));
        QCOMPARE(QSettings().value(kKey).toInt(), next);
        QCOMPARE(splash.logoImage().size(), QSize(214, 81));
        QCOMPARE(splash.size(), QSize(700, 467));
        QVERIFY(splash.windowFlags() & Qt::SplashScreen);
    }

    void blendsAsProgressRises()
    {
        QSettings().setValue(kKey, 3);
        Splash splash;
        auto *bar = splash.findChild<QProgressBar *>(QStringLiteral("splashProgressBar"));
        QVERIFY(bar);
        QCOMPARE(bar->geometry(), QRect(193, 437, 319, 5));
        TestSupport::MessageCatcher catcher;
        splash.setProgress(50);
        QCOMPARE(bar->value(), 50);
        QVERIFY(catcher.contains(QStringLiteral("loading 50")));
        const QColor from = pictureColour(3, 0), to = pictureColour(3, 1);
        const QColor half = splash.compositeImage().pixelColor(350, 233);
        // Green runs from 40 to 200, so half way is 120, give or take one for rounding. Red is 60
        // in both pictures and must not move.
        QVERIFY(qAbs(half.green() - (from.green() + to.green()) / 2) <= 1);
        QCOMPARE(half.red(), from.red());
        QCOMPARE(splash.currentImage(), &splash.compositeImage());

        splash.setProgress(100);
        QCOMPARE(splash.compositeImage().pixelColor(699, 466), to);
        // Going back repaints from the first picture, not over the last result.
        splash.setProgress(0);
        QCOMPARE(splash.compositeImage().pixelColor(0, 0), from);
    }

    void languageFolderFirst()
    {
        writePair((QStringLiteral("splash/") + uiLanguage()), 9);
        // Renamed to pair 1 but still painted as pair 9, the picture shows red 180 instead of 20
        // when it comes from the language folder.
        QDir((QStringLiteral("splash/") + uiLanguage())).rename(QStringLiteral("9_0.png"), QStringLiteral("1_0.png"));
        QSettings().setValue(kKey, 1);
        {
            Splash splash;
            QCOMPARE(splash.compositeImage().pixelColor(0, 0), pictureColour(9, 0));
            splash.setProgress(100);
            // The language folder has no second picture of pair 1: the common one is used.
            QCOMPARE(splash.compositeImage().pixelColor(0, 0), pictureColour(1, 1));
        }
        QDir((QStringLiteral("splash/") + uiLanguage())).removeRecursively();
        QCOMPARE(Splash::current(), nullptr);
    }

    void missingPicturesShowNothing()
    {
        QSettings().setValue(kKey, 5);
        Splash splash;
        QVERIFY(splash.compositeImage().isNull());
        splash.setProgress(60);
        QVERIFY(splash.compositeImage().isNull());
        // The number moves on from 5 to 1 even when nothing could be shown, so the next start has
        // pictures again.
        QCOMPARE(QSettings().value(kKey).toInt(), 1);
    }

    void onlyFirstPictureStays()
    {
        // The file is not put back. Qt Test runs the slots in the order they are declared, so a
        // slot added below finds no second picture for pair 2.
        QFile::remove(QStringLiteral("splash/2_1.png"));
        QSettings().setValue(kKey, 2);
        Splash splash;
        splash.setProgress(100);
        QCOMPARE(splash.compositeImage().pixelColor(5, 5), pictureColour(2, 0));
    }
};

TESSARO_TEST_MAIN(TestSplash)
#include "tst_splash.moc"
