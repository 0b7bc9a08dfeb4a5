// RESTORE in the real window on a scratched real photo: what the view shows afterwards is the
// photo without its damage, not a mosaic of it.

#include "testsupport.h"
#include "mainwindowfixture.h"

#include <QPushButton>
#include <QStackedLayout>
#include <QStandardPaths>

#include <memory>

#include "algorithms/restorelib.h"
#include "app/globals.h"
#include "engine/document.h"
#include "engine/engine.h"
#include "panels/colorcorrectionwidget.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "shell/modepanel.h"
#include "../algorithms/restorefigures.h"

#include "ui_mainwindow.h"

class TestRestoreGui : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;

    // Opens the photo as the user does and returns what the view shows once it is drawn.
    QImage openAndShow(const QString &path)
    {
        window->openImageAction(path);
        Engine *engine = Engine::instance();
        if (!engine->currentDocument())
            return QImage();
        window->viewLayout->setCurrentWidget(window->cpuRenderer);
        engine->fitInView();
        return shown();
    }

    QImage shown() const
    {
        Engine::instance()->waitRenderer();
        QCoreApplication::processEvents();
        Engine::instance()->waitRenderer();
        return window->cpuRenderer->grab().toImage().convertToFormat(QImage::Format_RGB888);
    }

private slots:
    void initTestCase()
    {
        qputenv("OPENCV_LOG_LEVEL", "SILENT");
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        // Models and plugins beside the executable, as start-up sets it.
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        setPluginsFolder(QStringLiteral(TEST_BIN_DIR "/plugins"));
        QDir(QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0) +
             QStringLiteral("/models"))
            .removeRecursively();
        QVERIFY(folder.isValid());
    }

    void cleanupTestCase()
    {
        setPluginsFolder(QString());
        QDir::setCurrent(savedCurrent);
    }

    void cleanup() { MainWindowStage::tearDown(window); }

    void restoreKeepsThePhotoOnScreen()
    {
        const QImage clean = RestoreFigures::greyPhoto(QStringLiteral(TEST_PHOTO_DIR "/astronaut.png"));
        if (clean.isNull())
            QSKIP("astronaut.png missing: run scripts/install-deps.sh");
        const RestoreFigures::Damaged damaged = RestoreFigures::damage(clean, 11);
        const QString cleanPath = folder.filePath(QStringLiteral("clean.png"));
        const QString scratchedPath = folder.filePath(QStringLiteral("scratched.png"));
        QVERIFY(clean.save(cleanPath));
        QVERIFY(damaged.image.save(scratchedPath));

        QVERIFY(MainWindowStage::show(window, QSize(1100, 800), true));
        const QImage cleanView = openAndShow(cleanPath);
        QVERIFY(!cleanView.isNull());
        const QImage scratchedView = openAndShow(scratchedPath);
        QCOMPARE(scratchedView.size(), cleanView.size());
        const QImage before = Engine::instance()->currentDocument()->preset.mainImg.copy();

        auto *restore = window->colorCorrectionWidget->findChild<QPushButton *>(QStringLiteral("restoreButton"));
        QVERIFY(restore);
        QTRY_VERIFY(restore->isVisible() && restore->isEnabled());
        QTest::mouseClick(restore, Qt::LeftButton);
        // The command runs to its end inside the click; the photo is the restored one now.
        QTRY_VERIFY_WITH_TIMEOUT(Engine::instance()->currentDocument()->preset.mainImg != before, 60000);
        const QImage restoredView = shown();
        QCOMPARE(restoredView.size(), cleanView.size());

        // Compare inside the photo's place on the view only.
        const QRgb background = cleanView.pixel(0, 0);
        QRect photo;
        for (int y = 0; y < cleanView.height(); ++y)
            for (int x = 0; x < cleanView.width(); ++x)
                if (cleanView.pixel(x, y) != background)
                    photo |= QRect(x, y, 1, 1);
        QVERIFY2(photo.width() > 300 && photo.height() > 300,
                 qPrintable(QStringLiteral("%1x%2").arg(photo.width()).arg(photo.height())));
        const double scratched = RestoreFigures::psnr(scratchedView.copy(photo), cleanView.copy(photo));
        const double restored = RestoreFigures::psnr(restoredView.copy(photo), cleanView.copy(photo));
        const QString figures = QStringLiteral("view %1x%2: scratched %3 dB, restored %4 dB")
                                    .arg(photo.width()).arg(photo.height())
                                    .arg(scratched, 0, 'f', 2).arg(restored, 0, 'f', 2);
        qInfo().noquote() << figures;
        // The old restoration showed a mosaic at about 21 dB; the scratched photo itself is ~23 dB.
        QVERIFY2(restored >= scratched + 3.0, qPrintable(figures));
        QVERIFY2(restored >= 28.0, qPrintable(figures));
    }
};

TESSARO_TEST_MAIN(TestRestoreGui)
#include "tst_restoregui.moc"
