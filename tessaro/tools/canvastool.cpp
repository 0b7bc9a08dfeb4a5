/*
 * Gives the canvas tools empty default handlers and a lookup of the visible view.
 */
#include "tools/canvastool.h"

#include "engine/editview.h"

CanvasTool::CanvasTool(QObject *parent)
    : QObject(parent)
{
}

// Pure virtual in the class, yet defined here because derived destructors call it.
CanvasTool::~CanvasTool() = default;

void CanvasTool::mousePressEvent(QMouseEvent *, Document *) {}
void CanvasTool::mouseMoveEvent(QMouseEvent *, Document *) {}
void CanvasTool::mouseReleaseEvent(QMouseEvent *, Document *) {}
void CanvasTool::keyPressEvent(QKeyEvent *, Document *) {}
void CanvasTool::drawUi(QWidget *, Document *) {}

QWidget *CanvasTool::activeView() const
{
    return m_views ? m_views->activeWidget() : nullptr;
}
