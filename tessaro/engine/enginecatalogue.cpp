// Catalogue loading: preparing the loaders with a preview-size copy of the photo, handing their
// results to the panels, the captions on catalogue previews and the toning texture.
#include "engine/engine.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>

#include "app/busywait.h"
#include "app/globals.h"
#include "app/logcolors.h"
#include "loaders/effectsloader.h"
#include "loaders/glamourloader.h"
#include "loaders/labelpresetloader.h"
#include "loaders/lutloader.h"
#include "loaders/tonetexturesloader.h"
#include "render/areascale.h"
#include "render/geometrycorrection.h"
#include "io/guardedimage.h"

namespace {

const QString MyEffectsCategory = QStringLiteral("My effects");

// Every caption of every loader thread is drawn under this one lock.
QMutex &captionMutex()
{
    static QMutex mutex;
    return mutex;
}

// Clears a flag on leaving a scope; refuses to enter when the flag is already set.
class ReentryGuard {
public:
    explicit ReentryGuard(bool &flag) : m_flag(flag), m_entered(!flag) { m_flag = true; }
    ~ReentryGuard()
    {
        if (m_entered)
            m_flag = false;
    }
    bool entered() const { return m_entered; }

private:
    bool &m_flag;
    bool m_entered;
};

// The five working images of an edit state; the colouring layer stays.
void releaseWorkingImages(Preset &preset)
{
    preset.croppedFileImg = QImage();
    preset.mainFileImg = QImage();
    preset.originImg = QImage();
    preset.sourceImg = QImage();
    preset.mainImg = QImage();
}

// Smooth scaling to a preview. A photo many times the preview's size is averaged over the area
// each preview pixel covers, in parallel, instead of through the toolkit's serial scaler; the two
// agree within a level or two.
QImage smoothScaled(const QImage &source, const QSize &size, Qt::AspectRatioMode aspect)
{
    const QSize target = source.size().scaled(size, aspect);
    if (source.format() == QImage::Format_RGB888 && target.width() > 0 && target.height() > 0
        && source.width() >= 4 * target.width() && source.height() >= 4 * target.height())
        return areaScaledRgb(source, target);
    return source.scaled(size, aspect, Qt::SmoothTransformation);
}

// Preview geometry and source picture of the effects and LUT loaders: the working image at
// preview width, scaled first to twice the preview size (where the geometry correction runs on
// the GPU path), then to exactly the preview size.
template <typename Loader>
void setPreviewSource(Loader &loader, Document *doc, GeometryCorrection *geometry)
{
    const QImage &main = doc->preset.mainImg;
    QRectF rect(main.rect());
    // The GPU view corrects the geometry while drawing: the preview shows the corrected cut.
    if (geometry) {
        QTransform transform;
        geometry->computeTransform(rect, doc, transform);
    }

    loader.sourceSize = main.size();
    const int width = previewIconSize();
    const float scale = rect.width() > 0 ? float(width) / float(rect.width()) : 0.0f;
    // A sliver of a photo still gets a preview one pixel high.
    const int height = qMax(1, int(scale * float(rect.height())));
    loader.previewWidth = width;
    loader.previewHeight = height;
    loader.previewScale = scale;

    QImage source = smoothScaled(main, QSize(2 * width, 2 * height), Qt::KeepAspectRatio)
                        .convertToFormat(QImage::Format_RGB888);
    if (geometry)
        geometry->computeOne(source, source, doc);
    loader.images[2] = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB888);
}

// Stops a loader's run and waits for it; a finished signal it left queued is delivered before
// the loader is refilled, so it cannot count for the next run.
template <typename Loader>
void stopAndDrain(Loader &loader, Engine *engine)
{
    loader.stop = true;
    loader.wait();
    BusyWait::settle();
    engine->waitRenderer();
    loader.stop = false;
}

// Band of the caption: 20 x dpiFactor rows at the bottom; the text elided to the band width.
void drawCaption(QImage &picture, const QString &text, bool &elided)
{
    const int bandHeight = int(20 * dpiFactor);
    const QRect band(0, picture.height() - bandHeight, picture.width(), bandHeight);

    QFont font = QGuiApplication::font();
    // The application font may be given in points: its pixel size comes from the font info.
    font.setPixelSize(qMax(1, int(QFontInfo(font).pixelSize() * dpiFactor)));
    font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    const QFontMetrics metrics(font);
    elided = metrics.horizontalAdvance(text) > band.width();
    const QString shown = metrics.elidedText(text, Qt::ElideRight, band.width());

    QPainter painter;
    if (!painter.begin(&picture))
        return;
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.fillRect(band, QColor(0, 0, 0, 127));
    painter.setPen(QColor(215, 218, 224));
    painter.setFont(font);
    painter.drawText(band, Qt::AlignCenter, shown);
}

} // namespace

