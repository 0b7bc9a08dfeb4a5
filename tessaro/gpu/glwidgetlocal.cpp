// The local-correction group of a frame: red eyes, the portrait retouch of every face and the
// adjustment-brush, graduated and radial regions, each applied through a mask painted for the
// current view.
#include "gpu/glwidget.h"

#include "app/tuning.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "render/presetpixel.h"
#include "render/regionmasks.h"

#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QVector3D>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The 256-entry contrast table of the colour pass around `pivot` (0..255).
void contrastTable(float table[256], int value, float pivot)
{
    // A value of 0 gives a slope of 1 and the table is the plain ramp i / 255. With value 100 and
    // pivot 128 the slope is 1.5, so entry 192 becomes (128 + 96) / 255, about 0.88. At -200 the
    // slope is 0 and every entry equals the pivot.
    const float k = float(value) / 200.0f + 1.0f;
    for (int i = 0; i < 256; ++i)
        table[i] = std::min(std::max((pivot + k * (float(i) - pivot)) / 255.0f, 0.0f), 1.0f);
}

QVector3D colour(const rgb8 &c)
{
    return QVector3D(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
}

// Halves w and h rounding up.
int halfUp(int v)
{
    return (v + 1) / 2;
}

} // namespace

// Shrinks `size` in place and returns how often it was halved, which the caller turns into a
// matching scale. 2000x1200 with length 100 goes to 1000x600, 500x300 and 250x150 while the length
// falls to 12.5, so the result is 3. A side of 256 or less, or a ramp of 16 pixels or less, leaves
// the size as it is, so short ramps keep full resolution.
int GLWidget::graduatedReduction(QSize &size, float length)
{
    int halvings = 0;
    if (size.width() > 256 && length > 16 && size.height() > 256) {
        do {
            size = QSize(halfUp(size.width()), halfUp(size.height()));
            length *= 0.5f;
            ++halvings;
        } while (size.width() > 256 && size.height() > 256 && length > 16);
    }
    return halvings;
}

// Works like graduatedReduction, but the feather is halved along with the side and either can end
// the loop. 1600x1200 with side 400 and feather 50 stops at 400x300 after 2 halvings, because the
// feather has fallen to 12.5.
int GLWidget::radialReduction(QSize &size, float side, float feather)
{
    int halvings = 0;
    if (size.width() > 256 && size.height() > 256 && feather > 20 && side > 50) {
        do {
            size = QSize(halfUp(size.width()), halfUp(size.height()));
            side *= 0.5f;
            feather *= 0.5f;
            ++halvings;
        } while (size.width() > 256 && size.height() > 256 && side > 50 && feather > 20);
    }
    return halvings;
}

// Builds the eight hue ranges from the preset's HSL positions and widths, but only range 0 gets a
// saturation and lightness change; the other seven carry zeros. Limits are fractions of a turn and
// are not wrapped: position 0 with a half width of 45 gives -0.125 to 0.125.
GLWidget::HueRanges GLWidget::redEyeRanges(const Preset &p)
{
    HueRanges r;
    for (int i = 0; i < 8; ++i) {
        const HslPreset &range = p.hsl[i];
        int half = range.range;
        float saturation = 0, lightness = 0;
        if (i == 0) {
            // Range 0 is widened by half and truncated to whole degrees, so 25 becomes 37.
            half = int(float(half) * 1.5f);
            saturation = -100.0f / 255.0f * 5.0f;
            lightness = -127.0f / 255.0f;
        }
        r.partHue[i] = 0;
        r.partSaturation[i] = saturation;
        r.lightness[i] = lightness;
        r.hueMin[i] = float(range.position - half) / 360.0f;
        r.hueMax[i] = float(range.position + half) / 360.0f;
        // The soft edge is capped at the half width, so it cannot reach past the centre of its
        // range.
        r.hueSmooth[i] = float(std::min(range.smooth, half)) / 360.0f;
    }
    return r;
}

// Both radii are thousandths of the face width as it appears in the view, so the smoothing keeps
// its proportion to the face at any zoom. A 500 pixel face at scale 0.5 counts as 250, and a
// tuning value of 20 then gives a radius of 5.
void GLWidget::skinSmoothRadii(float faceWidth, float viewScale, float &base, float &detail)
{
    const float a = faceWidth * viewScale;
    base = a * float(Tuning::skinBlurRadius.load()) / 1000.0f;
    detail = float(Tuning::highPassRadius.load()) * a / 1000.0f;
}

