// The sun-rays generator and blend: determinism, the stripe count, the blend formula and its
// rescale, a source too small for rays, and the brightest-point search.
#include "testsupport.h"

#include <QPainter>
#include <QTest>

#include "presets/document.h"
#include "presets/sunrayspreset.h"
#include "render/rays.h"

namespace {

QStringList logged;

void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    logged << text;
}

// A photo with one bright spot, so the rays have something to feed on.
QImage spotPhoto(int w, int h, QPoint spot)
{
    QImage image = TestSupport::solidImage(w, h, QColor(60, 60, 60));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(spot), w / 10.0, w / 10.0);
    return image;
}

// A document showing the photo at half size.
void showPhoto(Document &doc, const QImage &photo)
{
    doc.images[DocumentImage::Source] = photo;
    doc.images[DocumentImage::MainView] = QImage(photo.size() / 2, QImage::Format_RGB888);
    doc.mainTransform = QTransform::fromScale(0.5, 0.5);
    doc.mainVisibleRect = QRectF(0, 0, photo.width() / 2.0, photo.height() / 2.0);
    for (Preset *p : {&doc.preset, &doc.initialPreset}) {
        p->mainImg = photo;
        p->originImg = photo;
    }
}

} // namespace

class TestRays : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qInstallMessageHandler(nullptr); }

    // Amount 0: no layer is built, the old ones stay, and the blend leaves the image alone.
    void amountZeroDoesNothing()
    {
        Document document;
        Document *doc = &document;
        showPhoto(document, spotPhoto(120, 80, QPoint(60, 40)));
        RaysGenerator rays;
        const QImage seven = TestSupport::solidImage(5, 5, Qt::red);
        const QImage eight = TestSupport::solidImage(6, 6, Qt::green);
        doc->images[DocumentImage::Rays] = seven;
        doc->images[DocumentImage::RaysView] = eight;
        SunraysPreset preset;
        preset.amount = 0;
        preset.pos = QPointF(0.5, 0.5);
        rays.setImage(doc->preset.mainImg);
        rays.computeRays(doc->preset.mainImg, preset, doc, false);
        QCOMPARE(doc->images[DocumentImage::Rays], seven);
        QCOMPARE(doc->images[DocumentImage::RaysView], eight);

        QImage image = TestSupport::gradientImage(40, 30);
        const QImage before = image;
        QImage layer = TestSupport::solidImage(40, 30, Qt::white);
        RaysGenerator::blendRays(image, layer, preset);
        QCOMPARE(image, before);
    }

    // Equal settings give the same layer; the random variant changes it.
    void deterministicPattern()
    {
        const QImage photo = spotPhoto(300, 200, QPoint(150, 100));
        Document document;
        Document *doc = &document;
        showPhoto(document, photo);
        RaysGenerator rays;
        SunraysPreset preset;
        preset.amount = 60;
        preset.pos = QPointF(0.5, 0.5);
        const auto layer = [&](int random) {
            preset.random = random;
            rays.setImage(photo);
            rays.computeRays(photo, preset, doc, false);
            return doc->images[DocumentImage::Rays].copy();
        };
        const QImage first = layer(0);
        QVERIFY(TestSupport::anyLit(first));
        QCOMPARE(layer(0), first);
        QVERIFY(layer(1) != first);
        QVERIFY(RaysGenerator::stripeStops(60, 0) != RaysGenerator::stripeStops(60, 1));
    }

    // Stripe count by number: about 8 at 0, about 60 at 100, never more than 64 + 2 stops.
    void stripeCount_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::newRow("0") << 0 << 7 << 9;
        QTest::newRow("50") << 50 << 12 << 16;
        QTest::newRow("100") << 100 << 58 << 62;
    }
    void stripeCount()
    {
        QFETCH(int, number);
        QFETCH(int, low);
        QFETCH(int, high);
        for (int random = 0; random <= 100; random += 25) {
            const QGradientStops stops = RaysGenerator::stripeStops(number, random);
            QVERIFY(stops.size() <= 66);
            QCOMPARE(stops.first().first, 0.0);
            QCOMPARE(stops.last().first, 1.0);
            // The two end stops share their grey.
            QCOMPARE(stops.first().second, stops.last().second);
            const int stripes = stops.size() - 2;
            QVERIFY2(stripes >= low && stripes <= high, qPrintable(QString::number(stripes)));
        }
    }

    // The blend formula: amount, look and the rays' light and glow, per channel.
    void blendValues_data()
    {
        QTest::addColumn<int>("amount");
        QTest::addColumn<int>("look");
        QTest::addColumn<QColor>("rays");
        QTest::addColumn<QColor>("pixel");
        QTest::addColumn<QColor>("expected");
        // 0.5 × (2vL + (1 − 2L)v²) × 255 + 0.5 × 128 with v = 128/255, L = 0.15
        QTest::newRow("black layer") << 50 << 30 << QColor(0, 0, 0) << QColor(128, 128, 128) << QColor(105, 105, 105);
        // Amount 100 without light: the soft-light base alone.
        QTest::newRow("full, no light") << 100 << 0 << QColor(0, 0, 0) << QColor(255, 0, 128) << QColor(255, 0, 64);
        // Full light and glow saturate.
        QTest::newRow("full light") << 100 << 30 << QColor(255, 255, 0) << QColor(128, 128, 128) << QColor(255, 255, 255);
    }
    void blendValues()
    {
        QFETCH(int, amount);
        QFETCH(int, look);
        QFETCH(QColor, rays);
        QFETCH(QColor, pixel);
        QFETCH(QColor, expected);
        SunraysPreset preset;
        preset.amount = amount;
        preset.look = look;
        QImage image = TestSupport::solidImage(3, 2, pixel);
        QImage layer = TestSupport::solidImage(3, 2, rays);
        RaysGenerator::blendRays(image, layer, preset);
        QCOMPARE(image.pixelColor(2, 1), expected);
    }

    // A layer of another size is rescaled once, logged once, and replaces the caller's copy.
    void blendRescalesOtherSizes()
    {
        logged.clear();
        qInstallMessageHandler(collect);
        SunraysPreset preset;
        preset.amount = 50;
        QImage image = TestSupport::solidImage(16, 12, Qt::gray);
        QImage layer = TestSupport::solidImage(4, 3, Qt::black);
        RaysGenerator::blendRays(image, layer, preset);
        qInstallMessageHandler(nullptr);
        QCOMPARE(layer.size(), image.size());
        QCOMPARE(layer.format(), QImage::Format_RGB888);
        QCOMPARE(logged.filter(QStringLiteral("RaysGenerator::blendRays")).size(), 1);
        // A null layer or image: nothing.
        QImage none;
        const QImage before = image;
        RaysGenerator::blendRays(image, none, preset);
        QCOMPARE(image, before);
    }

    // A full-size work image too small for a cut-out computes nothing; 6 x 6 is enough.
    void tinySourceIsSkipped_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("computed");
        QTest::newRow("4") << 4 << false;
        QTest::newRow("6") << 6 << true;
    }
    void tinySourceIsSkipped()
    {
        QFETCH(int, side);
        QFETCH(bool, computed);
        const QImage photo = TestSupport::solidImage(side, side, Qt::white);
        Document document;
        Document *doc = &document;
        showPhoto(document, photo);
        RaysGenerator rays;
        SunraysPreset preset;
        preset.amount = 60;
        preset.pos = QPointF(0.5, 0.5);
        rays.computeRays(photo, preset, doc, true);
        QCOMPARE(!doc->images[DocumentImage::Rays].isNull(), computed);
    }

    // The brightest point of the blurred photo; ties go to the lowest row, then the leftmost.
    void sunPosition_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QPointF>("expected");
        QTest::addColumn<double>("tolerance"); // in pixels of the 512 x 512 search
        QTest::newRow("black") << TestSupport::solidImage(64, 48, Qt::black) << QPointF(0, 0) << 0.0;
        // The blurred blob's top is flat to a few levels: its lowest, leftmost pixel wins.
        QTest::newRow("one blob") << spotPhoto(512, 512, QPoint(300, 100)) << QPointF(300 / 512.0, 100 / 512.0)
                                  << 8.0;
        QTest::newRow("even grey") << TestSupport::solidImage(64, 48, Qt::gray) << QPointF(0, 511 / 512.0) << 0.0;
    }
    void sunPosition()
    {
        QFETCH(QImage, image);
        QFETCH(QPointF, expected);
        QFETCH(double, tolerance);
        SunraysPreset preset;
        preset.pos = QPointF(0.7, 0.7);
        RaysGenerator::findSunPosition(image, preset);
        const double t = tolerance / 512.0 + 1e-12;
        QVERIFY2(qAbs(preset.pos.x() - expected.x()) <= t && qAbs(preset.pos.y() - expected.y()) <= t,
                 qPrintable(QStringLiteral("%1, %2").arg(preset.pos.x()).arg(preset.pos.y())));
    }

};

TESSARO_TEST_MAIN(TestRays)
#include "tst_rays.moc"
