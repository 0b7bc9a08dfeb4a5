// Full-resolution render and saving a photo.
#include "engine/engine.h"

#include "app/appconfig.h"
#include "app/busywait.h"
#include "render/cpurenderer.h"
#include "render/cropcut.h"
#include "io/gmicbridge.h"
#include "io/imagereader.h"
#include "app/logcolors.h"
#include "io/saveresize.h"
#include "render/geometrycorrection.h"

#include <QDebug>

void Engine::renderFinal()
{
    // The window keeps painting while a large photo renders; user input waits until it is done.
    if (startRenderFinal())
        m_views.renderer->waitForRenderQuietly();
}

bool Engine::startRenderFinal()
{
    Document *doc = currentDocument();
    if (!doc)
        return false;
    emit readPreset(doc->preset);

    if (usesGpu()) {
        // The GPU view crops and corrects on the graphics card: the CPU render needs both done
        // on the working images first.
        if (doc->preset.cropPreset.isValid())
            CropCut::apply(doc->preset, doc->viewScale, true, m_mode == ToolMode::Crop);
        if (m_geometryCorrection)
            m_geometryCorrection->compute(doc);
    }

    if (!m_views.renderer)
        return false;
    // A result left from an earlier render must never pass for this one.
    m_views.renderer->waitForRender();
    m_views.renderer->releaseResultImage();
    m_views.renderer->setParamAndRender(doc, true);
    return true;
}

QImage Engine::takeFinalRender(const char *user)
{
    if (m_views.renderer)
        m_views.renderer->waitForRender();
    const QImage *result = finalRenderResult(user);
    if (!result)
        return QImage();
    // Shares the render's pixels: the renderer lets go of its image, the pixels stay here.
    QImage taken = *result;
    m_views.renderer->releaseResultImage();
    return taken;
}

QImage *Engine::finalRenderResult(const char *user)
{
    QImage *result = m_views.renderer ? m_views.renderer->resultImage() : nullptr;
    if (!result || result->isNull()) {
        qWarning().noquote() << LogColor::Warning << user << ": the full-resolution render failed";
        if (m_views.renderer)
            m_views.renderer->releaseResultImage();
        return nullptr;
    }
    return result;
}

bool Engine::save(QString &path, int flags)
{
    Document *doc = currentDocument();
    if (!doc || !m_imageReader)
        return false;

    renderFinal();
    QImage *result = finalRenderResult("save");
    if (!result)
        return false;

    if (resizeUnit == SaveResize::NoResize) {
        // The writer replaces the target only with a complete file. A large photo's encode runs
        // aside with the window painting.
        bool written = false;
        BusyWait::aside([&] { written = m_imageReader->save(result, path, flags); });
        m_views.renderer->releaseResultImage();
        return written;
    }

    const QSize target = SaveResize::targetSize(result->size(), resizeUnit, resizeDpi,
                                                resizeWidth, resizeHeight);
    if (target.isEmpty()) {
        qWarning().noquote() << LogColor::Warning << "resize on save: no image at" << resizeWidth
                             << "x" << resizeHeight << "unit" << resizeUnit << "dpi" << resizeDpi;
        m_views.renderer->releaseResultImage();
        return false;
    }

    // The resize and the encode run aside with the window painting.
    QImage resized;
    bool listed = true;
    BusyWait::aside([&] {
        if (SaveResize::reducesByAverage(result->size(), target, resizeInterpolation)) {
            // Averaged down in place of G'MIC's float copy of the whole photo: the same pixels.
            resized = SaveResize::resize(*result, target, resizeInterpolation, resizeSharpen);
        } else {
            GmicImageList list;
            listed = SaveResize::toList(*result, list);
            if (listed) {
                // Only the float copy is needed from here on.
                *result = QImage();
                resized = SaveResize::run(list, target, resizeInterpolation, resizeSharpen);
            }
        }
    });
    m_views.renderer->releaseResultImage();
    if (!listed || resized.isNull())
        return false;

    // The file records the resolution the size was computed for; the photo keeps its own for
    // later saves.
    const int ownDpi = m_imageReader->dpi();
    m_imageReader->setDpi(resizeDpi);
    bool written = false;
    BusyWait::aside([&] { written = m_imageReader->save(&resized, path, flags); });
    m_imageReader->setDpi(ownDpi);
    return written;
}
