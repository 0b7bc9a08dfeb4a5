// Portrait retouch through the main window on the offscreen platform: faces are found after an
// open and after restore and colorize replace the photo, and the "Perfect portrait" tool works on
// them through its real widgets, the engine, the preset loader and the CPU renderer.
#include "portraitfixture.h"

#include "app/appconfig.h"
#include "gui/drawwidget.h"
#include "gui/yesnodialog.h"
#include "loaders/glamourloader.h"
#include "panels/glamourwidget.h"

#include "ui_glamourwidget.h"
#include "ui_mainwindow.h"

#include <QListWidget>
#include <QPainter>
#include <QStackedLayout>
#include <QTabBar>

#include "modalanswer.h"

namespace {

QImage astronaut() { return PortraitStage::astronaut(); }

QImage sideBySide(const QImage &photo)
{
    // The two copies, drawn at x 0 and at the photo's width, cover the whole canvas, so the
    // uninitialised pixels need no fill. The format is three bytes per pixel, as changedBox()
    // expects.
    QImage both(photo.width() * 2, photo.height(), QImage::Format_RGB888);
    QPainter painter(&both);
    painter.drawImage(0, 0, photo);
    painter.drawImage(photo.width(), 0, photo);
    return both;
}

// The bounding box of the pixels that differ between two images of one size.
QRect changedBox(const QImage &a, const QImage &b)
{
    // Uniting a null rectangle with another gives the other, so the first differing pixel starts
    // the box and equal images return it empty. Differences at (3, 2) and (5, 7) give a box at 3,
    // 2 that is 3 wide and 6 high.
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        // Rows are fetched one by one because scan lines may be padded. Both images must have
        // three bytes per pixel, and the second must be at least as large as the first, since only
        // the first one's size bounds the loops.
        const uchar *pa = a.constScanLine(y);
        const uchar *pb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            if (memcmp(pa + 3 * x, pb + 3 * x, 3) != 0)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

// Each test gets its window from init() and loses it in cleanup(), while the folder and the saved
// string last for the whole run. The small accessors reach the window's forms and renderer, so the
// tests can drive real widgets and then compare the document's preset with the pixels on view.
class TestPortraitWindow : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    // Handed to prepare() before the first test and to finish() after the last, so it has to live
    // as long as the test object.
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;

    Engine *engine() const { return Engine::instance(); }
    Ui::MainWindow *form() const { return window->form(); }
    Ui::GlamourWidget *panel() const { return window->glamourWidget->form(); }
    CpuRenderer *view() const { return window->cpuRenderer; }
    // The deep copy keeps a snapshot valid for later comparison when the renderer draws again.
    // With no front image the result is a null image, which callers have to check.
    QImage shown() const { return view()->frontImage() ? view()->frontImage()->copy() : QImage(); }

    QString save(const QString &name, const QImage &image) { return PortraitStage::save(folder, name, image); }
    void settle() { PortraitStage::settle(); }
    static void dragSlider(QSlider *slider, double fraction) { MainWindowStage::dragSlider(slider, fraction); }
    Document *openWithFaces(const QString &path, int faces)
    {
        return PortraitStage::openWithFaces(window.get(), path, faces);
    }

    void openPortraitTool()
    {
        form()->actionGlamour->trigger();
        QCoreApplication::processEvents();
    }

    // Gives one image per list row, in row order. A row without a draw widget or without an image
    // yields a null image instead of being skipped, so the count still matches the list.
    QVector<QImage> tileImages() const
    {
        QVector<QImage> images;
        QListWidget *list = panel()->listWidget;
        for (int i = 0; i < list->count(); ++i) {
            auto *tile = qobject_cast<DrawWidget *>(list->itemWidget(list->item(i)));
            images << (tile && tile->currentImage() ? *tile->currentImage() : QImage());
        }
        return images;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(PortraitStage::astronautPath()),
                 "astronaut.png missing: run scripts/install-deps.sh (it takes it from python3-skimage)");
        QVERIFY(PortraitStage::prepare(savedCurrent));
        // The path is relative, so the outcome depends on the current directory at this point,
        // after prepare() has run.
        QVERIFY2(QFile::exists(QStringLiteral("faces.dat")), "faces.dat missing: install libdlib-data");
    }

    void cleanupTestCase() { PortraitStage::finish(savedCurrent); }

    void init() { QVERIFY(PortraitStage::show(window)); }

    void cleanup() { PortraitStage::tearDown(window); }

