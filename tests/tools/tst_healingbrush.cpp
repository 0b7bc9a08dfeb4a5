// The healing brush: the inpainting command, what a stroke heals, the border, empty masks,
// earlier healed areas as source, G'MIC failures, a cancelled slow job, and the heal on its own
// with the caller's wait for the job.

#include "regionfixture.h"
#include "wholepictureheal.h"

#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include <cmath>

#include "../shell/modalanswer.h"
#include "algorithms/spotremoval/healingbrush.h"
#include "algorithms/spotremoval/sourcesearch.h"
#include "io/gmicbridge.h"
#include "presets/toolmode.h"
#include "gui/loadingdialog.h"
#include "render/brushstamp.h"

namespace {

// Grey with a little grain, what an old photo's sky or wall looks like.
int plainTone(int x, int y)
{
    return 120 + x / 8 + int((unsigned(x * 7919 + y * 104729) >> 3) % 7) - 3;
}

// A dark fold across the photo (rows 62 to 64) and a white speck below it at (80, 72).
QImage foldAndSpeck(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            int v = plainTone(x, y);
            if (y >= 62 && y <= 64)
                v -= 60;
            if ((x - 80) * (x - 80) + (y - 72) * (y - 72) <= 9)
                v = 250;
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = uchar(std::clamp(v, 0, 255));
        }
    }
    return image;
}

// Two white scratches, 2 px wide, through (First + 0.5, 60) and (100.5, 60), leaning by Lean tenths
// of a pixel across per pixel down, and a white speck at (78, 60) beside the first.
template <int Lean, int First = 86>
QImage scratchesAndSpeck(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            int v = plainTone(x, y);
            for (const double through : {First + 0.5, 100.5})
                if (std::abs(x - through - Lean / 10.0 * (y - 60)) <= 1.0)
                    v += 80;
            if ((x - 78) * (x - 78) + (y - 60) * (y - 60) <= 6)
                v = 250;
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = uchar(std::clamp(v, 0, 255));
        }
    }
    return image;
}

// Black with a white speck of radius 3 at (90.5, 60.5), as dust on a dark print.
const QPointF WhiteSpeck(90.5, 60.5);
QImage whiteSpeckOnBlack(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(WhiteSpeck, 3.0, 3.0);
    return image;
}

// A stroke's region: a thick line between two image points, its mask in its bounding rectangle.
RegionPreset lineStroke(QPointF from, QPointF to, int radius)
{
    const QRect r = QRectF(from, to).normalized().adjusted(-radius, -radius, radius, radius).toAlignedRect();
    RegionPreset stroke;
    stroke.bound.addRect(QRectF(r));
    stroke.mask = QImage(r.size(), QImage::Format_Grayscale8);
    stroke.mask.fill(0);
    QPainter painter(&stroke.mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2 * radius, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(from - QPointF(r.topLeft()), to - QPointF(r.topLeft()));
    return stroke;
}

// A scanned photo's kind of content: soft shading, a few broad light and dark shapes, a thin
// diagonal highlight and grain.
QImage scannedScene(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double shade = 90 + 50 * std::sin(x / 97.0) * std::cos(y / 61.0) + 30 * std::sin((x + 2 * y) / 173.0);
            const int grain = int((unsigned(x * 7919 + y * 104729) >> 4) % 13) - 6;
            const int highlight = std::abs((x - 3 * y) % 211) < 3 ? 60 : 0;
            const int v = int(shade) + grain + highlight;
            row[3 * x] = uchar(std::clamp(v + 20, 0, 255));
            row[3 * x + 1] = uchar(std::clamp(v, 0, 255));
            row[3 * x + 2] = uchar(std::clamp(v - 25, 0, 255));
        }
    }
    return image;
}

