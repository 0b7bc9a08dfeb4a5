// The retouch branch of a frame: the processed image assembled at image resolution in a pair of
// framebuffers, face reshaping, healing-brush, patch and spot-removal regions drawn over it, and
// the result drawn into the view.
#include "gpu/glwidget.h"

#include "algorithms/facewarp.h"
#include "algorithms/spotremoval/sourcesearch.h"
#include "gpu/facewarppass.h"

#include "presets/document.h"
#include "engine/engine.h"

#include <QMatrix4x4>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QVector2D>
#include <QVector3D>

#include <cmath>
#include <utility>

namespace {

// A face the reshaping warp can work on: a full landmark set and some reshaping value.
bool reshapes(const GlamourPreset &g)
{
    return FaceWarp::reshapes(g);
}

// Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
int roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

} // namespace

QRect GLWidget::regionRect(const QRectF &bounds)
{
    const int left = roundHalfUp(bounds.x());
    const int top = roundHalfUp(bounds.y());
    return QRect(left, top, roundHalfUp(bounds.width()), roundHalfUp(bounds.height()));
}

// Each side is limited by itself, so the proportions may change: 10000 x 4000 with a limit of 8192
// gives 8192 x 4000. That is why the drawing code scales x and y by separate factors.
QSize GLWidget::retouchSize(const QSize &image, int maxTex)
{
    return QSize(std::min(image.width(), maxTex), std::min(image.height(), maxTex));
}

// A face counts only when it has something to reshape, while the region lists count as soon as
// they are not empty, even if their regions hold null images that the passes then skip.
bool GLWidget::hasRetouch() const
{
    for (const GlamourPreset &g : preset.glamourPresets)
        if (reshapes(g))
            return true;
    return !preset.healingBrushPreset.isEmpty() || !preset.spotRemovalPreset.isEmpty()
        || !preset.patchPreset.isEmpty();
}

// Both pointers are cleared together, which makes prepareRetouch build a new pair next time.
void GLWidget::releaseRetouch()
{
    delete retouchFbo;
    delete retouchSpareFbo;
    retouchFbo = retouchSpareFbo = nullptr;
}

// The program must already be bound, since uniforms go to the current program. The zero size has
// to be sent explicitly, because the program would otherwise keep the ssSize of an earlier use.
void GLWidget::setRetouchReadSize(QOpenGLShaderProgram &program, const QSize &drawn)
{
    if (drawn == resultSize) {
        program.setUniformValue("ssSize", QPointF(0, 0));
    } else {
        program.setUniformValue("ssSize", ssSize);
        program.setUniformValueArray("ssKernel", ssKernel, 49, 1);
    }
}