int rawPresetPreviewWidth()
{
    const Document *doc = Engine::instance()->currentDocument();
    const QImage *photo = doc ? &doc->images[DocumentImage::Source] : nullptr;
    if (photo && photo->width() >= photo->height())
        return int(240 * dpiFactor);
    return int(180 * dpiFactor);
}

// --- Starting and stopping ---

void Engine::startToneTexturesLoader()
{
    if (m_toneTexturesLoader)
        m_toneTexturesLoader->start();
}

void Engine::startStickersLoader()
{
    if (!heard(&Engine::stickersReady) || !m_stickersLoader)
        return;
    m_stickersLoader->folder = QStringLiteral("stickers/");
    m_stickersLoader->fitInTile = true;
    m_stickersLoader->start();
}

void Engine::prepareClipartsLoader()
{
    if (!heard(&Engine::clipartsReady) || !m_clipartsLoader)
        return;
    m_clipartsLoader->folder = QStringLiteral("cliparts/");
    m_clipartsLoader->thumbnailSize = 144;
    m_clipartsLoader->fitInTile = true;
}

void Engine::startLabelPresetLoader()
{
    if (heard(&Engine::textStylesReady) && m_labelPresetLoader)
        m_labelPresetLoader->start();
}

void Engine::waitStickersLoader()
{
    if (m_stickersLoader)
        m_stickersLoader->wait();
}

void Engine::waitLutLoader(bool stop)
{
    if (!m_lutLoader)
        return;
    m_lutLoader->stop = stop;
    m_lutLoader->wait();
    m_lutLoader->stop = false;
}

// --- Preview preparations ---

void Engine::prepareEffectPreviews()
{
    if (!currentDocument() || !m_effectsLoader)
        return;
    const ReentryGuard guard(m_preparingEffects);
    if (!guard.entered())
        return;
    EffectsLoader &loader = *m_effectsLoader;
    stopAndDrain(loader, this);
    effectsDone = false;
    // The events processed while draining may have closed the photo.
    Document *doc = currentDocument();
    if (!doc)
        return;

    loader.effects.clear();
    loader.images = DocumentImages();
    loader.basePreset = doc->initialPreset;
    loader.secondPreset = doc->preset;
    releaseWorkingImages(loader.basePreset);
    setPreviewSource(loader, doc, usesGpu() ? m_geometryCorrection.get() : nullptr);

    emit effectPreviewsRestarted();
    loader.start(QThread::LowPriority);
}

void Engine::prepareLutPreviews()
{
    if (!currentDocument() || !m_lutLoader)
        return;
    const ReentryGuard guard(m_preparingLuts);
    if (!guard.entered())
        return;
    LutLoader &loader = *m_lutLoader;
    stopAndDrain(loader, this);
    Document *doc = currentDocument();
    if (!doc)
        return;

    loader.effects.clear();
    loader.images = DocumentImages();
    loader.basePreset = doc->preset;
    releaseWorkingImages(loader.secondPreset);
    setPreviewSource(loader, doc, usesGpu() ? m_geometryCorrection.get() : nullptr);

    emit lutPreviewsRestarted();
    loader.start();
}

void Engine::loadRawPresets()
{
    Document *doc = currentDocument();
    if (!doc || !m_rawPresetsLoader)
        return;
    const ReentryGuard guard(m_preparingRawPresets);
    if (!guard.entered())
        return;
    EffectsLoader &loader = *m_rawPresetsLoader;
    // Its fields must not change under a run still going.
    loader.stop = true;
    loader.wait();
    loader.stop = false;
    rawPresetsDone = false;
    loader.folder = QStringLiteral("rawPresets");

    loader.effects.clear();
    loader.images = DocumentImages();
    loader.basePreset = doc->initialPreset;
    loader.secondPreset = doc->initialPreset;
    releaseWorkingImages(loader.basePreset);

    const QImage &origin = doc->preset.originImg;
    loader.sourceSize = origin.size();
    const int width = rawPresetPreviewWidth();
    const float scale = origin.width() > 0 ? float(width) / float(origin.width()) : 0.0f;
    const int height = qMax(1, int(float(origin.height()) * scale));
    loader.previewWidth = width;
    loader.previewHeight = height;
    loader.previewScale = scale;
    loader.images[2] = smoothScaled(origin, QSize(width, height), Qt::IgnoreAspectRatio)
                           .convertToFormat(QImage::Format_RGB888);
    loader.start();
}