// How the heal of a horizontal stroke compares with the undamaged photo over the rows the
// stroke fully covers: the mean error, and the worst column step error (how much more or less
// the heal changes from one column to the next than the photo does, on average down a column).
struct HealError {
    double mean = 0;
    double worstStep = 0;
};
HealError healError(const QImage &heal, const QImage &mask, const QImage &truth, QPoint at)
{
    HealError e;
    qint64 count = 0;
    double sum = 0;
    for (int x = 0; x + 1 < heal.width(); ++x) {
        double step = 0;
        int rows = 0;
        for (int y = 0; y < heal.height(); ++y) {
            if (mask.constScanLine(y)[x] < 255 || mask.constScanLine(y)[x + 1] < 255)
                continue;
            const uchar *h = heal.constScanLine(y) + 3 * x;
            const uchar *t = truth.constScanLine(at.y() + y) + 3 * (at.x() + x);
            for (int c = 0; c < 3; ++c) {
                step += std::abs((int(h[3 + c]) - int(h[c])) - (int(t[3 + c]) - int(t[c])));
                sum += std::abs(int(h[c]) - int(t[c]));
            }
            ++rows;
        }
        if (rows > 0)
            e.worstStep = std::max(e.worstStep, step / (3.0 * rows));
        count += 3 * rows;
    }
    e.mean = count > 0 ? sum / double(count) : 0;
    return e;
}

// A real photo of the test data made grey and enlarged, as an old print scanned large; null when
// missing.
QImage enlargedGreyPhoto(const QString &name, QSize size)
{
    const QImage photo(QStringLiteral(TEST_PHOTO_DIR "/") + name);
    if (photo.isNull())
        return QImage();
    return photo.convertToFormat(QImage::Format_Grayscale8)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

// A stroke of the tool's soft brush along a line, its mask stamped as the editor stamps it.
RegionPreset brushStroke(QPointF from, QPointF to, float radius)
{
    RegionPreset stroke;
    stroke.brushPreset.size = radius;
    stroke.path.moveTo(from);
    stroke.path.lineTo(to);
    stroke.updateStrokes();
    stroke.renderMask();
    return stroke;
}

// How a heal drawn over the scratched photo through the stroke's mask, as the editor shows it,
// differs from the clean photo where the mask is at least half on: the mean absolute error, and
// the blotches, the RMS of the error blurred by a Gaussian of 6 px (tone laid wrong over whole
// patches, as smears are, not texture).
struct ToneError {
    double mean = 0;
    double blotch = 0;
};
ToneError toneError(const QImage &scratched, const QImage &heal, const RegionPreset &stroke, const QImage &truth)
{
    const QRect r = stroke.bound.boundingRect().toRect();
    QImage shown = scratched.copy();
    {
        QImage layer = heal.convertToFormat(QImage::Format_ARGB32);
        layer.setAlphaChannel(stroke.mask);
        QPainter painter(&shown);
        painter.drawImage(r.topLeft(), layer);
    }
    const int w = r.width(), h = r.height();
    std::vector<double> err(size_t(w) * size_t(h), 0.0), in(err.size(), 0.0);
    ToneError e;
    double count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (stroke.mask.constScanLine(y)[x] < 128 || !truth.rect().contains(r.left() + x, r.top() + y))
                continue;
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            err[i] = qGray(shown.pixel(r.left() + x, r.top() + y)) - qGray(truth.pixel(r.left() + x, r.top() + y));
            in[i] = 1;
            e.mean += std::abs(err[i]);
            ++count;
        }
    const int radius = 18;
    std::vector<double> kernel(2 * radius + 1);
    for (int i = -radius; i <= radius; ++i)
        kernel[size_t(i + radius)] = std::exp(-0.5 * i * i / 36.0);
    const auto blur = [&](const std::vector<double> &v) {
        std::vector<double> across(v.size(), 0.0), out(v.size(), 0.0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int i = std::max(-radius, -x); i <= std::min(radius, w - 1 - x); ++i)
                    across[size_t(y) * size_t(w) + size_t(x)] += kernel[size_t(i + radius)] * v[size_t(y) * size_t(w) + size_t(x + i)];
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int i = std::max(-radius, -y); i <= std::min(radius, h - 1 - y); ++i)
                    out[size_t(y) * size_t(w) + size_t(x)] += kernel[size_t(i + radius)] * across[size_t(y + i) * size_t(w) + size_t(x)];
        return out;
    };
    std::vector<double> weighted(err.size());
    for (size_t i = 0; i < err.size(); ++i)
        weighted[i] = err[i] * in[i];
    const std::vector<double> sum = blur(weighted), weight = blur(in);
    for (size_t i = 0; i < err.size(); ++i)
        if (in[i] > 0)
            e.blotch += (sum[i] / weight[i]) * (sum[i] / weight[i]);
    e.mean /= count;
    e.blotch = std::sqrt(e.blotch / count);
    return e;
}

} // namespace