// Uses the same tuning value as the detail radius of skin smoothing, but measures it against twice
// the width of the under-eye mask.
float GLWidget::eyeShadowRadius(float maskWidth, float viewScale)
{
    const float e = 2.0f * maskWidth * viewScale;
    return float(Tuning::highPassRadius.load()) * e / 1000.0f;
}

// Keeps maskImage at the size of the target framebuffer and reallocates only when size or format
// differ. A fresh image has undefined pixels, so the first picture painted into it must be painted
// with `clear` set. Without a target the image becomes null, and paintPartMask and uploadMask then
// do nothing.
void GLWidget::allocateMaskImage()
{
    const QSize size = targetFbo ? targetFbo->size() : QSize();
    if (maskImage.size() != size || maskImage.format() != QImage::Format_Grayscale8)
        maskImage = QImage(size, QImage::Format_Grayscale8);
}

void GLWidget::paintPartMask(const QImage &picture, const QPointF &topLeft, bool clear)
{
    // Clearing comes before the null check, so a part without a picture yields an empty mask
    // instead of keeping the one painted before it.
    if (clear)
        maskImage.fill(0);
    if (picture.isNull() || maskImage.isNull())
        return;
    QPainter painter(&maskImage);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // With the painter scaled, positions stay in picture coordinates and the view origin is
    // subtracted before scaling. A left edge at 300 with origin 100 and scale 0.5 lands at pixel
    // 100.
    painter.scale(double(scale), double(scale));
    painter.drawImage(topLeft - QPointF(viewOrigin[0], viewOrigin[1]), picture);
}

// Puts one or two pictures into a single mask, so a pair such as both eyes needs only one draw.
// The second is painted without clearing, which would erase the first. The result lands in slot 5,
// where the drawing steps expect it.
void GLWidget::paintFaceMask(const FaceMask &first, const FaceMask *second)
{
    paintPartMask(first.mask, first.pos, true);
    if (second && !second->mask.isNull())
        paintPartMask(second->mask, second->pos, false);
    uploadMask(maskImage, 5);
}

