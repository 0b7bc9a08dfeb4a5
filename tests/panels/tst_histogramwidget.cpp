/*
 * Drives a HistogramWidget through its source image, its computations and its EXIF labels, reading
 * the widget's members directly. Each test function and data row gets a newly shown widget from
 * init(), so the counter computations starts at 0. compute() needs a source from setSourceImage()
 * first, and its result appears after events have run, so the tests call waitForIdle() before they
 * look at shownImage(). One test goes through the shared Engine instance and has to leave it
 * without a current document.
 */
#include "testsupport.h"

#include <QLabel>

#include "app/globals.h"
#include "engine/engine.h"
#include "panels/histogramwidget.h"

namespace {

// Colourful, so the colour and the grey histograms differ.
QImage colourPhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        // QImage pads its rows to 32-bit boundaries, so the start of a row has to come from
        // scanLine() and not from 3 * width * y.
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // The ramp reaches 255 in the last column: at width 300, x = 299 gives 299 * 255 / 299
            // = 255. The max() keeps an image one pixel wide from dividing by 0.
            row[3 * x] = uchar(x * 255 / std::max(1, width - 1));
            row[3 * x + 1] = uchar(y * 255 / std::max(1, height - 1));
            row[3 * x + 2] = uchar((x * 7 + y * 3) % 256);
        }
    }
    return image;
}

// Every pixel lies between the background (27, 30, 34) and the bar grey (220, 220, 220).
bool onlyGrey(const QImage &picture)
{
    // The loop below steps 3 bytes per pixel, which holds for RGB888 whatever format the picture
    // came in.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *px = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x, px += 3) {
            // Each ratio tells how far a channel has moved from background to bar grey: 27 + 193,
            // 30 + 190 and 34 + 186 all give 220. A half-covered grey pixel gives about 0.5 three
            // times, while (220, 30, 34) gives 1, 0 and 0 and fails. The 0.03 leaves room for
            // rounding to 8 bits.
            const double tr = (px[0] - 27) / 193.0;
            const double tg = (px[1] - 30) / 190.0;
            const double tb = (px[2] - 34) / 186.0;
            if (qAbs(tr - tg) > 0.03 || qAbs(tr - tb) > 0.03)
                return false;
        }
    }
    return true;
}

} // namespace

class TestHistogramWidget : public QObject {
    Q_OBJECT
    HistogramWidget *widget = nullptr;

    // The lookup goes by object name and gives null for an unknown one; the callers use the result
    // unchecked.
    QLabel *label(const char *name) { return widget->findChild<QLabel *>(QLatin1String(name)); }

private slots:
    // The heights of 80 expected below are plain pixels, written for a factor of 1.
    void initTestCase() { dpiFactor = 1.0f; }
    void init()
    {
        widget = new HistogramWidget;
        widget->resize(300, 179);
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
    }
    void cleanup()
    {
        delete widget;
        widget = nullptr;
    }

