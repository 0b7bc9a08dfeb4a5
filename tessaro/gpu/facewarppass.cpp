/*
 * Warps a picture face by face, drawing back and forth between two framebuffers so that each face
 * is applied on top of the one before.
 */
#include "gpu/facewarppass.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>

#include <utility>

#include "algorithms/facewarp.h"
#include "gpu/framebuffer.h"
#include "gpu/openglfunc.h"
#include "presets/preset.h"

bool drawFaceWarp(FaceWarp &warp, QOpenGLFramebufferObject *source,
                  QOpenGLFramebufferObject *target, OpenGlFunc *functions,
                  QOpenGLShaderProgram *program, const Preset &preset)
{
    if (!source || !target || !functions || !program)
        return false;
    int drawn = 0;
    for (const GlamourPreset &record : preset.glamourPresets) {
        // A record without a moved mesh draws nothing and swaps nothing, so it does not count
        // towards the parity returned.
        if (!warp.buildMovedMesh(record))
            continue;
        const int w = target->width(), h = target->height();
        OpenGlFunc *f = functions;
        target->bind();
        f->glViewport(0, 0, w, h);
        f->glMatrixMode(GL_PROJECTION);
        f->glLoadIdentity();
        f->glOrtho(0, w, h, 0, 1, -1);
        f->glMatrixMode(GL_MODELVIEW);
        f->glLoadIdentity();
        program->bind();
        program->setUniformValue("tex", 0);
        program->setUniformValue("ssSize", QPointF(0, 0));
        f->glActiveTexture(GL_TEXTURE0);
        f->glBindTexture(GL_TEXTURE_2D, source->texture());
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // Copies the whole picture first, so everything outside the mesh is kept; the triangles
        // then cover the face.
        drawQuad(w, h, f);
        f->glBegin(GL_TRIANGLES);
        for (int index : warp.triangles) {
            const WarpVertex &v = warp.vertices.at(index);
            // Framebuffer textures count v from the bottom, so sy = 0.25 is read at v = 0.75.
            f->glTexCoord2f(v.sx, 1.0f - v.sy);
            f->glVertex2f(v.x * float(w), v.y * float(h));
        }
        f->glEnd();
        ++drawn;
        std::swap(source, target);
    }
    // The swaps change only the local pointers. After three faces the last one went into the
    // caller's target, hence odd means target.
    return drawn % 2 == 1;
}
