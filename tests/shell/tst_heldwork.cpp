// The end of a healing stroke and RESTORE's result through the real window on photos the view
// shows reduced: the heal takes the scratch away, and the view, which reuses the halved copies it
// had (redoing only the stroke's part) or those the restoring worker made, shows what a view
// drawn from scratch shows, also after an undo.

#include "testsupport.h"
#include "mainwindowfixture.h"

#include <QPushButton>
#include <QStandardPaths>

#include <memory>

#include "algorithms/restorelib.h"
#include "app/globals.h"
#include "panels/retouchwidget.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gpu/cpuview.h"
#include "shell/mainwindow.h"

class TestHeldWork : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;

    // Odd sizes, so the halves have an unpaired last column and row.
    static constexpr int Width = 2401;
    static constexpr int Height = 1501;
    static constexpr int ScratchY = 750;

    // A gradient with a checker of grey squares and a dark scratch across it.
    Document *openScratched()
    {
        const QString path = folder.filePath(QStringLiteral("scratched.png"));
        if (!QFile::exists(path)) {
            QImage image = TestSupport::gradientImage(Width, Height);
            for (int y = 0; y < Height; ++y)
                for (int x = 0; x < Width; ++x)
                    if ((x / 8 + y / 8) % 2)
                        image.setPixel(x, y, qRgb(90, 90, 90));
            for (int y = ScratchY - 1; y <= ScratchY + 1; ++y)
                for (int x = 300; x < 2100; ++x)
                    image.setPixel(x, y, qRgb(10, 10, 10));
            if (!image.save(path))
                return nullptr;
        }
        Engine *engine = Engine::instance();
        window->openImageAction(path);
        if (!engine->currentDocument())
            return nullptr;
        QCoreApplication::processEvents();
        engine->fitInView();
        engine->waitRenderer();
        return engine->currentDocument();
    }

    // The main view (the before view derives from the same class).
    QWidget *view() const
    {
        for (CpuView *candidate : window->findChildren<CpuView *>())
            if (qstrcmp(candidate->metaObject()->className(), "CpuView") == 0)
                return candidate;
        return nullptr;
    }

    // The view's picture as drawn now.
    static QImage shown(Document *doc)
    {
        Engine::instance()->waitRenderer();
        return doc->images[DocumentImage::MainView].copy();
    }

    // The view's picture drawn from scratch: the photo as a new image has no halved copies yet.
    static QImage shownFromScratch(Document *doc)
    {
        doc->preset.mainImg = doc->preset.mainImg.copy();
        Engine::instance()->moved();
        return shown(doc);
    }

private slots:
    void initTestCase()
    {
        qputenv("OPENCV_LOG_LEVEL", "SILENT");
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        setPluginsFolder(QStringLiteral(TEST_BIN_DIR "/plugins"));
        QVERIFY(folder.isValid());
    }

    void cleanupTestCase()
    {
        setPluginsFolder(QString());
        QDir::setCurrent(savedCurrent);
    }

    void init() { QVERIFY(MainWindowStage::show(window, QSize(1200, 800), true)); }
    void cleanup() { MainWindowStage::tearDown(window); }

    void healingStrokeRemovesScratchAndViewMatchesRedraw_data()
    {
        QTest::addColumn<float>("brush");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // A short stroke is healed in one piece, a long one with a large brush in tiles.
        QTest::newRow("short stroke") << 8.0f << 900 << 1200;
        QTest::newRow("long stroke, large brush") << 40.0f << 400 << 2000;
    }

    void healingStrokeRemovesScratchAndViewMatchesRedraw()
    {
        QFETCH(float, brush);
        QFETCH(int, from);
        QFETCH(int, to);
        Document *doc = openScratched();
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        QVERIFY2(doc->viewScale < 0.5f, "the view must show a reduced copy");
        const QImage photoShown = shown(doc);

        auto *retouch = window->findChild<RetouchWidget *>();
        QVERIFY(retouch && view());
        emit retouch->healingBrushButtonClicked();
        QCOMPARE(engine->mode(), int(ToolMode::HealingBrush));
        doc->preset.currentRegion.brushPreset.size = brush;
        const int steps = doc->history.size();
        const QPoint start = doc->mainTransform.map(QPointF(from, ScratchY)).toPoint();
        const QPoint end = doc->mainTransform.map(QPointF(to, ScratchY)).toPoint();
        QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, start);
        for (int i = 1; i <= 12; ++i) {
            const QPoint at = start + (end - start) * i / 12;
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view()->mapToGlobal(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view(), &move);
        }
        // The heal runs to its end inside the release.
        QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, end);
        QCOMPARE(doc->history.size(), steps + 1);
        QCOMPARE(doc->preset.healingBrushPreset.size(), 1);
        QVERIFY(!doc->preset.healingBrushPreset.first().heal.isNull());

        // The scratch is gone from the picture with the heal drawn over it.
        QImage healed = doc->preset.mainImg.copy();
        engine->applyPatch(healed, doc->preset);
        int darkest = 255;
        for (int x = from + 10; x <= to - 10; ++x)
            darkest = qMin(darkest, qGray(healed.pixel(x, ScratchY)));
        QVERIFY2(darkest > 40, qPrintable(QString::number(darkest)));

        const QImage healedShown = shown(doc);
        QVERIFY(healedShown != photoShown);
        // Back to the photo alone, and forth to the heal.
        engine->undo();
        QCOMPARE(doc->preset.healingBrushPreset.size(), 0);
        QCOMPARE(shown(doc), photoShown);
        QCOMPARE(shownFromScratch(doc), photoShown);
        engine->redo();
        QCOMPARE(doc->preset.healingBrushPreset.size(), 1);
        QCOMPARE(shownFromScratch(doc), healedShown);
    }

    void restoreResult()
    {
        if (!QFile::exists(QStringLiteral(TEST_BIN_DIR "/models/restoreModel.dat")))
            QSKIP("no restoration model beside the editor");
        Document *doc = openScratched();
        QVERIFY(doc);
        QVERIFY2(doc->viewScale < 0.5f, "the view must show a reduced copy");
        const QImage before = doc->preset.mainImg;
        auto *restore = window->findChild<QPushButton *>(QStringLiteral("restoreButton"));
        QVERIFY(restore);
        restore->click();
        doc = Engine::instance()->currentDocument();
        QVERIFY(doc);
        QVERIFY(doc->preset.mainImg.cacheKey() != before.cacheKey());
        QCOMPARE(doc->preset.mainImg.size(), QSize(Width, Height));
        QCOMPARE(shown(doc), shownFromScratch(doc));
    }
};

QTEST_MAIN(TestHeldWork)
#include "tst_heldwork.moc"
