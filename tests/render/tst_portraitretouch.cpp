/*
 * Runs the portrait stage of the renderer on generated pictures and checks which pixels change, in
 * which direction and by how much. A test builds a synthetic face, gives it rectangular part
 * masks, sets one or more retouch values and passes the record to renderPortrait, which switches
 * on a single stage and hands back the working image. The result is then compared with the source
 * pixel by pixel or by mean lightness and saturation. The exposure tables are installed once for
 * all tests, while the Tuning switches are global and are put back after each test row.
 */
#include "testsupport.h"

#include "render/colorroutines.h"
#include "render/cpurendererthread.h"
#include "presets/preset.h"
#include "app/tuning.h"

#include <QtMath>

#include <atomic>
#include <cstdlib>

namespace {

// A textured skin-like picture whose lightness runs from 20 to 240 across every 12-pixel cell,
// so each part mask covers highlights, mid tones and dark tones.
QImage skinPhoto(int width = 64, int height = 48)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        // Hue stays within 12..31 and saturation within 80..169. Lightness depends on the column
        // alone: x % 12 = 0 gives 20 and x % 12 = 11 gives 240.
        for (int x = 0; x < width; ++x)
            hslToRgb(12 + (x * 5 + y * 3) % 20, 80 + (x * y * 7) % 90, 20 + (x % 12) * 20,
                     row + 3 * x);
    }
    return image;
}

// Every lightness 0..255 (twelve times, with varying saturation and hue).
QImage lightnessRamp()
{
    // 64 × 48 is 3072 pixels, exactly twelve runs of 256, so i % 256 meets each lightness equally
    // often. Another size would break that.
    QImage image(64, 48, QImage::Format_RGB888);
    for (int y = 0; y < 48; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < 64; ++x) {
            const int i = y * 64 + x;
            hslToRgb(10 + i % 30, 40 + (i / 256) * 15, i % 256, row + 3 * x);
        }
    }
    return image;
}

// A rectangle of one even strength, placed at the rectangle's top left corner in the working
// image. 255 is full strength; 0 gives a mask that exists but lets nothing through.
FaceMask solidMask(const QRect &rect, int value = 255)
{
    FaceMask m;
    m.mask = QImage(rect.size(), QImage::Format_Grayscale8);
    m.mask.fill(value);
    m.pos = rect.topLeft();
    return m;
}

// Cell of mask slot i in a five-by-three grid over a 64 × 48 picture.
QRect slotRect(int slot)
{
    // Cells are 10 × 12 pixels with gaps between them, so a changed pixel belongs to one slot at
    // most. Slot 7 gives column 2, row 1, thus x 26..35 and y 18..29. Every cell starts at x % 12
    // = 2 and so spans lightness 60 to 240. Fifteen slots fit.
    return QRect((slot % 5) * 12 + 2, (slot / 5) * 16 + 2, 10, 12);
}

// A detected face: 68 landmarks on an ellipse, its polygons and measured colours; masks are set
// by each test.
Face syntheticFace()
{
    Face face;
    for (int i = 0; i < Face::LandmarkCount; ++i) {
        // Landmarks are fractions of the picture size. Index 0 has angle 0 and lies at (0.8, 0.5),
        // the point faceOutlinesDrawnWhenSwitchedOn probes.
        const qreal t = 2 * M_PI * i / Face::LandmarkCount;
        face.landmarks.append(QPointF(0.5 + 0.3 * qCos(t), 0.5 + 0.35 * qSin(t)));
    }
    face.buildPartPolygons();
    // The tests with negative skin glare expect exactly this colour, written out there as
    // QColor(190, 140, 110), so the two must change together.
    face.skinColor = rgb8{190, 140, 110};
    face.cheekColor1 = rgb8{180, 120, 100};
    face.cheekColor2 = rgb8{170, 125, 105};
    face.wrinklesMask = QImage(40, 30, QImage::Format_Grayscale8);
    face.wrinklesMask.fill(255);
    return face;
}

// Leaves the eighteen retouch values at their defaults. The row "all eighteen at 0" relies on
// those defaults being 0, since it sets none itself.
GlamourPreset portraitOf(const Face &face)
{
    GlamourPreset g;
    g.face = face;
    g.skinToneColor = rgb8{200, 150, 120};
    return g;
}

using Value = int GlamourPreset::*;

