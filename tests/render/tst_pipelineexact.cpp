// The colour bands and the blurred copies give the very bytes they gave before they were made
// faster: fixed edit states over a fixed generated photo, compared with checksums taken from the
// plain per-pixel implementation. Any band split gives the same bytes, and a second render (with
// the grain kept from the first) gives the same bytes as the first.

#include "testsupport.h"
#include <QCryptographicHash>
#include <QtTest>

#include "render/blur.h"
#include "render/fxthread.h"
#include "presets/preset.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Smooth gradients, hard edges, every hue, grey pixels, pure black and white and noise.
QImage makePhoto(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    // The seed is fixed and the quint32 arithmetic wraps at 2^32, so every run draws the same
    // noise. The recorded checksums depend on it, as on every constant in this function.
    quint32 state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The top byte is returned because the low bits of such a generator repeat after short
        // periods.
        return state >> 24;
    };
    for (int y = 0; y < h; ++y) {
        uchar *line = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            uchar *p = line + 3 * x;
            // Noise from -12 to 11. There is one draw per pixel in row order, so an extra draw or
            // swapped loops would change the whole picture and all the checksums.
            const int n = int(next() % 24) - 12;
            const int block = ((x / 13) + (y / 7)) % 6;
            // Hue is wrapped into 0..359, which fromHsv requires. Saturation climbs from 40 at the
            // top to 254 at most, and brightness follows a sine between 30 and 230, except in
            // block 0, whose flat 235 makes the hard edges.
            const QColor c = QColor::fromHsv((x * 360 / w + y * 3) % 360, 40 + (y * 215 / h),
                                             block == 0 ? 235 : 30 + int(100 * (1 + std::sin(x * 0.05))));
            // Without the clamp a channel of 5 with noise -12 would wrap to 249.
            p[0] = uchar(qBound(0, c.red() + n, 255));
            p[1] = uchar(qBound(0, c.green() + n, 255));
            p[2] = uchar(qBound(0, c.blue() + n, 255));
            // Every fifth diagonal of block 3 is grey. In row 0, x = 40 gives 280 % 4 = 0, black,
            // and x = 45 gives 315 % 4 = 3, grey 45; x = 51, y = 4 gives 369 % 4 = 1, white.
            if (block == 3 && (x + y) % 5 == 0) // greys, including black and white
                p[0] = p[1] = p[2] = uchar((x * 7 + y * 3) % 4 == 0 ? 0 : ((x * 7 + y * 3) % 4 == 1 ? 255 : (x + y) & 0xFF));
        }
    }
    return img;
}

// Fills an n × n × n table with red running fastest and blue slowest. n must be at least 2, since
// the grid positions divide by n - 1. The wild variant leaves 0..1 on purpose: its red output runs
// from -0.1 to 1.2.
std::shared_ptr<const LutTable> makeLut(int n, bool wild)
{
    std::vector<float> v;
    v.reserve(size_t(3 * n * n * n));
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const float rf = r / float(n - 1), gf = g / float(n - 1), bf = b / float(n - 1);
                v.push_back(wild ? rf * 1.3f - 0.1f : std::min(1.0f, rf * 1.08f + 0.02f));
                v.push_back(wild ? bf * gf : gf * 0.97f + 0.01f);
                v.push_back(wild ? 1.0f - rf * 0.5f + gf * 0.2f : bf * 0.85f + 0.03f);
            }
    return LutTable::create(n, std::move(v));
}

// Replaces all 256 entries with jumps between -30 and 30: entry 1 is 7, entry 2 is 74 % 61 - 30 =
// -17. sameBytes calls it after prepare(), so these values are the ones rendered whatever
// prepare() put there.
void exposureShifts(Preset &p)
{
    for (int i = 0; i < 256; ++i)
        p.exposure.lut[i] = ((i * 37) % 61) - 30;
}

