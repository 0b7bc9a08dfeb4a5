#pragma once
// The CPU path as the main window sets it up: a renderer and the view showing its frames, both
// registered with the engine while the rig lives.

#include "engine/engine.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "toolrig.h"

#include <QPointer>

// The views the tests handed the engine (it keeps them to itself), as a window would.
inline EditViews &handedViews()
{
    static EditViews views;
    return views;
}

inline void handViews(const EditViews &views)
{
    handedViews() = views;
    Engine::instance()->setViews(views);
}

// Puts one view, or the renderer, into the engine's set and keeps the others.
inline void setEngineView(EditView *EditViews::*slot, EditView *view)
{
    EditViews views = handedViews();
    views.*slot = view;
    handViews(views);
}

inline void setEngineRenderer(CpuRenderer *renderer)
{
    EditViews views = handedViews();
    views.renderer = renderer;
    handViews(views);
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
        if (handedViews().renderer == &renderer)
            setEngineRenderer(nullptr);
        if (handedViews().cpu == view.data())
            setEngineView(&EditViews::cpu, nullptr);
    }

    CpuRenderer renderer;
    QPointer<CpuView> view;
};
