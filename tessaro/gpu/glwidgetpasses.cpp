// The whole-image passes of the frame beside the main colour pass: sun rays, unsharp mask, sky,
// HDR and the blur effect.
#include "gpu/glwidget.h"

#include "app/tuning.h"
#include "presets/document.h"
#include "engine/engine.h"

#include <QOpenGLFramebufferObject>
#include <QVector3D>

#include <utility>
#include <vector>

namespace {

// The working image's width + height, the size every blur radius is measured against.
float workingSizeSum(const QSize &fallback)
{
    // Without an open document the sum comes from the fallback. A 3000 x 2000 working image gives
    // 5000 at any zoom; callers multiply by scale themselves.
    Document *doc = Engine::instance()->currentDocument();
    const QSize working = doc ? doc->preset.mainImg.size() : fallback;
    return float(working.width() + working.height());
}

} // namespace

// Covers the whole width x height target with one quad carrying two sets of texture coordinates. v
// is 0 at y = height and 1 at y = 0, which suits framebuffer textures, whose first row is the
// bottom one, when y runs downwards.
void GLWidget::drawFrameQuad(int width, int height)
{
    // Set 0 covers the texture, set 1 the vignette frame: "vPos" is the position in the whole
    // image, −1..1.
    const float left = float(vignetteLeft), right = float(vignetteRight);
    const float top = float(vignetteTop), bottom = float(vignetteBottom);
    glBegin(GL_QUADS);
    glMultiTexCoord2f(GL_TEXTURE0, 0, 0);
    glMultiTexCoord2f(GL_TEXTURE1, left, bottom);
    glVertex2f(0, float(height));
    glMultiTexCoord2f(GL_TEXTURE0, 1, 0);
    glMultiTexCoord2f(GL_TEXTURE1, right, bottom);
    glVertex2f(float(width), float(height));
    glMultiTexCoord2f(GL_TEXTURE0, 1, 1);
    glMultiTexCoord2f(GL_TEXTURE1, right, top);
    glVertex2f(float(width), 0);
    glMultiTexCoord2f(GL_TEXTURE0, 0, 1);
    glMultiTexCoord2f(GL_TEXTURE1, left, top);
    glVertex2f(0, 0);
    glEnd();
}

// Combines resultFbo with the rays in textures[7] into targetFbo, then swaps the two, so the next
// pass again finds its input in resultFbo. An early return makes no swap and hands the picture on
// unchanged.
void GLWidget::raysBlendPass()
{
    const SunraysPreset &s = preset.sunraysPreset;
    if (s.amount == 0 || noRaysTexture || !targetFbo || !resultFbo)
        return;
    bindDrawFrame(targetFbo, functions);
    QOpenGLShaderProgram &prog = programs[RaysBlend];
    prog.bind();
    prog.setUniformValue("tex", 0);
    prog.setUniformValue("rays", 1);
    prog.setUniformValue("amount", float(s.amount) / 100.0f);
    prog.setUniformValue("look", float(s.look) / 200.0f);
    const float raysTemp = float(s.raysTemp) / 100.0f;
    const float sunTemp = float(s.sunTemp) / 100.0f;
    // Both temperatures turn from percent into a fraction that lowers green and, more strongly,
    // blue, while red stays 1. At 100 the first colour is (1, 0.76, 0.25) and the second (1, 0.5,
    // 0).
    prog.setUniformValue("c", QVector3D(1.0f, 1.0f - raysTemp * 0.24f, 1.0f - raysTemp * 0.75f));
    prog.setUniformValue("st", QVector3D(1.0f, 1.0f - sunTemp * 0.5f, 1.0f - sunTemp));
    prog.setUniformValue("ssSize", ssSize);
    prog.setUniformValueArray("ssKernel", ssKernel, 49, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, resultFbo->texture());
    // bind(1) leaves unit 1 active, so unit 0 is selected again after the quad for code that binds
    // without choosing a unit.
    textures[7].bind(1);
    drawFrameQuad(targetFbo->width(), targetFbo->height());
    glActiveTexture(GL_TEXTURE0);
    std::swap(targetFbo, resultFbo);
}