void everyStage(Preset &p, const QImage &source)
{
    p.lutPreset.setTable(QStringLiteral("warm.cube.bin"), makeLut(17, false));
    p.lutPreset.opacity = 70;
    p.clarityPreset.value = 35;
    p.unsharpMask.amount = 60.0f;
    p.curvePreset.rgb = QPolygonF(QVector<QPointF>{QPointF(0, 0.03), QPointF(0.3, 0.25), QPointF(0.7, 0.78), QPointF(1, 1)});
    p.curvePreset.g = QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(0.5, 0.47), QPointF(1, 1)});
    p.contrast.value = 25;
    // The mean comes from the very photo that is rendered, which is why the state functions take
    // the source.
    p.contrast.computeMean(source);
    const int partExp[4] = {-40, 45, 20, -25};
    for (int i = 0; i < 4; ++i) {
        p.partExp[i].value = partExp[i];
        p.partExp[i].level = 30;
        p.partExp[i].saturation = 40;
        p.partExp[i].compression = 5;
    }
    p.temp.value = 25;
    p.tintPreset.value = 10;
    p.colorBalancePreset.dark = rgb8{6, 3, 9};
    p.colorBalancePreset.light = rgb8{250, 252, 245};
    p.vibrance.value = 30;
    // The eight entries get differing settings, so using the wrong one shows in the bytes: hue
    // cycles through -8, 0, 8 and lightness through -8, -3, 2, 7.
    for (int i = 0; i < 8; ++i) {
        p.hsl[i].position = i * 45;
        p.hsl[i].range = 30;
        p.hsl[i].smooth = 15;
        p.hsl[i].hue = (i % 3 - 1) * 8;
        p.hsl[i].saturation = i % 2 ? 20 : -15;
        p.hsl[i].lightness = (i % 4) * 5 - 8;
    }
    p.saturation.value = 15;
    p.exposure.value = 25;
    p.vignettingPreset.amount = -35;
    p.vignettingPreset.roundness = 15;
    p.vignettingPreset.highlights = 30;
    p.vignettingPreset.h = 0.5f;
    p.vignettingPreset.s = 0.3183f;
    p.vignettingPreset.threshold = 0.5f;
    p.grainPreset.value = 40;
}

// The other sides of every stage: black and white, lightening vignette, negative values.
void otherSides(Preset &p, const QImage &source)
{
    p.state = 1;
    // Cycles through -25, 5 and 35, so no entry is zero.
    for (int i = 0; i < 8; ++i)
        p.bw[i].value = (i % 3 - 1) * 30 + 5;
    // Two points per axis is the smallest grid makeLut can build.
    p.lutPreset.setTable(QStringLiteral("wild.cube.bin"), makeLut(2, true));
    p.lutPreset.opacity = 100;
    p.unsharpMask.amount = 150.0f;
    p.unsharpMask.treshold = 0;
    p.clarityPreset.value = -60;
    p.contrast.value = -40;
    p.contrast.computeMean(source);
    // Each sign is the opposite of the one everyStage uses for the same part.
    const int partExp[4] = {70, -80, -55, 60};
    for (int i = 0; i < 4; ++i) {
        p.partExp[i].value = partExp[i];
        p.partExp[i].level = 80;
        p.partExp[i].saturation = 90;
        p.partExp[i].compression = 20;
    }
    p.temp.value = -40;
    p.tintPreset.value = -35;
    p.vibrance.value = -50;
    p.exposure.value = -30;
    p.vignettingPreset.amount = 60;
    p.vignettingPreset.roundness = 80;
    p.vignettingPreset.feather = 10;
    p.vignettingPreset.midpoint = 20;
    p.vignettingPreset.h = 0.4f;
    p.vignettingPreset.s = 0.35f;
    p.grainPreset.value = 100;
    p.grainPreset.size = 3;
    p.grainPreset.dark = 90;
    p.grainPreset.light = 60;
}

