#include "engine/editview.h"

void EditView::showBuffer(QImage *, const QPoint &) {}
void EditView::setBaseImage(const QImage &) {}
void EditView::setToneTexture(const QImage &) {}
void EditView::setRaysTexture(const QImage &) {}
void EditView::clear() {}
bool EditView::usable() const { return true; }
void EditView::waitIdle() {}
