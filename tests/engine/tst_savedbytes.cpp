// The saved files of a table of edits, pinned by checksum: a JPEG at quality 90, a PNG and the
// resized JPEGs of "Resize and save" must stay byte for byte what they are, whatever the preview,
// the open road or the save road learn to do faster. (The PNG's image data comes from the band
// encoder; io's tst_imagereader holds its pixels and other chunks to FreeImage's own write.)
#include "testsupport.h"
#include "bakefixture.h"
#include "enginefixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <iterator>

#include "io/saveresize.h"
#include "shell/savedialog.h"

using namespace BakeFixture;
using EngineFixture::closeAllDocuments;

using Edit = std::function<void(Preset &)>;
Q_DECLARE_METATYPE(Edit)

namespace {

const QSize SceneSize(360, 240);

QByteArray md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
}

} // namespace

class TestSavedBytes : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }

    Document *openScene()
    {
        closeAllDocuments();
        if (Engine::instance()->open(path(QStringLiteral("scene.png"))) != Engine::OpenSuccess)
            return nullptr;
        QCoreApplication::processEvents(); // the metadata notice
        return Engine::instance()->currentDocument();
    }

    // The checksum of the file the engine saves, with the resize request given (unit -1: none).
    // Through the dialog, the save writes the picture the save dialog made for its estimate.
    // Saved by the engine itself, through the dialog's estimate, or through a dialog whose Save is
    // pressed before its render has ended.
    enum Road { EngineSave, ThroughDialog, SaveAtOnce };

    QByteArray saved(const QString &name, int flags, int unit = SaveResize::NoResize,
                     float size = -1, int interpolation = -1, int sharpen = -1,
                     Road road = EngineSave)
    {
        Engine *engine = Engine::instance();
        engine->resizeUnit = unit;
        engine->resizeDpi = 300;
        engine->resizeWidth = size;
        engine->resizeHeight = size;
        engine->resizeInterpolation = interpolation;
        engine->resizeSharpen = sharpen;
        QString target = path(name);
        QFile::remove(target);
        bool ok = false;
        if (road == ThroughDialog) {
            SaveDialog dialog;
            dialog.prepare();
            dialog.waitSizeCalculator();
            ok = dialog.writeSaved(target, flags);
        } else if (road == SaveAtOnce) {
            SaveDialog dialog;
            dialog.startPreparing();
            dialog.finishPreparing();
            ok = dialog.writeSaved(target, flags);
        } else {
            ok = engine->save(target, flags);
        }
        engine->resizeUnit = SaveResize::NoResize;
        return ok ? md5Of(target) : QByteArray("save failed");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(scene(SceneSize.width(), SceneSize.height()).save(path(QStringLiteral("scene.png"))));
    }

    void cleanup() { closeAllDocuments(); }

    void savedFilesKeepTheirBytes_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<QByteArray>("half");
        QTest::addColumn<QByteArray>("sharpened");

        QTest::newRow("unedited") << Edit([](Preset &) {})
            
            << QByteArray("e6d2c2eace8eb128dd59db174263e5b8") << QByteArray("c07181df491bfc616ffc0cc93cf06798")
            << QByteArray("4329e99b3b5ef5d9f6b62572fad0d7ad") << QByteArray("96db43f59c6704a5464937d5eb30ec7a");
        QTest::newRow("tone") << Edit([](Preset &p) {
            p.exposure.value = 35;
            p.contrast.value = 25;
            p.partExp[0].value = -50;
            p.partExp[1].value = 40;
        }) 
            << QByteArray("0aed18073b416e13c87fe01ae63ebcf8") << QByteArray("a5886b12bd7d4d664b6ce71e6fee8eab")
            << QByteArray("3403fafddabe891f0bf548ced5cac3f1") << QByteArray("70e397fb34b4f935565cb26ac9332523");
        QTest::newRow("colour") << Edit([](Preset &p) {
            p.saturation.value = 30;
            p.vibrance.value = 25;
            p.temp.value = -20;
            p.tintPreset.value = 15;
            p.hsl[3].hue = 30;
        }) 
            << QByteArray("3fb1559beac0c36a6bcfacc80022f65a") << QByteArray("51ec6a20569e1a2215f7e6269ad14128")
            << QByteArray("59957c8b21ef19f41826169697ad87ee") << QByteArray("5b2fc5f699328a3bfd682654f8785db2");
        QTest::newRow("clarity and sharpening") << Edit([](Preset &p) {
            p.clarityPreset.value = 60;
            p.unsharpMask.amount = 80.0f;
        }) 
            << QByteArray("f38b4823efeb92e402782135fc7a4a4d") << QByteArray("518aef3fd21304fe40e79c4b084def0b")
            << QByteArray("fb9ea022500555499b08b87e495d3f4b") << QByteArray("4c25604967aaec41c0dc0c14e37cbbe0");
        QTest::newRow("curves, black and white") << Edit([](Preset &p) {
            p.curvePreset.rgb = QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(0.25, 0.17),
                                                           QPointF(0.75, 0.86), QPointF(1, 1)});
            p.state = 1;
        }) 
            << QByteArray("039b800f5117bf74edaebb1f205b1e56") << QByteArray("0120754880bd038e48e54ade1db099ef")
            << QByteArray("6fcb7e30522fa450a9a9b531551eafd5") << QByteArray("fa370bcab9e5e9e3080a7a9bddeca8eb");
        QTest::newRow("vignette, grain, toning, blur") << Edit([](Preset &p) {
            p.vignettingPreset.amount = -45;
            p.grainPreset.value = 40;
            p.tonePreset.opacity = 30;
            p.blur.value = 20;
            p.blur.blend = 50;
        }) 
            << QByteArray("eb8d5f8caea8f8b5452b14f4c9ab70c9") << QByteArray("a63e086c38090ef683a3d29ac12c0518")
            << QByteArray("52e25c62bc695cfe241c65c87ad36c8c") << QByteArray("a9f2cc97b3c8f8f1abb6dfc0ea559af3");
    }

    void savedFilesKeepTheirBytes()
    {
        QFETCH(Edit, edit);
        QFETCH(QByteArray, jpeg);
        QFETCH(QByteArray, png);
        QFETCH(QByteArray, half);
        QFETCH(QByteArray, sharpened);
        RendererScope scope;
        Document *doc = openScene();
        QVERIFY(doc);
        edit(doc->preset);

        // The JPEG road of the window: the save dialog renders once, the save writes that. A
        // resized save leaves its resolution with the writer, so the full-size saves come first.
        const QByteArray actual[] = {
            saved(QStringLiteral("out.jpg"), 90),
            saved(QStringLiteral("dialog.jpg"), 90, SaveResize::NoResize, -1, -1, -1, ThroughDialog),
            saved(QStringLiteral("atonce.jpg"), 90, SaveResize::NoResize, -1, -1, -1, SaveAtOnce),
            saved(QStringLiteral("out.png"), 0),
            // The resize dialog's defaults: bicubic, no sharpening.
            saved(QStringLiteral("half.jpg"), 90, SaveResize::Percent, 50, 5, 0),
            saved(QStringLiteral("sharpened.jpg"), 90, SaveResize::Percent, 37.5f, 6, 100),
            saved(QStringLiteral("dialoghalf.jpg"), 90, SaveResize::Percent, 50, 5, 0, ThroughDialog),
            saved(QStringLiteral("dialogsharpened.jpg"), 90, SaveResize::Percent, 37.5f, 6, 100,
                  ThroughDialog),
            saved(QStringLiteral("atoncesharpened.jpg"), 90, SaveResize::Percent, 37.5f, 6, 100,
                  SaveAtOnce),
        };
        const QByteArray expected[] = {jpeg, jpeg, jpeg, png, half, sharpened, half, sharpened, sharpened};
        const char *names[] = {"JPEG 90", "JPEG 90 through the save dialog",
                               "JPEG 90 saved before the dialog's render ended", "PNG", "half size",
                               "resized, sharpened", "half size through the save dialog",
                               "resized, sharpened through the save dialog",
                               "resized, sharpened, saved before the dialog's render ended"};
        QStringList differing;
        for (int i = 0; i < int(std::size(expected)); ++i) {
            if (actual[i] != expected[i])
                differing << QStringLiteral("%1: %2 instead of %3")
                                 .arg(QLatin1String(names[i]), QLatin1String(actual[i]),
                                      QLatin1String(expected[i]));
        }
        QVERIFY2(differing.isEmpty(), qPrintable(differing.join(QStringLiteral("; "))));
    }

    // Saving twice gives the same bytes: nothing of the moment (time, counters) enters the file.
    void savingTwiceGivesTheSameBytes()
    {
        RendererScope scope;
        Document *doc = openScene();
        QVERIFY(doc);
        doc->preset.exposure.value = 20;
        const QByteArray first = saved(QStringLiteral("first.jpg"), 90);
        QCOMPARE(saved(QStringLiteral("second.jpg"), 90), first);
    }
};

TESSARO_TEST_MAIN(TestSavedBytes)
#include "tst_savedbytes.moc"
