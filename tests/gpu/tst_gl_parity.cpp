// The GPU view against the CPU preview of one document: the real photo at view scale 1 through
// every global colour edit, read back from the view's own framebuffer.
#include "testsupport.h"

#include "glfixture.h"
#include "presets/lutpreset.h"

#include <functional>

namespace {

using Edit = std::function<void(Preset &)>;

std::shared_ptr<const LutTable> warmLut(int n)
{
    std::vector<float> values(size_t(3) * n * n * n);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                float *e = &values[3 * (size_t(r) + size_t(n) * (size_t(g) + size_t(n) * b))];
                const float fr = r / float(n - 1), fg = g / float(n - 1), fb = b / float(n - 1);
                e[0] = std::min(1.0f, fr * 0.9f + 0.1f * fg);
                e[1] = fg * fg;
                e[2] = std::sqrt(fb) * 0.8f;
            }
    return LutTable::create(n, values);
}

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestGlParity : public QObject {
    Q_OBJECT
    QString savedCurrent;
    QImage photo;
    std::unique_ptr<GLWidget> view;

private slots:
    void initTestCase()
    {
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        photo = QImage(GlFixture::photoPath("astronaut.png"));
        if (photo.isNull())
            photo = QImage(GlFixture::photoPath("coffee.png"));
        if (photo.isNull())
            QSKIP("the real photo is missing (scripts/install-deps.sh fetches it)");
        photo = photo.convertToFormat(QImage::Format_RGB888);
        Preset tuned;
        QVERIFY(GlFixture::applyShippedTuning(tuned));
        QVERIFY(Tuning::partExpRadius.load() > 0);
        view = GlFixture::startedView(photo.size());
        QVERIFY(view->isInitialized());
    }

    void cleanupTestCase()
    {
        view.reset();
        GlFixture::closeAllDocuments();
        GLWidget::setSoftwareRendererAllowed(false);
        QDir::setCurrent(savedCurrent);
    }

    void gpuMatchesCpu_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::newRow("neutral") << Edit([](Preset &) {});
        QTest::newRow("exposure +40") << Edit([](Preset &p) { p.exposure.value = 40; });
        QTest::newRow("exposure -40") << Edit([](Preset &p) { p.exposure.value = -40; });
        QTest::newRow("contrast +50") << Edit([](Preset &p) { p.contrast.value = 50; });
        QTest::newRow("contrast -50") << Edit([](Preset &p) { p.contrast.value = -50; });
        QTest::newRow("saturation +60") << Edit([](Preset &p) { p.saturation.value = 60; });
        QTest::newRow("saturation -60") << Edit([](Preset &p) { p.saturation.value = -60; });
        QTest::newRow("vibrance +50") << Edit([](Preset &p) { p.vibrance.value = 50; });
        QTest::newRow("vibrance -50") << Edit([](Preset &p) { p.vibrance.value = -50; });
        QTest::newRow("oranges hue range") << Edit([](Preset &p) {
            p.hsl[1].hue = 20;
            p.hsl[1].saturation = 60;
            p.hsl[1].lightness = -40;
        });
        QTest::newRow("temperature + tint") << Edit([](Preset &p) {
            p.temp.value = 35;
            p.tintPreset.value = 30;
        });
        QTest::newRow("curves") << Edit([](Preset &p) {
            p.curvePreset.rgb = QPolygonF(QVector<QPointF>{{0, 0}, {90, 70}, {255, 255}});
            p.curvePreset.r = QPolygonF(QVector<QPointF>{{0, 10}, {255, 240}});
        });
        QTest::newRow("LUT 64 at 70") << Edit([](Preset &p) {
            p.lutPreset.setTable(QStringLiteral("warm.cube"), warmLut(64));
            p.lutPreset.opacity = 70;
        });
        QTest::newRow("black and white") << Edit([](Preset &p) {
            p.state = 1;
            p.bw[0].value = 40;
            p.bw[5].value = -30;
        });
        QTest::newRow("vignette +") << Edit([](Preset &p) { p.vignettingPreset.amount = 50; });
        QTest::newRow("vignette -") << Edit([](Preset &p) {
            p.vignettingPreset.amount = -60;
            p.vignettingPreset.roundness = 30;
        });
        QTest::newRow("colour toning") << Edit([](Preset &p) {
            p.tonePreset.opacity = 40;
            p.tonePreset.blend = 15;
        });
        QTest::newRow("clarity") << Edit([](Preset &p) { p.clarityPreset.value = 50; });
        QTest::newRow("partial exposure") << Edit([](Preset &p) {
            p.partExp[0].value = -40;
            p.partExp[1].value = 50;
        });
    }

    void gpuMatchesCpu()
    {
        QFETCH(Edit, edit);
        Document *doc = GlFixture::openPhoto(photo);
        edit(doc->preset);
        doc->preset.prepare();
        view->setImage(doc->preset.mainImg);
        const QImage gpu = GlFixture::gpuFrame(*view);
        const QImage cpu = GlFixture::cpuPreview(doc);
        QCOMPARE(gpu.size(), cpu.size());
        const GlFixture::Difference d = GlFixture::compare(gpu, cpu);
        const QString text = QStringLiteral("mean %1, 99.9th percentile %2, max %3")
                                 .arg(d.mean, 0, 'f', 3).arg(d.percentile999).arg(d.max);
        qInfo().noquote() << QTest::currentDataTag() << text;
        QVERIFY2(d.mean <= 2.0, qPrintable(text));
        QVERIFY2(d.percentile999 <= 8, qPrintable(text));
        // The edit really changed the picture (a stage that did nothing on both sides would
        // agree perfectly).
        if (QByteArray(QTest::currentDataTag()) != "neutral")
            QVERIFY2(GlFixture::compare(cpu, photo).mean > 0.3, "the edit left the photo as it was");
    }
};

TESSARO_TEST_MAIN(TestGlParity)
#include "tst_gl_parity.moc"
