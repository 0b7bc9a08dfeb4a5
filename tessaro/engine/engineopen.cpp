// The engine's road from a file name to an open Document, and the waits around it.

#include "engine/engine.h"

#include "app/busywait.h"
#include "app/memorypolicy.h"
#include "engine/opencancel.h"
#include "render/cpurenderer.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QThread>

#include <atomic>
#include <memory>
#include <new>

#include "loaders/effectsloader.h"
#include "loaders/glamourloader.h"
#include "io/imageopen.h"
#include "io/imagereader.h"
#include "io/rawreader.h"
#include "engine/mainwindowlinks.h"
#include "loaders/labelpresetloader.h"
#include "app/logcolors.h"
#include "loaders/lutloader.h"
#include "loaders/tonetexturesloader.h"
#include "algorithms/facerecognize.h"

namespace {

bool openCancelled = false;

// The CPU view drops its pointers to the deleted images.
void clearCpuView(CpuRenderer *renderer)
{
    if (renderer)
        renderer->clear();
}

// The loaders that end a run early when asked: LUT, effects, RAW presets and portrait presets.
void setLoaderStopFlags(Engine *engine, bool stop)
{
    if (LutLoader *loader = engine->lutLoader())
        loader->stop = stop;
    if (EffectsLoader *loader = engine->effectsLoader())
        loader->stop = stop;
    if (EffectsLoader *loader = engine->rawPresetsLoader())
        loader->stop = stop;
    if (GlamourLoader *loader = engine->glamourLoader())
        loader->stop = stop;
}

void waitFor(QThread *thread)
{
    if (thread)
        thread->wait();
}

// A RAW decode can take seconds, and a file can keep its helper busy until the deadline: it runs
// in a thread of its own with the camera data's read, and Cancel stops both helpers at once;
// `cancelled` then says so.
ImageOpen::DecodeResult decodeRawInBackground(const QString &path, QImage &image, ImageReader &reader,
                                              const RawCancel &cancel, bool &cancelled)
{
    ImageOpen::DecodeResult decoded = ImageOpen::DecodeResult::Failed;
    cancelled = EngineOpen::runWithCancel(
        [&] {
            decoded = RawReader::decodeForOpen(path, image, ImageOpen::DecodeLimits(), cancel);
            reader.wait();
        },
        cancel);
    return cancelled ? ImageOpen::DecodeResult::Failed : decoded;
}

} // namespace

QStringList Engine::rawExtensions()
{
    return ImageOpen::rawExtensions();
}

QStringList Engine::imageExtensions()
{
    return ImageOpen::imageExtensions();
}

QStringList Engine::supportedExtensions()
{
    return ImageOpen::supportedExtensions();
}

bool Engine::limitImage(QImage &image)
{
    return ImageOpen::limitImage(image);
}

