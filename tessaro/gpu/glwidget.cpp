#include "gpu/glwidget.h"

GLWidget::GLWidget(QWidget *parent) : QWidget(parent) {}

GLWidget::~GLWidget() = default;

void GLWidget::recompute()
{
    if (!initialized)
        return;
    needRecompute = true;
    update();
}

void GLWidget::setImage(const QImage &image)
{
    if (!initialized || isOrigin)
        return;
    resultSize = image.size();
}

void GLWidget::setSourceImage(const QImage &image)
{
    if (!initialized)
        return;
    sourceSize = image.size();
}

void GLWidget::setToneTexture(const QImage &image)
{
    noToneTexture = image.isNull();
}

void GLWidget::setRaysTexture(const QImage &image)
{
    noRaysTexture = image.isNull() || image.size().isEmpty();
}
