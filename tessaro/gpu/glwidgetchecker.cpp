/*
 * Once its context exists, initializeGL resolves the OpenGL functions and tests the renderer name,
 * leaving a verdict that isSupported() reads; until then the verdict is false, and resizing and
 * painting do nothing.
 */
#include "gpu/glwidgetchecker.h"

#include "app/logcolors.h"
#include "gpu/glwidget.h"

#include <QDebug>

GLWidgetChecker::GLWidgetChecker(QWidget *parent)
    : QOpenGLWidget(parent)
{
}

GLWidgetChecker::~GLWidgetChecker() = default;

bool GLWidgetChecker::checkBlackList(const QString &renderer)
{
    return GpuCheck::blackListed(renderer);
}

void GLWidgetChecker::initializeGL()
{
    supported = initializeOpenGLFunctions();
    if (!supported)
        return;
    GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        qDebug() << LogColor::Warning << "OpenGL error: " << int(error);
    const auto *text = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    // A null name becomes an empty string, so the tests below still run; they can withdraw support
    // but not grant it.
    const QString renderer = text ? QString::fromLatin1(text) : QString();
    error = glGetError();
    if (error != GL_NO_ERROR)
        qDebug() << LogColor::Warning << "OpenGL error: " << int(error);
    if (checkBlackList(renderer))
        supported = false;
    if (renderer.contains(QLatin1String("llvmpipe")) && !GLWidget::softwareRendererAllowed())
        supported = false;
}

void GLWidgetChecker::resizeGL(int w, int h)
{
    Q_UNUSED(w)
    Q_UNUSED(h)
}

void GLWidgetChecker::paintGL() {}
