/*
 * Builds the single engine object and ties the loaders, tools, open documents and views together.
 * The constructor creates the parts, gives them callbacks into the engine and connects finished
 * loader threads to its slots. Most edit state is reached through currentDocument(), which is null
 * when no photo is open, so its users check it. setViews() links the CPU renderer to the engine
 * and dropViews() undoes that. Parts made by makeOwned may be null, and the code here tests them
 * before use.
 */
#include "engine/engine.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

#include <new>

#include "app/appconfig.h"
#include "app/pathkey.h"
#include "engine/historypacking.h"
#include "presets/regionpreset.h"
#include "render/brushstamp.h"
#include "render/clipartpaint.h"
#include "render/cpurenderer.h"
#include "loaders/effectsloader.h"
#include "loaders/glamourloader.h"
#include "io/gmicbridge.h"
#include "io/imagereader.h"
#include "loaders/labelpresetloader.h"
#include "app/logcolors.h"
#include "app/makeowned.h"
#include "loaders/lutloader.h"
#include "loaders/tonetexturesloader.h"
#include "algorithms/facerecognize.h"
#include "algorithms/facemasks.h"
#include "algorithms/patchtool/patchtool.h"
#include "render/clipartpainter.h"
#include "render/geometrycorrection.h"
#include "render/rays.h"

namespace {

// Non-throwing creation: a failure is logged and the feature it serves is skipped.
// The exposure tables of a new edit state come from the open photo's state at opening.
bool initialExposure(ExposurePreset &initial)
{
    // With no photo open this returns false and leaves `initial` as it was.
    const Document *document = Engine::instance()->currentDocument();
    if (!document)
        return false;
    initial = document->initialPreset.exposure;
    return true;
}

// The faces detection found in the open photo, for the readers of stored face values.
const QVector<GlamourPreset> *currentDocumentFaces()
{
    // The pointer leads into the open document itself, so it must not be kept after that document
    // is closed.
    const Document *document = Engine::instance()->currentDocument();
    return document ? &document->preset.glamourPresets : nullptr;
}

} // namespace

Engine *Engine::instance()
{
    // Constructed on the first call. The constructor must not call instance() itself, even
    // indirectly: re-entering the initialisation of a local static is undefined. The source
    // functions above do call it, so the constructor only registers them.
    static Engine engine;
    return &engine;
}

QString Engine::pathKey(const QString &text)
{
    // The leading :: selects the free function; without it this method would call itself
    // endlessly.
    return ::pathKey(text);
}