// Squared-off vignette, vibrance under a mask, strong colour edits.
void squareVignette(Preset &p, const QImage &source)
{
    // Must come first: the lines below override part of what everyStage sets, and the rest stays
    // in force.
    everyStage(p, source);
    p.lutPreset.clear();
    p.vignettingPreset.amount = -80;
    p.vignettingPreset.roundness = -70;
    p.vignettingPreset.highlights = 80;
    p.vignettingPreset.threshold = 0.3f;
    p.vibrance.value = 90;
    p.saturation.value = -60;
    for (int i = 0; i < 8; ++i) {
        p.hsl[i].range = 60;
        p.hsl[i].smooth = 40;
        p.hsl[i].hue = (i % 3 - 1) * 40;
        p.hsl[i].saturation = i % 2 ? 100 : -100;
        p.hsl[i].lightness = (i % 4) * 30 - 50;
    }
    p.colorBalancePreset.dark = rgb8{40, 0, 20};
    p.colorBalancePreset.light = rgb8{200, 255, 230};
}

// The source is unused, but the parameter keeps the signature that Case::set needs.
void grainOnly(Preset &p, const QImage &)
{
    p.grainPreset.value = 70;
    p.vignettingPreset.amount = -20;
    p.vignettingPreset.h = 0.5f;
    p.vignettingPreset.s = 0.3183f;
}

struct Case {
    const char *name;
    void (*set)(Preset &, const QImage &);
    int width, height;
    float baseRadius, sharpRadius;
    float grainScale; // rendered size / photo size
    bool mask;
    const char *expected;
};

// Gives the first 16 hex digits of the SHA-1 of the pixels, or "null" for an image without data.
QByteArray hashOf(const QImage &img)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    if (img.isNull())
        return QByteArray("null");
    // Only the bytes that hold pixels count. A row of 181 RGB pixels has 543 bytes but takes 544
    // in memory, and the content of the padding byte is not defined.
    const int bytes = img.width() * img.depth() / 8;
    for (int y = 0; y < img.height(); ++y)
        h.addData(reinterpret_cast<const char *>(img.constScanLine(y)), bytes);
    return h.result().toHex().left(16);
}

struct Rendered {
    QImage blurred, sharp, result;
    // The layout must match Case::expected character for character. With separate parts, a
    // mismatch shows whether a blurred copy or the final result differs.
    QByteArray key() const
    {
        return "b=" + hashOf(blurred) + " s=" + hashOf(sharp) + " r=" + hashOf(result);
    }
};

// Splits a picture into n bands, one FxThread each, and keeps the threads from one render to the
// next. The workers hold a pointer to the member list, so the object must stay where it was built.
class Bands {
public:
    explicit Bands(int n)
    {
        for (int i = 0; i < n; ++i) {
            workers.push_back(std::make_unique<FxThread>());
            list.append(workers.back().get());
        }
        // Workers done with their band take rows of the others, as the renderer's do.
        for (FxThread *w : list)
            w->setSiblings(&list);
    }
    void render(const QImage &source, QImage &destination, const Preset &preset,
                const QImage *blurred, const QImage *sharp, const QImage *mask)
    {
        const int n = int(workers.size());
        // Integer division leaves a remainder, which the last band takes: 97 rows over 4 workers
        // give 0-24, 24-48, 48-72 and 72-97, each end exclusive.
        const int step = source.height() / n;
        for (int i = 0; i < n; ++i) {
            workers[size_t(i)]->setParameters(&source, &destination, sharp, i * step,
                                              i == n - 1 ? source.height() : (i + 1) * step,
                                              &preset, n);
            workers[size_t(i)]->setBlurredImage(blurred);
            workers[size_t(i)]->setVibranceMask(mask);
        }
        // Started only once all workers have their parameters, because a worker that finishes
        // early takes rows from its siblings.
        for (auto &w : workers)
            w->start();
        // The destination is complete only when every worker has ended; each wait is limited to 60
        // seconds.
        for (auto &w : workers)
            QVERIFY(w->wait(60000));
    }

private:
    std::vector<std::unique_ptr<FxThread>> workers;
    QVector<FxThread *> list;
};

} // namespace