// The data tables name values by their position here, for example 15 for skinRedness and 16 for
// skinGlare. Inserting or moving an entry silently shifts all those rows to other values.
const Value kValues[18] = {
    &GlamourPreset::eyesContrast,   &GlamourPreset::eyesSharpness, &GlamourPreset::eyesShadow,
    &GlamourPreset::browsContrast,  &GlamourPreset::browsSharpness, &GlamourPreset::lipsContrast,
    &GlamourPreset::lipsHue,        &GlamourPreset::lipsSaturation, &GlamourPreset::lipsSharpness,
    &GlamourPreset::lipsLightness,  &GlamourPreset::lipsGlare,     &GlamourPreset::teethWhiteness,
    &GlamourPreset::skinSmooth,     &GlamourPreset::wrinkles,      &GlamourPreset::skinTone,
    &GlamourPreset::skinRedness,    &GlamourPreset::skinGlare,     &GlamourPreset::skinLighting};

void setAll(GlamourPreset &g, int value)
{
    for (Value v : kValues)
        g.*v = value;
}

// Runs the portrait stage alone on `source` and returns the edited working image.
QImage renderPortrait(const QImage &source, const QVector<GlamourPreset> &faces,
                      const QTransform &transform = QTransform(),
                      const QTransform &overlay = QTransform(), QSize outputSize = QSize())
{
    // A default QSize is invalid, which here means the size of the source.
    if (!outputSize.isValid())
        outputSize = source.size();
    DocumentImages images;
    images[DocumentImage::Source] = source;
    Preset preset;
    // The stage edits this image in place, and it is what the function returns.
    preset.sourceImg = source;
    preset.glamourPresets = faces;
    CpuRendererThread thread;
    thread.setParameters(&images, &preset, transform, nullptr, outputSize.width(),
                         outputSize.height(), false, QRectF());
    thread.setOverlayTransform(overlay);
    // The flags are positional; the sixth, the only one that is true, is the portrait stage. With
    // the others off, any difference from the source comes from the retouching.
    thread.setStages(false, false, false, false, false, true, false, false, false, false, false);
    thread.start();
    // The thread works on pointers to the local images and preset, so it has to end before they go
    // out of scope and before the result is read.
    thread.wait();
    return preset.sourceImg;
}

QVector<GlamourPreset> one(const GlamourPreset &g)
{
    return QVector<GlamourPreset>{g};
}

// Pixels that differ between a and b, as a list of positions.
QVector<QPoint> changedPixels(const QImage &a, const QImage &b)
{
    // Walks over the size of a, so b must be at least as large.
    QVector<QPoint> out;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                out.append(QPoint(x, y));
    return out;
}

// Reads three bytes per pixel, so the image has to be RGB888.
int lightnessAt(const QImage &image, int x, int y)
{
    int h, s, l;
    rgbToHsl(image.constScanLine(y) + 3 * x, h, s, l);
    return l;
}

// Exposure response tables as the document's opening state would supply them.
bool testExposureTables(ExposurePreset &initial)
{
    // The two tables mirror each other: up starts at 1 and falls by 1/255 per entry, down starts
    // at 0 and rises by as much, and together they give 1.
    initial.up.resize(ExposurePreset::LutSize);
    initial.down.resize(ExposurePreset::LutSize);
    for (int i = 0; i < ExposurePreset::LutSize; ++i) {
        initial.up[i] = 1.0f - i / 255.0f;
        initial.down[i] = i / 255.0f;
    }
    return true;
}

struct MeanHsl {
    double s = 0, l = 0;
};

// Averages over the rectangle, including its last row and column, since QRect's right() and
// bottom() still lie inside it. The rectangle must be non-empty and within the picture, or the
// division has no pixels to count. Hue is left out: it is an angle, and 359 and 1 would average to
// 180.
MeanHsl meanHsl(const QImage &image, const QRect &rect)
{
    MeanHsl m;
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            int h, s, l;
            rgbToHsl(image.constScanLine(y) + 3 * x, h, s, l);
            m.s += s;
            m.l += l;
            ++n;
        }
    m.s /= n;
    m.l /= n;
    return m;
}

} // namespace

