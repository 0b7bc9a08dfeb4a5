/*
 * Samples the pictures that the cut-out view, mode 20, draws for the steps of an object
 * extraction. Each test fills fgExtractPreset, renders through a StageRig and reads pixels at
 * places worked out by hand. Step 1 lays the photo over a checkerboard according to the painted
 * mask, step 2 puts the extracted object on a colour, on the photo or on transparency, and step 3
 * shows the plain photo; the tests of the smoothed mask leave the step at its default. The screen
 * scale and the mask opacity are process-wide, so tests that change them hold a ViewValues object.
 */
#include "testsupport.h"
#include "stagerig.h"

#include "render/cutoutview.h"
#include "app/globals.h"

namespace {

// The two checkerboard colours, grey levels 192 and 128.
const QColor light(Qt::lightGray);
const QColor dark(Qt::darkGray);

// One byte per pixel, where 255 marks the object and 0 the background.
QImage greyMask(int width, int height, int value)
{
    QImage mask(width, height, QImage::Format_Grayscale8);
    mask.fill(value);
    return mask;
}

// Left half object (white), right half background (black).
QImage halfMask(int width, int height)
{
    QImage mask = greyMask(width, height, 0);
    // Goes row by row because scan lines may be padded at the end. A byte is a pixel here, so a
    // width of 32 makes the first 16 columns white.
    for (int y = 0; y < height; ++y)
        memset(mask.scanLine(y), 255, size_t(width / 2));
    return mask;
}

QColor at(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

QImage opaqueObject(int width, int height, QColor color)
{
    return TestSupport::solidImage(width, height, color, QImage::Format_ARGB32);
}

// Restores the process-wide values the tests change.
struct ViewValues {
    // The initialisers read the globals at construction, so the object has to be declared before a
    // test assigns new values. The destructor also runs when a failed check returns early.
    float dpi = dpiFactor;
    int opacity = CutoutView::maskOpacity();
    ~ViewValues()
    {
        dpiFactor = dpi;
        CutoutView::setMaskOpacity(opacity);
    }
};

} // namespace

class TestCutout : public QObject {
    Q_OBJECT
private slots:
    void checkerboardGrowsWithScreenScale_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("tile");
        QTest::addColumn<int>("square");
        QTest::newRow("1") << 1.0f << 20 << 10;
        // The square is 10 times the scale cut to a whole number, 12.5 to 12, while the tile is
        // 25. The second square of a tile is therefore 13 pixels wide, which is why the checks
        // measure from the tile and not from two squares.
        QTest::newRow("1.25") << 1.25f << 25 << 12;
        QTest::newRow("1.5") << 1.5f << 30 << 15;
        QTest::newRow("2") << 2.0f << 40 << 20;
    }
    void checkerboardGrowsWithScreenScale()
    {
        QFETCH(float, scale);
        QFETCH(int, tile);
        QFETCH(int, square);
        ViewValues keep;
        dpiFactor = scale;
        CutoutView::setMaskOpacity(0);

        // At scale 2 the furthest samples are column 60 and row 39, so 90 x 50 holds them all.
        StageRig rig(TestSupport::gradientImage(90, 50));
        rig.preset.mode = 20;
        rig.preset.fgExtractPreset.currStep = 1;
        rig.preset.fgExtractPreset.maskPainted = greyMask(90, 50, 0);
        rig.render();

        // A black mask at opacity 0 leaves the bare checkerboard.
        const QImage &d = rig.destination;
        QCOMPARE(at(d, 0, 0), light);
        QCOMPARE(at(d, square - 1, square - 1), light);
        QCOMPARE(at(d, square, 0), dark);
        QCOMPARE(at(d, tile - 1, 0), dark);
        QCOMPARE(at(d, 0, square), dark);
        QCOMPARE(at(d, square, square), light);
        QCOMPARE(at(d, tile - 1, tile - 1), light);
        QCOMPARE(at(d, tile, 0), light);
        QCOMPARE(at(d, tile + square, 0), dark);
    }