const std::vector<Case> &cases()
{
    static const std::vector<Case> list = {
        {"every stage", everyStage, 181, 97, 12.0f, 1.3f, 0.27f, false,
         "b=aabc838a41cdc7d2 s=028d1e1e0e7bdee0 r=c420e1d13a4789f6"},
        {"every stage, preview size", everyStage, 640, 360, 21.6f, 0.35f, 0.27f, false,
         "b=da51cc16591e555f s=a00d3b82c3bc3e10 r=cf90ba0aaf97a451"},
        {"other sides", otherSides, 203, 111, 5.0f, 2.2f, 1.0f, false,
         "b=4eb69f2045756681 s=6c59e8748024e6ff r=04464a52c14c9674"},
        {"squared vignette, masked vibrance", squareVignette, 177, 93, 9.5f, 1.3f, 1.0f, true,
         "b=0eacbd8bd63b6a14 s=139f45cb60265b52 r=45b6b22ea14ad94e"},
        {"squared vignette, upright", squareVignette, 61, 149, 30.0f, 0.6f, 0.5f, true,
         "b=b94c136053c3597a s=8d349c2a4358133f r=006b2c894238d152"},
        {"grain over a large band", grainOnly, 1200, 900, 80.0f, 1.3f, 1.0f, false,
         "b=375e2ebe99b4b925 s=7185fc2f5140c010 r=262629a4928c9aba"},
    };
    return list;
}

class TestPipelineExact : public QObject {
    Q_OBJECT
private slots:
    void sameBytes_data();
    void sameBytes();
};

void TestPipelineExact::sameBytes_data()
{
    QTest::addColumn<int>("index");
    // Only the index goes through the data table, so Case needs no metatype declaration.
    for (int i = 0; i < int(cases().size()); ++i)
        QTest::newRow(cases()[size_t(i)].name) << i;
}

void TestPipelineExact::sameBytes()
{
    QFETCH(int, index);
    const Case &c = cases()[size_t(index)];
    const QImage photo = makePhoto(c.width, c.height);

    Preset p;
    c.set(p, photo);
    // Runs after the state function, so that it sees the final values.
    p.prepare();
    exposureShifts(p);
    const QSize size = photo.size();
    p.vignettingPreset.setFrame(QRectF(QPointF(0, 0), QSizeF(size)), QTransform(), size);
    // Passes the size of the unscaled photo: 181 pixels at scale 0.27 stand for 670.
    p.grainPreset.prepare(c.grainScale, int(size.width() / c.grainScale),
                          int(size.height() / c.grainScale));

    QImage mask;
    if (c.mask) {
        // A ramp to the right, shifted by 5 per row and wrapped at 256, so the mask has both soft
        // slopes and sharp jumps.
        mask = QImage(size, QImage::Format_Grayscale8);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                mask.scanLine(y)[x] = uchar((x * 255 / size.width() + y * 5) % 256);
    }

    Rendered one;
    blurImage(photo, one.blurred, c.baseRadius);
    blurImage(photo, one.sharp, c.sharpRadius);
    one.result = QImage(size, QImage::Format_RGB888);
    one.result.fill(Qt::black);
    // The workers of a renderer live on from render to render; the second render of the same
    // state reuses what the first kept.
    Bands single(1);
    single.render(photo, one.result, p, &one.blurred, &one.sharp, c.mask ? &mask : nullptr);
    // A deep copy, as the next render writes into one.result again.
    const QImage first = one.result.copy();
    single.render(photo, one.result, p, &one.blurred, &one.sharp, c.mask ? &mask : nullptr);
    QCOMPARE(one.result, first);

    QImage banded(size, QImage::Format_RGB888);
    // White here against black above: a pixel that no band writes would differ between the two
    // images.
    banded.fill(Qt::white);
    Bands four(4);
    four.render(photo, banded, p, &one.blurred, &one.sharp, c.mask ? &mask : nullptr);
    QCOMPARE(banded, first);
    four.render(photo, banded, p, &one.blurred, &one.sharp, c.mask ? &mask : nullptr);
    QCOMPARE(banded, first);

    // Compared last, when all four renders are known to agree, so a mismatch here means a change
    // common to them all or one in the blurred copies.
    QCOMPARE(one.key(), QByteArray(c.expected));
}

TESSARO_TEST_MAIN(TestPipelineExact)
#include "tst_pipelineexact.moc"