class TestPortraitRetouch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ExposurePreset::setInitialSource(testExposureTables); }
    void cleanupTestCase() { ExposurePreset::setInitialSource(nullptr); }
    // Qt Test runs this after every data row, even one that failed halfway, so a switch turned on
    // by one test cannot leak into the next.
    void cleanup() { Tuning::restoreInitialValues(); }

    void valuesThatChangeNothing_data()
    {
        QTest::addColumn<int>("valueIndex");
        QTest::addColumn<int>("value");
        // Index -1 means that no value is set and the record keeps its defaults.
        QTest::newRow("all eighteen at 0") << -1 << 0;
        QTest::newRow("skin redness below 0") << 15 << -60;
    }
    void valuesThatChangeNothing()
    {
        QFETCH(int, valueIndex);
        QFETCH(int, value);
        Face face = syntheticFace();
        // Every mask covers the whole picture at partial strength, so a value that had any effect
        // would show somewhere.
        for (int slot = 0; slot < Face::MaskCount; ++slot)
            face.masks[slot] = solidMask(QRect(0, 0, 64, 48), 200);
        GlamourPreset g = portraitOf(face);
        if (valueIndex >= 0)
            g.*kValues[valueIndex] = value;
        const QImage source = skinPhoto();
        QCOMPARE(renderPortrait(source, one(g)), source);
    }

    // Each value works under its own part masks and nowhere else.
    void eachValueStaysUnderItsMasks_data()
    {
        QTest::addColumn<int>("valueIndex");
        QTest::addColumn<int>("value");
        QTest::addColumn<QVector<int>>("partSlots");
        QTest::newRow("eyesContrast") << 0 << 60 << QVector<int>{4, 5, 12, 13};
        QTest::newRow("eyesSharpness") << 1 << 60 << QVector<int>{4, 5};
        QTest::newRow("eyesShadow") << 2 << 60 << QVector<int>{6, 7};
        QTest::newRow("browsContrast") << 3 << 60 << QVector<int>{2, 3};
        QTest::newRow("browsSharpness") << 4 << 60 << QVector<int>{2, 3};
        QTest::newRow("lipsContrast") << 5 << 60 << QVector<int>{8};
        QTest::newRow("lipsHue") << 6 << 60 << QVector<int>{8};
        QTest::newRow("lipsSaturation") << 7 << -60 << QVector<int>{8};
        QTest::newRow("lipsSharpness") << 8 << 60 << QVector<int>{8};
        QTest::newRow("lipsLightness") << 9 << 60 << QVector<int>{8};
        QTest::newRow("lipsGlare") << 10 << 60 << QVector<int>{8};
        QTest::newRow("teethWhiteness") << 11 << 60 << QVector<int>{14};
        QTest::newRow("skinSmooth") << 12 << 80 << QVector<int>{0};
        QTest::newRow("wrinkles") << 13 << 100 << QVector<int>{1};
        // Same index and value as the row above. The test tells the two apart by this name, so the
        // name and the comparison in the test must stay equal.
        QTest::newRow("wrinkles with smoothing") << 13 << 100 << QVector<int>{1};
        // The shading layer is drawn at mask 11's place through the skin mask's alpha.
        QTest::newRow("skinTone") << 14 << 60 << QVector<int>{0, 11};
        QTest::newRow("skinRedness") << 15 << 60 << QVector<int>{9};
        QTest::newRow("skinGlare above 0") << 16 << 60 << QVector<int>{10};
        QTest::newRow("skinGlare below 0") << 16 << -60 << QVector<int>{10};
        QTest::newRow("skinLighting") << 17 << 60 << QVector<int>{0};
    }
    void eachValueStaysUnderItsMasks()
    {
        QFETCH(int, valueIndex);
        QFETCH(int, value);
        QFETCH(QVector<int>, partSlots);
        Face face = syntheticFace();
        // Each slot has a cell of its own, so the position of a changed pixel tells which mask let
        // it through.
        for (int slot = 0; slot < Face::MaskCount; ++slot)
            face.masks[slot] = solidMask(slotRect(slot));
        GlamourPreset g = portraitOf(face);
        g.*kValues[valueIndex] = value;
        if (QByteArray(QTest::currentDataTag()) == "wrinkles with smoothing")
            g.skinSmooth = 80; // smooths under the wrinkle mask, not the skin mask
        const QImage source = skinPhoto();
        const QImage result = renderPortrait(source, one(g));

        const QVector<QPoint> changed = changedPixels(source, result);
        QVERIFY(!changed.isEmpty());
        // No pixel may change outside the listed cells; the loop after this one checks the
        // reverse, that each listed cell has at least one change. Together they fail both for a
        // mask too many and for a mask too few.
        for (const QPoint &p : changed) {
            bool inside = false;
            for (int slot : partSlots)
                inside = inside || slotRect(slot).contains(p);
            if (!inside)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 changed outside the part masks")
                                     .arg(p.x())
                                     .arg(p.y())));
        }
        for (int slot : partSlots) {
            bool touched = false;
            for (const QPoint &p : changed)
                touched = touched || slotRect(slot).contains(p);
            QVERIFY2(touched,
                     qPrintable(QStringLiteral("nothing changed under mask %1").arg(slot)));
        }
    }

    // Records that are no face (no skin mask, no 68 landmarks) are skipped and the next face is
    // still retouched.
    void faceRecordsWithoutFaceAreSkipped_data()
    {
        QTest::addColumn<int>("landmarks");
        QTest::addColumn<bool>("skinMask");
        QTest::newRow("null skin mask") << 68 << false;
        QTest::newRow("no landmarks (reset record)") << 0 << true;
        QTest::newRow("too few landmarks") << 20 << true;
        QTest::newRow("default record") << 0 << false;
    }
    void faceRecordsWithoutFaceAreSkipped()
    {
        QFETCH(int, landmarks);
        QFETCH(bool, skinMask);
        Face bad = syntheticFace();
        // 68 leaves the landmarks as they are, while 20 and 0 cut the list short.
        bad.landmarks.resize(landmarks);
        // The bad record gets the left half of the picture and the good one the right half, so
        // each half shows what became of its own record.
        for (int slot = 0; slot < Face::MaskCount; ++slot)
            bad.masks[slot] = solidMask(QRect(0, 0, 32, 48));
        if (!skinMask)
            bad.masks[Face::skinMask] = FaceMask();
        const bool defaultRecord = QByteArray(QTest::currentDataTag()) == "default record";
        // In this row the record built above is dropped altogether for a default one, without
        // masks or landmarks.
        GlamourPreset badRecord = defaultRecord ? GlamourPreset() : portraitOf(bad);
        // Strong values throughout, so that a record processed by mistake would leave visible
        // traces.
        setAll(badRecord, 60);

        Face good = syntheticFace();
        for (int slot = 0; slot < Face::MaskCount; ++slot)
            good.masks[slot] = solidMask(QRect(32, 0, 32, 48));
        GlamourPreset goodRecord = portraitOf(good);
        goodRecord.skinGlare = -133;

        const QImage source = skinPhoto();
        // The bad record comes first: stopping at it, instead of skipping it, would leave the
        // right half unpainted and fail the colour check.
        const QImage result = renderPortrait(source, {badRecord, goodRecord});
        QCOMPARE(result.copy(0, 0, 32, 48), source.copy(0, 0, 32, 48));
        QCOMPARE(result.pixelColor(40, 20), QColor(190, 140, 110));

        // With the face outlines on, such a record draws none (and reads no landmark).
        Tuning::showFrame = true;
        QCOMPARE(renderPortrait(source, one(badRecord)), source);
    }

    void skinGlareLiftsOnlyHighlights_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("20") << 20;
        QTest::newRow("80") << 80;
        QTest::newRow("200") << 200;
    }
    void skinGlareLiftsOnlyHighlights()
    {
        QFETCH(int, value);
        Face face = syntheticFace();
        // A record without a skin mask is skipped, so a small one in the corner keeps the face
        // valid. The effect under test uses the glare mask, which covers the whole picture.
        face.masks[Face::skinMask] = solidMask(QRect(0, 0, 4, 4));
        face.masks[Face::glareMask] = solidMask(QRect(0, 0, 64, 48));
        GlamourPreset g = portraitOf(face);
        g.skinGlare = value;
        const QImage source = lightnessRamp();
        const QImage result = renderPortrait(source, one(g));
        int lifted = 0;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const int before = lightnessAt(source, x, y);
                // Below 176 the pixels must be identical to the bit, with no rounding allowance.
                if (before < 176) {
                    QCOMPARE(result.pixel(x, y), source.pixel(x, y));
                    continue;
                }
                const int after = lightnessAt(result, x, y);
                // Between 176 and 219 the amount of the lift is left open; the pixel just may not
                // get darker by more than one rounding step.
                QVERIFY(after >= before - 1);
                // With value 20 a lightness of 220 should become 227. With 200 the lift is 70, and
                // 220 + 70 is capped at 255.
                if (before >= 220) {
                    // The full lift from 220 on, within the byte conversions' rounding.
                    const int expected = qMin(255, before + int(value * 0.35f));
                    QVERIFY2(qAbs(after - expected) <= 2,
                             qPrintable(QStringLiteral("L %1 -> %2, expected %3")
                                            .arg(before).arg(after).arg(expected)));
                }
                // Counts the brightened pixels, so that a stage that does nothing cannot pass.
                lifted += after > before;
            }
        QVERIFY(lifted > 0);
    }

    void negativeSkinGlarePaintsSkinColour_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("-133 paints fully") << -133;
        QTest::newRow("-400 is no more than fully") << -400;
    }
    void negativeSkinGlarePaintsSkinColour()
    {
        QFETCH(int, value);
        Face face = syntheticFace();
        face.masks[Face::skinMask] = solidMask(QRect(0, 0, 4, 4));
        face.masks[Face::glareMask] = solidMask(QRect(10, 10, 20, 20));
        GlamourPreset g = portraitOf(face);
        g.skinGlare = value;
        const QImage source = skinPhoto();
        const QImage result = renderPortrait(source, one(g));
        // The mask covers 10..29 in both directions: the first two probes are its opposite
        // corners, and (30, 30) is the first diagonal pixel beyond it.
        QCOMPARE(result.pixelColor(10, 10), QColor(190, 140, 110));
        QCOMPARE(result.pixelColor(29, 29), QColor(190, 140, 110));
        QCOMPARE(result.pixel(30, 30), source.pixel(30, 30));
    }

    void eyeContrastLeavesLightTones()
    {
        Face face = syntheticFace();
        face.masks[Face::skinMask] = solidMask(QRect(0, 0, 4, 4));
        face.masks[Face::eyeMask1] = solidMask(QRect(0, 0, 64, 48));
        GlamourPreset g = portraitOf(face);
        g.eyesContrast = 100;
        const QImage source = skinPhoto();
        const QImage result = renderPortrait(source, one(g));
        int darkChanged = 0;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const uchar *p = source.constScanLine(y) + 3 * x;
                const int avg = (p[0] + p[1] + p[2]) / 3;
                // Averages of 150 and above must stay exactly as they were, and some pixels at 100
                // or below must change. What happens between 101 and 149 is not checked.
                if (avg >= 150)
                    QCOMPARE(result.pixel(x, y), source.pixel(x, y));
                else if (avg <= 100)
                    darkChanged += result.pixel(x, y) != source.pixel(x, y);
            }
        QVERIFY(darkChanged > 0);
    }

    void wrinkleBlendSparesCropBorder()
    {
        Face face = syntheticFace();
        face.masks[Face::skinMask] = solidMask(QRect(0, 0, 4, 4));
        face.masks[Face::skinCoreMask] = solidMask(QRect(8, 6, 40, 30));
        GlamourPreset g = portraitOf(face);
        g.wrinkles = 100;
        const QImage source = skinPhoto();
        const QImage result = renderPortrait(source, one(g));
        const QRect crop(8, 6, 40, 30);
        int inner = 0;
        // The crop is the mask's rectangle, x 8..47 and y 6..35. Changes must stay off its
        // outermost ring, that is off columns 8 and 47 and rows 6 and 35.
        for (const QPoint &p : changedPixels(source, result)) {
            QVERIFY(crop.contains(p));
            QVERIFY(p.x() != crop.left() && p.x() != crop.right());
            QVERIFY(p.y() != crop.top() && p.y() != crop.bottom());
            ++inner;
        }
        QVERIFY(inner > 0);
    }

    // Skin levels with a zero range have nothing to stretch to: the levels are skipped rather
    // than dividing by zero.
    void skinLevelsSkipZeroRange()
    {
        Face face = syntheticFace();
        face.masks[Face::skinMask] = solidMask(QRect(4, 4, 40, 30));
        GlamourPreset g = portraitOf(face);
        g.skinTone = 100;
        const QImage source = skinPhoto();
        // The reference: full skin tone with the levels the synthetic face starts with.
        const QImage identityLevels = renderPortrait(source, one(g));

        g.face.colorBalance.dark = rgb8{40, 30, 20};
        // Only red has a zero range, yet the result must equal the reference although dark differs
        // too. One zero channel thus switches off the levels for all three.
        g.face.colorBalance.range = rgb8{0, 200, 200};
        QCOMPARE(renderPortrait(source, one(g)), identityLevels);

        // The counter-check: with no zero range the same dark values do change the picture, so the
        // equality above does not come from levels being ignored altogether.
        g.face.colorBalance.range = rgb8{200, 200, 200};
        QVERIFY(renderPortrait(source, one(g)) != identityLevels);
    }

    void valueDirection_data()
    {
        QTest::addColumn<int>("valueIndex");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("lightness"); // sign of the change of the mean lightness, 0: any
        QTest::addColumn<int>("saturation");
        QTest::newRow("skin lighting brightens") << 17 << 90 << 0 << 1 << 0;
        QTest::newRow("skin lighting darkens") << 17 << -90 << 0 << -1 << 0;
        // Whitening has to raise the mean lightness and lower the mean saturation at once.
        QTest::newRow("teeth whiten") << 11 << 80 << 14 << 1 << -1;
        QTest::newRow("lips lighter") << 9 << 90 << 8 << 1 << 0;
        QTest::newRow("lips paler") << 7 << -100 << 8 << 0 << -1;
        QTest::newRow("lips richer") << 7 << 100 << 8 << 0 << 1;
    }
    void valueDirection()
    {
        QFETCH(int, valueIndex);
        QFETCH(int, value);
        QFETCH(int, slot);
        QFETCH(int, lightness);
        QFETCH(int, saturation);
        const QRect area(4, 4, 40, 30);
        Face face = syntheticFace();
        // Set before the slot under test, because that slot can be 0, the skin mask itself; the
        // large mask then replaces this small one. In the other order the area would shrink to 2 ×
        // 2 pixels.
        face.masks[Face::skinMask] = solidMask(QRect(0, 0, 2, 2));
        face.masks[slot] = solidMask(area);
        GlamourPreset g = portraitOf(face);
        g.*kValues[valueIndex] = value;
        const QImage source = skinPhoto();
        const MeanHsl before = meanHsl(source, area);
        const MeanHsl after = meanHsl(renderPortrait(source, one(g)), area);
        // Multiplying by the expected sign lets one check serve both directions: a change of -3
        // with sign -1 gives 3, which passes. The mean has to move by more than one unit, so
        // rounding noise is not enough.
        if (lightness)
            QVERIFY2((after.l - before.l) * lightness > 1.0,
                     qPrintable(QStringLiteral("L %1 -> %2").arg(before.l).arg(after.l)));
        if (saturation)
            QVERIFY2((after.s - before.s) * saturation > 1.0,
                     qPrintable(QStringLiteral("S %1 -> %2").arg(before.s).arg(after.s)));
    }

    // Masks are in working-image pixels and follow the view transform and the overlay transform;
    // a mask outside the rendered area does nothing.
    void maskPlacement_data()
    {
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<QTransform>("overlay");
        QTest::addColumn<QSize>("renderSize");
        // The rectangle where the skin colour must appear, in pixels of the rendered image. The
        // mask itself is always at (20, 10) with size 20 × 16.
        QTest::addColumn<QRect>("painted");
        QTest::newRow("identity") << QTransform() << QTransform() << QSize(64, 48)
                                  << QRect(20, 10, 20, 16);
        QTest::newRow("half-size view") << QTransform::fromScale(0.5, 0.5) << QTransform()
                                        << QSize(32, 24) << QRect(10, 5, 10, 8);
        QTest::newRow("scaled overlay") << QTransform() << QTransform::fromScale(0.5, 0.5)
                                        << QSize(32, 24) << QRect(10, 5, 10, 8);
        // x: 20 × 2 - 36 = 4, y: 10 × 2 - 16 = 4, and the size doubles to 40 × 32.
        QTest::newRow("zoomed in, scrolled")
            << QTransform(2, 0, 0, 2, -36, -16) << QTransform() << QSize(64, 48)
            << QRect(4, 4, 40, 32);
        // The mask lands at x = 20 × 2 - 200 = -160 with a width of 40, left of the view. The
        // empty rectangle contains no point, so every pixel must equal the source.
        QTest::newRow("scrolled off the view")
            << QTransform(2, 0, 0, 2, -200, -16) << QTransform() << QSize(64, 48) << QRect();
    }
    void maskPlacement()
    {
        QFETCH(QTransform, transform);
        QFETCH(QTransform, overlay);
        QFETCH(QSize, renderSize);
        QFETCH(QRect, painted);
        Face face = syntheticFace();
        // A skin mask of strength 0 is still not null: the record counts as a face, but nothing is
        // painted through this mask.
        face.masks[Face::skinMask] = solidMask(QRect(0, 0, 1, 1), 0);
        face.masks[Face::glareMask] = solidMask(QRect(20, 10, 20, 16));
        GlamourPreset g = portraitOf(face);
        g.skinGlare = -133;
        const QImage source = skinPhoto(renderSize.width(), renderSize.height());
        // The output size stays 64 × 48 in every row, while the picture being retouched may be
        // only 32 × 24.
        const QImage result = renderPortrait(source, one(g), transform, overlay, QSize(64, 48));
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                if (painted.contains(x, y))
                    QCOMPARE(result.pixelColor(x, y), QColor(190, 140, 110));
                else
                    QCOMPARE(result.pixel(x, y), source.pixel(x, y));
            }
    }

    // The developer switches show where a mask lies: white, or black for the glare mask, at 75 %.
    void maskDisplaySwitches_data()
    {
        QTest::addColumn<int>("switchIndex");
        QTest::addColumn<int>("valueIndex");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("fill");
        QTest::newRow("redness mask") << 0 << 15 << 9 << 255;
        QTest::newRow("glare mask") << 1 << 16 << 10 << 0;
        QTest::newRow("eye masks") << 2 << 1 << 4 << 255;
    }
    void maskDisplaySwitches()
    {
        QFETCH(int, switchIndex);
        QFETCH(int, valueIndex);
        QFETCH(int, slot);
        QFETCH(int, fill);
        // In the order that switchIndex counts in the data table.
        std::atomic<bool> *switches[] = {&Tuning::showRednessMask, &Tuning::showGlareMask,
                                         &Tuning::showEyesMask};
        *switches[switchIndex] = true;
        Face face = syntheticFace();
        face.masks[Face::skinMask] = solidMask(QRect(0, 0, 1, 1), 0);
        face.masks[slot] = solidMask(QRect(10, 10, 20, 20));
        GlamourPreset g = portraitOf(face);
        // A value whose own change is nil on the probed pixel: redness at opacity 0, a glare lift
        // on a dark pixel, a sharpening of 1.
        g.*kValues[valueIndex] = valueIndex == 15 ? -10 : 1;
        const QImage source = skinPhoto();
        const QImage result = renderPortrait(source, one(g));
        const int x = 12, y = 12; // lightness 20 + 0 × 20: dark
        for (int c = 0; c < 3; ++c) {
            const int before = source.constScanLine(y)[3 * x + c];
            // At 75 % a channel of 100 goes to 216 for white and to 25 for black. The check allows
            // 2 either way for rounding.
            const int expected = before + qRound((fill - before) * 0.75);
            QVERIFY(qAbs(result.constScanLine(y)[3 * x + c] - expected) <= 2);
        }
        // The mask ends at 29, so this pixel must show no overlay.
        QCOMPARE(result.pixel(35, 35), source.pixel(35, 35));
    }

    void faceOutlinesDrawnWhenSwitchedOn()
    {
        Face face = syntheticFace();
        face.masks[Face::skinMask] = solidMask(QRect(0, 0, 1, 1), 0);
        const QImage source = skinPhoto();
        // With the switch off this record changes nothing, so the difference found below comes
        // from the outlines alone.
        QCOMPARE(renderPortrait(source, one(portraitOf(face))), source);
        Tuning::showFrame = true;
        const QImage result = renderPortrait(source, one(portraitOf(face)));
        // Jaw landmark 0 lies at (0.8, 0.5) of the picture.
        const QColor c = result.pixelColor(qRound(0.8 * 64), 24);
        QVERIFY(c.green() > c.red() && c.green() > c.blue());
        // The centre of the ellipse, away from the landmarks, must stay free of any line.
        QCOMPARE(result.pixel(32, 24), source.pixel(32, 24));
    }
};

// The .moc file is included after this because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same translation unit.
TESSARO_TEST_MAIN(TestPortraitRetouch)
#include "tst_portraitretouch.moc"