class TestHealingBrush : public QObject {
    Q_OBJECT
    RegionStage stage;

    // Heals a stroke between two image points with the given brush radius.
    void stroke(QPointF from, QPointF to, float size)
    {
        stage.enter(ToolMode::HealingBrush, size);
        stage.drag(RegionStage::viewPoint(from), RegionStage::viewPoint(to));
    }

private slots:
    void init()
    {
        stage.setUp();
        AppConfig::instance().healingBrushMarkers = false;
    }
    void cleanup() { stage.tearDown(); }

    void commandLine_data()
    {
        QTest::addColumn<float>("lookupFactor");
        QTest::addColumn<float>("blendDecay");
        QTest::addColumn<int>("patchSize");
        QTest::addColumn<QString>("command");
        QTest::newRow("defaults") << 1.9f << 0.05f << 12 << "-inpaint[0] [1],12,16,1.9,1,12,0,0.05,10,1";
        QTest::newRow("six digits") << 2.123456789f << 0.125f << 7 << "-inpaint[0] [1],7,16,2.12346,1,12,0,0.125,10,1";
    }

    void commandLine()
    {
        QFETCH(float, lookupFactor);
        QFETCH(float, blendDecay);
        QFETCH(int, patchSize);
        QFETCH(QString, command);
        InpaintParams params;
        params.lookupFactor = lookupFactor;
        params.blendDecay = blendDecay;
        params.patchSize = patchSize;
        QCOMPARE(HealingBrush::inpaintCommand(params), command);
    }