// Starts the retouch chain: the result tiles are drawn into the spare buffer and the pair is
// swapped. From then on retouchFbo holds the current picture and retouchSpareFbo is free to draw
// on, and the later steps keep to this. The pair is reused while both buffers have the wanted
// size.
void GLWidget::prepareRetouch()
{
    const QSize R = retouchSize(resultSize, maxTexSize);
    if (!(retouchFbo && retouchSpareFbo && retouchFbo->size() == R && retouchSpareFbo->size() == R)) {
        releaseRetouch();
        retouchFbo = new QOpenGLFramebufferObject(R);
        retouchSpareFbo = new QOpenGLFramebufferObject(R);
    }
    QOpenGLShaderProgram &drawtex = programs[Drawtex];
    drawtex.bind();
    drawtex.setUniformValue("tex", 0);
    setRetouchReadSize(drawtex, R);
    retouchSpareFbo->bind();
    glViewport(0, 0, R.width(), R.height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The projection counts in image pixels with y downwards while the viewport has the buffer's
    // size, so an oversized image shrinks to fit: x 5000 of 10000 lands at 4096 in a buffer 8192
    // wide.
    glOrtho(0, resultSize.width(), resultSize.height(), 0, 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (size_t i = 0; i < resultTiles.size(); ++i) {
        resultTiles[i].bind(0);
        const QRect &r = resultRects[int(i)];
        const double left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
        glBegin(GL_QUADS);
        // Here v 1 is at the bottom, the reverse of drawRegionQuad, so tiles are drawn with their
        // first row at the top.
        glTexCoord2f(0, 1);
        glVertex2d(left, bottom);
        glTexCoord2f(1, 1);
        glVertex2d(right, bottom);
        glTexCoord2f(1, 0);
        glVertex2d(right, top);
        glTexCoord2f(0, 0);
        glVertex2d(left, top);
        glEnd();
    }
    std::swap(retouchFbo, retouchSpareFbo);
}

// Reads retouchFbo and draws into the spare, so it belongs after prepareRetouch. The pair is
// swapped only when drawFaceWarp returns true; otherwise the picture before the warp stays
// current.
void GLWidget::faceWarpPass()
{
    if (preset.glamourPresets.isEmpty())
        return;
    bool any = false;
    for (const GlamourPreset &g : preset.glamourPresets)
        any = any || reshapes(g);
    if (!any)
        return;
    FaceWarp warp;
    if (drawFaceWarp(warp, retouchFbo, retouchSpareFbo, functions, &programs[Drawtex], preset))
        std::swap(retouchFbo, retouchSpareFbo);
}

// Carries the current picture over to the spare buffer and leaves that buffer as the drawing
// target. A region covers only part of the image, so without this copy the swap after it would
// bring back stale pixels around the region.
void GLWidget::copyRetouchStep()
{
    bindDrawFrame(retouchSpareFbo, functions);
    QOpenGLShaderProgram &drawtex = programs[Drawtex];
    drawtex.bind();
    drawtex.setUniformValue("tex", 0);
    drawtex.setUniformValue("ssSize", QPointF(0, 0));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, retouchFbo->texture());
    drawQuad(retouchSpareFbo->width(), retouchSpareFbo->height(), functions);
}

// Lets the following vertices be given in image pixels: for a 10000 wide image in an 8192 wide
// buffer x is multiplied by 0.8192. It multiplies the current matrix, so it must run once per
// step, after the target is bound; a second call would scale twice.
void GLWidget::scaleImageToRetouch()
{
    glScalef(float(retouchSpareFbo->width()) / float(resultSize.width()),
             float(retouchSpareFbo->height()) / float(resultSize.height()), 1.0f);
}

// v 0 lies on the bottom edge, so callers flip their pictures vertically before uploading them.
void GLWidget::drawRegionQuad(const QRect &r)
{
    const float left = float(r.left()), top = float(r.top());
    const float right = float(r.left() + r.width() - 1), bottom = float(r.top() + r.height() - 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(left, bottom);
    glTexCoord2f(1, 0);
    glVertex2f(right, bottom);
    glTexCoord2f(1, 1);
    glVertex2f(right, top);
    glTexCoord2f(0, 1);
    glVertex2f(left, top);
    glEnd();
}

// Lays each healed picture over the image through its mask. Every region drawn ends in a swap, so
// a later region is painted over the earlier ones.
void GLWidget::healingBrush()
{
    if (!Engine::instance()->currentDocument() || !retouchFbo)
        return;
    for (const RegionPreset &region : preset.healingBrushPreset) {
        // Skipped before the copy and the swap, so the pair keeps its roles.
        if (region.heal.isNull() || region.mask.isNull())
            continue;
        copyRetouchStep();
        const QRect rect = regionRect(region.bound.boundingRect());
        QImage picture = region.heal.convertToFormat(QImage::Format_ARGB32);
        // The alpha channel must have the picture's exact size, so the mask is stretched to it.
        picture.setAlphaChannel(region.mask.scaled(picture.size()));
        // Premultiplied colour goes with the GL_ONE blend factor below: a value of 200 at half
        // alpha is stored as 100 and, over an old value of 100, gives 100 + 50 = 150.
        picture = std::move(picture).convertToFormat(QImage::Format_RGBA8888_Premultiplied)
                      .mirrored(false, true);
        textures[5].createTexture(std::move(picture), GL_RGBA, GL_LINEAR, GL_LINEAR,
                                  GL_CLAMP_TO_EDGE);
        glEnable(GL_BLEND);
        GL_CHECKED(functions, glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA),
                   " glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA)");
        QOpenGLShaderProgram &drawtex = programs[Drawtex];
        drawtex.bind();
        drawtex.setUniformValue("tex", 0);
        setRetouchReadSize(drawtex, retouchSpareFbo->size());
        textures[5].bind(0);
        scaleImageToRetouch();
        drawRegionQuad(rect);
        // Blending must be off again before the next copyRetouchStep, which has to replace the
        // spare buffer's content and not mix with it.
        glDisable(GL_BLEND);
        std::swap(retouchFbo, retouchSpareFbo);
    }
}

// Follows the same copy, draw and swap steps as healingBrush, but without mask or blending: the
// patch replaces everything under its rectangle.
void GLWidget::patchPass()
{
    if (!Engine::instance()->currentDocument() || !retouchFbo)
        return;
    for (const RegionPreset &region : preset.patchPreset) {
        if (region.heal.isNull())
            continue;
        copyRetouchStep();
        const QRect rect = regionRect(region.bound.boundingRect());
        // GL_RGB makes createTexture convert the picture to three channels, so alpha in the patch
        // has no effect.
        textures[5].createTexture(region.heal.mirrored(false, true), GL_RGB, GL_LINEAR, GL_LINEAR,
                                  GL_CLAMP_TO_EDGE);
        QOpenGLShaderProgram &drawtex = programs[Drawtex];
        drawtex.bind();
        drawtex.setUniformValue("tex", 0);
        setRetouchReadSize(drawtex, retouchSpareFbo->size());
        textures[5].bind(0);
        scaleImageToRetouch();
        drawRegionQuad(rect);
        std::swap(retouchFbo, retouchSpareFbo);
    }
}

// Reads part of the current retouch picture back into memory. The returned image has the size of
// the area asked for, and parts of the area beyond the image stay transparent. It binds
// retouchFbo, so a caller that goes on drawing must bind its own target again.
QImage GLWidget::retouchArea(const QRect &area)
{
    QImage out(area.size(), QImage::Format_ARGB32);
    if (out.isNull() || !retouchFbo)
        return out;
    out.fill(Qt::transparent);
    const QRect inside = area & QRect(QPoint(), resultSize);
    if (inside.isEmpty())
        return out;
    // The pair is smaller than the image only when the image exceeds the texture size.
    const QSize R = retouchFbo->size();
    const double fx = double(R.width()) / resultSize.width(), fy = double(R.height()) / resultSize.height();
    // Rounds outwards so that partly covered texels are included; the -1 is there because QRect's
    // corner points are inclusive. With a factor of 0.8192, columns 100 to 199 become 81 to 163.
    const QRect read = QRect(QPoint(int(std::floor(inside.left() * fx)), int(std::floor(inside.top() * fy))),
                             QPoint(int(std::ceil((inside.right() + 1) * fx)) - 1,
                                    int(std::ceil((inside.bottom() + 1) * fy)) - 1))
        & QRect(QPoint(), R);
    if (read.isEmpty())
        return out;
    QImage rows(read.size(), QImage::Format_RGBA8888);
    if (rows.isNull())
        return out;
    retouchFbo->bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // OpenGL counts rows from the bottom: in a buffer 1000 high, a 50 row area starting at 100
    // from the top is read from row 850.
    glReadPixels(read.x(), R.height() - read.y() - read.height(), read.width(), read.height(), GL_RGBA,
                 GL_UNSIGNED_BYTE, rows.bits());
    // Its alpha is no part of the picture (blended spots leave it below 1); its rows run bottom up.
    for (int y = 0; y < rows.height(); ++y) {
        uchar *row = rows.scanLine(y);
        for (int x = 0; x < rows.width(); ++x)
            row[4 * x + 3] = 255;
    }
    QImage picture = std::move(rows).mirrored().convertToFormat(QImage::Format_RGB32);
    // A reduced pair returns fewer pixels than were asked for, so they are stretched back to image
    // pixels.
    if (read.size() != inside.size())
        picture = picture.scaled(inside.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The offset places the part inside the image: for an area starting at x = -10 the picture is
    // drawn from x = 10.
    painter.drawImage(inside.topLeft() - area.topLeft(), picture);
    return out;
}

// Copies pixels from boundCopy to bound within the same image, through the region's mask. The
// source is sampled from retouchFbo while the spot is drawn into the spare, so reading and writing
// never share a buffer, and a later spot can pick up earlier ones.
void GLWidget::spotRemovalPass()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc || !retouchFbo)
        return;
    const QSize working = doc->preset.mainImg.size();
    if (working.isEmpty())
        return;
    const double W = working.width(), H = working.height();
    for (const RegionPreset &region : preset.spotRemovalPreset) {
        if (region.mask.isNull())
            continue;
        copyRetouchStep();
        const QRectF from = region.boundCopy.boundingRect();
        // Source bounds become fractions of the working image, ready as texture coordinates: x 500
        // of 2000 gives 0.25. The target bounds stay in pixels and are not rounded, unlike those
        // of the healing and patch regions.
        const float sx = float(from.x() / W), sy = float(from.y() / H);
        const float sw = float(from.width() / W), sh = float(from.height() / H);
        const QRectF to = region.bound.boundingRect();
        textures[5].createTexture(region.mask.mirrored(false, true), GL_RED, GL_LINEAR, GL_LINEAR,
                                  GL_CLAMP_TO_EDGE);
        glEnable(GL_BLEND);
        // These factors apply to the alpha channel too: alpha 0.5 drawn over 1 leaves 0.25 + 0.5 =
        // 0.75, the reason retouchArea overwrites alpha.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        QOpenGLShaderProgram &stamp = programs[Stamp];
        stamp.bind();
        stamp.setUniformValue("tex", 0);
        stamp.setUniformValue("mask", 1);
        // The tone step between source and target, measured as the CPU render measures it: on
        // the picture this spot is laid on, the earlier retouch in it.
        const std::array<int, 3> shift = SpotSource::toneShift(
            retouchArea(SpotSource::toneArea(region.mask.size(), to.topLeft().toPoint())),
            retouchArea(SpotSource::toneArea(region.mask.size(), from.toRect().topLeft())), region.mask);
        // The shift is in 8-bit levels and the shader works in fractions, so 51 becomes 0.2.
        stamp.setUniformValue("shift", QVector3D(shift[0] / 255.0f, shift[1] / 255.0f, shift[2] / 255.0f));
        setRetouchReadSize(stamp, retouchSpareFbo->size());
        textures[5].bind(1);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, retouchFbo->texture());
        // Binding the target again is required here, because retouchArea has bound retouchFbo for
        // reading since copyRetouchStep.
        bindDrawFrame(retouchSpareFbo, functions);
        scaleImageToRetouch();
        const float x = float(to.x()), y = float(to.y());
        const float w = float(to.width()), h = float(to.height());
        glBegin(GL_QUADS);
        // The source v is turned over, as the framebuffer's first row is the bottom one: with sy
        // 0.2 and sh 0.1 the lower edge reads v 0.7 and the upper edge 0.8.
        glMultiTexCoord2f(GL_TEXTURE0, sx, 1 - (sy + sh));
        glMultiTexCoord2f(GL_TEXTURE1, 0, 0);
        glVertex2f(x, y + h);
        glMultiTexCoord2f(GL_TEXTURE0, sx + sw, 1 - (sy + sh));
        glMultiTexCoord2f(GL_TEXTURE1, 1, 0);
        glVertex2f(x + w, y + h);
        glMultiTexCoord2f(GL_TEXTURE0, sx + sw, 1 - sy);
        glMultiTexCoord2f(GL_TEXTURE1, 1, 1);
        glVertex2f(x + w, y);
        glMultiTexCoord2f(GL_TEXTURE0, sx, 1 - sy);
        glMultiTexCoord2f(GL_TEXTURE1, 0, 1);
        glVertex2f(x, y);
        glEnd();
        glDisable(GL_BLEND);
        std::swap(retouchFbo, retouchSpareFbo);
    }
}

