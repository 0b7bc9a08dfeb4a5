/*
 * Checks the histogram picture and layer scaling produced by HistogramThread, using small
 * synthetic photos. One helper wires a preset, images, FxThread workers and the renderer together,
 * runs the thread to its end and returns the picture, so tests can compare runs that differ only
 * in worker count. Other tests skip the thread and call the static drawing and dither functions
 * with hand-made input. The thread works through pointers to the caller's locals, so results are
 * read only after wait() has returned.
 */
#include "testsupport.h"

#include "render/fxthread.h"
#include "render/histogramthread.h"
#include "presets/preset.h"

namespace {

// Runs a whole histogram: the panel's renderer set-up with `bands` colour workers.
QImage runHistogram(const QImage &photo, int channel, int bands, Preset *out = nullptr)
{
    // These locals are handed over by address below, so they must outlive the thread and its
    // workers.
    DocumentImages images;
    images[DocumentImage::Source] = photo;
    Preset preset;
    preset.sourceImg = photo;
    preset.histogramChannel = channel;
    preset.prepare();
    QImage source(photo.size(), QImage::Format_RGB888);
    QImage picture(128, 40, QImage::Format_RGB888);
    // Magenta is a marker no histogram is expected to contain, so a picture that was never drawn
    // can be recognised.
    picture.fill(Qt::magenta);

    HistogramThread thread;
    QVector<FxThread *> workers;
    // Integer division drops the remainder, so the last band runs to the full height: 30 rows in 4
    // bands give 0-7, 7-14, 14-21 and 21-30. `bands` must be at least 1.
    const int step = photo.height() / bands;
    for (int i = 0; i < bands; ++i) {
        auto *w = new FxThread;
        w->setParameters(&preset.sourceImg, &source, &images[3], i * step,
                         i == bands - 1 ? photo.height() : (i + 1) * step, &preset, bands);
        workers.append(w);
    }
    thread.renderer().setParameters(&images, &preset, QTransform(), &source, photo.width(),
                                    photo.height(), false, QRectF());
    thread.renderer().setThreads(workers);
    thread.setParameters(&source, &preset, &picture, 1.0f);
    thread.start();
    // Blocks until the run has finished; only then may the workers be deleted and the preset and
    // picture be read.
    thread.wait();
    // The workers stay owned by this function; the renderer only borrows them.
    qDeleteAll(workers);
    if (out)
        *out = preset;
    return picture;
}

// Exact match on each pixel. An image without pixels also passes, so check the size separately
// where it matters.
bool allColour(const QImage &image, QColor c)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != c)
                return false;
    return true;
}

} // namespace