    void maskOpacity_data()
    {
        QTest::addColumn<int>("maskValue");
        QTest::addColumn<int>("opacity");
        QTest::addColumn<int>("photoShare"); // percent of the photo in the result
        // Object pixels show the photo whatever the opacity is; for background pixels the photo's
        // share equals the opacity.
        QTest::newRow("object at default opacity") << 255 << 50 << 100;
        QTest::newRow("object at opacity 0") << 255 << 0 << 100;
        QTest::newRow("background at default opacity") << 0 << 50 << 50;
        QTest::newRow("background at opacity 0") << 0 << 0 << 0;
        QTest::newRow("background at opacity 100") << 0 << 100 << 100;
    }
    void maskOpacity()
    {
        QFETCH(int, maskValue);
        QFETCH(int, opacity);
        QFETCH(int, photoShare);
        ViewValues keep;
        dpiFactor = 1.0f;
        CutoutView::setMaskOpacity(opacity);

        const QColor photo(200, 40, 90);
        StageRig rig(TestSupport::solidImage(40, 30, photo));
        rig.preset.mode = 20;
        rig.preset.fgExtractPreset.currStep = 1;
        rig.preset.fgExtractPreset.maskPainted = greyMask(40, 30, maskValue);
        rig.render();

        const QColor got = at(rig.destination, 3, 3); // a light square
        // Background at opacity 50 over the light square expects red 200 * 0.5 + 192 * 0.5 = 196,
        // green 116 and blue 141, give or take 2 for rounding.
        const double k = photoShare / 100.0;
        QVERIFY2(qAbs(got.red() - (photo.red() * k + light.red() * (1 - k))) <= 2, qPrintable(got.name()));
        QVERIFY2(qAbs(got.green() - (photo.green() * k + light.green() * (1 - k))) <= 2, qPrintable(got.name()));
        QVERIFY2(qAbs(got.blue() - (photo.blue() * k + light.blue() * (1 - k))) <= 2, qPrintable(got.name()));
    }

    void smoothedMaskScalesToThePhoto_data()
    {
        QTest::addColumn<qreal>("visibleX");
        QTest::addColumn<int>("edge");
        QTest::newRow("whole view") << 0.0 << 32;
        // The mask's white half ends at column 16 of 32, which is column 32 of the 64-pixel photo.
        // Scrolled by 16, that edge appears at 32 - 16 = 16.
        QTest::newRow("scrolled right") << 16.0 << 16;
    }
    void smoothedMaskScalesToThePhoto()
    {
        QFETCH(qreal, visibleX);
        QFETCH(int, edge);
        ViewValues keep;
        CutoutView::setMaskOpacity(0);

        const QImage source = TestSupport::solidImage(64, 48, QColor(30, 160, 220));
        StageRig rig(source);
        rig.preset.mode = 20;
        rig.preset.mainImg = source;
        // Kept at half the photo's width.
        rig.preset.fgExtractPreset.maskSmoothed = halfMask(32, 24);
        rig.configure(QTransform(), QRectF(visibleX, 0, 64, 48));
        rig.render();

        // Both samples keep a few pixels away from the edge, where scaling the mask may mix the
        // two sides.
        QCOMPARE(at(rig.destination, edge - 4, 20), QColor(30, 160, 220));
        // Red equals green in both checkerboard greys but not in the photo's (30, 160, 220), so
        // the check holds in either square and at any screen scale.
        QCOMPARE(at(rig.destination, edge + 3, 20).red(), at(rig.destination, edge + 3, 20).green());
    }

