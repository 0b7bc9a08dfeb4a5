#pragma once
// The CPU path as the main window sets it up: a renderer and the view showing its frames, both
// registered with the engine while the rig lives.

#include "engine/engine.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "toolrig.h"

#include <QPointer>

// Puts one view, or the renderer, into the engine's set and keeps the others.
inline void setEngineView(EditView *EditViews::*slot, EditView *view)
{
    EditViews views = Engine::instance()->views();
    views.*slot = view;
    Engine::instance()->setViews(views);
}

inline void setEngineRenderer(CpuRenderer *renderer)
{
    EditViews views = Engine::instance()->views();
    views.renderer = renderer;
    Engine::instance()->setViews(views);
}

class CpuViewRig {
public:
    explicit CpuViewRig(QWidget *parent = nullptr) : view(new CpuView(parent))
    {
        view->setRenderer(&renderer);
        view->setRouter(TestTools::router());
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
        setEngineRenderer(&renderer);
        setEngineView(&EditViews::cpu, view);
    }
    // Leaves the engine without a CPU path (only when it is still this rig's).
    void detach()
    {
        Engine *engine = Engine::instance();
        if (engine->cpuRenderer() == &renderer)
            setEngineRenderer(nullptr);
        if (engine->views().cpu == view.data())
            setEngineView(&EditViews::cpu, nullptr);
    }

    CpuRenderer renderer;
    QPointer<CpuView> view;
};