void GLWidget::unsharpPass()
{
    // Written as a negated "greater than", so a NaN amount or radius skips the pass as well.
    if (!(unsharpAmount > 0.001f && unsharpRadius > 0.001f) || !targetFbo || !resultFbo)
        return;
    QOpenGLFramebufferObject *blurred = blurUnsharp.blur(resultFbo, unsharpRadius);
    if (!blurred)
        return;
    sharpener.sharpen(targetFbo, resultFbo, blurred, unsharpAmount, unsharpThreshold);
    std::swap(targetFbo, resultFbo);
}

// Works in three steps: a blurred copy of the picture goes through the SkyCC program into
// scratchFbo, that mask is blurred in turn, and the Sky program reads it beside the unblurred
// picture to fill targetFbo. If either blur gives nothing, the method returns before the swap and
// resultFbo still holds the input.
void GLWidget::skyPass()
{
    const AutoImprovePreset &ai = preset.autoImprove;
    if ((ai.skySaturation == 0 && ai.skyLightness == 0) || !targetFbo || !resultFbo)
        return;
    // Keeps workingSizeSum from falling back to resultSize, so both radii below are measured on
    // the document's image.
    if (!Engine::instance()->currentDocument())
        return;
    const float sizeSum = workingSizeSum(resultSize);
    // The radius follows image size and view scale together. With a size sum of 7680, a tuning
    // value of 10 and scale 0.5 it is 7680 * (10 / 768 * 0.5) * 0.5 = 25.
    QOpenGLFramebufferObject *colour = blurGeneral.blur(
        resultFbo, sizeSum * (float(Tuning::autoSkyColorBlur.load()) / 768.0f * scale) * 0.5f);
    if (!colour)
        return;

    // The scratch buffer is kept from frame to frame and replaced only when the target size
    // changes.
    if (scratchFbo && scratchFbo->size() != targetFbo->size()) {
        delete scratchFbo;
        scratchFbo = nullptr;
    }
    if (!scratchFbo)
        scratchFbo = new QOpenGLFramebufferObject(targetFbo->size());

    bindDrawFrame(scratchFbo, functions);
    QOpenGLShaderProgram &maskProgram = programs[SkyCC];
    maskProgram.bind();
    maskProgram.setUniformValue("tex", 0);
    bindLinear(functions, 0, colour->texture());
    drawQuad(scratchFbo->width(), scratchFbo->height(), functions);

    QOpenGLFramebufferObject *mask = blurClarity.blur(
        scratchFbo, sizeSum * (float(Tuning::autoSkyMaskBlur.load()) / 768.0f * scale) * 0.5f);
    if (!mask)
        return;

    float zeros[8] = {};
    float saturation[8] = {};
    float lightness[8] = {};
    const float s = float(ai.skySaturation) / 255.0f;
    // Only entry 5 of the eight is set, and lowering saturation acts twice as strongly as raising
    // it: -51 becomes -0.2 * 5 = -1, while +51 becomes 0.2 * 2.5 = 0.5.
    saturation[5] = s < 0 ? s * 5.0f : s * 2.5f;
    lightness[5] = float(ai.skyLightness) / 255.0f;

    bindDrawFrame(targetFbo, functions);
    QOpenGLShaderProgram &prog = programs[Sky];
    prog.bind();
    prog.setUniformValue("tex", 0);
    prog.setUniformValue("blured", 1);
    // A program keeps its uniforms between uses, so the controls this pass leaves alone are sent
    // as zeros too.
    prog.setUniformValueArray("partHue", zeros, 8, 1);
    prog.setUniformValueArray("partSaturation", saturation, 8, 1);
    prog.setUniformValueArray("lightness", lightness, 8, 1);
    prog.setUniformValueArray("hueMin", cc.hueMin, 8, 1);
    prog.setUniformValueArray("hueMax", cc.hueMax, 8, 1);
    prog.setUniformValueArray("hueSmooth", cc.hueSmooth, 8, 1);
    prog.setUniformValue("bwEnabled", 0);
    prog.setUniformValue("saturation", 0.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, resultFbo->texture());
    bindLinear(functions, 1, mask->texture());
    drawQuad(targetFbo->width(), targetFbo->height(), functions);
    glActiveTexture(GL_TEXTURE0);
    std::swap(targetFbo, resultFbo);
}