// --- Finished slots ---

void Engine::toneTexturesSet()
{
    if (toneTexturesDone || !m_toneTexturesLoader || !heard(&Engine::toneTexturesReady))
        return;
    ToneTexturesLoader &loader = *m_toneTexturesLoader;
    loader.wait();
    // Before its first run there is nothing to hand over, and the slot stays armed for it.
    if (!loader.isFinished())
        return;
    emit toneTexturesReady(loader.items);
    loader.items.clear();
    toneTexturesDone = true;
}

void Engine::fgExtractImagesSet()
{
    if (backgroundImagesDone || !m_backgroundImagesLoader || !heard(&Engine::backgroundPicturesReady))
        return;
    ToneTexturesLoader &loader = *m_backgroundImagesLoader;
    loader.wait();
    if (!loader.isFinished())
        return;
    emit backgroundPicturesReady(loader.items);
    loader.items.clear();
    backgroundImagesDone = true;
}

void Engine::stickersSet()
{
    if (!m_stickersLoader || !heard(&Engine::stickersReady))
        return;
    ToneTexturesLoader &loader = *m_stickersLoader;
    loader.wait();
    emit stickersReady(loader.items);
    loader.items.clear();
}

void Engine::clipartsSet()
{
    if (!m_clipartsLoader || !heard(&Engine::clipartsReady))
        return;
    ToneTexturesLoader &loader = *m_clipartsLoader;
    loader.wait();
    emit clipartsReady(loader.items);
    loader.items.clear();
}

void Engine::labelPresetSet()
{
    if (!m_labelPresetLoader || !heard(&Engine::textStylesReady))
        return;
    LabelPresetLoader &loader = *m_labelPresetLoader;
    loader.wait();
    emit textStylesReady(loader.previews, loader.presets);
    loader.previews.clear();
    loader.presets.clear();
}

void Engine::lutsSet()
{
    if (!m_lutLoader)
        return;
    m_lutLoader->wait();
    m_lutLoader->effects.clear();
    m_lutLoader->images = DocumentImages();
}

void Engine::effectsSet()
{
    if (effectsDone || !m_effectsLoader)
        return;
    m_effectsLoader->wait();
    m_effectsLoader->effects.clear();
    m_effectsLoader->images = DocumentImages();
    effectsDone = true;
}

void Engine::rawPresetsWait()
{
    if (rawPresetsDone || !m_rawPresetsLoader || !heard(&Engine::rawPresetsReady))
        return;
    EffectsLoader &loader = *m_rawPresetsLoader;
    loader.wait();
    if (!loader.isFinished())
        return;
    rawPresetsDone = true;
    // The list stays with the loader: the dialog renders from it.
    emit rawPresetsReady(loader.effects);
}

void Engine::glamourPresetSet()
{
    if (glamourDone || !m_glamourLoader || !heard(&Engine::portraitPresetsReady))
        return;
    GlamourLoader &loader = *m_glamourLoader;
    loader.wait();
    if (!loader.isFinished())
        return;
    glamourDone = true;
    emit portraitPresetsReady(loader.presets);
    loader.presets.clear();
}

// --- Captions and textures ---

void Engine::drawEffectCaption(Effect &item)
{
    const QMutexLocker locker(&captionMutex());
    if (!m_effectNames)
        return;
    // The user's own effects are shown as they were named.
    const QString text = item.category == MyEffectsCategory ? item.name : m_effectNames(item.name);
    bool elided = item.captionElided;
    if (!item.preview.isNull())
        drawCaption(item.preview, text, elided);
    for (QImage &picture : item.images) {
        if (!picture.isNull())
            drawCaption(picture, text, elided);
    }
    item.captionElided = elided;
}

void Engine::toneTextureUpdate(bool redraw)
{
    Document *doc = currentDocument();
    if (!doc)
        return;
    const QString &name = doc->preset.tonePreset.imgName;
    QImage &texture = doc->images[DocumentImage::ToneTexture];
    // The CPU render thread reads the texture.
    if (name.isEmpty()) {
        waitRenderer();
        texture = QImage();
    } else {
        // Needed at most at the photo's size, which it is stretched to.
        const QImage picture = GuardedImage::load(name, doc->preset.mainImg.size());
        if (picture.isNull()) {
            qDebug().noquote() << LogColor::Warning << "cant load" << name;
        } else {
            waitRenderer();
            texture = picture.scaled(doc->preset.mainImg.size(), Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
        }
    }
    if (usesGpu())
        m_views.gpu->setToneTexture(texture);
    updateHistogram();
    if (redraw)
        moved(true);
}