    // The smoothed mask is scaled by the ratio of its width to the photo's: without a mask or a
    // photo there is no finite scale, and no mask is drawn.
    void missingSmoothedMaskShowsThePhoto_data()
    {
        QTest::addColumn<bool>("withMask");
        QTest::addColumn<bool>("withMainImage");
        QTest::newRow("no smoothed mask") << false << true;
        QTest::newRow("no main image") << true << false;
        QTest::newRow("neither") << false << false;
    }
    void missingSmoothedMaskShowsThePhoto()
    {
        QFETCH(bool, withMask);
        QFETCH(bool, withMainImage);
        ViewValues keep;
        CutoutView::setMaskOpacity(0);

        const QImage source = TestSupport::gradientImage(40, 30);
        StageRig rig(source);
        rig.preset.mode = 20;
        if (withMainImage)
            rig.preset.mainImg = source;
        // A black mask at opacity 0 would replace the photo with the bare checkerboard, so a mask
        // drawn by mistake could not go unnoticed.
        if (withMask)
            rig.preset.fgExtractPreset.maskSmoothed = greyMask(20, 15, 0);
        rig.render();
        QCOMPARE(rig.destination, source);
    }

    void otherStepsShowThePhoto()
    {
        ViewValues keep;
        CutoutView::setMaskOpacity(0);
        const QImage source = TestSupport::gradientImage(40, 30);
        StageRig rig(source);
        rig.preset.mode = 20;
        rig.preset.fgExtractPreset.currStep = 3;
        // This mask would hide the photo in step 1; step 3 has to ignore it.
        rig.preset.fgExtractPreset.maskPainted = greyMask(40, 30, 0);
        rig.render();
        QCOMPARE(rig.destination, source);
    }

    void compositeBackground_data()
    {
        QTest::addColumn<int>("toneMode");
        QTest::addColumn<bool>("transparent");
        QTest::newRow("plain colour") << 0 << false;
        QTest::newRow("picture") << 1 << false;
        QTest::newRow("transparent, plain colour") << 0 << true;
        QTest::newRow("transparent, picture") << 1 << true;
    }
    void compositeBackground()
    {
        QFETCH(int, toneMode);
        QFETCH(bool, transparent);
        const QImage source = TestSupport::gradientImage(60, 40);
        // Transparent rows need ARGB32, as RGB888 has no alpha channel to hold the empty
        // background.
        StageRig rig(source, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB888);
        rig.preset.mode = 20;
        FgExtractPreset &fg = rig.preset.fgExtractPreset;
        fg.currStep = 2;
        fg.object = opaqueObject(10, 10, QColor(250, 0, 0));
        // The object covers columns 20 to 39 and rows 10 to 29. The samples (30, 20) and (38, 28)
        // lie inside, the second only because of the scaling; (5, 5) and (45, 20) lie outside.
        fg.currRect = QRectF(20, 10, 20, 20); // scaled by 2
        fg.toneMode = toneMode;
        fg.bgColor = rgb8{0, 90, 200};
        fg.transparentRender = transparent;
        rig.render();

        const QImage &d = rig.destination;
        QCOMPARE(at(d, 30, 20), QColor(250, 0, 0));
        QCOMPARE(at(d, 38, 28), QColor(250, 0, 0));
        // Tested before the tone mode, since transparency wins over both the colour and the
        // picture.
        if (transparent) {
            QCOMPARE(at(d, 5, 5).alpha(), 0);
            QCOMPARE(at(d, 45, 20).alpha(), 0);
        } else if (toneMode == 0) {
            QCOMPARE(at(d, 5, 5), QColor(0, 90, 200));
            QCOMPARE(at(d, 45, 20), QColor(0, 90, 200));
        } else {
            QCOMPARE(at(d, 5, 5), at(source, 5, 5));
            QCOMPARE(at(d, 45, 20), at(source, 45, 20));
        }
    }