void GLWidget::hdrPass()
{
    const float hdrValue = float(preset.autoImprove.hdrValue) / 100.0f;
    if (hdrValue == 0.0f || !targetFbo || !resultFbo || !Engine::instance()->currentDocument())
        return;
    const QVector<float> &up = preset.exposure.up;
    const QVector<float> &down = preset.exposure.down;
    if (up.isEmpty() || down.isEmpty())
        return;
    const float h = float(Tuning::autoHdrBlur.load());
    // The tuning value is squared but keeps its sign. With a size sum of 5000 and scale 1, a value
    // of 50 gives 2500 / 500 = 5, and -50 gives -5.
    const float radius =
        workingSizeSum(resultSize) / 5000.0f * scale * (h < 0 ? -1.0f : 1.0f) * h * h / 500.0f;
    QOpenGLFramebufferObject *blurred = blurGeneral.blur(resultFbo, radius);
    if (!blurred)
        return;

    // One float per texel, stored as 8 bits (clamped to 0..1 by the upload).
    std::vector<float> upValues(up.cbegin(), up.cend());
    std::vector<float> downValues(down.cbegin(), down.cend());
    // Each curve becomes a texture one texel high, as wide as its number of values. createTexture
    // binds to the active unit, so both uploads come before the picture is bound; done later they
    // could displace it.
    textures[3].createTexture(GL_R8, int(upValues.size()), 1, GL_RED, GL_FLOAT, GL_LINEAR,
                              GL_LINEAR, GL_CLAMP_TO_EDGE, upValues.data(), false);
    textures[4].createTexture(GL_R8, int(downValues.size()), 1, GL_RED, GL_FLOAT, GL_LINEAR,
                              GL_LINEAR, GL_CLAMP_TO_EDGE, downValues.data(), false);

    bindDrawFrame(targetFbo, functions);
    QOpenGLShaderProgram &prog = programs[Hdr];
    prog.bind();
    prog.setUniformValue("tex", 0);
    prog.setUniformValue("blured", 1);
    prog.setUniformValue("expValuesUp", 2);
    prog.setUniformValue("expValuesDown", 3);
    prog.setUniformValue("hdrValue", hdrValue);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, resultFbo->texture());
    bindLinear(functions, 1, blurred->texture());
    // The texture indices and units differ by one: textures[3] sits on unit 2 and textures[4] on
    // unit 3, matching the sampler uniforms above.
    textures[3].bind(2);
    textures[4].bind(3);
    drawQuad(targetFbo->width(), targetFbo->height(), functions);
    glActiveTexture(GL_TEXTURE0);
    std::swap(targetFbo, resultFbo);
}

// Unlike the other passes this one makes no swap: resultFbo stays sharp and the blurred picture is
// left in blurEffectFbo. The pointer is cleared first, so a skipped pass cannot leave the previous
// frame's buffer in it. It is overwritten without a delete, as it is borrowed from the blur or the
// blender.
void GLWidget::blurEffectPass()
{
    blurEffectFbo = nullptr;
    if (!(blurRadius > 0.001f && blurBlend > 0.001f) || !resultFbo)
        return;
    blurEffectFbo = blurGeneral.blur(resultFbo, blurRadius);
    // Below 1 the blur is mixed with the sharp picture; from 1 upwards the blurred buffer is used
    // as it is.
    if (blurEffectFbo && blurBlend < 1.0f)
        blurEffectFbo = blender.blend(blurEffectFbo, resultFbo, blurBlend, resultFbo->size());
}