// Leaves the caller's image upside down, so it has to be cleared before it is painted again; every
// painter here starts from a zero fill. Both pictures of a pair must also be painted before this
// call.
void GLWidget::uploadMask(QImage &mask, int slot)
{
    if (mask.isNull())
        return;
    // Flipped in place: the rows of a framebuffer texture start at the bottom.
    mask = std::move(mask).mirrored(false, true);
    // QImage shares its pixels implicitly, so this copy is cheap. Moving it into the texture call
    // leaves `mask` itself valid, with the size and format that the next reuse check compares.
    QImage shared = mask;
    textures[slot].createTexture(std::move(shared), GL_RED, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
}

// Draws one step from resultFbo into targetFbo through the mask in slot 5, then swaps the two, so
// resultFbo again holds the newest picture. The caller uploads the mask and sets the program's own
// uniforms first; they persist in the program object. Units 0 and 1 are taken here, so further
// textures need other units.
void GLWidget::drawMaskedStep(QOpenGLShaderProgram &program)
{
    bindDrawFrame(targetFbo, functions);
    program.bind();
    program.setUniformValue("tex", 0);
    program.setUniformValue("maskTex", 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, resultFbo->texture());
    textures[5].bind(1);
    drawQuad(targetFbo->width(), targetFbo->height(), functions);
    glActiveTexture(GL_TEXTURE0);
    std::swap(targetFbo, resultFbo);
}

// The order matters: each pass reads what the one before left in resultFbo. The framebuffers are
// checked here because redEyesPass and portraitPass use them without a check of their own.
void GLWidget::localCorrectionPasses()
{
    if (isOrigin || sourceShown || !targetFbo || !resultFbo)
        return;
    redEyesPass();
    portraitPass();
    adjustmentBrushPass();
    graduatedFilterPass();
    radialFilterPass();
}

void GLWidget::redEyesPass()
{
    const QVector<RedEyesRegion> &eyes = preset.redEyesPreset.regions;
    if (eyes.isEmpty())
        return;
    allocateMaskImage();
    // The ranges depend on the preset and not on the single eye, so they are worked out once for
    // all regions.
    const HueRanges r = redEyeRanges(preset);
    QOpenGLShaderProgram &prog = programs[RedEyes];
    for (const RedEyesRegion &eye : eyes) {
        const QImage &picture = eye.mask.mask;
        // A red-eye position marks the centre of its picture, unlike the face masks, whose
        // position is the top left corner. A 40x30 picture at (200, 100) is therefore painted from
        // (180, 85).
        paintPartMask(picture,
                      eye.mask.pos - QPointF(picture.width() / 2.0, picture.height() / 2.0), true);
        uploadMask(maskImage, 5);
        prog.bind();
        prog.setUniformValueArray("partHue", r.partHue, 8, 1);
        prog.setUniformValueArray("partSaturation", r.partSaturation, 8, 1);
        prog.setUniformValueArray("lightness", r.lightness, 8, 1);
        prog.setUniformValueArray("hueMin", r.hueMin, 8, 1);
        prog.setUniformValueArray("hueMax", r.hueMax, 8, 1);
        prog.setUniformValueArray("hueSmooth", r.hueSmooth, 8, 1);
        prog.setUniformValue("bwEnabled", 0);
        drawMaskedStep(prog);
    }
}

// Runs the retouch steps face by face, skipping those whose sliders are 0. Each step paints its
// own mask and works on the output of the previous one, so reordering them changes the picture.
void GLWidget::portraitPass()
{
    if (preset.glamourPresets.isEmpty())
        return;
    allocateMaskImage();
    for (const GlamourPreset &g : preset.glamourPresets) {
        const Face &face = g.face;
        const auto &masks = face.masks;
        // Without a skin mask the whole face is skipped, including the eye, lip and teeth steps
        // that have masks of their own.
        if (masks[Face::skinMask].mask.isNull())
            continue;

        if (g.skinGlare != 0) {
            paintFaceMask(masks[Face::glareMask]);
            QOpenGLShaderProgram &prog = programs[GSkinGlare];
            prog.bind();
            prog.setUniformValue("color", colour(face.skinColor));
            // The sign is reversed: a slider at 100 gives an opacity of -0.5, and one at -100
            // gives 0.5.
            prog.setUniformValue("opacity", -float(g.skinGlare) / 200.0f);
            drawMaskedStep(prog);
        }
        if (g.skinRedness != 0) {
            paintFaceMask(masks[Face::rednessMask]);
            QOpenGLShaderProgram &prog = programs[GSkinRedness];
            prog.bind();
            // As a fraction of a turn this is a hue of 20 degrees.
            prog.setUniformValue("hue", 1.0f / 18.0f);
            prog.setUniformValue("opacity", float(g.skinRedness) / 100.0f);
            drawMaskedStep(prog);
        }
        if (g.skinTone != 0)
            skinTonePass(g);
        if (g.skinSmooth != 0)
            skinSmoothPass(g);
        if (g.eyesContrast != 0) {
            paintFaceMask(masks[Face::eyeMask1], &masks[Face::eyeMask2]);
            // Same formula as contrastTable with the pivot fixed at 24 instead of a measured mean.
            // With contrast 100 the slope is 1.5 and entry 124 becomes (24 + 150) / 255, about
            // 0.68.
            float table[256];
            for (int k = 0; k < 256; ++k)
                table[k] = std::min(std::max((24.0f + (1.0f + float(g.eyesContrast) / 200.0f)
                                                          * float(k - 24)) / 255.0f, 0.0f), 1.0f);
            QOpenGLShaderProgram &prog = programs[GIrisContrast];
            prog.bind();
            prog.setUniformValueArray("contrast", table, 256, 1);
            prog.setUniformValue("opacity", float(g.eyesContrast) / 250.0f);
            drawMaskedStep(prog);
        }
        // The eye contrast acts a second time here, over the wider pair of eye-area masks and
        // around the measured mean. The blur radius is 1% of the first mask's width in view
        // pixels: 300 at scale 0.5 gives 1.5.
        if (g.eyesSharpness != 0 || g.eyesContrast != 0) {
            paintFaceMask(masks[Face::eyeAreaMask1], &masks[Face::eyeAreaMask2]);
            sharpContrastPass(g.eyesSharpness, g.eyesContrast, face.eyesMean,
                              float(masks[Face::eyeAreaMask1].mask.width()) * scale * 0.01f);
        }
        if (g.browsSharpness != 0 || g.browsContrast != 0) {
            paintFaceMask(masks[Face::browMask1], &masks[Face::browMask2]);
            sharpContrastPass(g.browsSharpness, g.browsContrast, face.browsMean,
                              float(masks[Face::browMask1].mask.width()) * scale * 0.01f);
        }
        if (g.lipsHue != 0 || g.lipsSaturation != 0 || g.lipsLightness != 0
            || g.lipsSharpness != 0 || g.lipsContrast != 0 || g.lipsGlare != 0) {
            // One upload serves up to three lip steps, since sharpContrastPass and drawMaskedStep
            // bind slot 5 without replacing it. Sharpening runs first, then the colour shift, then
            // the glare.
            paintFaceMask(masks[Face::lipsMask]);
            if (g.lipsSharpness != 0 || g.lipsContrast != 0)
                sharpContrastPass(g.lipsSharpness, g.lipsContrast, face.lipsMean,
                                  float(masks[Face::lipsMask].mask.width()) * scale * 0.01f);
            if (g.lipsHue != 0 || g.lipsSaturation != 0 || g.lipsLightness != 0) {
                QOpenGLShaderProgram &prog = programs[GHsl];
                prog.bind();
                prog.setUniformValue("hue", float(g.lipsHue) / 360.0f);
                prog.setUniformValue("saturation", float(g.lipsSaturation) * 0.25f);
                prog.setUniformValue("lightness", float(g.lipsLightness) / 255.0f);
                drawMaskedStep(prog);
            }
            if (g.lipsGlare != 0) {
                QOpenGLShaderProgram &prog = programs[GEnhanceGlare];
                prog.bind();
                prog.setUniformValue("value", float(g.lipsGlare) / 100.0f);
                drawMaskedStep(prog);
            }
        }
        if (g.teethWhiteness != 0) {
            paintFaceMask(masks[Face::teethMask]);
            QOpenGLShaderProgram &prog = programs[GHsl];
            prog.bind();
            // The lips use the same program and uniforms outlive a draw, so the hue has to be set
            // back to 0 here or the teeth would take on the lip hue.
            prog.setUniformValue("hue", 0.0f);
            prog.setUniformValue("saturation", -0.375f * float(g.teethWhiteness));
            prog.setUniformValue("lightness", 1.5f * float(g.teethWhiteness) / 255.0f);
            drawMaskedStep(prog);
        }
        if (g.eyesShadow != 0) {
            // The two areas are drawn separately because each has its own cheek colour and a blur
            // radius taken from its own mask width.
            reduceEyeShadowPass(masks[Face::underEyeMask1], face.cheekColor2, g.eyesShadow);
            reduceEyeShadowPass(masks[Face::underEyeMask2], face.cheekColor1, g.eyesShadow);
        }
    }
}

// Converts the detected or chosen colour to HSL, adds 100 steps of 255 to the saturation and
// converts back. (200, 150, 121) has hue 22, saturation 106 and lightness 160; with saturation 206
// it becomes (236, 139, 83). A mid grey has hue 0 and gains saturation too, so it turns reddish.
rgb8 GLWidget::skinToneTarget(const GlamourPreset &g)
{
    const rgb8 chosen = g.skinToneAuto ? g.face.skinColor : g.skinToneColor;
    // RGBtoHSL and HSLtoRGB of the shader library, in single precision.
    const float r = chosen.r / 255.0f, gr = chosen.g / 255.0f, b = chosen.b / 255.0f;
    float px, py, pz, pw;
    // The two branches sort the channels without a full sort. Afterwards qx is the largest, qy and
    // qw are the other two, and qz is the hue offset belonging to the largest channel.
    if (gr < b) {
        px = b; py = gr; pz = -1.0f; pw = 2.0f / 3.0f;
    } else {
        px = gr; py = b; pz = 0.0f; pw = -1.0f / 3.0f;
    }
    float qx, qy, qz, qw;
    if (r < px) {
        qx = px; qy = py; qz = pw; qw = r;
    } else {
        qx = r; qy = py; qz = pz; qw = px;
    }
    // Keeps both divisions finite: the first for greys, where c is 0, the second for pure black
    // and white, where the denominator would vanish.
    const float eps = 1e-10f;
    const float c = qx - std::min(qw, qy);
    const float H = std::fabs((qw - qy) / (6.0f * c + eps) + qz);
    const float L = qx - c * 0.5f;
    const float S = c / (1.0f - std::fabs(L * 2.0f - 1.0f) + eps);
    const int l8 = int(L * 255.0f);
    // Truncating to whole steps here and to whole degrees below is part of the result, so carrying
    // full precision through would shift the colour slightly. The cap of 256 lets s go just above
    // 1; the channel clamp absorbs it.
    const int s8 = std::min(std::max(int(S * 255.0f) + 100, 0), 256);
    const int hd = int(std::fabs(H) * 360.0f);
    const float h = float(hd) / 360.0f, s = float(s8) / 255.0f, l = float(l8) / 255.0f;
    const float R = std::min(std::max(std::fabs(h * 6.0f - 3.0f) - 1.0f, 0.0f), 1.0f);
    const float G = std::min(std::max(2.0f - std::fabs(h * 6.0f - 2.0f), 0.0f), 1.0f);
    const float B = std::min(std::max(2.0f - std::fabs(h * 6.0f - 4.0f), 0.0f), 1.0f);
    const float C = (1.0f - std::fabs(2.0f * l - 1.0f)) * s;
    const auto channel = [&](float v) {
        return uchar(std::min(std::max(int(((v - 0.5f) * C + l) * 255.0f), 0), 255));
    };
    return rgb8{channel(R), channel(G), channel(B)};
}

void GLWidget::skinTonePass(const GlamourPreset &g)
{
    const auto &masks = g.face.masks;
    // The shade mask goes to slot 6 before the skin mask is painted, because both are drawn in the
    // same maskImage and the second clears it.
    paintPartMask(masks[Face::shadeMask].mask, masks[Face::shadeMask].pos, true);
    uploadMask(maskImage, 6);
    paintFaceMask(masks[Face::skinMask]);
    const rgb8 target = skinToneTarget(g);
    const ColorBalancePreset &cb = g.face.colorBalance;
    QOpenGLShaderProgram &prog = programs[GSkinTone];
    prog.bind();
    prog.setUniformValue("lightCb", colour(cb.light));
    prog.setUniformValue("darkCb", colour(cb.dark));
    prog.setUniformValue("skinToneColorOpacity", 0.5f);
    // The slider drives two strengths: 60 gives 0.2 for the tone and 0.6 for the shadow.
    prog.setUniformValue("skinToneOpacity", float(g.skinTone) / 300.0f);
    prog.setUniformValue("shadowOpacity", float(g.skinTone) / 100.0f);
    prog.setUniformValue("skinToneColor", colour(target));
    prog.setUniformValue("skinToneBlendMode", int(Tuning::skinToneBlendMode.load()));
    // Unit 2 is used because drawMaskedStep sets up units 0 and 1 itself.
    prog.setUniformValue("shadowMask", 2);
    textures[6].bind(2);
    drawMaskedStep(prog);
}

// Combines the current picture with two blurred copies of it, a base and a detail one. With four
// textures the mask sits on unit 3, so this pass does its own binding and swapping instead of
// calling drawMaskedStep.
void GLWidget::skinSmoothPass(const GlamourPreset &g)
{
    const FaceMask &skin = g.face.masks[Face::skinMask];
    float baseRadius, detailRadius;
    skinSmoothRadii(float(skin.mask.width()), scale, baseRadius, detailRadius);
    QOpenGLFramebufferObject *base = blurGeneral.blur(resultFbo, baseRadius);
    QOpenGLFramebufferObject *detail = blurUnsharp.blur(resultFbo, detailRadius);
    // Leaving before the draw also skips the swap, so resultFbo still holds the newest picture and
    // the next step carries on from it.
    if (!base || !detail)
        return;
    paintFaceMask(skin);
    bindDrawFrame(targetFbo, functions);
    QOpenGLShaderProgram &prog = programs[GSkinSmooth];
    prog.bind();
    prog.setUniformValue("opacity", float(g.skinSmooth) / 100.0f);
    prog.setUniformValue("blendMode", int(Tuning::skinBlurBlendMode.load()));
    prog.setUniformValue("tex", 0);
    prog.setUniformValue("bluredTex", 1);
    prog.setUniformValue("highPassTex", 2);
    prog.setUniformValue("maskTex", 3);
    prog.setUniformValue("smoothATreshold", float(g.face.skinALimit));
    prog.setUniformValue("smoothBTreshold", float(g.face.skinBLimit));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, resultFbo->texture());
    bindLinear(functions, 1, base->texture());
    bindLinear(functions, 2, detail->texture());
    textures[5].bind(3);
    drawQuad(targetFbo->width(), targetFbo->height(), functions);
    glActiveTexture(GL_TEXTURE0);
    std::swap(targetFbo, resultFbo);
}