    void portraitToolOnFoundFaces()
    {
        Document *doc = openWithFaces(save(QStringLiteral("astronaut.png"), astronaut()), 1);
        QVERIFY(doc);
        // This snapshot is used twice: to find what smoothing changed and to prove that cancelling
        // undoes it.
        const QImage before = shown();
        QVERIFY(!before.isNull());
        const int smoothBefore = doc->preset.glamourPresets.first().skinSmooth;

        openPortraitTool();
        QCOMPARE(engine()->mode(), int(ToolMode::Glamour));
        QCOMPARE(window->controlLayout->currentWidget(), static_cast<QWidget *>(window->glamourWidget));
        // The expected number of tiles comes from the preset files themselves, so adding a preset
        // does not break the test.
        const QStringList files = GlamourLoader::presetFiles(QStringLiteral("perfectPortrait"));
        QVERIFY(!files.isEmpty());
        QCOMPARE(panel()->listWidget->count(), files.size());
        const QVector<QImage> firstTiles = tileImages();
        for (const QImage &tile : firstTiles)
            QVERIFY(!tile.isNull());

        // Smooth, on the manual tab, changes the preview inside the face's box only.
        QTabBar *tabs = panel()->glamourTabWidget->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
        QSlider *smooth = panel()->skinSmoothSlider;
        // The slider sits on the tab just clicked, and the drag needs it on screen, so the test
        // waits for it first.
        QTRY_VERIFY_WITH_TIMEOUT(smooth->isVisible(), 10000);
        dragSlider(smooth, 1.0);
        QVERIFY(smooth->value() > 50);
        // The preset may take the slider's value after the drag returns, so it is polled. Only
        // then does settle() run and the view get captured.
        QTRY_COMPARE_WITH_TIMEOUT(doc->preset.glamourPresets.first().skinSmooth, smooth->value(), 10000);
        settle();
        const QImage after = shown();
        // Equal sizes are a precondition of changedBox(), so this check has to come first.
        QCOMPARE(after.size(), before.size());
        const QRect changed = changedBox(before, after);
        QVERIFY(!changed.isEmpty());
        // The face's box: where its part masks lie, in photo pixels, as the view shows them.
        QRectF faceBox;
        // Null masks are skipped so that a part without a mask cannot stretch the box with its
        // position.
        for (const FaceMask &m : doc->preset.glamourPresets.first().face.masks)
            if (!m.mask.isNull())
                faceBox |= QRectF(m.pos, QSizeF(m.mask.size()));
        // Photo coordinates are scaled into the view, shifted by the visible area's corner and
        // widened by one pixel for rounding at the edges. At half scale with the visible area
        // starting at 10, a left edge at 100 becomes 50, then 40, then 39.
        const QRectF box =
            doc->mainTransform.mapRect(faceBox).translated(-doc->mainVisibleRect.topLeft()).adjusted(-1, -1, 1, 1);
        // Guards the next check: a box nearly as wide as the view would contain almost any change
        // and prove nothing.
        QVERIFY(box.width() < 0.6 * after.width());
        QVERIFY2(box.contains(QRectF(changed)),
                 qPrintable(QStringLiteral("changed %1,%2 %3x%4 outside %5,%6 %7x%8")
                                .arg(changed.x()).arg(changed.y()).arg(changed.width()).arg(changed.height())
                                .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));

        // Cancel puts the faces and the preview back and returns to the retouch page.
        QTest::mouseClick(panel()->cancelButton, Qt::LeftButton);
        QCOMPARE(engine()->mode(), int(ToolMode::Retouch));
        QCOMPARE(doc->preset.glamourPresets.size(), 1);
        QCOMPARE(doc->preset.glamourPresets.first().skinSmooth, smoothBefore);
        settle();
        // Zero tolerance: after cancelling, the view has to match the first snapshot exactly.
        QCOMPARE(TestSupport::maxChannelDifference(shown(), before), 0);

        // A second photo gets presets rendered on its own faces.
        doc = openWithFaces(save(QStringLiteral("pair.png"), sideBySide(astronaut())), 2);
        QVERIFY(doc);
        openPortraitTool();
        QCOMPARE(engine()->mode(), int(ToolMode::Glamour));
        QCOMPARE(window->glamourWidget->presetEntries.size(), files.size());
        for (const GlamourPresetEntry &entry : window->glamourWidget->presetEntries) {
            // The pair photo shows the same face twice, so each preset entry needs one image and
            // one glamour preset per face.
            QCOMPARE(entry.faceImages.size(), 2);
            QCOMPARE(entry.glamourPresets.size(), 2);
        }
        const QVector<QImage> secondTiles = tileImages();
        QCOMPARE(secondTiles.size(), firstTiles.size());
        // The images are compared by content, so a tile still showing the first photo's rendering
        // fails here.
        QVERIFY(secondTiles.first() != firstTiles.first());
    }

    void replacedPhotoIsSearched_data()
    {
        QTest::addColumn<bool>("colorize");
        QTest::newRow("restore") << false;
        QTest::newRow("colorize") << true;
    }
    void replacedPhotoIsSearched()
    {
        QFETCH(bool, colorize);
        // The gradient opens with 0 faces, so the one face expected later can only come from the
        // replacement photo.
        Document *doc = openWithFaces(save(QStringLiteral("gradient.png"), TestSupport::gradientImage(400, 300)), 0);
        QVERIFY(doc);
        const QImage face = astronaut();
        // The job ignores its input and returns the portrait, so the result does not depend on
        // real restoring or colorizing.
        const auto job = [face](QImage) { return face; };
        // Created before the command starts, because a modal dialog holds up its caller until
        // something answers it.
        ModalAnswer<YesNoDialog> close([](YesNoDialog *dialog) { dialog->on_noButton_clicked(); });
        if (colorize) {
            window->colorizeJob = job;
            window->colorizeCommand();
        } else {
            window->restoreJob = job;
            window->restoreCommand();
        }
        // This is checked without waiting, so the photo has to be replaced by the time the command
        // returns. The face search may finish later and is polled for up to a minute.
        QCOMPARE(doc->preset.mainImg.size(), face.size());
        QTRY_COMPARE_WITH_TIMEOUT(doc->preset.glamourPresets.size(), 1, 60000);
        QVERIFY(engine()->faceRecognize()->isFilled());
    }
};

TESSARO_TEST_MAIN(TestPortraitWindow)
#include "tst_portraitwindow.moc"