Engine::Engine()
    : QObject(nullptr)
    , m_toneTexturesLoader(makeOwned<ToneTexturesLoader>("toneTexturesLoader"))
    , m_backgroundImagesLoader(makeOwned<ToneTexturesLoader>("backgroundImagesLoader"))
    , m_stickersLoader(makeOwned<ToneTexturesLoader>("stickersLoader"))
    , m_clipartsLoader(makeOwned<ToneTexturesLoader>("clipartsLoader"))
    , m_labelPresetLoader(makeOwned<LabelPresetLoader>("labelPresetLoader"))
    , m_lutLoader(makeOwned<LutLoader>("lutLoader"))
    , m_effectsLoader(makeOwned<EffectsLoader>("effectsLoader"))
    , m_rawPresetsLoader(makeOwned<EffectsLoader>("rawPresetsLoader"))
    , m_glamourLoader(makeOwned<GlamourLoader>("glamourLoader"))
    , m_faceRecognize(makeOwned<FaceRecognize>("faceRecognize"))
    , m_patchTool(makeOwned<PatchTool>("patchTool"))
{
    // Edit states read from disk stamp their regions' masks with the editor's brush.
    RegionPreset::setMaskStamp(&BrushStamp::stampRegionMask);
    m_raysGenerator = std::make_unique<RaysGenerator>();
    m_clipartPainter = std::make_unique<ClipartPainter>();
    m_geometryCorrection = std::make_unique<GeometryCorrection>();
    // Mask building ends early when the engine stops its background work.
    FaceMasks::stopFlag = &stopRequested;

    // The resume store, the cache and the temporary files live here.
    QString base = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0);
    // Without a standard location the current folder serves instead, so the path is not left as a
    // bare "/".
    if (base.isEmpty()) {
        qWarning().noquote() << LogColor::Warning << "no application data location";
        base = QDir::currentPath();
    }
    // The path ends in a slash, so file names can be appended directly.
    m_appDataPath = base + QLatin1Char('/');
    if (!QDir(m_appDataPath).mkpath(m_appDataPath))
        qWarning().noquote() << LogColor::Warning << "can't create" << m_appDataPath;

    // The catalogue loaders reach the engine only through these.
    CatalogueHooks hooks;
    hooks.autoImprove = [](Preset &preset, QSize size, QImage &picture) { computeAutoImprove(preset, size, picture); };
    hooks.warpFaces = [this](QImage &picture, Preset &preset) { warpFaces(picture, preset); };
    hooks.drawCaption = [this](Effect &item) { drawEffectCaption(item); };
    // The casts give the list one common element type, as the three pointers have different
    // classes. Loaders that could not be created are skipped.
    for (CatalogueLoader *loader : {static_cast<CatalogueLoader *>(m_lutLoader.get()),
                                    static_cast<CatalogueLoader *>(m_effectsLoader.get()),
                                    static_cast<CatalogueLoader *>(m_rawPresetsLoader.get())}) {
        if (loader)
            loader->hooks = hooks;
    }
    for (EffectsLoader *loader : {m_effectsLoader.get(), m_rawPresetsLoader.get()}) {
        if (loader)
            loader->dataFolder = m_appDataPath;
    }
    if (m_glamourLoader)
        m_glamourLoader->hooks = hooks;

    m_imageReader = makeOwned<ImageReader>("imageReader");
    connect(&m_historyTimer, &QTimer::timeout, this, &Engine::addToHistory);

    // Connects a loader's end to an engine slot, or does nothing for a null loader. The signal
    // comes from the loader's thread; with the engine as receiver, the slot is queued to the
    // engine's own thread.
    const auto onFinished = [this](QThread *loader, void (Engine::*slot)()) {
        if (loader)
            connect(loader, &QThread::finished, this, slot);
    };
    onFinished(m_effectsLoader.get(), &Engine::effectsSet);
    onFinished(m_lutLoader.get(), &Engine::lutsSet);
    onFinished(m_glamourLoader.get(), &Engine::glamourPresetSet);
    onFinished(m_rawPresetsLoader.get(), &Engine::rawPresetsWait);
    onFinished(m_toneTexturesLoader.get(), &Engine::toneTexturesSet);
    onFinished(m_stickersLoader.get(), &Engine::stickersSet);
    onFinished(m_clipartsLoader.get(), &Engine::clipartsSet);
    onFinished(m_backgroundImagesLoader.get(), &Engine::fgExtractImagesSet);


    ExposurePreset::setInitialSource(&initialExposure);
    setDetectedFacesSource(&currentDocumentFaces);
    // This callback captures the engine, so the destructor has to remove it.
    setClipartPaint([this](QPainter &painter, const Preset &preset, const QTransform &map) {
        if (m_clipartPainter)
            m_clipartPainter->draw(&painter, preset.clipartPresets, map, preset.mainImg.size(),
                                   QPointF(0, 0), QRectF(), false);
    });

    // What face detection found goes to the portrait presets from here (the window shows the
    // automatic portrait in its panels).
    if (FaceRecognize *faces = m_faceRecognize.get()) {
        faces->setDocumentSource([this] { return currentDocument(); });
        // The automatic portrait is announced first, then the whole preset, and only then is the
        // picture computed.
        connect(faces, &FaceRecognize::autoPortraitApplied, this, [this](Preset &preset) {
            emit autoPortraitApplied(preset);
            emit setPreset(preset);
            compute();
        });
        connect(faces, &FaceRecognize::facesFilled, this, &Engine::renderPortraitPresets);
    }

    decompressGmicStdlib();
}

Engine::~Engine()
{
    // The exposure source and the clipart callback are removed before the documents they read are
    // deleted. qDeleteAll() frees the objects but leaves their pointers in the list, so the list
    // is cleared and the index reset, after which currentDocument() gives null.
    HistoryPacking::finish();
    ExposurePreset::setInitialSource(nullptr);
    setClipartPaint(nullptr);
    qDeleteAll(documents);
    documents.clear();
    currentIndex = -1;
}