    void reducedSize_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("reduced");
        // The longer side is brought to 512: 512 / 4000 = 0.128, and 3000 * 0.128 = 384.
        QTest::newRow("4000 x 3000") << QSize(4000, 3000) << QSize(512, 384);
        // A photo that already fits is not enlarged.
        QTest::newRow("300 x 200 kept") << QSize(300, 200) << QSize(300, 200);
        // 512 / 3000 in single precision, products truncated.
        QTest::newRow("3000 x 2000") << QSize(3000, 2000) << QSize(511, 341);
        QTest::newRow("square 1024") << QSize(1024, 1024) << QSize(512, 512);
        // The height is the longer side here: 512 / 2048 = 0.25, so 1000 becomes 250.
        QTest::newRow("portrait") << QSize(1000, 2048) << QSize(250, 512);
    }
    void reducedSize()
    {
        QFETCH(QSize, photo);
        QFETCH(QSize, reduced);
        QCOMPARE(HistogramWidget::reducedSize(photo), reduced);
        // The pixels stay uninitialised, which is enough because just the size and the format are
        // compared.
        widget->setSourceImage(QImage(photo, QImage::Format_RGB888), QImage());
        QCOMPARE(widget->sourceImage.size(), reduced);
        QCOMPARE(widget->sourceImage.format(), QImage::Format_RGB888);
    }

    void secondImageFollowsTheSize()
    {
        // The 10 x 10 texture has to be stretched to the reduced photo's 512 x 384, not kept at
        // its own size.
        widget->setSourceImage(colourPhoto(1024, 768), TestSupport::solidImage(10, 10, Qt::red));
        QCOMPARE(widget->images[5].size(), QSize(512, 384));
        // A null second image must empty the slot, or the texture of the previous call would stay
        // in use.
        widget->setSourceImage(colourPhoto(1024, 768), QImage());
        QVERIFY(widget->images[5].isNull());
    }

    // The open hands the same photo over twice: it is reduced once. A photo changed in place and
    // a new toning texture are reduced again.
    void sameSourceIsReducedOnce()
    {
        QImage photo = colourPhoto(1024, 768);
        widget->setSourceImage(photo, QImage());
        // The key identifies the image data, so reducing a second time would show up as a
        // different key even with equal pixels.
        const qint64 reduced = widget->sourceImage.cacheKey();
        widget->setSourceImage(photo, QImage());
        QCOMPARE(widget->sourceImage.cacheKey(), reduced);

        // Filling in place changes the image's cacheKey while the variable and the size stay the
        // same.
        photo.fill(Qt::blue);
        widget->setSourceImage(photo, QImage());
        QCOMPARE(QColor(widget->sourceImage.pixel(100, 100)), QColor(Qt::blue));

        widget->setSourceImage(photo, TestSupport::solidImage(10, 10, Qt::red));
        QCOMPARE(widget->images[5].size(), QSize(512, 384));
    }

    void smallSourceKeepsLayersAtFactorOne()
    {
        widget->setSourceImage(colourPhoto(256, 128), QImage());
        // The factor 512 / 256 = 2 is stored as it is, but the overlay transform stops at 1. At
        // width 1024 the factor is 0.5 and is used unchanged.
        QCOMPARE(widget->scale, 2.0f);
        QCOMPARE(widget->overlayTransform.m11(), 1.0);
        widget->setSourceImage(colourPhoto(1024, 512), QImage());
        QCOMPARE(widget->overlayTransform.m11(), 0.5);
    }

    void patchRegionsArePaintedOnTheSource()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("grey.png");
        QVERIFY(TestSupport::solidImage(100, 80, QColor(128, 128, 128)).save(path));
        Engine *engine = Engine::instance();
        QCOMPARE(engine->open(path), Engine::OpenSuccess);
        Preset &preset = engine->currentDocument()->preset;
        // At 100 x 80 the photo is not reduced, so photo coordinates and source coordinates are
        // the same in the checks below.
        widget->setSourceImage(preset.mainImg, QImage());
        QCOMPARE(QColor(widget->sourceImage.pixel(15, 15)), QColor(128, 128, 128));

        RegionPreset patch;
        patch.bound.addRect(QRectF(10, 10, 20, 20));
        patch.heal = TestSupport::solidImage(20, 20, Qt::red);
        preset.patchPreset.append(patch);
        // The image passed is the same as before and just the document's patch list has grown.
        // Reusing the earlier reduced image here would leave the patch out.
        widget->setSourceImage(preset.mainImg, QImage());
        QCOMPARE(QColor(widget->sourceImage.pixel(15, 15)), QColor(Qt::red));
        QCOMPARE(QColor(widget->sourceImage.pixel(50, 50)), QColor(128, 128, 128));
        // The document's own image is untouched.
        QCOMPARE(QColor(preset.mainImg.pixel(15, 15)), QColor(128, 128, 128));
        // preset refers into the document, so the checks on it come before the close. The engine
        // is shared, and the index of -1 leaves no current document to the tests that follow.
        engine->closeDocument();
        engine->currentIndex = -1;
    }

    void requestsDuringAComputationCollapse()
    {
        widget->setSourceImage(colourPhoto(600, 400), QImage());
        Preset preset;
        widget->compute(preset, true);
        QVERIFY(widget->isComputing());
        // No event runs in between: the first computation cannot have been shown yet.
        for (int i = 1; i <= 5; ++i) {
            preset.exposure.value = 10 * i;
            widget->compute(preset, false);
        }
        // The five requests wait while the first computation is pending, so the counter has not
        // moved.
        QCOMPARE(widget->computations, 1);
        widget->waitForIdle();
        QCOMPARE(widget->computations, 2);
        // Of the waiting requests just the last one, with exposure 50, was computed; 10 to 40 were
        // replaced before they could start.
        QCOMPARE(widget->preset.exposure.value, 50);
        QVERIFY(widget->shownImage() && !widget->shownImage()->isNull());
    }

    void equalRequestsNeedForce()
    {
        widget->setSourceImage(colourPhoto(200, 100), QImage());
        Preset preset;
        preset.contrast.value = 20;
        widget->compute(preset, true);
        widget->waitForIdle();
        QCOMPARE(widget->computations, 1);
        // The preset equals the one already computed, so without force the request is skipped and
        // the count stays at 1.
        widget->compute(preset, false);
        widget->waitForIdle();
        QCOMPARE(widget->computations, 1);
        widget->compute(preset, true);
        widget->waitForIdle();
        QCOMPARE(widget->computations, 2);
    }

    void disabledComputesNothing()
    {
        widget->setSourceImage(colourPhoto(200, 100), QImage());
        widget->computeEnabled = false;
        Preset preset;
        // Even a forced request is ignored while disabled. It is not made up for later either: the
        // total after enabling is 1, from the new request.
        widget->compute(preset, true);
        QVERIFY(!widget->isComputing());
        QCOMPARE(widget->computations, 0);
        widget->computeEnabled = true;
        widget->compute(preset, true);
        widget->waitForIdle();
        QCOMPARE(widget->computations, 1);
    }

    void withoutASourceNothingIsComputed()
    {
        Preset preset;
        widget->compute(preset, true);
        QCOMPARE(widget->computations, 0);
    }

    void blackAndWhiteDrawsGreyBars_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("grey");
        // The states are 0 for colour, 1 for black and white and 2 for negative; just state 1 may
        // turn the bars grey.
        QTest::newRow("colour") << 0 << false;
        QTest::newRow("black and white") << 1 << true;
        QTest::newRow("negative") << 2 << false;
    }
    void blackAndWhiteDrawsGreyBars()
    {
        QFETCH(int, state);
        QFETCH(bool, grey);
        widget->setSourceImage(colourPhoto(300, 200), QImage());
        Preset preset;
        preset.state = state;
        widget->compute(preset, true);
        widget->waitForIdle();
        const QImage *shown = widget->shownImage();
        QVERIFY(shown && !shown->isNull());
        QCOMPARE(shown->height(), 80);
        QCOMPARE(onlyGrey(*shown), grey);
        // The bottom row is covered by bars somewhere: not all background.
        const QImage rgb = shown->convertToFormat(QImage::Format_RGB888);
        // A picture of plain background would pass onlyGrey() with ratios of 0, so the test also
        // looks for a bar.
        bool bar = false;
        for (int x = 0; x < rgb.width(); ++x)
            bar = bar || QColor(rgb.pixel(x, rgb.height() - 1)) != QColor(27, 30, 34);
        QVERIFY(bar);
    }

    void clearShowsOnlyTheBackground()
    {
        widget->setSourceImage(colourPhoto(300, 200), QImage());
        Preset preset;
        widget->compute(preset, true);
        widget->waitForIdle();
        QVERIFY(!widget->shownImage()->isNull());
        widget->clear();
        // shownImage() still returns a pointer after clear(); it is the image behind it that is
        // null.
        QVERIFY(widget->shownImage()->isNull());
        const QImage grab = widget->findChild<QWidget *>("histogram")->grab().toImage();
        QCOMPARE(QColor(grab.pixel(grab.width() / 2, grab.height() / 2)), QColor(27, 30, 34));

        // A computation still running when cleared is dropped, and the next one draws again.
        preset.exposure.value = 30;
        widget->compute(preset, true);
        widget->clear();
        // Gives the result of the dropped computation its chance to arrive; it must not bring the
        // picture back.
        QCoreApplication::processEvents();
        QVERIFY(widget->shownImage()->isNull());
        QVERIFY(!widget->isComputing());
        widget->compute(preset, true);
        widget->waitForIdle();
        QVERIFY(!widget->shownImage()->isNull());
    }

    void exifInformation_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("shown");
        // Focal length and aperture share the second label, so four values fill three texts.
        QTest::newRow("all") << QStringList{"ISOSpeedRatings", "FocalLength", "FNumber", "ExposureTime"}
                             << QStringList{"100", "24", "3.5", "1/40"}
                             << QStringList{"ISO 100", "24 mm f/3.5", "1/40"} << true;
        QTest::newRow("ISO only") << QStringList{"ISOSpeedRatings"} << QStringList{"200"}
                                  << QStringList{"ISO 200", "-", "-"} << true;
        QTest::newRow("aperture only") << QStringList{"FNumber"} << QStringList{"8"}
                                       << QStringList{"-", "f/8", "-"} << true;
        // A key the panel does not show counts as no information: the texts fall back to dashes
        // and the labels are hidden.
        QTest::newRow("none") << QStringList{"Make"} << QStringList{"Kelvor"}
                              << QStringList{"-", "-", "-"} << false;
    }
    void exifInformation()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, values);
        QFETCH(QStringList, texts);
        QFETCH(bool, shown);
        QMap<QString, QString> metadata;
        for (int i = 0; i < keys.size(); ++i)
            metadata.insert(keys[i], values[i]);
        widget->setExifInfo(metadata);
        const char *names[] = {"label_2", "label_3", "label_4"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(label(names[i])->text(), texts[i]);
            // isHidden() reports the label's own state and does not depend on whether its parents
            // are on screen.
            QCOMPARE(label(names[i])->isHidden(), !shown);
        }
    }

    void hiddenControlsAndStartState()
    {
        QVERIFY(widget->findChild<QWidget *>("comboBox")->isHidden());
        QVERIFY(label("label")->isHidden());
        QVERIFY(label("label_2")->isHidden());
        QVERIFY(widget->computeEnabled);
        QCOMPARE(widget->findChild<QWidget *>("histogram")->height(), 80);
    }
};

// A Q_OBJECT class declared in a .cpp file needs the moc output included below it, or its
// meta-object is missing at link time.
TESSARO_TEST_MAIN(TestHistogramWidget)
#include "tst_histogramwidget.moc"
