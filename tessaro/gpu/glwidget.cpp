#include "gpu/glwidget.h"

GLWidget::GLWidget(QWidget *parent) : QWidget(parent) {}

GLWidget::~GLWidget() = default;

bool GLWidget::checkBlackList(const QString &renderer)
{
    Q_UNUSED(renderer)
    return false;
}

void GLWidget::showSource(Document *document)
{
    if (!initialized || !document)
        return;
    showingSource = true;
    update();
}

void GLWidget::showResult(Document *document)
{
    if (!initialized || !document)
        return;
    showingSource = false;
    update();
}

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
