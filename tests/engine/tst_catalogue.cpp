/*
 * Checks how the engine fills its preview loaders and hands their results to the panels. A
 * preparation derives size, scale, source picture and presets from the current document and starts
 * the loader thread; the thread's finished signal then reaches the engine through the event loop,
 * and the engine passes the items to the linked panels. Many cases wait for the thread, put their
 * own items into the loader and process events afterwards, which lets them choose what is handed
 * over and when. Captions, stopping and the toning texture are covered as well. Engine, loaders
 * and panels are shared, so init and cleanup reset flags, links and lists around each case.
 */
#include "testsupport.h"
#include "toolrig.h"

#include <QSemaphore>
#include <QFileInfo>
#include <QListWidget>
#include <QComboBox>
#include <QSignalSpy>
#include <QtConcurrent>

#include <cmath>
#include <functional>
#include <thread>

#include "shell/enginelinks.h"
#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "enginefixture.h"
#include "gpu/glwidget.h"
#include "panels/effectswidget.h"
#include "panels/histogramwidget.h"
#include "panels/lutwidget.h"
#include "loaders/effectsloader.h"
#include "loaders/glamourloader.h"
#include "loaders/labelpresetloader.h"
#include "loaders/lutloader.h"
#include "loaders/tonetexturesloader.h"
#include "panels/clipartwidget.h"
#include "panels/fgextractwidget.h"
#include "panels/glamourwidget.h"
#include "panels/labelwidget.h"
#include "gui/colordialog.h"
#include "ui_labelwidget.h"
#include "gui/drawwidget.h"
#include "panels/rawpresetwidget.h"
#include "ui_rawpresetwidget.h"
#include "panels/tonewidget.h"
#include "qttoolfixture.h"
#include "cpuviewrig.h"
#include "tools/geometry.h"
#include "render/geometrycorrection.h"

namespace {

Engine *engine() { return Engine::instance(); }

// A GPU view that started up, so the engine takes the GPU path with it.
class WorkingGlView : public GLWidget {
public:
    // Sets the flag directly, so the engine's choice of path can be tested without starting up
    // OpenGL.
    WorkingGlView() { initialized = true; }
};

// The red 8 x 8 preview keeps an item from having a null picture; cases that look at pixels
// replace it.
Effect item(const QString &name, const QString &category = QString(), const QString &path = QString())
{
    Effect effect;
    effect.name = name;
    effect.category = category;
    effect.path = path;
    effect.preview = TestSupport::solidImage(8, 8, Qt::red);
    return effect;
}

// The names the RAW profile dialog's grid shows.
QStringList gridNames(RawPresetWidget *dialog)
{
    QStringList list;
    QListWidget *grid = dialog->form()->listWidget;
    for (int i = 0; i < grid->count(); ++i)
        list << grid->item(i)->text();
    return list;
}

// The picture tiles of the extraction panel's background list, by file base name, in list order
// (the first tile opens the user's own picture and is left out).
QStringList backgroundTiles(FgExtractWidget *panel)
{
    // The loop condition also covers a panel without the list widget, which gives an empty result.
    // For "A/bg1.png" the entry is "bg1".
    QStringList list;
    auto *tiles = panel->findChild<QListWidget *>(QStringLiteral("previewWidget"));
    for (int i = 1; tiles && i < tiles->count(); ++i)
        list << QFileInfo(panel->backgroundNames.value(tiles->item(i))).completeBaseName();
    return list;
}

// Removes tiles from the end and stops at one, as the first tile is not a catalogue picture and
// has to stay.
void clearBackgroundTiles(FgExtractWidget *panel)
{
    auto *tiles = panel->findChild<QListWidget *>(QStringLiteral("previewWidget"));
    while (tiles && tiles->count() > 1) {
        QListWidgetItem *item = tiles->item(tiles->count() - 1);
        // The name is stored under the item's address. Removing it before the delete keeps a later
        // item at the same address from finding an old name.
        panel->backgroundNames.remove(item);
        delete item;
    }
}

QStringList names(const QVector<Effect> &items)
{
    QStringList list;
    for (const Effect &effect : items)
        list << effect.name;
    return list;
}

// Runs a loader's (empty) run so it counts as having run, and lets its finished signal through.
// A picture catalogue folder (with a trailing "/") holding `files` ("category/name.png").
QString pictureCatalogue(const QString &root, const QString &name, const QStringList &files)
{
    // Folders are created first because saving an image does not create them. Earlier files in the
    // folder stay, so a second call with the same name adds to the catalogue.
    const QString folder = root + QLatin1Char('/') + name + QLatin1Char('/');
    for (const QString &file : files) {
        QDir().mkpath(QFileInfo(folder + file).absolutePath());
        TestSupport::solidImage(6, 4, Qt::red).save(folder + file);
    }
    return folder;
}

// The finished signal is emitted in the loader's thread and queued for this one, so wait() alone
// does not deliver it. The hand-over happens inside processEvents, after the thread has ended.
void runOnce(QThread *loader)
{
    loader->start();
    loader->wait();
    QCoreApplication::processEvents();
}

// A document whose working images are all `photo`, its initial state with its own images and a
// colouring layer, and its current state told apart by the exposure.
Document *openPhoto(const QImage &photo, const QImage &origin = QImage())
{
    // Without an origin, all working images are the same photo. With one, source and original
    // differ from the rest in size, so a case can tell which of them a preparation used.
    Document *doc = EngineFixture::openDocument();
    doc->images[DocumentImage::Source] = origin.isNull() ? photo : origin;
    for (Preset *preset : {&doc->preset, &doc->initialPreset}) {
        preset->originImg = origin.isNull() ? photo : origin;
        preset->mainImg = photo;
        preset->mainFileImg = photo;
        preset->croppedFileImg = photo;
        preset->sourceImg = photo;
        // A layer outside the working images: preparations that strip those are expected to keep
        // this one.
        preset->coloringImg = TestSupport::solidImage(4, 4, Qt::blue);
    }
    // 0 marks the state at opening and 10 the current one; the exposure found in a loader's preset
    // tells from which of the two it was copied.
    doc->initialPreset.exposure.value = 0;
    doc->preset.exposure.value = 10;
    return doc;
}

// Names the five images a stripped preset must have lost. coloringImg is left out because it may
// stay.
bool noWorkingImages(const Preset &preset)
{
    return preset.croppedFileImg.isNull() && preset.mainFileImg.isNull()
        && preset.originImg.isNull() && preset.sourceImg.isNull() && preset.mainImg.isNull();
}

// A loader holds one picture after a preparation, in slot 2, and none once its result has been
// handed over.
int nonNullSlots(const DocumentImages &images)
{
    int count = 0;
    for (const QImage &image : images)
        count += image.isNull() ? 0 : 1;
    return count;
}

// Smooth in every channel, as photos mostly are at preview scale.
QImage smoothPhoto(int width, int height)
{
    // Gradual changes keep different ways of scaling down close together, so a reduction in two
    // stages can be compared with a direct one at a tolerance of 2.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            line[3 * x] = uchar(x * 255 / width);
            line[3 * x + 1] = uchar(y * 255 / height);
            // The product of sine and cosine stays within -1 and 1, so the channel runs from 28 to
            // 228 and does not wrap in the cast.
            line[3 * x + 2] = uchar(128 + 100 * std::sin(x / 150.0) * std::cos(y / 90.0));
        }
    }
    return image;
}

