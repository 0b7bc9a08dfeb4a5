#pragma once
// A small probe widget: opens an OpenGL context, reads the renderer name and records whether
// the GPU preview may run there (the same black list and software-renderer rules as GLWidget).

#include <QOpenGLWidget>

#include "gpu/openglfunc.h"

class GLWidgetChecker : public QOpenGLWidget, public OpenGlchecker {
    Q_OBJECT
public:
    explicit GLWidgetChecker(QWidget *parent = nullptr);
    ~GLWidgetChecker() override;

    bool checkBlackList(const QString &renderer);
    bool isSupported() const { return supported; }

public slots:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    bool supported = false;
};
