#pragma once
// The CPU path as the main window sets it up: a renderer and the view showing its frames, both
// registered with the engine while the rig lives.

#include "engine/engine.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"

#include <QPointer>

class CpuViewRig {
public:
    explicit CpuViewRig(QWidget *parent = nullptr) : view(new CpuView(parent))
    {
        view->setRenderer(&renderer);
        attach();
    }
    // A completion still queued dies with the renderer: it may belong to a document the test
    // has deleted already.
    ~CpuViewRig()
    {
        renderer.waitForRender();
        detach();
        delete view.data();
    }
    CpuViewRig(const CpuViewRig &) = delete;
    CpuViewRig &operator=(const CpuViewRig &) = delete;

    void attach()
    {
        Engine::instance()->setCpuRenderer(&renderer);
        Engine::instance()->setCpuView(view);
    }
    // Leaves the engine without a CPU path (only when it is still this rig's).
    void detach()
    {
        Engine *engine = Engine::instance();
        if (engine->cpuRenderer() == &renderer)
            engine->setCpuRenderer(nullptr);
        if (engine->cpuView() == view)
            engine->setCpuView(nullptr);
    }

    CpuRenderer renderer;
    QPointer<CpuView> view;
};
