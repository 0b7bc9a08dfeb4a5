// The OpenGL probe and the GPU views: a throw-away context tells whether the machine can run the
// GPU preview at all, a hidden view whether the toolkit can initialise it.
#include "shell/mainwindow.h"

#include "app/appconfig.h"
#include "gpu/glwidget.h"

#include "ui_mainwindow.h"

#include <QDebug>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <new>

namespace {

const char *const Orange = "\033[38;5;208m";
const char *const Reset = "\033[0m";

void logOrange(const char *text)
{
    qDebug().noquote().nospace() << Orange << text;
}

} // namespace

bool MainWindow::checkOpenGL()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create()) {
        logOrange("Can't create a GL rendering context.");
        return false;
    }
    if (!context.makeCurrent(&surface)) {
        logOrange("Can't activate the GL rendering context.");
        return false;
    }
    const auto *text = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QString renderer = text ? QString::fromLatin1(text) : QString();
    context.doneCurrent();
    qDebug().noquote() << Reset + QStringLiteral("GPU renderer:") << renderer;
    return !GLWidget::checkBlackList(renderer);
}

bool MainWindow::initGLWidget()
{
    if (!checkOpenGL())
        return false;

    // A hidden view shown once makes the toolkit create its context and run its initialisation.
    glWidget = new (std::nothrow) GLWidget;
    if (!glWidget) {
        logOrange("can't init glWidget");
        return false;
    }
    glWidget->setWindowOpacity(0);
    glWidget->resize(64, 64);
    glWidget->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    glWidget->show();
    glWidget->setWindowOpacity(0);
    glWidget->hide();
    const bool initialized = glWidget->isInitialized();
    delete glWidget;
    glWidget = nullptr;
    if (!initialized) {
        qDebug().noquote().nospace() << Reset << "GPU not support";
        return false;
    }

    glWidget = new (std::nothrow) GLWidget(ui->viewWidget);
    glWidgetOrigin = new (std::nothrow) GLWidget(ui->normalViewWidget);
    if (!glWidget || !glWidgetOrigin) {
        // Half a pair is no GPU path: the CPU views take over alone.
        delete glWidget;
        delete glWidgetOrigin;
        glWidget = nullptr;
        glWidgetOrigin = nullptr;
        logOrange("can't init glWidget");
        return false;
    }
    glWidgetOrigin->isOrigin = true;
    glWidget->setBackgroundColor(AppConfig::instance().background);
    glWidgetOrigin->setBackgroundColor(AppConfig::instance().background);
    return true;
}