// Needs one blurred copy, with a radius that follows the mask's width on screen. The mask is on
// unit 3, as in skinSmoothPass, and a failed blur leaves the picture and the buffers as they were.
void GLWidget::reduceEyeShadowPass(const FaceMask &mask, const rgb8 &tone, int amount)
{
    const float radius = eyeShadowRadius(float(mask.mask.width()), scale);
    QOpenGLFramebufferObject *detail = blurUnsharp.blur(resultFbo, radius);
    if (!detail)
        return;
    paintFaceMask(mask);
    bindDrawFrame(targetFbo, functions);
    QOpenGLShaderProgram &prog = programs[GReduceEyeShadow];
    prog.bind();
    prog.setUniformValue("opacity", float(amount) / 100.0f);
    prog.setUniformValue("toneColor", colour(tone));
    prog.setUniformValue("tex", 0);
    prog.setUniformValue("highPassTex", 2);
    prog.setUniformValue("maskTex", 3);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, resultFbo->texture());
    bindLinear(functions, 2, detail->texture());
    textures[5].bind(3);
    drawQuad(targetFbo->width(), targetFbo->height(), functions);
    glActiveTexture(GL_TEXTURE0);
    std::swap(targetFbo, resultFbo);
}

// Expects the mask in slot 5 already and does not paint one. Contrast and sharpening share a
// single draw: a contrast of 0 gives an identity table with opacity 0, and an amount of 0 needs no
// blur.
void GLWidget::sharpContrastPass(int amount, int contrast, int pivot, float radius)
{
    float table[256];
    contrastTable(table, contrast, float(pivot));
    QOpenGLFramebufferObject *blurred = nullptr;
    if (amount != 0) {
        blurred = blurGeneral.blur(resultFbo, radius);
        // A failed blur drops the whole step, contrast included, without swapping.
        if (!blurred)
            return;
    }
    bindDrawFrame(targetFbo, functions);
    QOpenGLShaderProgram &prog = programs[GSharpContrast];
    prog.bind();
    prog.setUniformValue("tex", 0);
    prog.setUniformValue("maskTex", 1);
    prog.setUniformValueArray("contrast", table, 256, 1);
    prog.setUniformValue("opacityContrast", float(contrast) / 400.0f);
    prog.setUniformValue("sharpAmount", float(amount) / 100.0f);
    prog.setUniformValue("sharpTreshold", 0.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, resultFbo->texture());
    textures[5].bind(1);
    if (blurred) {
        prog.setUniformValue("sharpBluredTex", 2);
        bindLinear(functions, 2, blurred->texture());
    }
    drawQuad(targetFbo->width(), targetFbo->height(), functions);
    glActiveTexture(GL_TEXTURE0);
    std::swap(targetFbo, resultFbo);
}