    void strokeIsHealedAsOneUndoStep_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<int>("radius");
        QTest::newRow("inside, whole photo") << QPointF(30, 30) << QPointF(50, 34) << 99999;
        QTest::newRow("inside, radius 0") << QPointF(30, 30) << QPointF(50, 34) << 0;
        // r reaches past the right and bottom edges: R ends at the last column and row.
        QTest::newRow("bottom right border") << QPointF(90, 58) << QPointF(94, 62) << 99999;
        QTest::newRow("border, radius 3") << QPointF(90, 58) << QPointF(94, 62) << 3;
    }

    void strokeIsHealedAsOneUndoStep()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(int, radius);
        Document *doc = stage.openPhoto(96, 64);
        QVERIFY(doc);
        doc->preset.inpaintParams.radius = radius;
        Engine *engine = Engine::instance();
        const int steps = doc->history.size();
        stroke(from, to, 4.0f);

        QCOMPARE(stage.list().size(), 1);
        const RegionPreset &r = stage.list().first();
        const QRectF b = r.bound.boundingRect();
        const QRect rect(qRound(b.x()), qRound(b.y()), qRound(b.width()), qRound(b.height()));
        QCOMPARE(r.heal.size(), rect.size());
        QCOMPARE(r.heal.format(), QImage::Format_RGB888);
        QCOMPARE(doc->history.size(), steps + 1);
        QVERIFY(engine->historyEnabled);
        // Outside the photo the healed rectangle holds zeros.
        const QImage &photo = doc->preset.mainImg;
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x)
                if (!photo.rect().contains(rect.topLeft() + QPoint(x, y)))
                    QCOMPARE(r.heal.pixel(x, y), qRgb(0, 0, 0));
    }

    void emptyMaskIsDroppedSilently()
    {
        Document *doc = stage.openPhoto(96, 64);
        QVERIFY(doc);
        doc->preset.currentRegion.brushPreset.opacity = 0;
        const int steps = doc->history.size();
        TestSupport::MessageCatcher log;
        stroke(QPointF(30, 30), QPointF(40, 30), 4.0f);
        QVERIFY(stage.list().isEmpty());
        QCOMPARE(doc->history.size(), steps);
        QVERIFY(!log.contains(QStringLiteral("not enouth memory")));
        QVERIFY(Engine::instance()->historyEnabled);
    }

    // An earlier healed area is part of the picture the new stroke is healed from: with radius 0
    // only the stroke's rectangle is cut, all of it inside a red heal, so red fills the stroke.
    void healedAreaIsTheSource()
    {
        Document *doc = stage.openPhoto(96, 64);
        QVERIFY(doc);
        RegionPreset earlier;
        const QRect area(20, 10, 56, 44);
        earlier.path.addRect(QRectF(area));
        earlier.bound.addRect(QRectF(area));
        earlier.mask = QImage(area.size(), QImage::Format_Grayscale8);
        earlier.mask.fill(255);
        earlier.heal = TestSupport::solidImage(area.width(), area.height(), Qt::red);
        doc->preset.healingBrushPreset.append(earlier);
        doc->preset.inpaintParams.radius = 0;

        stroke(QPointF(46, 32), QPointF(50, 32), 3.0f);
        QCOMPARE(stage.list().size(), 2);
        const RegionPreset &healed = stage.list().at(1);
        QVERIFY(!healed.heal.isNull());
        const QColor centre = healed.heal.pixelColor(healed.heal.width() / 2, healed.heal.height() / 2);
        QVERIFY2(centre.red() > 200 && centre.green() < 60 && centre.blue() < 60, qPrintable(centre.name()));
    }

    // A stroke over a white speck a few pixels from a dark fold: the speck goes and no dark
    // streak of the fold comes in.
    void foldNearTheStrokeIsNotCopied()
    {
        Document *doc = stage.openPhoto(161, 121, foldAndSpeck);
        QVERIFY(doc);
        stroke(QPointF(77, 72), QPointF(83, 72), 6.0f);
        QCOMPARE(stage.list().size(), 1);
        const RegionPreset &r = stage.list().first();
        QVERIFY(!r.heal.isNull());
        const QImage mask = r.mask.convertToFormat(QImage::Format_Grayscale8);
        const QPoint at = r.bound.boundingRect().topLeft().toPoint();
        int dark = 0, light = 0, inside = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x) {
                if (mask.constScanLine(y)[x] < 128)
                    continue;
                ++inside;
                const int v = qGray(r.heal.pixel(x, y));
                const int plain = plainTone(at.x() + x, at.y() + y);
                dark += v < plain - 25;
                light += v > plain + 40;
            }
        QVERIFY(inside > 50);
        QCOMPARE(light, 0);
        QVERIFY2(dark == 0, qPrintable(QStringLiteral("%1 of %2 pixels dark").arg(dark).arg(inside)));
    }

    // A stroke over the speck that reaches onto the first scratch: the speck goes, the scratch is
    // not carried on through the stroke, and no light segment of a scratch comes into it.
    void scratchesNearTheStrokeAreNotCopied()
    {
        Document *doc = stage.openPhoto(181, 121, scratchesAndSpeck<0>);
        QVERIFY(doc);
        stroke(QPointF(70, 61), QPointF(92, 61), 4.0f);
        QCOMPARE(stage.list().size(), 1);
        const RegionPreset &r = stage.list().first();
        QVERIFY(!r.heal.isNull());
        const QImage mask = r.mask.convertToFormat(QImage::Format_Grayscale8);
        const QPoint at = r.bound.boundingRect().topLeft().toPoint();
        int light = 0, inside = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x) {
                const int px = at.x() + x;
                if (mask.constScanLine(y)[x] < 128)
                    continue;
                ++inside;
                light += qGray(r.heal.pixel(x, y)) > plainTone(px, at.y() + y) + 30;
            }
        QVERIFY(inside > 50);
        QVERIFY2(light == 0, qPrintable(QStringLiteral("%1 of %2 pixels light").arg(light).arg(inside)));
    }

    // Spot removal on the speck (the first scratch crossing the brush's soft edge, the second one
    // near where the source usually lands), then a healing stroke over the spot: the rendered photo
    // shows no light segment of a scratch where there was none, and the first scratch no gap. The
    // scratches run upright and at slants between the directions the source search tries.
    void spotThenHealingStrokeAddsNoLightSegment_data()
    {
        QTest::addColumn<void *>("photo");
        QTest::addColumn<int>("height"); // the fixture keeps one photo per size
        QTest::addColumn<double>("lean"); // x per y
        QTest::addColumn<double>("first"); // where the first scratch crosses the speck's row
        QTest::addColumn<float>("spot");
        const auto photo = [](QImage (*make)(int, int)) { return reinterpret_cast<void *>(make); };
        QTest::newRow("upright") << photo(scratchesAndSpeck<0>) << 121 << 0.0 << 86.5 << 10.0f;
        QTest::newRow("upright, small brush") << photo(scratchesAndSpeck<0, 84>) << 122 << 0.0 << 84.5 << 8.0f;
        QTest::newRow("11 degrees") << photo(scratchesAndSpeck<2>) << 123 << 0.2 << 86.5 << 10.0f;
        QTest::newRow("17 degrees") << photo(scratchesAndSpeck<3>) << 124 << 0.3 << 86.5 << 10.0f;
        QTest::newRow("22 degrees the other way") << photo(scratchesAndSpeck<-4>) << 125 << -0.4 << 86.5 << 10.0f;
    }
    void spotThenHealingStrokeAddsNoLightSegment()
    {
        QFETCH(void *, photo);
        QFETCH(int, height);
        QFETCH(double, lean);
        QFETCH(double, first);
        QFETCH(float, spot);
        Document *doc = stage.openPhoto(181, height, reinterpret_cast<QImage (*)(int, int)>(photo));
        QVERIFY(doc);
        stage.enter(ToolMode::SpotRemoval, spot);
        stage.click(RegionStage::viewPoint(QPointF(78, 60)));
        QCOMPARE(doc->preset.spotRemovalPreset.size(), 1);
        stroke(QPointF(73, 58), QPointF(79, 62), 4.0f);
        QCOMPARE(doc->preset.healingBrushPreset.size(), 1);

        QImage result = doc->preset.mainImg.copy();
        Engine::instance()->applyPatch(result, doc->preset);
        const QRect touched = (doc->preset.spotRemovalPreset.first().bound.boundingRect()
                               | doc->preset.healingBrushPreset.first().bound.boundingRect())
                                  .toAlignedRect()
                              & result.rect();
        int light = 0, gap = 0;
        for (int y = touched.top(); y <= touched.bottom(); ++y)
            for (int x = touched.left(); x <= touched.right(); ++x) {
                const int v = qGray(result.pixel(x, y));
                // Across from the first scratch's middle.
                const double across = std::abs(x - first - lean * (y - 60));
                if (across <= 0.5)
                    gap += v < plainTone(x, y) + 50;
                else if (across >= 2.5)
                    light += v > plainTone(x, y) + 30;
            }
        QVERIFY2(light == 0, qPrintable(QStringLiteral("%1 light pixels").arg(light)));
        QVERIFY2(gap == 0, qPrintable(QStringLiteral("%1 pixels of the scratch lost").arg(gap)));
    }

    // A dab of the healing brush a pixel or two beside a white speck on black: the heal covers the
    // whole speck, and no grey row of its edge is left in the brush's soft edge.
    void dabBesideAWhiteSpeckCoversIt_data()
    {
        QTest::addColumn<QPointF>("miss");
        QTest::newRow("right on it") << QPointF(0, 0);
        QTest::newRow("one down") << QPointF(0, 1);
        QTest::newRow("two down, one left") << QPointF(-1, 2);
        QTest::newRow("two up, one right") << QPointF(1, -2);
    }
    void dabBesideAWhiteSpeckCoversIt()
    {
        QFETCH(QPointF, miss);
        Document *doc = stage.openPhoto(183, 123, whiteSpeckOnBlack);
        QVERIFY(doc);
        stage.enter(ToolMode::HealingBrush, 8.0f);
        stage.click(RegionStage::viewPoint(WhiteSpeck + miss));
        QCOMPARE(doc->preset.healingBrushPreset.size(), 1);
        QImage result = doc->preset.mainImg.copy();
        Engine::instance()->applyPatch(result, doc->preset);
        int brightest = 0;
        for (int y = 50; y < 72; ++y)
            for (int x = 80; x < 102; ++x)
                brightest = std::max(brightest, qGray(result.pixel(x, y)));
        QVERIFY2(brightest <= 16, qPrintable(QStringLiteral("a pixel of the speck left at %1").arg(brightest)));
    }

    // A long stroke is healed without seams: along a 1200 px scratch the heal changes from column
    // to column as smoothly, and stays as close to the undamaged photo, as one inpainting of the
    // same work area.
    void longStrokeHasNoSeams()
    {
        const QImage truth = scannedScene(1400, 500);
        Document doc;
        doc.preset.mainImg = truth.copy();
        for (int y = 249; y <= 251; ++y)
            for (int x = 100; x <= 1300; ++x)
                doc.preset.mainImg.setPixel(x, y, qRgb(20, 18, 15));
        const RegionPreset stroke = lineStroke(QPointF(100, 250), QPointF(1300, 250), 40);
        const QPoint at = stroke.bound.boundingRect().topLeft().toPoint();

        const HealingBrush::HealResult result = HealingBrush::heal(doc, stroke, {stroke}, HealingBrush::WaitForJob());
        QCOMPARE(int(result.outcome), int(HealingBrush::HealOutcome::Healed));
        const QImage whole = wholePictureHeal(doc.preset.mainImg, stroke, doc.preset.inpaintParams);
        QVERIFY(!whole.isNull());
        const HealError healed = healError(result.heal, stroke.mask, truth, at);
        const HealError onePiece = healError(whole, stroke.mask, truth, at);
        qInfo("mean error %.1f, one piece %.1f; worst column step %.1f, one piece %.1f", healed.mean, onePiece.mean,
              healed.worstStep, onePiece.worstStep);
        QVERIFY(healed.worstStep <= 1.3 * onePiece.worstStep);
        QVERIFY(healed.mean <= 1.1 * onePiece.mean + 1);
    }

    // A long stroke along a white scratch on a large grey photo, seen at 100 %: down through the
    // motorcycle's engine and across the shelves behind it. Its heal stays as close to the clean
    // photo, in the mean and in the tone of whole patches (blotches, light smears), as one
    // inpainting of the same work area, taken over the strokes together.
    void longStrokeOnAPhotoHealsAsOnePiece()
    {
        struct Case {
            const char *photo;
            QSize size;
            QPointF from, to;
            float radius;
        };
        const Case cases[] = {
            {"motorcycle_left.png", QSize(2223, 1500), QPointF(1155, 600), QPointF(1200, 1260), 60},
            {"motorcycle_left.png", QSize(2223, 1500), QPointF(1110, 135), QPointF(1700, 160), 66},
        };
        RegionPreset::setMaskStamp(&BrushStamp::stampRegionMask);
        double meanRatio = 1, blotchRatio = 1;
        for (const Case &c : cases) {
            const QImage truth = enlargedGreyPhoto(QLatin1String(c.photo), c.size);
            if (truth.isNull())
                QSKIP("test photos missing: run scripts/install-deps.sh");
            Document doc;
            doc.preset.mainImg = truth.copy();
            {
                QPainter painter(&doc.preset.mainImg);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
                painter.drawLine(c.from, c.to);
            }
            const RegionPreset stroke = brushStroke(c.from, c.to, c.radius);
            const HealingBrush::HealResult result = HealingBrush::heal(doc, stroke, {stroke}, HealingBrush::WaitForJob());
            QCOMPARE(int(result.outcome), int(HealingBrush::HealOutcome::Healed));
            const QRect area = HealingBrush::workArea(truth.rect(), stroke.bound.boundingRect().toRect(),
                                                      doc.preset.inpaintParams);
            const QImage whole = wholePictureHeal(doc.preset.mainImg, stroke, doc.preset.inpaintParams, area);
            QVERIFY(!whole.isNull());
            const ToneError healed = toneError(doc.preset.mainImg, result.heal, stroke, truth);
            const ToneError onePiece = toneError(doc.preset.mainImg, whole, stroke, truth);
            qInfo("%s: mean error %.2f, one piece %.2f; blotches %.2f, one piece %.2f", c.photo, healed.mean,
                  onePiece.mean, healed.blotch, onePiece.blotch);
            meanRatio *= healed.mean / onePiece.mean;
            blotchRatio *= healed.blotch / onePiece.blotch;
        }
        meanRatio = std::sqrt(meanRatio);
        blotchRatio = std::sqrt(blotchRatio);
        qInfo("against one piece: mean error x%.3f, blotches x%.3f", meanRatio, blotchRatio);
        QVERIFY(meanRatio <= 1.05);
        QVERIFY(blotchRatio <= 1.05);
    }

    // A stroke thicker than a tile's view of the picture: every part of it is inpainted, none
    // given back as it was, so the scratch under its middle goes too.
    void thickStrokeIsHealedThroughout()
    {
        Document doc;
        doc.preset.mainImg = QImage(900, 900, QImage::Format_RGB888);
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 900; ++x) {
                const int v = (y >= 449 && y <= 451 && x >= 150 && x <= 750) ? 20 : plainTone(x, y);
                doc.preset.mainImg.setPixel(x, y, qRgb(v, v, v));
            }
        const RegionPreset stroke = lineStroke(QPointF(300, 450), QPointF(600, 450), 260);
        const HealingBrush::HealResult result = HealingBrush::heal(doc, stroke, {stroke}, HealingBrush::WaitForJob());
        QCOMPARE(int(result.outcome), int(HealingBrush::HealOutcome::Healed));
        const QPoint at = stroke.bound.boundingRect().topLeft().toPoint();
        int dark = 0;
        for (int y = 449; y <= 451; ++y)
            for (int x = 150; x <= 750; ++x)
                dark += qGray(result.heal.pixel(x - at.x(), y - at.y())) < 80;
        QVERIFY2(dark == 0, qPrintable(QStringLiteral("%1 pixels of the scratch left").arg(dark)));
    }

    // G'MIC refuses the arguments: the stroke is dropped with the memory warning.
    void gmicErrorWarnsAndDrops()
    {
        Document *doc = stage.openPhoto(96, 64);
        QVERIFY(doc);
        doc->preset.inpaintParams.patchSize = -5;
        const int steps = doc->history.size();
        QString title, text;
        ModalAnswer<QMessageBox> answer([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        TestSupport::MessageCatcher log;
        stroke(QPointF(30, 30), QPointF(40, 30), 4.0f);
        QVERIFY(answer.done);
        QCOMPARE(title, QStringLiteral("Warning"));
        QCOMPARE(text, QStringLiteral("Not enouth memory"));
        QVERIFY(log.contains(QStringLiteral("ERROR:")));
        QVERIFY(stage.list().isEmpty());
        QCOMPARE(doc->history.size(), steps);
        QVERIFY(Engine::instance()->historyEnabled);
    }

    // The heal on its own: the caller's wait is handed the running job once; giving up ends the
    // heal with nothing, letting the job run out in the background; no wait at all heals too.
    void healWaitsAsTheCallerSays_data()
    {
        QTest::addColumn<bool>("withWait");
        QTest::addColumn<bool>("keepWaiting");
        QTest::addColumn<int>("outcome");
        QTest::newRow("waits") << true << true << int(HealingBrush::HealOutcome::Healed);
        QTest::newRow("gives up") << true << false << int(HealingBrush::HealOutcome::Cancelled);
        QTest::newRow("no wait") << false << false << int(HealingBrush::HealOutcome::Healed);
    }
    void healWaitsAsTheCallerSays()
    {
        QFETCH(bool, withWait);
        QFETCH(bool, keepWaiting);
        QFETCH(int, outcome);
        Document doc;
        doc.preset.mainImg = TestSupport::gradientImage(96, 64).convertToFormat(QImage::Format_RGB888);
        RegionPreset stroke;
        stroke.bound.addRect(QRectF(30, 20, 12, 8));
        stroke.mask = QImage(12, 8, QImage::Format_Grayscale8);
        stroke.mask.fill(255);
        int calls = 0;
        QThread *handed = nullptr;
        HealingBrush::WaitForJob wait;
        if (withWait)
            wait = [&](QThread *worker) {
                ++calls;
                handed = worker;
                return keepWaiting;
            };
        const HealingBrush::HealResult result = HealingBrush::heal(doc, stroke, {stroke}, wait);
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(calls, withWait ? 1 : 0);
        QCOMPARE(handed != nullptr, withWait);
        QCOMPARE(result.heal.size(), result.outcome == HealingBrush::HealOutcome::Healed ? QSize(12, 8) : QSize(0, 0));
        QTRY_COMPARE_WITH_TIMEOUT(HealingBrush::abandonedJobs(), 0, 120000);
    }

    // The job works on the stroke's bounds grown by `radius`, at most by the patch search's reach
    // (the default radius of 99999 no longer means the whole photo), within the photo.
    void workAreaStopsAtTheReach_data()
    {
        QTest::addColumn<QRect>("stroke");
        QTest::addColumn<int>("radius");
        QTest::addColumn<QRect>("area");
        const int reach = HealingBrush::reach(InpaintParams());
        QVERIFY(reach > 100 && reach < 500);
        QTest::newRow("radius 0") << QRect(1000, 800, 60, 20) << 0 << QRect(1000, 800, 60, 20);
        QTest::newRow("radius 7") << QRect(1000, 800, 60, 20) << 7 << QRect(993, 793, 74, 34);
        QTest::newRow("default radius") << QRect(1000, 800, 60, 20) << 99999
                                        << QRect(1000 - reach, 800 - reach, 60 + 2 * reach, 20 + 2 * reach);
        QTest::newRow("near the corner") << QRect(10, 20, 60, 20) << 99999
                                         << QRect(0, 0, 70 + reach, 40 + reach);
        QTest::newRow("past the corner") << QRect(-30, -30, 60, 40) << 99999 << QRect(0, 0, 30 + reach, 10 + reach);
    }
    void workAreaStopsAtTheReach()
    {
        QFETCH(QRect, stroke);
        QFETCH(int, radius);
        QFETCH(QRect, area);
        InpaintParams params;
        params.radius = radius;
        QCOMPARE(HealingBrush::workArea(QRect(0, 0, 6000, 4000), stroke, params), area);
    }

    // Within the reach the bounded job heals exactly as the whole photo did: a long stroke in
    // the middle of a textured photo and one at its corner.
    void boundedAreaHealsAsTheWholePhoto_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<int>("radius");
        QTest::newRow("middle") << QPointF(560, 420) << QPointF(760, 470) << 14;
        QTest::newRow("corner") << QPointF(4, 6) << QPointF(60, 30) << 10;
    }
    void boundedAreaHealsAsTheWholePhoto()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(int, radius);
        Document doc;
        doc.preset.mainImg = RegionStage::texture(1400, 1000);
        const RegionPreset stroke = lineStroke(from, to, radius);
        const QRect r = stroke.bound.boundingRect().toRect();
        QVERIFY(HealingBrush::workArea(doc.preset.mainImg.rect(), r, doc.preset.inpaintParams).width() < 1000);

        const HealingBrush::HealResult result = HealingBrush::heal(doc, stroke, {stroke}, HealingBrush::WaitForJob());
        QCOMPARE(int(result.outcome), int(HealingBrush::HealOutcome::Healed));
        const QImage whole = wholePictureHeal(doc.preset.mainImg, stroke, doc.preset.inpaintParams);
        QVERIFY(!whole.isNull());
        QCOMPARE(result.heal.size(), r.size());
        QVERIFY(result.heal != doc.preset.mainImg.copy(r));
        QCOMPARE(TestSupport::maxChannelDifference(result.heal, whole), 0);
    }

    // Cancel on the busy box of a long job: the stroke is dropped at once without an undo step;
    // G'MIC is told to stop, and the job's images are freed only after its worker has ended.
    void cancelDropsASlowJob()
    {
        Document *doc = stage.openPhoto(4000, 3000);
        QVERIFY(doc);
        const int steps = doc->history.size();
        bool boxSeen = false;
        ModalAnswer<LoadingDialog> answer([&](LoadingDialog *box) {
            boxSeen = true;
            // Answered from inside the box's own loop, as soon as it is up: the job's length
            // on a fast machine must not decide whether the cancel comes in time.
            QPushButton *cancel = box->findChild<QPushButton *>(QStringLiteral("pushButton"));
            QVERIFY(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        // A long, wide stroke: seconds of patch matching, well past the box's half second.
        stroke(QPointF(300, 1500), QPointF(3700, 1500), 200.0f);
        QVERIFY(boxSeen);
        QVERIFY(stage.list().isEmpty());
        QCOMPARE(doc->history.size(), steps);
        QVERIFY(Engine::instance()->historyEnabled);
        QTRY_COMPARE_WITH_TIMEOUT(HealingBrush::abandonedJobs(), 0, 120000);
        // Undo still works afterwards.
        Engine::instance()->undo();
    }
};

TESSARO_TEST_MAIN(TestHealingBrush)
#include "tst_healingbrush.moc"
