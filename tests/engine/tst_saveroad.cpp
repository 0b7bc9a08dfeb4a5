// The road a user's edit takes into a saved file: a photo opened from disk, its edit state seeded by
// the tuning panel from the shipped "settings.conf", the full-resolution CPU render, the PNG
// writer, and the bake that puts the same render into the photo.
#include "testsupport.h"
#include "bakefixture.h"
#include "enginefixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "app/tuning.h"
#include "panels/debugwidget.h"
#include "presets/lutpreset.h"

using namespace BakeFixture;
using EngineFixture::closeAllDocuments;

using Edit = std::function<void(Preset &)>;
Q_DECLARE_METATYPE(Edit)

namespace {

const QSize SceneSize(240, 160);

QImage readRgb(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_RGB888);
}

// Share of pixels of which some channel differs.
double changedShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 0.0;
    qint64 changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *la = a.constScanLine(y);
        const uchar *lb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x)
            if (la[3 * x] != lb[3 * x] || la[3 * x + 1] != lb[3 * x + 1] || la[3 * x + 2] != lb[3 * x + 2])
                ++changed;
    }
    return double(changed) / (double(a.width()) * a.height());
}

// A warming table: more red, less blue.
std::shared_ptr<const LutTable> warmLut()
{
    std::vector<float> values;
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) {
                values.push_back(std::min(1.0f, r * 1.08f + 0.04f));
                values.push_back(g * 0.97f + 0.01f);
                values.push_back(b * 0.8f + 0.02f);
            }
    return LutTable::create(2, std::move(values));
}

} // namespace