void GLWidget::adjustmentBrushPass()
{
    if (preset.spotAdjustmentPreset.isEmpty())
        return;
    allocateMaskImage();
    // Brush regions store their mask as a picture placed at the top left of their bounds, so they
    // are painted like face parts rather than computed from geometry.
    for (const RegionPreset &region : preset.spotAdjustmentPreset) {
        paintPartMask(region.mask, region.bound.boundingRect().topLeft(), true);
        uploadMask(maskImage, 5);
        regionPass(region);
    }
}

void GLWidget::graduatedFilterPass()
{
    if (preset.graduatedPreset.isEmpty() || !targetFbo)
        return;
    for (const RegionPreset &region : preset.graduatedPreset) {
        // Starts again from the full view size for every region, since graduatedReduction changes
        // it according to that region's ramp.
        QSize size = targetFbo->size();
        const QPointF d = region.startPoint - region.finishPoint;
        const float length = std::sqrt(float(d.x()) * float(d.x()) + float(d.y()) * float(d.y()))
            * scale;
        const int halvings = graduatedReduction(size, length);
        // 2 to the power of -halvings: 3 halvings give 0.125. Transform and view offset both carry
        // this factor so that the ramp falls on the same place in the smaller mask, which linear
        // filtering then stretches over the view.
        const double k = std::ldexp(1.0, -halvings);
        QTransform transform = QTransform::fromScale(double(scale) * k, double(scale) * k);
        const QPointF offset = QPointF(viewOrigin[0], viewOrigin[1]) * double(scale) * k;
        if (regionMask.size() != size || regionMask.format() != QImage::Format_Grayscale8)
            regionMask = QImage(size, QImage::Format_Grayscale8);
        // Needed on reuse as well: the image still holds the previous region, flipped by
        // uploadMask.
        regionMask.fill(0);
        paintGraduatedMask(regionMask, region, transform, offset);
        uploadMask(regionMask, 5);
        regionPass(region);
    }
}