class TestHistogramThread : public QObject {
    Q_OBJECT
private slots:
    void greyPhotoFillsEveryColumn_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QColor>("colour");
        // A single channel is drawn in neutral grey, so red expects the same colour as luminance.
        QTest::newRow("luminance") << 4 << QColor(220, 220, 220);
        QTest::newRow("red") << 1 << QColor(220, 220, 220);
    }
    void greyPhotoFillsEveryColumn()
    {
        QFETCH(int, channel);
        QFETCH(QColor, colour);
        const QImage grey = TestSupport::solidImage(40, 30, QColor(128, 128, 128));
        Preset counted;
        const QImage one = runHistogram(grey, channel, 1, &counted);
        QCOMPARE(one.size(), QSize(128, 40));
        QVERIFY(allColour(one, colour));
        // The dither spreads the one level over at most five bins.
        int used = 0, total = 0;
        for (int i = 0; i < 256; ++i) {
            used += counted.histogram[0][i] != 0;
            total += counted.histogram[0][i];
        }
        // At least two bins proves that the dither took effect; an undithered flat photo would
        // fill just one.
        QVERIFY(used >= 2 && used <= 5);
        for (int i = 0; i < 256; ++i)
            if (counted.histogram[0][i])
                QVERIFY(qAbs(i - 128) <= 2);
        QVERIFY(total > 0);
        // Reproducible whatever the number of workers.
        QCOMPARE(runHistogram(grey, channel, 3), one);
        QCOMPARE(runHistogram(grey, channel, 1), one);
    }

    void colourPictureReproducible()
    {
        // Fifteen occupied bins give a non-zero reference; the picture must still not depend on
        // the number of workers.
        const QImage grey = TestSupport::solidImage(40, 30, QColor(90, 128, 200));
        const QImage one = runHistogram(grey, 0, 1);
        // Rules out two untouched magenta pictures comparing equal below.
        QVERIFY(!allColour(one, Qt::magenta));
        QCOMPARE(runHistogram(grey, 0, 4), one);
    }

    void unknownChannelLeavesPicture()
    {
        const QImage grey = TestSupport::solidImage(10, 10, QColor(50, 50, 50));
        // The marker fill must survive, since channel 7 selects nothing to draw.
        QVERIFY(allColour(runHistogram(grey, 7, 1), Qt::magenta));
    }

    void colourPicture()
    {
        Preset p;
        p.histogramChannel = 0;
        // Spread counts so the reference is not 0; red tall at level 10, all three at level 200.
        for (int c = 1; c <= 3; ++c)
            for (int i = 0; i < 256; ++i)
                p.histogram[c][i] = 10;
        // Against a reference of 11 on 100 rows, a count of 11 fills the height, 10 reaches about
        // 90 rows and 5 about 45. Row 5 at level 10 is therefore above the green and blue bars,
        // and row 30 at level 20 is above the red and green ones.
        p.histogram[1][10] = 11;
        p.histogram[1][20] = 5;
        p.histogram[2][20] = 5;
        // With a width of 256 each level gets one column, so x in the checks below is the level
        // itself.
        const QImage pic = HistogramThread::drawHistogram(p, QSize(256, 100));
        QCOMPARE(pic.size(), QSize(256, 100));
        // ref = trunc(10 * 1.1) = 11: every level has bars in all three channels near the bottom.
        QCOMPARE(pic.pixelColor(100, 99), QColor(220, 220, 220));
        // Level 10: only red reaches the top rows.
        QCOMPARE(pic.pixelColor(10, 5), QColor(255, 100, 100));
        // Level 20 at mid height: only blue.
        QCOMPARE(pic.pixelColor(20, 30), QColor(100, 100, 255));
        QCOMPARE(pic.pixelColor(100, 2), QColor(27, 30, 34));

        p.histogramChannel = 2;
        const QImage green = HistogramThread::drawHistogram(p, QSize(256, 100));
        QCOMPARE(green.pixelColor(100, 99), QColor(220, 220, 220));
        // Green holds 5 at level 20, so its bar ends below row 30 and the background shows.
        QCOMPARE(green.pixelColor(20, 30), QColor(27, 30, 34));
    }

    void ditherRange()
    {
        int seen[5] = {};
        for (quint32 i = 0; i < 1000; ++i) {
            const int d = HistogramThread::dither(i);
            QVERIFY(d >= -2 && d <= 2);
            // Shifts -2..2 to the indexes 0..4.
            ++seen[d + 2];
            // The same index must give the same offset, otherwise repeated runs could not match.
            QCOMPARE(HistogramThread::dither(i), d);
        }
        for (int n : seen)
            QVERIFY(n > 0);
    }

    void layersScaled()
    {
        const QImage grey = TestSupport::solidImage(10, 10, QColor(50, 50, 50));
        DocumentImages images;
        Preset preset;
        preset.sourceImg = grey;
        LabelPreset label;
        label.size = 20;
        label.pos = QPointF(10, 4);
        // Odd values show how halves are handled: 5 * 0.5 = 2.5 must become 2 and 9 * 0.5 = 4.5
        // must become 4, not 3 and 5.
        label.outline = 5;
        label.shadowShift = 9;
        preset.labelPresets.append(label);
        ClipartPreset clip;
        clip.pos = QPointF(8, 6);
        preset.clipartPresets.append(clip);
        QImage source(grey.size(), QImage::Format_RGB888);
        QImage picture(16, 16, QImage::Format_RGB888);
        HistogramThread thread;
        thread.renderer().setParameters(&images, &preset, QTransform(), &source, 10, 10, false,
                                        QRectF());
        // The factor 0.5 is applied to the layers in the caller's preset itself, which is why the
        // checks read `preset` after the run.
        thread.setParameters(&source, &preset, &picture, 0.5f);
        thread.start();
        thread.wait();
        QCOMPARE(preset.labelPresets[0].size, 10.0f);
        QCOMPARE(preset.labelPresets[0].pos, QPointF(5, 2));
        QCOMPARE(preset.labelPresets[0].outline, 2);
        QCOMPARE(preset.labelPresets[0].shadowShift, 4);
        QCOMPARE(preset.clipartPresets[0].pos, QPointF(4, 3));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
TESSARO_TEST_MAIN(TestHistogramThread)
#include "tst_histogramthread.moc"
