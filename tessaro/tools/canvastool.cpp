#include "tools/canvastool.h"

CanvasTool::CanvasTool(QObject *parent)
    : QObject(parent)
{
}

CanvasTool::~CanvasTool() = default;

void CanvasTool::mousePressEvent(QMouseEvent *, Document *) {}
void CanvasTool::mouseMoveEvent(QMouseEvent *, Document *) {}
void CanvasTool::mouseReleaseEvent(QMouseEvent *, Document *) {}
void CanvasTool::keyPressEvent(QKeyEvent *, Document *) {}
void CanvasTool::drawUi(QWidget *, Document *) {}