// Last step of the chain: draws the finished picture into targetFbo with the view's zoom and
// position. It makes no swap, so the result stays in targetFbo.
void GLWidget::retouchToViewPass()
{
    if (!retouchFbo || !targetFbo)
        return;
    QOpenGLShaderProgram &geometry = programs[GeometryProgram];
    geometry.bind();
    geometry.setUniformValue("tex", 0);
    // An identity matrix and zero distortion are sent so that values from another use of this
    // program do not stay in force.
    geometry.setUniformValue("geometry", QMatrix4x4());
    geometry.setUniformValue("size", QVector2D(float(resultSize.width()), float(resultSize.height())));
    geometry.setUniformValue("distortion", 0.0f);
    geometry.setUniformValue("ssSize", ssSize);
    geometry.setUniformValueArray("ssKernel", ssKernel, 49, 1);
    targetFbo->bind();
    glViewport(0, 0, targetFbo->width(), targetFbo->height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, targetFbo->width(), targetFbo->height(), 0, 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The matrix calls act on a vertex in reverse order: buffer to image pixels, then the view
    // origin, then the zoom. With an 8192 wide buffer for a 10000 wide image, x 4096 becomes 5000,
    // an origin of 1000.7 is cut to 1000 and leaves 4000, and scale 0.5 puts it at 2000.
    glScalef(scale, scale, scale);
    glTranslatef(-float(std::trunc(viewOrigin[0])), -float(std::trunc(viewOrigin[1])), 0.0f);
    const QSize R = retouchFbo->size();
    glScalef(float(resultSize.width()) / float(R.width()),
             float(resultSize.height()) / float(R.height()), 1.0f);
    bindLinear(functions, 0, retouchFbo->texture());
    drawQuad(R.width(), R.height(), functions);
}
