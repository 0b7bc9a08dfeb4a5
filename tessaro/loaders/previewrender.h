#pragma once
// What the effects and LUT catalogue loaders share: their worker set and the render of one
// preview through the CPU pipeline.

#include <QImage>
#include <QVector>

#include <memory>

#include "presets/document.h"

class CpuRendererThread;
class FxThread;
class Preset;

namespace CataloguePreview {

// Colour workers for a thread count: half of it, at least 1 and at most 4.
int workerCount(int idealThreadCount);

// The workers of one loader run, created without throwing; released with the set.
class Workers {
public:
    explicit Workers(int count);
    ~Workers();
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;

    // Workers whose creation failed.
    int failed() const { return m_failed; }
    // The workers that exist; a failed one never gets a band.
    QVector<FxThread *> &list() { return m_list; }
    CpuRendererThread *renderer() { return m_renderer.get(); }

private:
    QVector<FxThread *> m_list;
    std::unique_ptr<CpuRendererThread> m_renderer;
    int m_failed = 0;
};

// Grain, vignetting frame, contrast mean and render base of `preset` for a preview of
// `source`, and the tone texture (when the tone part uses one) into slot 5 of `images`.
// A texture that fails to load leaves the slot as it was.
void prepareForPreview(Preset &preset, DocumentImages &images, const QImage &source, float scale,
                       int width, int height);

// Renders `preset` over `preview` (a copy of the source) with the run's workers; does nothing
// without workers or with a preview side below 1.
void render(Workers &workers, DocumentImages &images, Preset &preset, QImage &preview,
            float scale, int width, int height);

} // namespace CataloguePreview