// Bounding box of the pixels that differ from `color` inside `area`.
QRect changedArea(const QImage &image, const QRect &area, QColor color)
{
    // Starts as a null rectangle, and uniting that with a pixel gives the pixel. If nothing
    // differs the result equals QRect(), which callers compare against.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != color)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TestCatalogue : public QObject {
    Q_OBJECT

    EffectsWidget *m_effects = nullptr;
    LutWidget *m_luts = nullptr;
    ToneWidget *m_tone = nullptr;
    FgExtractWidget *m_fgExtract = nullptr;
    LabelWidget *m_label = nullptr;
    ClipartWidget *m_clipart = nullptr;
    GlamourWidget *m_glamour = nullptr;
    RawPresetWidget *m_rawPresets = nullptr;
    HistogramWidget *m_histogram = nullptr;
    CpuViewRig *m_rig = nullptr;
    // Points into m_rig and is not owned, so it becomes invalid together with the rig.
    CpuRenderer *m_cpu = nullptr;
    // Handed to the engine by the GPU cases; init takes it out again before the next case.
    WorkingGlView *m_gl = nullptr;
    // Shared by all cases and removed with the test object, so catalogues and pictures need names
    // of their own to stay apart.
    QTemporaryDir m_dir;

    // Links the panels to the engine, or with false leaves them unlinked. Old links are cut first
    // in both cases, so that repeated calls do not connect a panel twice and hand it the same
    // items twice.
    void registerPanels(bool on)
    {
        Engine *e = engine();
        for (QObject *panel : std::initializer_list<QObject *>{m_effects, m_luts, m_tone, m_fgExtract, m_label,
                                                               m_clipart, m_glamour, m_rawPresets}) {
            // Engine and the two preview loaders are separate senders, and disconnecting one does
            // not affect the links from the others.
            QObject::disconnect(e, nullptr, panel, nullptr);
            QObject::disconnect(e->effectsLoader(), nullptr, panel, nullptr);
            QObject::disconnect(e->lutLoader(), nullptr, panel, nullptr);
        }
        // Without effect names the engine draws no captions, which captionWithoutEffectNames
        // relies on after a call with false.
        e->setEffectNames(nullptr);
        if (!on)
            return;
        EngineLinks::effects(e, m_effects);
        EngineLinks::lut(e, m_luts);
        EngineLinks::tone(e, m_tone);
        EngineLinks::fgExtract(e, m_fgExtract);
        EngineLinks::label(e, m_label);
        EngineLinks::clipart(e, m_clipart);
        EngineLinks::glamour(e, m_glamour);
        EngineLinks::rawPresets(e, m_rawPresets);
    }

    // The text panel's sticker list, in list order.
    QStringList stickerNames() const
    {
        QStringList names;
        QListWidget *list = m_label->form()->previewStickerWidget;
        for (int i = 0; i < list->count(); ++i)
            names << m_label->stickerItems.value(list->item(i));
        return names;
    }

    // Caption drawn onto a copy of `preview` for a named item.
    Effect captioned(const QImage &preview, const QString &name, const QString &category)
    {
        // The image is shared with the caller's until the caption is painted, and painting
        // detaches it, so one plain picture can serve several captions.
        Effect effect = item(name, category);
        effect.preview = preview;
        engine()->drawEffectCaption(effect);
        return effect;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_effects = new EffectsWidget;
        m_luts = new LutWidget;
        m_tone = new ToneWidget;
        m_fgExtract = new FgExtractWidget;
        m_fgExtract->setTools(TestTools::tools());
        m_label = new LabelWidget;
        m_clipart = new ClipartWidget;
        m_clipart->setTools(TestTools::tools());
        m_glamour = new GlamourWidget;
        m_glamour->setTools(TestTools::tools());
        m_rawPresets = new RawPresetWidget;
        m_histogram = new HistogramWidget;
        m_rig = new CpuViewRig;
        m_rig->view->resize(200, 150);
        // The renderer is a member of the rig, so the rig has to be kept for as long as this
        // pointer is used.
        m_cpu = &m_rig->renderer;
        m_gl = new WorkingGlView;
        // Linked once for the whole run: registerPanels neither cuts nor renews this link, and the
        // histogram is not replaced between cases.
        EngineLinks::histogram(engine(), m_histogram);
        // The finished slots of the previous test case's loaders must not reach this one's panels.
        registerPanels(true);
    }

    void init()
    {
        // Global and read by the size functions, so a case that sets 1.5 must not leave it for the
        // next.
        dpiFactor = 1.0f;
        AppConfig::instance().useGpu = false;
        setEngineView(&EditViews::gpu, nullptr);
        // These flags block a second hand-over. Left true by an earlier case, they would make the
        // engine ignore the items of this one.
        engine()->toneTexturesDone = engine()->backgroundImagesDone = engine()->effectsDone = false;
        engine()->glamourDone = engine()->rawPresetsDone = false;
        registerPanels(true);
        // A catalogue and a tile in the panels: a preparation that empties them shows.
        m_effects->setEffects({item(QStringLiteral("shown"))});
        m_luts->clearList();
        m_luts->prepareDummy({item(QStringLiteral("tile"), QString(), QStringLiteral("lut/t.cube.bin"))},
                             QSize(8, 8));
    }

    void cleanup()
    {
        // The order matters: the loaders end first, then their queued finished signals are
        // delivered while the present panels still exist, then the render ends, and after that the
        // documents it may use are closed.
        engine()->waitAllProcess(false);
        QCoreApplication::processEvents();
        m_cpu->waitForRender();
        EngineFixture::closeAllDocuments();
        // The texture list fills once per panel: a fresh panel for the next case.
        delete m_tone;
        m_tone = new ToneWidget;
        clearBackgroundTiles(m_fgExtract);
        // Fresh text and clipart panels: their lists only grow.
        delete m_label;
        delete m_clipart;
        m_label = new LabelWidget;
        m_clipart = new ClipartWidget;
        m_clipart->setTools(TestTools::tools());
        // Deleting a panel removed its links, and the new ones have none yet. This call connects
        // them and renews the links of the panels that were kept.
        registerPanels(true);
        m_glamour->presets.clear();
        // Counts calls over the life of the panel, so it is reset to let a case expect exactly
        // one.
        m_glamour->setPresetsCalls = 0;
        m_rawPresets->clear();
        dpiFactor = 1.0f;
    }

    void cleanupTestCase()
    {
        // The links go first, so that nothing reaches the panels while the rig and the histogram
        // are taken down.
        registerPanels(false);
        delete m_rig;
        m_rig = nullptr;
        m_cpu = nullptr;
        setEngineView(&EditViews::gpu, nullptr);
        // Its render thread must not outlive the test.
        delete m_histogram;
        m_histogram = nullptr;
    }

    // --- Preview geometry ---

    void previewSizes_data()
    {
        // The icon size is 135 times the factor, cut to an integer: 1.5 gives 202.5 and so 202,
        // 1.25 gives 168.75 and so 168. The RAW width starts from 240 for landscape and square
        // photos and from 180 for portrait or no document: 1.5 * 180 = 270.
        QTest::addColumn<float>("dpi");
        QTest::addColumn<QSize>("photo"); // empty: no document
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("rawWidth");
        QTest::newRow("1.5 landscape") << 1.5f << QSize(300, 200) << 202 << 360;
        QTest::newRow("1.5 square") << 1.5f << QSize(200, 200) << 202 << 360;
        QTest::newRow("1.5 portrait") << 1.5f << QSize(200, 300) << 202 << 270;
        QTest::newRow("1.5 no document") << 1.5f << QSize() << 202 << 270;
        QTest::newRow("1 landscape") << 1.0f << QSize(30, 20) << 135 << 240;
        QTest::newRow("1.25 portrait") << 1.25f << QSize(20, 30) << 168 << 225;
    }

    void previewSizes()
    {
        QFETCH(float, dpi);
        QFETCH(QSize, photo);
        QFETCH(int, icon);
        QFETCH(int, rawWidth);
        dpiFactor = dpi;
        // A default QSize is -1 x -1 and so invalid, which makes that row run without a document.
        if (photo.isValid())
            openPhoto(TestSupport::gradientImage(photo.width(), photo.height()));
        QCOMPARE(previewIconSize(), icon);
        QCOMPARE(rawPresetPreviewWidth(), rawWidth);
    }

    // --- Captions ---

    void captionBand_data()
    {
        // The band is 20 rows at factor 1 and grows with it: 1.5 * 20 = 30.
        QTest::addColumn<float>("dpi");
        QTest::addColumn<int>("band");
        QTest::newRow("1") << 1.0f << 20;
        QTest::newRow("1.5") << 1.5f << 30;
    }

    // The band is black at alpha 127 over the picture, exactly the bottom rows.
    void captionBand()
    {
        QFETCH(float, dpi);
        QFETCH(int, band);
        dpiFactor = dpi;
        const QImage white = TestSupport::solidImage(previewIconSize(), 120, Qt::white);
        const Effect effect = captioned(white, QStringLiteral("A"), QStringLiteral("Film"));
        const QImage &out = effect.preview;
        // The last row above the band must be untouched: at factor 1.5 that is row 89, and the
        // band covers rows 90 to 119.
        QCOMPARE(out.pixelColor(0, 120 - band - 1), QColor(Qt::white));
        for (int y = 120 - band; y < 120; ++y) {
            const QColor c = out.pixelColor(0, y);
            // Black at alpha 127 over white leaves 255 * (1 - 127 / 255) = 128 in each channel,
            // with 1 allowed for rounding. Column 0 is used because the short, centred text does
            // not reach it.
            QVERIFY2(qAbs(c.red() - 128) <= 1 && c.red() == c.green() && c.green() == c.blue(),
                     qPrintable(QString::number(c.red())));
        }
        QVERIFY(!effect.captionElided);
    }

    // The text is drawn in (215, 218, 224), centred in the band.
    void captionText()
    {
        // On a black picture the translucent black band stays black, so whatever differs from
        // black is text and its bounding box can be measured.
        dpiFactor = 1.5f;
        const int width = previewIconSize();
        const QImage black = TestSupport::solidImage(width, 120, Qt::black);
        const QImage out = captioned(black, QStringLiteral("Sepia"), QString()).preview;
        const QRect band(0, 90, width, 30);
        const QRect text = changedArea(out, band, Qt::black);
        QVERIFY(!text.isEmpty());
        QCOMPARE(changedArea(out, QRect(0, 0, width, 90), Qt::black), QRect());
        // A few pixels are allowed, because the ink of the glyphs need not be centred in the box
        // that the text is laid out in.
        QVERIFY2(qAbs(text.center().x() - band.center().x()) <= 2, qPrintable(QString::number(text.center().x())));
        QVERIFY2(qAbs(text.center().y() - band.center().y()) <= 3, qPrintable(QString::number(text.center().y())));

        // The fully covered pixels carry the text colour.
        QColor brightest(Qt::black);
        // Smoothed edges mix text and background into darker values. The pixel with the highest
        // blue is one the text covers completely.
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x)
                if (out.pixelColor(x, y).blue() > brightest.blue())
                    brightest = out.pixelColor(x, y);
        QCOMPARE(brightest, QColor(215, 218, 224));
    }

    // Names go through the effects panel's translation, but not the user's own effects.
    void captionTranslation()
    {
        const QString qm = m_dir.filePath(QStringLiteral("effects_ru.qm"));
        // The translation has to be in the context EffectsWidget, since that is where the caption
        // code looks names up.
        QVERIFY(QtToolFixture::makeQm(qm, QStringLiteral("EffectsWidget"),
                                      {{QStringLiteral("Vintage"), QStringLiteral("Retro")}}));
        QTranslator translator;
        QVERIFY(translator.load(qm));
        QCoreApplication::installTranslator(&translator);
        const QImage grey = TestSupport::solidImage(135, 100, Qt::gray);

        const QImage builtIn = captioned(grey, QStringLiteral("Vintage"), QStringLiteral("Film")).preview;
        // The reference for a translated caption: the translated word itself, in the category
        // whose names are drawn as they stand.
        const QImage asTranslated = captioned(grey, QStringLiteral("Retro"), QStringLiteral("My effects")).preview;
        const QImage own = captioned(grey, QStringLiteral("Vintage"), QStringLiteral("My effects")).preview;
        // Has to go before the next picture, which shows the caption without a translation. It
        // also keeps a failed check from leaving the translator installed.
        QCoreApplication::removeTranslator(&translator);
        const QImage untranslated = captioned(grey, QStringLiteral("Vintage"), QStringLiteral("Film")).preview;

        QCOMPARE(builtIn, asTranslated);
        QVERIFY(own != builtIn);
        QCOMPARE(own, untranslated);
    }

    // A name wider than the band is elided and flagged; a short one clears the flag. The further
    // pictures get the caption too; null ones are skipped.
    void captionElision()
    {
        Effect effect = item(QStringLiteral("A name far too long to fit on any preview at all"));
        effect.preview = TestSupport::solidImage(135, 90, Qt::white);
        // The three pictures cover the same size as the preview, a null image and a smaller one,
        // so the caption has to be laid out for each picture's own size.
        effect.images = {TestSupport::solidImage(135, 90, Qt::white), QImage(),
                         TestSupport::solidImage(60, 40, Qt::white)};
        engine()->drawEffectCaption(effect);
        QVERIFY(effect.captionElided);
        QVERIFY(effect.images[1].isNull());
        QCOMPARE(effect.images[0], effect.preview);
        // The bottom left pixel of the 60 x 40 picture lies in its band, so it can no longer be
        // white.
        QVERIFY(effect.images[2].pixelColor(0, 39) != QColor(Qt::white));

        Effect shortName = item(QStringLiteral("B&W"));
        shortName.preview = TestSupport::solidImage(135, 90, Qt::white);
        // Set beforehand, so that the false below has to be written by the call and is not just
        // the default.
        shortName.captionElided = true;
        engine()->drawEffectCaption(shortName);
        QVERIFY(!shortName.captionElided);
    }

    void captionWithoutEffectNames()
    {
        // The name is one that would be elided, so both an untouched picture and an unset flag
        // show that the caption was skipped altogether.
        registerPanels(false);
        const QImage white = TestSupport::solidImage(135, 90, Qt::white);
        Effect effect = item(QStringLiteral("A name far too long to fit on any preview at all"));
        effect.preview = white;
        engine()->drawEffectCaption(effect);
        QCOMPARE(effect.preview, white);
        QVERIFY(!effect.captionElided);
    }

    // Loader threads caption concurrently; the result equals one caption at a time.
    void concurrentCaptions()
    {
        // The names differ in length and number, so results swapped between threads would not go
        // unnoticed when compared by index.
        QVector<Effect> serial;
        for (int i = 0; i < 24; ++i) {
            Effect effect = item(QStringLiteral("Look number %1 of the catalogue").arg(i * 37));
            effect.preview = TestSupport::gradientImage(135, 90);
            effect.images = {TestSupport::gradientImage(100, 60)};
            serial.append(effect);
        }
        // Copied before any caption is drawn. Both lists share their pixels at this point, so a
        // caption that wrote without detaching would spoil the other list.
        QVector<Effect> parallel = serial;
        for (Effect &effect : serial)
            engine()->drawEffectCaption(effect);
        // Raises the number of threads to 8, so that captions overlap even on a machine with few
        // cores.
        QThreadPool::globalInstance()->setMaxThreadCount(8);
        // Works on the elements in place and returns after the last one, so the comparison below
        // needs no further waiting.
        QtConcurrent::blockingMap(parallel, [](Effect &effect) {
            Engine::instance()->drawEffectCaption(effect);
        });
        for (int i = 0; i < serial.size(); ++i) {
            QCOMPARE(parallel[i].preview, serial[i].preview);
            QCOMPARE(parallel[i].images[0], serial[i].images[0]);
            QCOMPARE(parallel[i].captionElided, serial[i].captionElided);
        }
    }

    // --- Preparations ---

    void effectsPreparation()
    {
        // 3000 pixels reduced to 135 give the scale 0.045, and 2000 * 0.045 = 90 is the preview
        // height expected below.
        Document *doc = openPhoto(smoothPhoto(3000, 2000));
        EffectsLoader *loader = engine()->effectsLoader();
        // An item of an earlier run and a done flag: the preparation has to drop the first and
        // clear the second, or the new result would be mixed with the old or not handed over.
        loader->effects = {item(QStringLiteral("old"))};
        engine()->effectsDone = true;

        engine()->prepareEffectPreviews();
        // Waits for the thread but processes no events, so the hand-over, which empties the image
        // slots, has not happened when they are checked.
        loader->wait();

        QCOMPARE(loader->previewWidth, 135);
        QCOMPARE(loader->previewHeight, 90);
        QCOMPARE(loader->previewScale, 0.045f);
        QCOMPARE(loader->sourceSize, QSize(3000, 2000));
        QCOMPARE(loader->images[2].size(), QSize(135, 90));
        QCOMPARE(loader->images[2].format(), QImage::Format_RGB888);
        QCOMPARE(nonNullSlots(loader->images), 1);
        // A large photo is averaged down first; the preview matches the direct smooth scaling.
        const QImage direct =
            doc->preset.mainImg.scaled(270, 180, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .scaled(135, 90, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB888);
        QVERIFY2(TestSupport::maxChannelDifference(loader->images[2], direct) <= 2, qPrintable(QString::number(TestSupport::maxChannelDifference(loader->images[2], direct))));
        QVERIFY(loader->effects.isEmpty());
        // The base is the state at opening without its working images.
        QCOMPARE(loader->basePreset.exposure.value, 0);
        QVERIFY(noWorkingImages(loader->basePreset));
        QCOMPARE(loader->basePreset.coloringImg, doc->initialPreset.coloringImg);
        // The second preset is the current state with its working image, in contrast to the base,
        // which is stripped.
        QCOMPARE(loader->secondPreset.exposure.value, 10);
        QCOMPARE(loader->secondPreset.mainImg, doc->preset.mainImg);
        QVERIFY(!engine()->effectsDone);
        QVERIFY(m_effects->catalogue.isEmpty());
        // The panel is emptied when the preparation starts, not at the hand-over, so outdated
        // previews are not shown in between.
        QVERIFY(m_effects->isListEmpty());
        // The document keeps its images.
        QVERIFY(!doc->initialPreset.mainImg.isNull());
    }

    // The source is the working image scaled to the preview, whatever its aspect.
    void previewSource()
    {
        QImage photo = TestSupport::gradientImage(400, 100);
        openPhoto(photo);
        engine()->prepareLutPreviews();
        LutLoader *loader = engine()->lutLoader();
        loader->wait();
        QCOMPARE(loader->previewHeight, 33); // 135 / 400 * 100 = 33.75
        // The source is first reduced to fit twice the preview size, here 264 x 66 inside 270 x
        // 66, and then forced to 135 x 33. Repeating both stages gives an exact match, so no
        // tolerance is needed.
        const QImage expected = photo.scaled(270, 66, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                    .scaled(135, 33, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_RGB888);
        QCOMPARE(loader->images[2], expected);
    }

    // On the GPU path the preview shows the geometry-corrected cut, as the GPU view does.
    void previewSourceOnTheGpuPath()
    {
        // Both the setting and a view that has started are needed for the GPU path.
        AppConfig::instance().useGpu = true;
        setEngineView(&EditViews::gpu, m_gl);
        Document *doc = openPhoto(smoothPhoto(900, 600));
        doc->preset.geometryPreset.vertical = 100;
        doc->preset.geometryPreset.constrainCrop = true;
        // Starts as the whole 900 x 600 image and is narrowed in place by computeTransform, as
        // constrainCrop leaves out the empty corners.
        QRectF cut(doc->preset.mainImg.rect());
        QTransform transform;
        engine()->geometryCorrection()->computeTransform(cut, doc, transform);
        // Precondition: the cut is clearly narrower than the photo, otherwise the scale would be
        // the same with and without the correction.
        QVERIFY(cut.width() < 850);

        engine()->prepareEffectPreviews();
        EffectsLoader *loader = engine()->effectsLoader();
        loader->wait();

        // The preview width is divided by the width of the cut and not by 900, so the visible part
        // fills the preview. The reported source size remains that of the uncut photo.
        const float scale = 135.0f / float(cut.width());
        QCOMPARE(loader->previewScale, scale);
        QCOMPARE(loader->previewHeight, int(scale * float(cut.height())));
        QCOMPARE(loader->sourceSize, QSize(900, 600));
        QImage expected = doc->preset.mainImg
                              .scaled(270, 2 * loader->previewHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB888);
        // The correction is applied at twice the preview size and reduced afterwards. The
        // comparison is exact, so it has to follow this order.
        engine()->geometryCorrection()->computeOne(expected, expected, doc);
        expected = expected.scaled(135, loader->previewHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB888);
        QCOMPARE(loader->images[2], expected);

        // The CPU path corrects the working image itself: the whole image is the source.
        AppConfig::instance().useGpu = false;
        engine()->prepareEffectPreviews();
        loader->wait();
        // Without the cut the height is 600 * 135 / 900 = 90.
        QCOMPARE(loader->previewHeight, 90);
    }

    void lutPreparation()
    {
        Document *doc = openPhoto(TestSupport::gradientImage(3000, 2000));
        LutLoader *loader = engine()->lutLoader();
        // A picture left from an earlier run; the stripped second preset below shows that it does
        // not survive.
        loader->secondPreset.mainImg = TestSupport::solidImage(4, 4, Qt::red);
        loader->effects = {item(QStringLiteral("old"))};

        engine()->prepareLutPreviews();
        loader->wait();

        QCOMPARE(loader->previewWidth, 135);
        QCOMPARE(loader->previewHeight, 90);
        QCOMPARE(loader->previewScale, 0.045f);
        QCOMPARE(loader->images[2].size(), QSize(135, 90));
        QCOMPARE(nonNullSlots(loader->images), 1);
        QVERIFY(loader->effects.isEmpty());
        // The roles are the reverse of the effects preparation: here the base is the current state
        // with its images and the second preset is stripped.
        QCOMPARE(loader->basePreset.exposure.value, 10);
        QCOMPARE(loader->basePreset.mainImg, doc->preset.mainImg);
        QVERIFY(noWorkingImages(loader->secondPreset));
        QCOMPARE(m_luts->previewList()->count(), 0);
        // The catalogue that init put into the effects panel is still there, so a LUT preparation
        // empties its own panel alone.
        QVERIFY(!m_effects->catalogue.isEmpty());
    }

    void rawPresetPreparation()
    {
        dpiFactor = 1.5f;
        // Ten times the size of the working image, so the sizes below can only come from
        // originImg: 360 / 300 = 1.2, and 200 * 1.2 = 240.
        const QImage origin = TestSupport::gradientImage(300, 200);
        Document *doc = openPhoto(TestSupport::gradientImage(30, 20), origin);
        doc->preset.originImg = origin;
        EffectsLoader *loader = engine()->rawPresetsLoader();
        // A wrong folder on purpose: this loader has the same class as the one for effects, and
        // the preparation must point it to the RAW presets itself.
        loader->folder = QStringLiteral("effects");
        engine()->rawPresetsDone = true;

        engine()->loadRawPresets();
        loader->wait();

        QCOMPARE(loader->folder, QStringLiteral("rawPresets"));
        QVERIFY(!engine()->rawPresetsDone);
        QCOMPARE(loader->previewWidth, 360);
        QCOMPARE(loader->previewHeight, 240);
        QCOMPARE(loader->previewScale, 1.2f);
        QCOMPARE(loader->sourceSize, QSize(300, 200));
        QCOMPARE(loader->images[2],
                 origin.scaled(360, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB888));
        QCOMPARE(nonNullSlots(loader->images), 1);
        // Both presets come from the state at opening, so the current exposure of 10 appears in
        // neither. They differ in that the second keeps its images.
        QCOMPARE(loader->basePreset.exposure.value, 0);
        QCOMPARE(loader->secondPreset.exposure.value, 0);
        QVERIFY(noWorkingImages(loader->basePreset));
        QVERIFY(!loader->secondPreset.mainImg.isNull());
    }

    void rawPresetSourceOfLargePhoto()
    {
        // Odd sizes check the rounding: 1999 * 240 / 3001 = 159.87, which is cut to 159.
        const QImage origin = smoothPhoto(3001, 1999);
        openPhoto(origin);
        engine()->loadRawPresets();
        EffectsLoader *loader = engine()->rawPresetsLoader();
        loader->wait();
        QCOMPARE(loader->previewWidth, 240);
        QCOMPARE(loader->previewHeight, 159);
        const QImage direct = origin.scaled(240, 159, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QCOMPARE(loader->images[2].size(), direct.size());
        QVERIFY2(TestSupport::maxChannelDifference(loader->images[2], direct) <= 2, qPrintable(QString::number(TestSupport::maxChannelDifference(loader->images[2], direct))));
    }

    void preparationsWithoutDocument()
    {
        EngineFixture::closeAllDocuments();
        EffectsLoader *effects = engine()->effectsLoader();
        LutLoader *luts = engine()->lutLoader();
        EffectsLoader *raw = engine()->rawPresetsLoader();
        // 7 is no width a preparation would compute, so finding it again shows that the loaders
        // were not touched.
        effects->previewWidth = luts->previewWidth = raw->previewWidth = 7;
        raw->folder = QStringLiteral("elsewhere");
        // Set to true to see that a preparation without a document does not arm the hand-over
        // again.
        engine()->effectsDone = engine()->rawPresetsDone = true;
        QSignalSpy started1(effects, &QThread::started);
        QSignalSpy started2(luts, &QThread::started);
        QSignalSpy started3(raw, &QThread::started);

        engine()->prepareEffectPreviews();
        engine()->prepareLutPreviews();
        engine()->loadRawPresets();

        QCOMPARE(effects->previewWidth, 7);
        QCOMPARE(luts->previewWidth, 7);
        QCOMPARE(raw->previewWidth, 7);
        QCOMPARE(raw->folder, QStringLiteral("elsewhere"));
        QVERIFY(engine()->effectsDone && engine()->rawPresetsDone);
        QCOMPARE(started1.count() + started2.count() + started3.count(), 0);
        // The panels keep what init put in: without a document there is nothing to replace it
        // with.
        QVERIFY(!m_effects->catalogue.isEmpty());
        QCOMPARE(m_luts->previewList()->count(), 1);
        // The loader outlives this case, so the folder is put back for the ones after it.
        raw->folder = QStringLiteral("rawPresets");
    }

    // --- Stopping: the flag is up while the engine waits, down afterwards ---

    void stopFlagWhileWaiting_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("waitLutLoader(true)") << "lut";
        QTest::newRow("effects preparation") << "effects";
        QTest::newRow("LUT preparation") << "lutPreparation";
        QTest::newRow("waitAllProcess(true)") << "all";
    }

    void stopFlagWhileWaiting()
    {
        QFETCH(QString, operation);
        openPhoto(TestSupport::gradientImage(60, 40));
        // Filled per row with the loader, a way to read its stop flag and the operation that waits
        // for it, so one procedure below serves all rows.
        QThread *thread = nullptr;
        std::function<bool()> stopFlag;
        std::function<void()> call;
        if (operation == "lut" || operation == "lutPreparation") {
            LutLoader *loader = engine()->lutLoader();
            thread = loader;
            // Read from the loader's own thread while the main thread changes it, hence the atomic
            // load.
            stopFlag = [loader] { return loader->stop.load(); };
            call = operation == "lut" ? std::function<void()>([] { engine()->waitLutLoader(true); })
                                      : std::function<void()>([] { engine()->prepareLutPreviews(); });
        } else if (operation == "effects") {
            EffectsLoader *loader = engine()->effectsLoader();
            thread = loader;
            stopFlag = [loader] { return loader->stop.load(); };
            call = [] { engine()->prepareEffectPreviews(); };
        } else {
            // waitAllProcess covers several loaders; the glamour loader is the one observed here.
            GlamourLoader *loader = engine()->glamourLoader();
            thread = loader;
            stopFlag = [loader] { return loader->stop.load(); };
            call = [] { engine()->waitAllProcess(true); };
        }

        // The loader's thread holds at its start until the engine is waiting for it.
        QSemaphore gate;
        bool seenStop = false;
        int runs = 0;
        // The direct connection runs in the loader's thread and blocks it there. Just the first
        // run is held: a preparation starts the loader again, and that run would otherwise wait
        // for a second release that does not come.
        const auto hold = connect(thread, &QThread::started, thread, [&] { if (runs++ == 0) gate.acquire(); },
                                  Qt::DirectConnection);
        // Looks at the flag as the held run ends, while the engine is still waiting. The second
        // run of a preparation is ignored, since the flag is down by then and would overwrite the
        // answer.
        const auto look = connect(thread, &QThread::finished, thread, [&] { if (runs == 1) seenStop = stopFlag(); },
                                  Qt::DirectConnection);
        thread->start();
        // The main thread is about to block in the call, so another thread has to open the gate.
        // The delay gives the engine time to raise the flag first.
        std::thread opener([&gate] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gate.release();
        });
        call();
        // Joined before the checks, because a std::thread destroyed while joinable ends the
        // program, and a failed check returns at once.
        opener.join();
        // A preparation leaves its second run going. It has to end before the connections are cut
        // and the locals they refer to disappear.
        thread->wait();
        disconnect(hold);
        disconnect(look);
        QVERIFY(seenStop);
        QVERIFY(!stopFlag());
    }

    // A preparation processes events while it waits; one started from there is ignored.
    void nestedPreparationIsIgnored()
    {
        openPhoto(TestSupport::gradientImage(60, 40));
        int nested = 0;
        QSignalSpy started(engine()->effectsLoader(), &QThread::started);
        // Queued, so it does not run here but from the events processed inside the preparation
        // below, while that one is still waiting.
        QMetaObject::invokeMethod(this, [&] {
            ++nested;
            engine()->prepareEffectPreviews();
        }, Qt::QueuedConnection);
        engine()->prepareEffectPreviews();
        engine()->effectsLoader()->wait();
        QCOMPARE(nested, 1);
        // One start belongs to the outer preparation. The nested call was made, as its counter
        // shows, but started nothing.
        QCOMPARE(started.count(), 1);
    }

    // --- Hand-over ---

    void toneTexturesHandedOnce()
    {
        ToneTexturesLoader *loader = engine()->toneTexturesLoader();
        loader->folder = pictureCatalogue(m_dir.path(), QStringLiteral("tone"),
                                          {"Grunge/t1.png", "Other/t2.png", "Paper/t3.png"});
        runOnce(loader); // its finished signal hands them over
        // Two further calls after the hand-over by the signal; if one of them delivered again, the
        // counts below would be higher.
        engine()->toneTexturesSet();
        engine()->toneTexturesSet();
        loader->folder = QStringLiteral("Textures/");
        // The list shows the textures of the chosen category, so each category has to be selected
        // before its tiles can be counted.
        auto *categories = m_tone->findChild<QComboBox *>(QStringLiteral("categoryComboBox"));
        auto *list = m_tone->findChild<QListWidget *>(QStringLiteral("previewWidget"));
        QVERIFY(categories && list);
        QStringList shown;
        for (int i = 0; i < categories->count(); ++i) {
            categories->setCurrentIndex(i);
            shown << categories->itemText(i) + ":" + QString::number(list->count());
        }
        // "Other" comes last although it sorts before "Paper", so the panel places it after the
        // named categories.
        QCOMPARE(shown, QStringList({"Grunge:1", "Paper:1", "Other:1"}));
        QVERIFY(loader->items.isEmpty());
        QVERIFY(engine()->toneTexturesDone);
    }

    void startingLoaders()
    {
        ToneTexturesLoader *stickers = engine()->stickersLoader();
        ToneTexturesLoader *cliparts = engine()->clipartsLoader();
        // A start on a running thread has no effect, so an earlier run has to be over before
        // starts are counted.
        stickers->wait();
        QSignalSpy stickersStarted(stickers, &QThread::started);
        QSignalSpy clipartsStarted(cliparts, &QThread::started);
        QSignalSpy stylesStarted(engine()->labelPresetLoader(), &QThread::started);

        // Without their panels the text and clipart loaders are left alone.
        QObject::disconnect(engine(), nullptr, m_label, nullptr);
        QObject::disconnect(engine(), nullptr, m_clipart, nullptr);
        stickers->folder = cliparts->folder = QStringLiteral("Textures/");
        // Opposite or different values from those expected later, so each setting made by the
        // engine shows.
        stickers->fitInTile = cliparts->fitInTile = false;
        cliparts->thumbnailSize = 122;
        engine()->startLabelPresetLoader();
        engine()->startStickersLoader();
        engine()->prepareClipartsLoader();
        QCOMPARE(stickers->folder, QStringLiteral("Textures/"));
        QCOMPARE(cliparts->folder, QStringLiteral("Textures/"));
        QVERIFY(!stickers->fitInTile && !cliparts->fitInTile);

        registerPanels(true);
        engine()->startLabelPresetLoader();
        engine()->startStickersLoader();
        engine()->prepareClipartsLoader();
        engine()->waitStickersLoader();
        engine()->labelPresetLoader()->wait();
        QCOMPARE(stickers->folder, QStringLiteral("stickers/"));
        QVERIFY(stickers->fitInTile);
        QCOMPARE(cliparts->folder, QStringLiteral("cliparts/"));
        QCOMPARE(cliparts->thumbnailSize, 144);
        QVERIFY(cliparts->fitInTile);
        // The total over both rounds is one start, so the first round without panels added none.
        QCOMPARE(stickersStarted.count(), 1);
        QCOMPARE(stylesStarted.count(), 1);
        // The clipart loader is only set up here; its settings change but its thread is left
        // alone.
        QCOMPARE(clipartsStarted.count(), 0);
    }

    void everyTimeSlots()
    {
        ToneTexturesLoader *stickers = engine()->stickersLoader();
        ToneTexturesLoader *cliparts = engine()->clipartsLoader();
        const QString stickerFolder =
            pictureCatalogue(m_dir.path(), QStringLiteral("stickers"), {"A/a.png", "A/b.png"});
        const QString clipartFolder =
            pictureCatalogue(m_dir.path(), QStringLiteral("cliparts"), {"Animals/cat.png"});
        stickers->folder = stickerFolder;
        cliparts->folder = clipartFolder;
        runOnce(stickers);
        runOnce(cliparts);
        // An item's name is the folder followed by the path inside it, which is why the catalogue
        // folder ends with a slash.
        QCOMPARE(stickerNames(), QStringList({stickerFolder + QStringLiteral("A/a.png"),
                                              stickerFolder + QStringLiteral("A/b.png")}));
        const QVector<ClipartWidget::ClipartItem> animals =
            m_clipart->categories().value(QStringLiteral("Animals"));
        QCOMPARE(animals.size(), 1);
        QCOMPARE(animals[0].path, clipartFolder + QStringLiteral("Animals/cat.png"));
        QVERIFY(stickers->items.isEmpty() && cliparts->items.isEmpty());

        // Every run hands its items over again.
        pictureCatalogue(m_dir.path(), QStringLiteral("stickers"), {"A/c.png"});
        runOnce(stickers);
        // The folder now has three pictures and the panel's list only grows: 2 from the first run
        // and 3 from the second make 5.
        QCOMPARE(stickerNames().size(), 5);
        stickers->folder = QStringLiteral("stickers/");
        cliparts->folder = QStringLiteral("cliparts/");
    }

    void labelPresetsHandedOnce()
    {
        LabelPresetLoader *loader = engine()->labelPresetLoader();
        LabelPreset first;
        first.text = QStringLiteral("one");
        LabelPreset second;
        second.text = QStringLiteral("two");
        // Pictures and presets are parallel lists and belong together by index, so they must have
        // the same length and order.
        loader->previews = {TestSupport::solidImage(4, 4, Qt::red), TestSupport::solidImage(4, 4, Qt::green)};
        loader->presets = {first, second};
        runOnce(loader);
        // The run's finished signal has already delivered both styles; these calls must not add
        // them again.
        engine()->labelPresetSet();
        engine()->labelPresetSet();
        QListWidget *styles = m_label->form()->previewWidget;
        QCOMPARE(styles->count(), 2);
        // The second tile is checked for its text and its green picture, which shows that the
        // pairing survived the hand-over.
        QCOMPARE(m_label->styleItems().value(styles->item(1)).text, QStringLiteral("two"));
        auto *tile = qobject_cast<DrawWidget *>(styles->itemWidget(styles->item(1)));
        QVERIFY(tile && tile->currentImage());
        QCOMPARE(tile->currentImage()->pixelColor(0, 0), QColor(Qt::green));
        QVERIFY(loader->previews.isEmpty() && loader->presets.isEmpty());
    }

    // A once-slot whose loader never ran hands nothing and stays armed for the first run.
    void neverRunLoaderHandsNothing()
    {
        ToneTexturesLoader *loader = engine()->backgroundImagesLoader();
        // Precondition: no case before this one may have run the background loader, since the
        // engine tells a finished run from one that never took place.
        QVERIFY(!loader->isFinished());
        engine()->fgExtractImagesSet();
        QVERIFY(backgroundTiles(m_fgExtract).isEmpty());
        // If the early call had set the flag, the first real run would have been ignored.
        QVERIFY(!engine()->backgroundImagesDone);

        loader->folder = pictureCatalogue(m_dir.path(), QStringLiteral("backgrounds"),
                                          {"A/bg1.png", "A/bg2.png"});
        runOnce(loader);
        loader->folder = QStringLiteral("Textures/");
        // The run has been handed over by now, so this call must leave the two tiles as they are.
        engine()->fgExtractImagesSet();
        QCOMPARE(backgroundTiles(m_fgExtract), QStringList({"bg1", "bg2"}));
        QVERIFY(engine()->backgroundImagesDone);
    }

    void slotsWithoutPanelKeepTheirItems()
    {
        QObject::disconnect(engine(), nullptr, m_tone, nullptr);
        ToneTexturesLoader *loader = engine()->toneTexturesLoader();
        loader->items = {item("t1")};
        engine()->toneTexturesSet();
        QCOMPARE(loader->items.size(), 1);
        // Items and flag stay as they were, so a panel linked later can still receive them.
        QVERIFY(!engine()->toneTexturesDone);
        // The loader is shared with the other cases, and this item would turn up in a later
        // hand-over.
        loader->items.clear();
    }

    void effectsSetOncePerPreparation()
    {
        openPhoto(TestSupport::gradientImage(60, 40));
        EffectsLoader *loader = engine()->effectsLoader();
        engine()->prepareEffectPreviews();
        loader->wait();
        // The thread has ended and its signal is still queued, so the list can be replaced here
        // without a second thread using it.
        loader->effects = {item("e1")}; // what the run produced
        QCoreApplication::processEvents(); // finished
        QVERIFY(engine()->effectsDone);
        QVERIFY(loader->effects.isEmpty());
        QCOMPARE(nonNullSlots(loader->images), 0);

        loader->effects = {item("e2")};
        // The flag is set, so this call has to leave the new item with the loader instead of
        // passing it on.
        engine()->effectsSet();
        QCOMPARE(loader->effects.size(), 1);

        // A new preparation clears the flag, and the result of its run is handed over again.
        engine()->prepareEffectPreviews();
        loader->wait();
        QCoreApplication::processEvents();
        QVERIFY(engine()->effectsDone);
        QVERIFY(loader->effects.isEmpty());
    }

    void lutsSetReleasesTheLoader()
    {
        openPhoto(TestSupport::gradientImage(60, 40));
        LutLoader *loader = engine()->lutLoader();
        engine()->prepareLutPreviews();
        loader->wait();
        loader->effects = {item("l1")};
        // Delivers the finished signal, upon which the engine takes the items and releases the
        // preview picture held by the loader.
        QCoreApplication::processEvents();
        QVERIFY(loader->effects.isEmpty());
        QCOMPARE(nonNullSlots(loader->images), 0);
    }

    void rawPresetsOncePerPreparation()
    {
        openPhoto(TestSupport::gradientImage(60, 40));
        EffectsLoader *loader = engine()->rawPresetsLoader();
        engine()->loadRawPresets();
        loader->wait();
        loader->effects = {item("r1"), item("r2")};
        // Hands the list over at once, before the queued finished signal has been delivered. That
        // signal still arrives afterwards and must find the work done.
        engine()->rawPresetsWait(); // the main window, while it opens the photo
        QCOMPARE(gridNames(m_rawPresets), QStringList({"r1", "r2"}));
        // A second hand-over of the same run would refill the grid.
        m_rawPresets->clear();
        QCoreApplication::processEvents(); // the loader's finished signal
        engine()->rawPresetsWait();
        QVERIFY(gridNames(m_rawPresets).isEmpty());
        // The list stays with the loader.
        QCOMPARE(loader->effects.size(), 2);

        // The next preparation hands its list over again.
        engine()->loadRawPresets();
        loader->wait();
        // Replaces the run's own result before events are processed, so the grid shows whether
        // this second preparation was handed over.
        loader->effects = {item("r3")};
        QCoreApplication::processEvents();
        QCOMPARE(gridNames(m_rawPresets), QStringList({"r3"}));
    }

    void glamourPresetsHandedOnce()
    {
        GlamourLoader *loader = engine()->glamourLoader();
        {
            // A run starts from an empty list: hand the slot a list of our own afterwards.
            const QSignalBlocker quiet(loader);
            runOnce(loader);
        }
        loader->presets = {item("Soft"), item("Bright")};
        engine()->glamourPresetSet();
        // The call count and the names are checked separately: a repeated call with the same list
        // would leave the names unchanged.
        QCOMPARE(m_glamour->setPresetsCalls, 1);
        QCOMPARE(names(m_glamour->presets), QStringList({"Soft", "Bright"}));
        QVERIFY(loader->presets.isEmpty());
        QVERIFY(engine()->glamourDone);
    }

    // --- Toning texture ---

    void textureUpdate_data()
    {
        QTest::addColumn<QString>("file"); // "" none, "missing" unreadable, else a picture
        QTest::addColumn<bool>("gpu");
        QTest::newRow("none, CPU") << "" << false;
        QTest::newRow("none, GPU") << "" << true;
        QTest::newRow("unreadable") << "missing" << false;
        QTest::newRow("picture, CPU") << "paper.png" << false;
        QTest::newRow("picture, GPU") << "paper.png" << true;
    }

    void textureUpdate()
    {
        QFETCH(QString, file);
        QFETCH(bool, gpu);
        AppConfig::instance().useGpu = gpu;
        setEngineView(&EditViews::gpu, gpu ? m_gl : nullptr);
        // Set to the opposite of what the row expects, so that the view's flag has to be changed
        // by the update.
        m_gl->noToneTexture = !file.isEmpty();
        Document *doc = openPhoto(TestSupport::gradientImage(60, 40));
        // A 5 x 5 picture differs from every size the update produces. It must survive an
        // unreadable file but go when no texture is named.
        const QImage previous = TestSupport::solidImage(5, 5, Qt::green);
        doc->images[DocumentImage::ToneTexture] = previous;
        QString path;
        if (file == QLatin1String("missing")) {
            path = m_dir.filePath(QStringLiteral("missing.png"));
        } else if (!file.isEmpty()) {
            path = m_dir.filePath(file);
            QVERIFY(TestSupport::gradientImage(10, 10).save(path));
        }
        doc->preset.tonePreset.imgName = path;
        // Emptied so that the last check shows the histogram being refreshed in each row, also
        // when loading failed.
        m_histogram->sourceImage = QImage();
        TestSupport::MessageCatcher messages;

        engine()->toneTextureUpdate(false);

        const QImage &texture = doc->images[DocumentImage::ToneTexture];
        if (file.isEmpty()) {
            QVERIFY(texture.isNull());
            if (gpu)
                QVERIFY(m_gl->noToneTexture);
        } else if (file == QLatin1String("missing")) {
            QCOMPARE(texture, previous);
            QVERIFY(messages.contains(QStringLiteral("cant load")));
            QVERIFY(messages.contains(path));
            // The sequence sets a colour in the terminal, so the failure is expected as a
            // highlighted message and not as plain output.
            QVERIFY(messages.messages().join('\n').contains(QStringLiteral("\033[38;5;208m")));
        } else {
            // The file is 10 x 10 and the photo 60 x 40: the texture is brought to the size of the
            // photo when it is loaded.
            QCOMPARE(texture.size(), QSize(60, 40));
            if (gpu)
                QVERIFY(!m_gl->noToneTexture);
        }
        QVERIFY(!m_histogram->sourceImage.isNull());
    }

    void textureRedraw()
    {
        Document *doc = openPhoto(TestSupport::gradientImage(60, 40));
        doc->preset.tonePreset.imgName.clear();
        // This signal is used as the sign of a redraw; the argument of toneTextureUpdate decides
        // whether it is emitted.
        QSignalSpy moved(engine(), &Engine::zoomChanged);
        engine()->toneTextureUpdate(false);
        QCOMPARE(moved.count(), 0);
        engine()->toneTextureUpdate(true);
        QCOMPARE(moved.count(), 1);

        // Without a document nothing happens.
        EngineFixture::closeAllDocuments();
        // Emptied again, so that a histogram refreshed without a document would be noticed.
        m_histogram->sourceImage = QImage();
        engine()->toneTextureUpdate(true);
        QCOMPARE(moved.count(), 1);
        QVERIFY(m_histogram->sourceImage.isNull());
    }

    // Restoring a history step that names another texture loads it.
    void historyRestoreLoadsTheTexture()
    {
        Document *doc = openPhoto(TestSupport::gradientImage(60, 40));
        const QString path = m_dir.filePath(QStringLiteral("history.png"));
        QVERIFY(TestSupport::gradientImage(8, 8).save(path));
        // Plays the receiver that makes the restored step the document's preset. Sender and
        // receiver share a thread, so it runs within restoreFromHistory.
        connect(engine(), &Engine::setPreset, this, [](Preset preset) {
            Engine::instance()->currentDocument()->preset = preset;
        });
        Preset step = doc->preset;
        step.tonePreset.opacity = 50;
        step.tonePreset.mode = 1;
        step.tonePreset.imgName = path;
        engine()->restoreFromHistory(step);
        // Cut before the check, since later cases also make the engine emit setPreset and would
        // have their document's preset replaced.
        disconnect(engine(), &Engine::setPreset, this, nullptr);
        // The file is 8 x 8, so the photo's size shows that the texture was loaded and fitted
        // during the restore, with no separate update call.
        QCOMPARE(doc->images[DocumentImage::ToneTexture].size(), QSize(60, 40));
    }
};

TESSARO_TEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
