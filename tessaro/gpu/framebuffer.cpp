/*
 * Draws textured quads from one framebuffer into another to blur, mix and sharpen. Each step binds
 * its output with bindDrawFrame, then a program and its textures, and ends in drawQuad, which only
 * emits vertices and relies on that state. The blur and blend objects own the framebuffers they
 * return, while programs and the function table are borrowed and must be set first, or the step
 * does nothing.
 */
#include "gpu/framebuffer.h"

#include "gpu/openglfunc.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QVector2D>

void drawQuad(int width, int height, OpenGlFunc *functions)
{
    if (!functions)
        return;
    const float w = float(width);
    const float h = float(height);
    functions->glBegin(GL_QUADS);
    functions->glTexCoord2f(0.0f, 0.0f);
    functions->glVertex2f(0.0f, h);
    functions->glTexCoord2f(1.0f, 0.0f);
    functions->glVertex2f(w, h);
    functions->glTexCoord2f(1.0f, 1.0f);
    functions->glVertex2f(w, 0.0f);
    functions->glTexCoord2f(0.0f, 1.0f);
    functions->glVertex2f(0.0f, 0.0f);
    functions->glEnd();
}

void bindDrawFrame(QOpenGLFramebufferObject *fbo, OpenGlFunc *f)
{
    if (!f || !fbo)
        return;
    fbo->bind();
    f->glViewport(0, 0, fbo->width(), fbo->height());
    f->glMatrixMode(GL_PROJECTION);
    f->glLoadIdentity();
    f->glOrtho(0, fbo->width(), fbo->height(), 0, 1, -1);
    f->glMatrixMode(GL_MODELVIEW);
    f->glLoadIdentity();
}

void bindLinear(OpenGlFunc *f, int unit, unsigned texture)
{
    if (!f)
        return;
    // The chosen unit stays active afterwards, which is why callers that bind unit 1 switch back
    // to unit 0.
    f->glActiveTexture(GL_TEXTURE0 + unit);
    f->glBindTexture(GL_TEXTURE_2D, texture);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

FramebufferBlur::~FramebufferBlur()
{
    release();
}

void FramebufferBlur::setPrograms(QOpenGLShaderProgram *blur, QOpenGLShaderProgram *downscale)
{
    blurProgram = blur;
    downscaleProgram = downscale;
}

void FramebufferBlur::release()
{
    qDeleteAll(levels);
    levels.clear();
    delete intermediate;
    intermediate = nullptr;
}

QOpenGLFramebufferObject *FramebufferBlur::blur(QOpenGLFramebufferObject *source, float radius)
{
    // Runs before any check, so the framebuffer returned by the previous call must not be passed
    // in as the source.
    release();
    if (!source || !functions || !blurProgram || !downscaleProgram)
        return nullptr;
    OpenGlFunc *f = functions;

    downscaleProgram->bind();
    downscaleProgram->setUniformValue("tex", 0);
    QOpenGLFramebufferObject *current = source;
    float r = radius;
    // Halving the picture halves the radius still to cover: 40 becomes 20, 10, then 5, after three
    // levels at an eighth of the size. A side of 4 pixels or less ends it early, with the radius
    // still above 8.
    while (r > 8.0f && current->width() > 4 && current->height() > 4) {
        auto *level = new QOpenGLFramebufferObject(current->width() / 2, current->height() / 2);
        levels.append(level);
        r *= 0.5f;
        bindDrawFrame(level, f);
        downscaleProgram->bind();
        bindLinear(f, 0, current->texture());
        drawQuad(level->width(), level->height(), f);
        current = level;
    }

    const int w = current->width();
    const int h = current->height();
    intermediate = new QOpenGLFramebufferObject(w, h);
    bindDrawFrame(intermediate, f);
    blurProgram->bind();
    blurProgram->setUniformValue("tex", 0);
    // The shader gets the radius as a fraction of the texture: 5 pixels of a width of 250 is 0.02.
    blurProgram->setUniformValue("blurDir", QVector2D(r / float(w), 0.0f));
    bindLinear(f, 0, current->texture());
    drawQuad(w, h, f);

    // Without any halving, current is still the caller's source, which must not be written, so the
    // second pass gets its own framebuffer. Otherwise the last level can be overwritten, since its
    // content has already passed into intermediate.
    if (current == source) {
        current = new QOpenGLFramebufferObject(w, h);
        levels.append(current);
    }
    bindDrawFrame(current, f);
    blurProgram->bind();
    blurProgram->setUniformValue("blurDir", QVector2D(0.0f, r / float(h)));
    bindLinear(f, 0, intermediate->texture());
    drawQuad(w, h, f);
    return current;
}

FramebufferBlend::~FramebufferBlend()
{
    release();
}

void FramebufferBlend::release()
{
    delete result;
    result = nullptr;
}

QOpenGLFramebufferObject *FramebufferBlend::blend(QOpenGLFramebufferObject *first,
                                                  QOpenGLFramebufferObject *second, float weight,
                                                  const QSize &size)
{
    // The previous result is gone from here on, even if the call is then refused, so it cannot
    // serve as an input.
    release();
    if (!first || !second || !functions || !blendProgram || size.isEmpty())
        return nullptr;
    OpenGlFunc *f = functions;
    result = new QOpenGLFramebufferObject(size);
    bindDrawFrame(result, f);
    blendProgram->bind();
    blendProgram->setUniformValue("tex1", 0);
    blendProgram->setUniformValue("tex2", 1);
    blendProgram->setUniformValue("blendValue", weight);
    bindLinear(f, 0, first->texture());
    bindLinear(f, 1, second->texture());
    drawQuad(size.width(), size.height(), f);
    f->glActiveTexture(GL_TEXTURE0);
    return result;
}

void FramebufferSharpen::sharpen(QOpenGLFramebufferObject *target,
                                 QOpenGLFramebufferObject *source,
                                 QOpenGLFramebufferObject *blurred, float amount, float threshold)
{
    if (!target || !source || !blurred || !functions || !sharpenProgram)
        return;
    OpenGlFunc *f = functions;
    bindDrawFrame(target, f);
    sharpenProgram->bind();
    sharpenProgram->setUniformValue("tex", 0);
    sharpenProgram->setUniformValue("sharpBluredTex", 1);
    sharpenProgram->setUniformValue("sharpAmount", amount);
    sharpenProgram->setUniformValue("sharpTreshold", threshold);
    f->glActiveTexture(GL_TEXTURE0);
    // The source keeps the filters it already has. The blurred copy may be smaller than the
    // target, so it is enlarged with linear filtering.
    f->glBindTexture(GL_TEXTURE_2D, source->texture());
    bindLinear(f, 1, blurred->texture());
    drawQuad(target->width(), target->height(), f);
    f->glActiveTexture(GL_TEXTURE0);
}