// Restarts the portrait loader with a new edit state and picture. Nothing happens without a loader
// or once the engine is stopping.
void Engine::renderPortraitPresets(const Preset &preset, const QImage &searched)
{
    GlamourLoader *loader = m_glamourLoader.get();
    if (!loader || stopRequested)
        return;
    // The order matters: ask the running job to stop, wait until it has ended, then lower the flag
    // so the new job does not see the old request. The inputs are replaced only while the thread
    // is idle, and start() would do nothing on a thread still running. The wait blocks the caller.
    loader->stop = true;
    loader->wait();
    loader->stop = false;
    loader->basePreset = preset;
    loader->referencePreset = preset;
    loader->sourceImage = searched;
    loader->faces = preset.glamourPresets;
    loader->start(QThread::InheritPriority);
}

Document *Engine::currentDocument() const
{
    // Covers both −1, meaning no document, and an index past the end of the list.
    if (currentIndex < 0 || currentIndex >= documents.size())
        return nullptr;
    return documents.at(currentIndex);
}

// Works without a photo too: the mode is then not stored in a preset, but the local history and
// the signals are handled all the same.
void Engine::setMode(int mode, bool)
{
    Document *doc = currentDocument();
    if (doc)
        doc->preset.mode = mode;

    switch (ToolMode::traits(mode).localHistory) {
    case ToolMode::LocalHistory::Close:
        localHistoryClose();
        break;
    case ToolMode::LocalHistory::Open:
        localHistoryOpen();
        if (mode == ToolMode::Geometry) {
            // The CPU view shows the corrected image at once; the GPU view corrects while drawing.
            if (doc && m_geometryCorrection && !usesGpu())
                m_geometryCorrection->compute(doc);
        }
        break;
    case ToolMode::LocalHistory::Unchanged:
        break;
    }

    // Directly connected slots run while m_mode still holds the previous mode; the history buttons
    // are checked after it has changed.
    emit modeEntered(mode);
    m_mode = mode;
    emit checkHistoryButtons();
}

// Takes over a set of views and links its renderer. An empty set is allowed and unlinks the old
// renderer.
void Engine::setViews(const EditViews &views)
{
    // A replaced renderer would otherwise go on reporting its finished renders here.
    if (m_views.renderer && m_views.renderer != views.renderer)
        disconnect(m_views.renderer, &CpuRenderer::fullRenderDone, this, &Engine::finalRenderDone);
    m_views = views;
    CpuRenderer *renderer = views.renderer;
    if (!renderer)
        return;
    // The same renderer may be handed over again; the unique connection keeps finalRenderDone()
    // from running twice per render.
    connect(renderer, &CpuRenderer::fullRenderDone, this, &Engine::finalRenderDone, Qt::UniqueConnection);
    CpuRenderHooks hooks;
    hooks.warpFaces = [this](QImage &base, Preset &preset) { warpFaces(base, preset); };
    hooks.applyPatch = [this](QImage &base, Preset &preset) { applyPatch(base, preset); };
    // A generator of its own: the engine's may be previewing on the GUI thread meanwhile.
    hooks.raysLayer = [this](const QImage &photo, const SunraysPreset &rays) {
        // Only the quality setting is read from the engine's generator. Without a generator the
        // layer is a null image.
        return m_raysGenerator ? RaysGenerator::finalLayer(photo, rays, m_raysGenerator->isLowQuality()) : QImage();
    };
    renderer->setHooks(hooks);
}

bool Engine::dropViews(const EditViews &views)
{
    // One matching view, CPU or GPU, is enough. Null pointers are ruled out first, or two sets
    // without a CPU view would count as equal.
    const bool held = (views.cpu && m_views.cpu == views.cpu) || (views.gpu && m_views.gpu == views.gpu);
    if (held)
        setViews(EditViews());
    return held;
}

void Engine::waitRenderer()
{
    if (m_views.renderer)
        m_views.renderer->waitForRender();
}