Engine::OpenError Engine::open(QString path)
{
    std::unique_ptr<Document> doc(new (std::nothrow) Document);
    if (!doc) {
        qCritical().noquote() << "can't create document" << path;
        return OpenFailed;
    }
    qDebug() << LogColor::Reset << "try to open image:" << path;

    const QFileInfo info(path);
    const bool raw = ImageOpen::isRawPath(path);
    QElapsedTimer elapsed;
    elapsed.start();

    // The metadata is read into a reader of its own while the pixels are decoded, and only
    // handed to the engine's reader once the open has succeeded: a failed open must not leave
    // its file's metadata behind for the next save of the photo that stays open.
    std::atomic<bool> metadataRead{false}; // outlives the reader, whose thread may set it
    ImageReader reader;
    connect(&reader, &ImageReader::fillMeta, [&metadataRead] { metadataRead = true; });
    const RawCancel cancel;
    reader.setRawCancel(cancel);
    reader.setPath(path);
    reader.start();

    // The size is decided from the header: pictures above the limit are decoded reduced, and
    // those that cannot be decoded safely are refused before any pixel is.
    QImage image;
    openCancelled = false;
    // A large photo's decode runs aside with the window painting.
    ImageOpen::DecodeResult decoded = ImageOpen::DecodeResult::Failed;
    if (raw)
        decoded = decodeRawInBackground(path, image, reader, cancel, openCancelled);
    else
        BusyWait::aside([&] { decoded = ImageOpen::decodeForOpen(path, raw, image); });
    if (decoded == ImageOpen::DecodeResult::Failed || decoded == ImageOpen::DecodeResult::Refused) {
        reader.wait();
        return OpenFailed;
    }
    qDebug() << LogColor::Reset << "image size" << image.size();

    const bool reduced = decoded == ImageOpen::DecodeResult::Reduced;
    reader.wait();
    qDebug() << LogColor::Timing << "Open image elapsed time:" << elapsed.elapsed() << "ms";

    // LibRaw has already turned RAW pixels upright.
    const int orientation = raw ? 0 : ImageOpen::orientationValue(reader.metadata());
    BusyWait::aside([&] { image = ImageOpen::orientedRgb888(image, orientation); });
    if (image.isNull()) {
        qWarning().noquote() << LogColor::Warning << "can't convert image" << path;
        return OpenFailed;
    }

    // Shared copies: no pixels are copied.
    doc->images[DocumentImage::Source] = image;
    doc->preset.originImg = image;
    doc->preset.mainFileImg = image;
    doc->preset.croppedFileImg = image;
    doc->preset.mainImg = image;
    doc->initialPreset.croppedFileImg = doc->preset.croppedFileImg;
    doc->initialPreset.mainFileImg = doc->preset.mainFileImg;
    doc->initialPreset.originImg = doc->preset.originImg;
    doc->initialPreset.mainImg = doc->preset.mainImg;

    // Nothing can fail from here on: the previous document gives way.
    if (!documents.isEmpty()) {
        Document *previous = documents.last();
        if (!previous->preset.isEqual(previous->initialPreset, false, true, false)
            && saveDocument(previous))
            emit documentStored(QFileInfo(previous->path).fileName());
        closeDocument();
    }

    if (m_imageReader)
        m_imageReader->swapResults(reader);
    if (metadataRead)
        QMetaObject::invokeMethod(this, &Engine::fillMeta, Qt::QueuedConnection);

    // Set only now, so that they keep describing the open photo when an open fails.
    lastSuffix = info.suffix();
    lastOpenedRaw = raw;

    doc->path = path;
    doc->fileModified = info.lastModified();
    doc->resumeSaved = storedStateTime(path);
    regionsBaked = false;
    transformBaked = false;
    documents.append(doc.release());
    currentIndex = documents.size() - 1;

    return reduced ? OpenReduced : OpenSuccess;
}

void Engine::closeDocument()
{
    if (!documents.isEmpty()) {
        // The CPU render thread may still be reading the document's images.
        waitRenderer();
        // Its faces are of no use any more: the search ends in the background.
        if (m_faceRecognize)
            m_faceRecognize->cancel();
        delete documents.last();
    }
    documents.clear();
    clearCpuView(m_views.renderer);
    MemoryPolicy::releaseSoon();
}

void Engine::waitAllProcess(bool stop)
{
    setLoaderStopFlags(this, stop);
    stopRequested = stop;

    // A search asked to stop is left running: closing its document cancels it, and its faces
    // still reach the document if that one stays (a failed open).
    if (m_faceRecognize && !stop)
        m_faceRecognize->waitAndFillPreset();

    waitFor(m_toneTexturesLoader.get());
    waitFor(m_stickersLoader.get());
    waitFor(m_clipartsLoader.get());
    waitFor(m_backgroundImagesLoader.get());
    waitFor(m_labelPresetLoader.get());
    waitFor(m_effectsLoader.get());
    waitFor(m_lutLoader.get());
    waitFor(m_glamourLoader.get());
    waitFor(m_rawPresetsLoader.get());

    setLoaderStopFlags(this, false);
    stopRequested = false;
}

void Engine::fillMeta()
{
    const Document *doc = currentDocument();
    if (!doc || !m_imageReader)
        return;
    // The panel gets the map before "Resolution" joins it.
    emit metadataRead(m_imageReader->metadata());
    const QSize size = doc->preset.originImg.size();
    m_imageReader->setMetadataValue(QStringLiteral("Resolution"),
                                    QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
}

bool EngineOpen::lastOpenCancelled()
{
    return openCancelled;
}

bool EngineOpen::runWithCancel(const std::function<void()> &work, const RawCancel &cancel)
{
    std::unique_ptr<QThread> worker(QThread::create(work));
    worker->start();
    bool cancelled = false;
    // A quick job is done before a box would only flash; the window paints meanwhile.
    constexpr int QuietMs = 200;
    if (!BusyWait::quietly(worker.get(), QuietMs)) {
        const MainWindowLinks &links = mainWindowLinks();
        if (links.waitWithCancel && links.waitWithCancel(worker.get())) {
            cancel.cancel();
            cancelled = true;
        }
    }
    worker->wait();
    return cancelled;
}