class TestSaveRoad : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<DebugWidget> panel;
    QMetaObject::Connection seeding;

    QString path(const QString &name) const { return dir.filePath(name); }

    // Opens the scene from disk and seeds its edit state, as opening a photo in the editor does.
    Document *openScene()
    {
        closeAllDocuments();
        if (Engine::instance()->open(path(QStringLiteral("scene.png"))) != Engine::OpenSuccess)
            return nullptr;
        QCoreApplication::processEvents(); // the metadata notice
        Document *doc = Engine::instance()->currentDocument();
        if (doc) {
            panel->applyToPreset(doc->preset);
            doc->preset.prepare();
        }
        return doc;
    }

    QImage saveAs(const QString &name)
    {
        QString target = path(name);
        if (!Engine::instance()->save(target, 100))
            return QImage();
        return readRgb(target);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The panel reads "settings.conf" from the working folder, as next to the executable.
        QVERIFY(QFile::copy(QStringLiteral(TEST_BIN_DIR "/settings.conf"), path(QStringLiteral("settings.conf"))));
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        panel.reset(new DebugWidget);
        QDir::setCurrent(previous);
        // Every full render seeds the edit state first, as the main window's handler does.
        seeding = connect(Engine::instance(), &Engine::readPreset, panel.get(),
                          [this](Preset &preset) { panel->applyToPreset(preset); });
        QVERIFY(scene(SceneSize.width(), SceneSize.height()).save(path(QStringLiteral("scene.png"))));
    }

    void cleanupTestCase()
    {
        disconnect(seeding);
        panel.reset();
        Tuning::restoreInitialValues();
    }

    void cleanup()
    {
        closeAllDocuments();
    }

    // Each edit on its own changes the saved picture, and the bake holds exactly the saved pixels.
    void everyEditReachesTheSavedPicture_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::newRow("exposure") << Edit([](Preset &p) { p.exposure.value = 40; });
        QTest::newRow("contrast") << Edit([](Preset &p) { p.contrast.value = 40; });
        QTest::newRow("highlights") << Edit([](Preset &p) { p.partExp[0].value = -60; });
        QTest::newRow("shadows") << Edit([](Preset &p) { p.partExp[1].value = 60; });
        QTest::newRow("whites") << Edit([](Preset &p) { p.partExp[2].value = 40; });
        QTest::newRow("blacks") << Edit([](Preset &p) { p.partExp[3].value = -40; });
        QTest::newRow("clarity") << Edit([](Preset &p) { p.clarityPreset.value = 60; });
        QTest::newRow("saturation") << Edit([](Preset &p) { p.saturation.value = 40; });
        QTest::newRow("vibrance") << Edit([](Preset &p) { p.vibrance.value = 50; });
        QTest::newRow("temperature") << Edit([](Preset &p) { p.temp.value = 40; });
        QTest::newRow("tint") << Edit([](Preset &p) { p.tintPreset.value = 30; });
        QTest::newRow("hue range") << Edit([](Preset &p) {
            p.hsl[3].hue = 30; // greens
            p.hsl[3].saturation = 30;
        });
        QTest::newRow("curves") << Edit([](Preset &p) {
            p.curvePreset.rgb = QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(0.25, 0.17),
                                                           QPointF(0.75, 0.86), QPointF(1, 1)});
        });
        QTest::newRow("LUT") << Edit([](Preset &p) {
            p.lutPreset.setTable(QStringLiteral("warm.cube.bin"), warmLut());
            p.lutPreset.opacity = 100;
        });
        QTest::newRow("black and white") << Edit([](Preset &p) { p.state = 1; });
        QTest::newRow("toning") << Edit([](Preset &p) { p.tonePreset.opacity = 40; });
        QTest::newRow("vignette") << Edit([](Preset &p) { p.vignettingPreset.amount = -60; });
        QTest::newRow("grain") << Edit([](Preset &p) { p.grainPreset.value = 60; });
        QTest::newRow("sharpening") << Edit([](Preset &p) { p.unsharpMask.amount = 80.0f; });
    }

    void everyEditReachesTheSavedPicture()
    {
        QFETCH(Edit, edit);
        RendererScope scope;
        Document *doc = openScene();
        QVERIFY(doc);
        const QImage unedited = saveAs(QStringLiteral("unedited.png"));
        QCOMPARE(unedited.size(), SceneSize);

        edit(doc->preset);
        const QImage saved = saveAs(QStringLiteral("edited.png"));
        QCOMPARE(saved.size(), SceneSize);
        // Not a stray pixel or two: the edit shows over a good part of the picture.
        const double share = changedShare(saved, unedited);
        QVERIFY2(share > 0.05, qPrintable(QStringLiteral("changed share %1").arg(share)));

        QVERIFY(Engine::instance()->rasterize());
        QCOMPARE(doc->preset.mainImg.convertToFormat(QImage::Format_RGB888), saved);
    }

    // The frame of vignette and grain in a saved picture is the whole photo, whether the view
    // was rebuilt (here zoomed in on a part) before the save or never.
    void frameIsTheWholePhotoWhateverTheView_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::newRow("grain") << Edit([](Preset &p) { p.grainPreset.value = 60; });
        QTest::newRow("vignette") << Edit([](Preset &p) { p.vignettingPreset.amount = -60; });
        QTest::newRow("both, round") << Edit([](Preset &p) {
            p.grainPreset.value = 35;
            p.grainPreset.size = 60;
            p.vignettingPreset.amount = 50;
            p.vignettingPreset.roundness = 80;
        });
    }

    void frameIsTheWholePhotoWhateverTheView()
    {
        QFETCH(Edit, edit);
        RendererScope scope;
        Document *doc = openScene();
        QVERIFY(doc);
        edit(doc->preset);
        const QImage straight = saveAs(QStringLiteral("straight.png"));
        QVERIFY(!straight.isNull());

        scope.rig.view->resize(150, 60);
        Engine::instance()->setScale(2.0f);
        scope.renderer.waitForRender();
        QCoreApplication::processEvents();
        // The view now frames only a part of the photo, in a window of another shape.
        const VignettingPreset &frame = doc->preset.vignettingPreset;
        QVERIFY(frame.left > -1.0f && frame.right < 1.0f && frame.top > -1.0f && frame.bottom < 1.0f);

        QCOMPARE(saveAs(QStringLiteral("afterview.png")), straight);
        QVERIFY(Engine::instance()->rasterize());
        QCOMPARE(doc->preset.mainImg.convertToFormat(QImage::Format_RGB888), straight);
    }
};

TESSARO_TEST_MAIN(TestSaveRoad)
#include "tst_saveroad.moc"