void GLWidget::radialFilterPass()
{
    if (preset.radialPreset.isEmpty() || !targetFbo)
        return;
    for (const RegionPreset &region : preset.radialPreset) {
        QSize size = targetFbo->size();
        // The shorter axis decides, because it is the first to lose detail when the mask is
        // reduced.
        const float side = float(std::min(region.ellipse.width(), region.ellipse.height())) * scale;
        const int halvings = radialReduction(size, side, float(region.feather));
        const double k = std::ldexp(1.0, -halvings);
        QTransform transform = QTransform::fromScale(double(scale) * k, double(scale) * k);
        const QPointF offset = QPointF(viewOrigin[0], viewOrigin[1]) * double(scale) * k;
        if (regionMask.size() != size || regionMask.format() != QImage::Format_Grayscale8)
            regionMask = QImage(size, QImage::Format_Grayscale8);
        regionMask.fill(0);
        paintRadialMask(regionMask, region, transform, offset);
        uploadMask(regionMask, 5);
        regionPass(region);
    }
}

// Corrects the whole picture into scratchFbo, optionally after sharpening, then optionally blurs
// it and finally mixes it over resultFbo through the mask. The caller must have put that mask in
// slot 5.
void GLWidget::regionPass(const RegionPreset &source)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc || !targetFbo || !resultFbo)
        return;
    // Works on a copy because building the exposure table modifies the region, while the preset is
    // read-only here.
    RegionPreset region = source;
    region.exposure.updateLut();

    if (scratchFbo && scratchFbo->size() != targetFbo->size()) {
        delete scratchFbo;
        scratchFbo = nullptr;
    }
    if (!scratchFbo)
        scratchFbo = new QOpenGLFramebufferObject(targetFbo->size());

    // Sharpening goes to a buffer of its own, so resultFbo stays untouched for the final mix. If
    // the strength or radius is negligible, or the blur fails, the unsharpened picture is used.
    QOpenGLFramebufferObject *regionSource = resultFbo;
    const float amount = region.unsharpMask.amount / 100.0f;
    const float radius = region.unsharpMask.radius * scale;
    if (amount > 0.001f && radius > 0.001f) {
        QOpenGLFramebufferObject *blurred = blurUnsharp.blur(resultFbo, radius);
        if (blurred) {
            if (scratchSharpFbo && scratchSharpFbo->size() != scratchFbo->size()) {
                delete scratchSharpFbo;
                scratchSharpFbo = nullptr;
            }
            if (!scratchSharpFbo)
                scratchSharpFbo = new QOpenGLFramebufferObject(scratchFbo->size());
            sharpener.sharpen(scratchSharpFbo, resultFbo, blurred, amount,
                              float(region.unsharpMask.treshold) / 255.0f);
            regionSource = scratchSharpFbo;
        }
    }

    // Reset for each region, so a copy made for an earlier one is not sampled when this region has
    // no partial exposure.
    clarityFbo = nullptr;
    bool partExpOn = false;
    for (const PartExpPreset &p : region.partExp)
        partExpOn = partExpOn || p.value != 0;
    if (partExpOn)
        clarityBlur();

    // The texture holds unsigned bytes, so the signed shift is split: brightening in the first
    // channel, darkening in the second. A shift of 30 is stored as (30, 0) and -40 as (0, 40),
    // each capped at 255.
    uchar exposure[256][2];
    for (int i = 0; i < 256; ++i) {
        const int e = region.exposure.lut[i];
        exposure[i][0] = e >= 1 ? uchar(std::min(e, 255)) : 0;
        exposure[i][1] = e >= 1 ? 0 : uchar(std::min(-e, 255));
    }
    textures[2].createTexture(GL_RG8, 256, 1, GL_RG, GL_UNSIGNED_BYTE, GL_LINEAR, GL_LINEAR,
                              GL_CLAMP_TO_EDGE, exposure, false);

    float table[256];
    contrastTable(table, region.contrast.value, float(region.contrast.mean));
    const PartExpPreset *pe = region.partExp;

    bindDrawFrame(scratchFbo, functions);
    QOpenGLShaderProgram &prog = programs[ColorCorrectionRetouch];
    prog.bind();
    prog.setUniformValue("tex", 2);
    prog.setUniformValue("bluredTex", 1);
    prog.setUniformValue("exposureTex", 4);
    prog.setUniformValue("saturation", float(region.saturation.value));
    prog.setUniformValueArray("contrast", table, 256, 1);
    prog.setUniformValue("tempRefColor", colour(rgb8{region.temp.r, region.temp.g, region.temp.b}));
    // A reference without chromaticity would divide by zero: skipped, as in the colour pass.
    prog.setUniformValue("tempValue",
                         whiteBalanceAdaptation(region.temp).valid ? region.temp.value : 0);
    prog.setUniformValue("tint", float(region.tintPreset.value) / 512.0f);
    prog.setUniformValue("hue", float(region.hue.value) / 360.0f);
    // The four partial exposures are passed by their position in the array, so its order must
    // match these uniform groups. Only entries 1 and 3 supply a saturation.
    prog.setUniformValue("ha0", float(pe[0].value));
    prog.setUniformValue("amp", float(pe[0].compression));
    prog.setUniformValue("lvl", float(pe[0].level) / 100.0f);
    prog.setUniformValue("sa0", float(pe[1].value));
    prog.setUniformValue("sats0", float(pe[1].saturation));
    prog.setUniformValue("amps", float(pe[1].compression));
    prog.setUniformValue("lvls", float(pe[1].level) / 100.0f);
    prog.setUniformValue("wa0", float(pe[2].value));
    prog.setUniformValue("ampw", float(pe[2].compression));
    prog.setUniformValue("lvlw", float(pe[2].level) / 100.0f);
    prog.setUniformValue("ba0", float(pe[3].value));
    prog.setUniformValue("satb0", float(pe[3].saturation));
    prog.setUniformValue("ampb", float(pe[3].compression));
    prog.setUniformValue("lvlb", float(pe[3].level) / 100.0f);
    prog.setUniformValue("toneOpacity", float(region.tonePreset.opacity) / 100.0f);
    prog.setUniformValue("toneColor", colour(region.tonePreset.color));
    prog.setUniformValue("toneBlend", region.tonePreset.blend);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, regionSource->texture());
    // Without a blurred copy the source stands in, so nothing stale is sampled.
    bindLinear(functions, 1, clarityFbo ? clarityFbo->texture() : regionSource->texture());
    textures[2].bind(4);
    drawQuad(scratchFbo->width(), scratchFbo->height(), functions);

    const Document *current = doc;
    const QSize working = current->preset.mainImg.size();
    const float v = float(region.blur.value);
    // The radius grows with the square of the slider and with the size of the working picture. For
    // 6000x4000 at scale 0.5 and value 50 it is 2 * 0.5 * 2500 / 500 = 5. A negative value gives a
    // negative radius, which the test below turns into no blur.
    const float blurRadiusRegion = float(working.width() + working.height()) / 5000.0f * scale
        * (v < 0 ? -1.0f : 1.0f) * v * v / 500.0f;
    const float weight = float(region.blur.blend) / 100.0f;
    blurEffectFbo = nullptr;
    if (blurRadiusRegion > 0.001f && weight > 0.001f) {
        QOpenGLFramebufferObject *blurred = blurGeneral.blur(scratchFbo, blurRadiusRegion);
        if (blurred)
            blurEffectFbo = blender.blend(blurred, scratchFbo, weight, targetFbo->size());
    }

    bindDrawFrame(targetFbo, functions);
    QOpenGLShaderProgram &mask = programs[Mask];
    mask.bind();
    mask.setUniformValue("tex1", 0);
    mask.setUniformValue("tex2", 1);
    mask.setUniformValue("mask", 2);
    glActiveTexture(GL_TEXTURE0);
    // The base of the mix is the picture from before this region, not the sharpened copy, so
    // sharpening also stays inside the mask.
    glBindTexture(GL_TEXTURE_2D, resultFbo->texture());
    bindLinear(functions, 1, (blurEffectFbo ? blurEffectFbo : scratchFbo)->texture());
    textures[5].bind(2);
    drawQuad(targetFbo->width(), targetFbo->height(), functions);
    glActiveTexture(GL_TEXTURE0);
    // Makes this region's output the input of the next, so overlapping regions add up in list
    // order.
    std::swap(targetFbo, resultFbo);
}
