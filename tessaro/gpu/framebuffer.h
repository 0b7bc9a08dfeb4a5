#pragma once
// Framebuffer routines shared by the GPU passes: a fast wide blur over a pyramid of halved
// copies, the mix of two framebuffers and the unsharp-mask step, plus the textured quad every
// pass draws.
//
// A framebuffer returned by blur() or blend() belongs to the routine object and stays valid until
// its next call on the same object.

#include <QSize>
#include <QVector>

class OpenGlFunc;
class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;

// One textured quad over (0, 0)–(width, height): texture (0, 0) at (0, height), (1, 1) at
// (width, 0), so a framebuffer texture lands upright in the y-downward drawing space.
void drawQuad(int width, int height, OpenGlFunc *functions);

class FramebufferBlur {
public:
    FramebufferBlur() = default;
    ~FramebufferBlur();
    FramebufferBlur(const FramebufferBlur &) = delete;
    FramebufferBlur &operator=(const FramebufferBlur &) = delete;

    void setPrograms(QOpenGLShaderProgram *blur, QOpenGLShaderProgram *downscale);
    void setFunctions(OpenGlFunc *f) { functions = f; }
    // Blurs `source` by `radius` source pixels; the result may be smaller than the source, which
    // is only read.
    QOpenGLFramebufferObject *blur(QOpenGLFramebufferObject *source, float radius);
    // Frees the framebuffers of the last call (the context must be current).
    void release();

    const QVector<QOpenGLFramebufferObject *> &levelList() const { return levels; }

private:
    QOpenGLShaderProgram *blurProgram = nullptr;
    QOpenGLShaderProgram *downscaleProgram = nullptr;
    QVector<QOpenGLFramebufferObject *> levels;
    QOpenGLFramebufferObject *intermediate = nullptr;
    OpenGlFunc *functions = nullptr;
};

class FramebufferBlend {
public:
    FramebufferBlend() = default;
    ~FramebufferBlend();
    FramebufferBlend(const FramebufferBlend &) = delete;
    FramebufferBlend &operator=(const FramebufferBlend &) = delete;
    void setProgram(QOpenGLShaderProgram *program) { blendProgram = program; }
    void setFunctions(OpenGlFunc *f) { functions = f; }
    // A new framebuffer of `size` holding weight × first + (1 − weight) × second.
    QOpenGLFramebufferObject *blend(QOpenGLFramebufferObject *first,
                                    QOpenGLFramebufferObject *second, float weight,
                                    const QSize &size);
    void release();

private:
    QOpenGLShaderProgram *blendProgram = nullptr;
    QOpenGLFramebufferObject *result = nullptr;
    OpenGlFunc *functions = nullptr;
};

class FramebufferSharpen {
public:
    void setProgram(QOpenGLShaderProgram *program) { sharpenProgram = program; }
    void setFunctions(OpenGlFunc *f) { functions = f; }
    // Draws `source` sharpened against its blurred copy into `target`, at the target's size.
    void sharpen(QOpenGLFramebufferObject *target, QOpenGLFramebufferObject *source,
                 QOpenGLFramebufferObject *blurred, float amount, float threshold);

private:
    QOpenGLShaderProgram *sharpenProgram = nullptr;
    OpenGlFunc *functions = nullptr;
};

// The common frame of a drawing step: bind `fbo`, viewport over it, y-downward orthographic
// projection of its size, identity model-view.
void bindDrawFrame(QOpenGLFramebufferObject *fbo, OpenGlFunc *functions);
// Binds `texture` to `unit` with linear minifying and magnifying filters.
void bindLinear(OpenGlFunc *functions, int unit, unsigned texture);
