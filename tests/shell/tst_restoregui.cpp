// RESTORE in the real window on a scratched real photo: what the view shows afterwards is the
// photo without its damage, not a mosaic of it.

#include "testsupport.h"
#include "mainwindowfixture.h"

#include <QPushButton>
#include <QStandardPaths>

#include <memory>

#include "algorithms/restorelib.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "../algorithms/restorefigures.h"

class TestRestoreGui : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;

    // Opens the photo as the user does and returns what the view shows once it is drawn.
    QImage openAndShow(const QString &path)
    {
        window->openImageAction(path);
        if (!Engine::instance()->currentDocument())
            return QImage();
        return shown();
    }

    // The view fitted to the photo, as drawn.
    QImage shown() const
    {
        QCoreApplication::processEvents();
        Engine::instance()->fitInView();
        Engine::instance()->waitRenderer();
        QCoreApplication::processEvents();
        Engine::instance()->waitRenderer();
        auto *view = window->findChild<CpuView *>();
        if (!view || !view->isVisible())
            return QImage();
        return view->grab().toImage().convertToFormat(QImage::Format_RGB888);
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
        const QString scratchedPath = folder.filePath(QStringLiteral("scratched.png"));
        QVERIFY(damaged.image.save(scratchedPath));

        QVERIFY(MainWindowStage::show(window, QSize(1100, 800), true));
        const QImage scratchedView = openAndShow(scratchedPath);
        QVERIFY(!scratchedView.isNull());
        const QImage before = Engine::instance()->currentDocument()->preset.mainImg.copy();

        auto *restore = window->findChild<QPushButton *>(QStringLiteral("restoreButton"));
        QVERIFY(restore);
        QTRY_VERIFY_WITH_TIMEOUT(restore->isVisible() && restore->isEnabled(), 20000);
        QTest::mouseClick(restore, Qt::LeftButton);
        // The command runs to its end inside the click; the photo is the restored one now.
        QTRY_VERIFY_WITH_TIMEOUT(Engine::instance()->currentDocument()->preset.mainImg != before, 60000);
        const QImage restoredView = shown();
        QVERIFY(!restoredView.isNull());

        // The photo's place on each view, and the undamaged photo scaled to it.
        auto against = [&clean](const QImage &view, QRect &photo) {
            const QRgb background = view.pixel(0, 0);
            photo = QRect();
            for (int y = 0; y < view.height(); ++y)
                for (int x = 0; x < view.width(); ++x)
                    if (view.pixel(x, y) != background)
                        photo |= QRect(x, y, 1, 1);
            if (photo.width() < 300 || photo.height() < 300)
                return 0.0;
            const QImage reference = RestoreFigures::grey(
                clean.scaled(photo.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            return RestoreFigures::psnr(RestoreFigures::grey(view.copy(photo)), reference);
        };
        QRect scratchedRect, restoredRect;
        const double scratched = against(scratchedView, scratchedRect);
        const double restored = against(restoredView, restoredRect);
        QVERIFY(scratched > 0 && restored > 0);
        // The scratched photo at the restored view's size, for a fair comparison.
        const double scratchedThere = RestoreFigures::psnr(
            RestoreFigures::grey(damaged.image.scaled(restoredRect.size(), Qt::IgnoreAspectRatio,
                                                      Qt::SmoothTransformation)),
            RestoreFigures::grey(clean.scaled(restoredRect.size(), Qt::IgnoreAspectRatio,
                                              Qt::SmoothTransformation)));
        const QString figures =
            QStringLiteral("scratched %1 dB on a %2x%3 view (%4 dB at %5x%6), restored %7 dB on %5x%6")
                .arg(scratched, 0, 'f', 2).arg(scratchedRect.width()).arg(scratchedRect.height())
                .arg(scratchedThere, 0, 'f', 2).arg(restoredRect.width()).arg(restoredRect.height())
                .arg(restored, 0, 'f', 2);
        qInfo().noquote() << figures;
        // The old restoration showed a mosaic at about 21 dB, below the scratched photo itself;
        // now about 31 dB, 3 dB above it.
        QVERIFY2(restored >= scratchedThere + 2.5, qPrintable(figures));
        QVERIFY2(restored >= 30.0, qPrintable(figures));
    }

    // A scan above the maximum size the library works at comes back at its own size, repaired
    // on its damage; what the crop covers is the whole of it.
    void restoreKeepsALargePhotosSize()
    {
        const QImage clean = RestoreFigures::greyPhoto(QStringLiteral(TEST_PHOTO_DIR "/astronaut.png"));
        if (clean.isNull())
            QSKIP("astronaut.png missing: run scripts/install-deps.sh");
        const RestoreFigures::Damaged damaged = RestoreFigures::damage(clean, 11);
        const QSize large(1536, 1536);
        const QString path = folder.filePath(QStringLiteral("large.png"));
        QVERIFY(damaged.image.scaled(large, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(path));

        QVERIFY(MainWindowStage::show(window, QSize(1100, 800), true));
        QVERIFY(!openAndShow(path).isNull());
        Document *doc = Engine::instance()->currentDocument();
        const QImage before = doc->preset.mainImg.convertToFormat(QImage::Format_RGB888);
        QCOMPARE(before.size(), large);

        auto *restore = window->findChild<QPushButton *>(QStringLiteral("restoreButton"));
        QTRY_VERIFY_WITH_TIMEOUT(restore->isVisible() && restore->isEnabled(), 20000);
        QTest::mouseClick(restore, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Engine::instance()->currentDocument()->preset.mainImg != doc->history.first().mainImg,
                                 60000);
        doc = Engine::instance()->currentDocument();
        const QImage after = doc->preset.mainImg.convertToFormat(QImage::Format_RGB888);
        QCOMPARE(after.size(), large);
        QCOMPARE(doc->preset.cropPreset.rect, QRectF(QPointF(0, 0), QSizeF(large)));
        // Repaired where the damage is, kept as it was far from it.
        const QImage damageThere = RestoreFigures::farFrom(
            damaged.mask.scaled(large, Qt::IgnoreAspectRatio, Qt::FastTransformation), 12);
        QVERIFY(RestoreFigures::meanChange(RestoreFigures::grey(after), RestoreFigures::grey(before)) > 0);
        QVERIFY2(RestoreFigures::meanChange(RestoreFigures::grey(after), RestoreFigures::grey(before), damageThere) < 0.5,
                 "the photo changed away from its damage");
        QVERIFY(!shown().isNull());
    }
};

TESSARO_TEST_MAIN(TestRestoreGui)
#include "tst_restoregui.moc"