    void tintTouchesOnlyTheObject_data()
    {
        QTest::addColumn<int>("tone");
        QTest::addColumn<bool>("transparent");
        QTest::newRow("untinted") << 0 << false;
        QTest::newRow("tinted") << 100 << false;
        QTest::newRow("tinted, transparent") << 100 << true;
    }
    void tintTouchesOnlyTheObject()
    {
        QFETCH(int, tone);
        QFETCH(bool, transparent);
        const QImage source = TestSupport::gradientImage(60, 40);
        StageRig rig(source, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB888);
        rig.preset.mode = 20;
        FgExtractPreset &fg = rig.preset.fgExtractPreset;
        fg.currStep = 2;
        fg.object = opaqueObject(10, 10, QColor(120, 120, 120));
        fg.currRect = QRectF(20, 10, 20, 20);
        // Mode 1 keeps the photo as background, so the last check can tell whether the tint
        // spilled out of the object.
        fg.toneMode = 1;
        fg.toneColor = rgb8{255, 0, 0};
        fg.s3Tone = tone;
        fg.transparentRender = transparent;
        rig.render();

        const QImage &d = rig.destination;
        const QColor object = at(d, 30, 20);
        QCOMPARE(object.alpha(), 255);
        if (tone == 0) {
            QCOMPARE(object, QColor(120, 120, 120));
        } else {
            // The margin leaves the exact strength of the tint open. Green and blue have to stay
            // equal because the object is grey and the tint colour has neither.
            QVERIFY2(object.red() > object.green() + 40, qPrintable(object.name()));
            QCOMPARE(object.green(), object.blue());
        }
        if (transparent)
            QCOMPARE(at(d, 5, 5).alpha(), 0);
        else
            QCOMPARE(at(d, 5, 5), at(source, 5, 5));
    }

    void objectRotatesAboutItsCentre()
    {
        const QImage source = TestSupport::solidImage(60, 50, QColor(0, 0, 0));
        StageRig rig(source);
        rig.preset.mode = 20;
        FgExtractPreset &fg = rig.preset.fgExtractPreset;
        fg.currStep = 2;
        fg.toneMode = 1;
        fg.object = opaqueObject(10, 4, QColor(255, 255, 255));
        fg.currRect = QRectF(20, 20, 20, 8); // 20 x 8 around (30, 24) before the turn
        fg.angle = 90;
        rig.render();

        const QImage &d = rig.destination;
        // After the quarter turn the object covers columns 26 to 33 and rows 14 to 33. The first
        // two samples are covered only after the turn, the last two only before it.
        QCOMPARE(at(d, 30, 16), QColor(255, 255, 255));
        QCOMPARE(at(d, 30, 32), QColor(255, 255, 255));
        QCOMPARE(at(d, 22, 24), QColor(0, 0, 0));
        QCOMPARE(at(d, 38, 24), QColor(0, 0, 0));
    }

    void viewOffsetMovesTheObject()
    {
        // A preview scrolled into the photo: the view transform's negative offset shifts the
        // object, a positive one (photo smaller than the view) is already in the target image.
        const QImage source = TestSupport::solidImage(60, 40, QColor(0, 0, 0));
        StageRig rig(source);
        rig.preset.mode = 20;
        FgExtractPreset &fg = rig.preset.fgExtractPreset;
        fg.currStep = 2;
        fg.toneMode = 1;
        fg.object = opaqueObject(10, 10, QColor(255, 255, 255));
        fg.currRect = QRectF(20, 10, 10, 10);
        rig.configure(QTransform::fromTranslate(-5, 12), QRectF());
        rig.render();

        const QImage &d = rig.destination;
        // The -5 moves the object to columns 15 to 24, while the +12 is left out and the rows stay
        // 10 to 19. Had it been added, the rows would be 22 to 31 and this pixel black.
        QCOMPARE(at(d, 16, 11), QColor(255, 255, 255));
        QCOMPARE(at(d, 24, 19), QColor(255, 255, 255));
        // Column 26 is inside the object's unshifted place, 20 to 29, so black here shows that the
        // object moved and did not grow.
        QCOMPARE(at(d, 26, 11), QColor(0, 0, 0));
        QCOMPARE(at(d, 16, 21), QColor(0, 0, 0));
    }
};

TESSARO_TEST_MAIN(TestCutout)
#include "tst_cutout.moc"
