/*
 * Gives views do-nothing defaults for the optional calls, and picks the visible view: the GPU one
 * if enabled, present and usable, otherwise the CPU one, which may be null.
 */
#include "engine/editview.h"

#include "app/appconfig.h"

void EditView::showBuffer(QImage *, const QPoint &) {}
void EditView::setBaseImage(const QImage &) {}
void EditView::setToneTexture(const QImage &) {}
void EditView::setRaysTexture(const QImage &) {}
void EditView::clear() {}
bool EditView::usable() const { return true; }
void EditView::waitIdle() {}

EditView *EditViews::active() const
{
    if (AppConfig::instance().useGpu && gpu && gpu->usable())
        return gpu;
    return cpu;
}

QWidget *EditViews::activeWidget() const
{
    EditView *view = active();
    return view ? view->widget() : nullptr;
}
