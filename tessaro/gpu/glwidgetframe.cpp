// The frame pipeline of the GPU view: the decision between a full render and a redisplay, the
// per-frame values, the base pass over the image tiles, the pass chain and the final blit.
#include "gpu/glwidget.h"

#include "app/globals.h"
#include "app/tuning.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "presets/curvepreset.h"
#include "render/presetpixel.h"
#include "render/geometrycorrection.h"

#include <QMatrix4x4>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QVector2D>
#include <QVector3D>

#include <cmath>
#include <utility>

namespace {

// The (27, 29, 31) of the application's background.
constexpr float kDark[3] = {27 / 255.0f, 29 / 255.0f, 31 / 255.0f};

} // namespace

// Clears the view, then picks the cheapest way to fill it. The main view runs the whole pass chain
// when needRecompute is set, and otherwise blits the frame kept from the last render. An early
// return leaves just the background and keeps needRecompute as it was, so a pending render happens
// at a later paint.
void GLWidget::paintGL()
{
    if (!initialized)
        return;
    makeCurrent();
    const QColor bg = backgroundColor.isValid() ? backgroundColor : QColor(Qt::black);
    glClearColor(float(bg.redF()), float(bg.greenF()), float(bg.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    lastFrameFull = false;

    Engine *engine = Engine::instance();
    if (engine->opening)
        return;
    // The before view does not look at needRecompute: each paint that gets this far renders it
    // anew from the source tiles.
    if (isOrigin) {
        if (sourceTiles.empty())
            return;
        fullRender(engine->currentDocument());
        return;
    }
    if (resultTiles.empty())
        return;
    if (needRecompute)
        fullRender(engine->currentDocument());
    else if (resultFbo)
        finalBlit();
}

// Builds one frame. The base pass draws the photo into targetFbo and a swap makes it resultFbo;
// from there each pass takes resultFbo as its input, and finalBlit shows the outcome. The OpenGL
// context must be current, because framebuffers are created and deleted here.
void GLWidget::fullRender(Document *doc)
{
    // Without a document there is nothing to draw: the background stays.
    if (!doc) {
        needRecompute = false;
        return;
    }
    const bool sourceMode = isOrigin || sourceShown;
    // finalBlit prefers this buffer to resultFbo, so a pointer left from the previous frame would
    // keep showing a blur effect that has since been switched off.
    blurEffectFbo = nullptr;
    prepareFrame(doc, sourceMode);

    const QSize imageSize = sourceMode ? sourceSize : resultSize;
    // The whole image and an identity transform are the starting values, and they stand as they
    // are for the source photo or when there is no geometry correction.
    QRectF r(0, 0, imageSize.width(), imageSize.height());
    QTransform transform;
    Engine *engine = Engine::instance();
    if (!sourceMode && engine->geometryCorrection())
        engine->geometryCorrection()->computeTransform(r, doc, transform);

    // Sizes are in device pixels. The frame covers the scaled image or the widget, whichever is
    // smaller on each side: a 4000 x 3000 image at scale 0.25 is 1000 x 750, and in an 800 x 900
    // widget the frame becomes 800 x 750.
    const double deviceW = double(dpiFactor) * width();
    const double deviceH = double(dpiFactor) * height();
    int W = int(r.width() * double(scale));
    int H = int(r.height() * double(scale));
    W = std::min(W, int(deviceW));
    H = std::min(H, int(deviceH));
    // A collapsed widget or an empty image area: skip the frame, the background stays.
    if (W <= 0 || H <= 0) {
        needRecompute = false;
        return;
    }
    // The pair is reused while the frame size stays the same, so panning or editing at a fixed
    // zoom allocates nothing here. On the first frame both pointers are null, which delete
    // accepts.
    if (!(targetFbo && resultFbo
          && (targetFbo->size() == QSize(W, H) || resultFbo->size() == QSize(W, H)))) {
        delete targetFbo;
        delete resultFbo;
        targetFbo = new QOpenGLFramebufferObject(W, H);
        resultFbo = new QOpenGLFramebufferObject(W, H);
    }

    QOpenGLShaderProgram &geometry = programs[GeometryProgram];
    geometry.bind();
    geometry.setUniformValue("tex", 0);
    geometry.setUniformValue("geometry", QMatrix4x4(transform));
    geometry.setUniformValue("size", QVector2D(float(imageSize.width()), float(imageSize.height())));
    geometry.setUniformValue("distortion", distortion);
    geometry.setUniformValue("ssSize", ssSize);
    geometry.setUniformValueArray("ssKernel", ssKernel, 49, 1);

    const QTransform &view = isOrigin ? doc->beforeTransform : doc->mainTransform;
    // The image position at the frame's left edge: the pan offset less the centring margin, turned
    // from device into image pixels by the scale. With a margin of 0, dx = -100 and scale 0.5 the
    // frame starts 200 image pixels into r. A 600 pixel frame in a 1000 pixel widget has a margin
    // of 200, so dx = 200 starts it exactly at r.x().
    const double tx = r.x() + (-view.dx() + (deviceW - W) / 2.0) / double(scale);
    const double ty = r.y() + (-view.dy() + (deviceH - H) / 2.0) / double(scale);
    viewOrigin[0] = tx;
    viewOrigin[1] = ty;

    const GeometryPreset &g = doc->preset.geometryPreset;
    const bool geometryOn = g.angle != 0.0f || g.vertical != 0 || g.horizontal != 0 || g.aspect != 0
        || distortion != 0.0f;

    targetFbo->bind();
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The y axis points down as in the image, so the image's top lands in the last row of the
    // framebuffer texture. Quads that read such a frame have to pair texture coordinate 1 with y =
    // 0.
    glOrtho(0, W, H, 0, 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The matrix set last acts on the vertices first: they are shifted in image pixels and then
    // scaled, so swapping these two calls would apply the shift in view pixels. The shift is cut
    // to whole image pixels, while viewOrigin keeps the fraction.
    glScalef(scale, scale, scale);
    glTranslatef(-float(std::trunc(tx)), -float(std::trunc(ty)), 0.0f);
    // This colour remains wherever the tiles do not cover the frame: dark when the geometry is
    // corrected and the crop constrained, white otherwise. The whiteBorder choice below gives the
    // tile borders a matching colour.
    frameClearColor = (geometryOn && g.constrainCrop) ? QColor(27, 29, 31) : QColor(Qt::white);
    glClearColor(float(frameClearColor.redF()), float(frameClearColor.greenF()),
                 float(frameClearColor.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    const bool whiteBorder = geometryOn && !g.constrainCrop;
    geometry.bind();
    const bool retouch = !sourceMode && hasRetouch();
    if (sourceMode) {
        drawTiles(sourceTiles, sourceRects, whiteBorder);
    } else if (retouch) {
        // These steps build on one another in the retouch pair: the face is warped first, so the
        // healing, patch and spot steps work on the reshaped picture. The last step brings the
        // result into the view-sized frame, taking the place of drawTiles.
        prepareRetouch();
        faceWarpPass();
        healingBrush();
        patchPass();
        spotRemovalPass();
        retouchToViewPass();
    } else {
        drawTiles(resultTiles, resultRects, whiteBorder);
    }
    // The retouch pair lives only while the edit state has retouch work.
    if (!retouch)
        releaseRetouch();
    // The base frame becomes resultFbo, where the passes below and finalBlit expect it; this holds
    // for the source photo too, which goes straight to the blit.
    std::swap(targetFbo, resultFbo);

    // The order is part of the look, since each pass works on the output of the one before.
    // blurEffectPass has to stay last: it leaves its picture in blurEffectFbo, which finalBlit
    // shows in place of resultFbo, so the work of a pass placed after it would not be seen.
    if (!sourceMode) {
        raysBlendPass();
        localCorrectionPasses();
        unsharpPass();
        skyPass();
        colorCorrectionPass();
        hdrPass();
        blurEffectPass();
    }
    finalBlit();
    lastFrameFull = true;
    needRecompute = false;
}

// Draws each tile as a quad in image coordinates, with the matrices and the program the caller has
// set up. The program's "tex" sampler must read unit 0, where the tiles are bound one after the
// other.
void GLWidget::drawTiles(const std::vector<Texture> &tiles, const QVector<QRect> &rects,
                         bool whiteBorder)
{
    const GLfloat white[4] = {1, 1, 1, 1};
    const GLfloat dark[4] = {kDark[0], kDark[1], kDark[2], 1};
    for (size_t i = 0; i < tiles.size(); ++i) {
        const_cast<Texture &>(tiles[i]).bind(0);
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, whiteBorder ? white : dark);
        // With this wrap mode a lookup beyond the tile's edge returns the border colour set above
        // rather than a smeared copy of the edge pixels.
        GL_CHECKED(functions, glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER),
                   " glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER)");
        GL_CHECKED(functions, glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER),
                   " glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER)");
        glEnable(GL_POLYGON_SMOOTH);
        // The rectangles hold exclusive corners, so right() and bottom() are the quad's edges as
        // they stand: a tile 100 pixels wide at 0 has right() = 100. Adding 1, as ordinary QRect
        // corners would need, would make neighbouring tiles overlap.
        const QRect &r = rects[int(i)];
        const double left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1);
        glVertex2d(left, bottom);
        glTexCoord2f(1, 1);
        glVertex2d(right, bottom);
        glTexCoord2f(1, 0);
        glVertex2d(right, top);
        // Tiles are stored top row first, so texture coordinate 0 goes with the top edge, the
        // reverse of the quads that read a framebuffer.
        glTexCoord2f(0, 0);
        glVertex2d(left, top);
        glEnd();
        if (whiteBorder) {
            GL_CHECKED(functions, glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE),
                       " glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE)");
            GL_CHECKED(functions, glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE),
                       " glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE)");
        }
        glDisable(GL_POLYGON_SMOOTH);
    }
}

// Copies the finished frame to the centre of the widget. It relies on nothing but the kept
// framebuffers, which is why paintGL can call it alone to redisplay a frame without running any
// pass.
void GLWidget::finalBlit()
{
    // The widget's own framebuffer, not the window's.
    QOpenGLContext::currentContext()->functions()->glBindFramebuffer(GL_FRAMEBUFFER,
                                                                     defaultFramebufferObject());
    const double deviceW = double(dpiFactor) * width();
    const double deviceH = double(dpiFactor) * height();
    glViewport(0, 0, int(deviceW), int(deviceH));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, deviceW, deviceH, 0, 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The blur effect belongs to the edited photo, so the before view and the source display use
    // resultFbo even if a blurred frame is at hand.
    QOpenGLFramebufferObject *shown =
        (blurEffectFbo && !isOrigin && !sourceShown) ? blurEffectFbo : resultFbo;
    if (!shown)
        return;
    const int w = resultFbo->width();
    const int h = resultFbo->height();
    // The margin is rounded to whole pixels, so that each frame pixel falls on one screen pixel
    // and the copy is not softened. A 601 pixel frame in a 1000 pixel widget has a margin of
    // 199.5, which becomes 200.
    glTranslatef(float(qRound((qRound(deviceW) - w) * 0.5)), float(qRound((qRound(deviceH) - h) * 0.5)),
                 0.0f);
    QOpenGLShaderProgram &drawtex = programs[Drawtex];
    drawtex.bind();
    drawtex.setUniformValue("tex", 0);
    drawtex.setUniformValue("ssSize", QPointF(0, 0));
    bindLinear(functions, 0, shown->texture());
    drawQuad(w, h, functions);
    glFlush();
    // Blocks until the GPU has completed the frame, so the time spent in paintGL includes the
    // drawing itself.
    glFinish();
}

// Turns the edit state into the units the passes use, and must run before them: they read the
// members filled here, not the document. Parameters given in image pixels are multiplied by the
// view scale, so the preview at any zoom resembles the full-size result.
void GLWidget::prepareFrame(Document *doc, bool source)
{
    if (!doc || !initialized)
        return;
    // This writes to the document, and has to come before beforePreset is picked and copied below.
    if (isOrigin)
        doc->beforePreset = doc->initialPreset;
    const Preset &P = (isOrigin || source) ? doc->beforePreset : doc->preset;
    preset = P;
    scale = doc->viewScale;

    // The edited preset supplies the working image size and the vignette frame even when the
    // before preset supplies the adjustments.
    const Preset &current = doc->preset;
    const QSize working = current.mainImg.size();
    const int w = working.width();
    const int h = working.height();

    ssFactor = float(preset.gpuSharpness) / 100.0f;
    distortion = float(preset.geometryPreset.distortion);
    const float v = float(preset.blur.value);
    // The strength grows with the square of the slider while the sign is kept, and the radius
    // follows the image size. With w + h = 5000 and scale 0.5, a value of 50 gives 2500 / 500 *
    // 0.5 = 2.5, and -50 gives -2.5.
    blurRadius = (v > 0 ? 1.0f : -1.0f) * v * v / 500.0f * scale * float(w + h) / 5000.0f;
    blurBlend = float(preset.blur.blend) / 100.0f;
    unsharpAmount = preset.unsharpMask.amount / 100.0f;
    unsharpRadius = preset.unsharpMask.radius * scale;
    unsharpThreshold = float(preset.unsharpMask.treshold) / 255.0f;

    ColorParams &c = cc;
    for (int i = 0; i < 8; ++i) {
        const HslPreset &range = preset.hsl[i];
        c.partHue[i] = float(range.hue) / 360.0f;
        const float s = float(range.saturation) / 255.0f;
        // Lowering is twice as steep as raising: -51 gives -0.2 * 5 = -1, while 51 gives 0.2 * 2.5
        // = 0.5.
        c.partSaturation[i] = s < 0 ? s * 5.0f : s * 2.5f;
        c.lightness[i] = float(range.lightness) / 255.0f;
        // Hues are fractions of a full turn and are not wrapped here: position 30 with range 45
        // starts at -15 / 360, below zero.
        c.hueMin[i] = float(range.position - range.range) / 360.0f;
        c.hueMax[i] = float(range.position + range.range) / 360.0f;
        // The soft edge is capped at the range, so it cannot be wider than half the hue band.
        c.hueSmooth[i] = float(std::min(range.smooth, range.range)) / 360.0f;
        c.bw[i] = float(preset.bw[i].value) / 255.0f;
    }
    c.bwEnabled = preset.state;
    c.saturation = float(preset.saturation.value);
    c.vibranceValue = float(preset.vibrance.value);
    c.clarityValue = float(preset.clarityPreset.value) / 100.0f * 0.25f;
    const float m = float(preset.contrast.mean);
    const float k = float(preset.contrast.value) / 200.0f + 1.0f;
    // A straight line through the mean, clamped to 0..1. With mean 128 and value 100, k is 1.5 and
    // level 200 becomes (128 + 1.5 * 72) / 255 = 236 / 255. Value 0 gives k = 1, which leaves the
    // levels unchanged.
    for (int i = 0; i < 256; ++i)
        c.contrast[i] = std::min(std::max((m + k * (float(i) - m)) / 255.0f, 0.0f), 1.0f);
    c.tempRefColor[0] = preset.temp.r / 255.0f;
    c.tempRefColor[1] = preset.temp.g / 255.0f;
    c.tempRefColor[2] = preset.temp.b / 255.0f;
    // A reference without chromaticity would divide by zero: skipped, as on the CPU.
    c.tempValid = whiteBalanceAdaptation(preset.temp).valid;
    c.tempValue = c.tempValid ? preset.temp.value : 0;
    c.tint = float(preset.tintPreset.value) / 512.0f;
    const PartExpPreset *pe = preset.partExp;
    c.ha0 = float(pe[0].value);
    c.amp = float(pe[0].compression);
    c.lvl = float(pe[0].level) / 100.0f;
    c.sa0 = float(pe[1].value);
    c.sats0 = float(pe[1].saturation);
    c.amps = float(pe[1].compression);
    c.lvls = float(pe[1].level) / 100.0f;
    c.wa0 = float(pe[2].value);
    c.ampw = float(pe[2].compression);
    c.lvlw = float(pe[2].level) / 100.0f;
    c.ba0 = float(pe[3].value);
    c.satb0 = float(pe[3].saturation);
    c.ampb = float(pe[3].compression);
    c.lvlb = float(pe[3].level) / 100.0f;

    const VignettingPreset &vig = preset.vignettingPreset;
    const VignettingPreset &frame = current.vignettingPreset;
    c.vAmount = float(vig.amount) / 100.0f;
    c.vMidpoint = (float(vig.midpoint) / 150.0f + 0.6f) * 10.0f;
    // A larger feather gives a smaller factor: 0 yields 24 and 23 yields 1. The added 1 keeps the
    // division defined at feather 0.
    c.vFeather = 2.4f / (float(vig.feather) + 1.0f) * 10.0f;
    c.vRoundness = float(vig.roundness) / 100.0f;
    c.vHighlights = float(vig.highlights) / 100.0f;
    c.vAspect = frame.imageAspect > 0 ? frame.imageAspect : 1.0f;
    c.vignettingS = frame.s;
    c.vignettingH = frame.h;
    c.vThreshold = frame.threshold;
    vignetteLeft = frame.left;
    vignetteRight = frame.right;
    vignetteTop = frame.top;
    vignetteBottom = frame.bottom;

    // prepare() runs on a copy, after which the render values for this scale and image size are
    // read from it; the preset keeps the user's settings.
    GrainPreset grain = preset.grainPreset;
    grain.prepare(scale, w, h);
    c.grainValue = grain.value != 0 ? grain.renderValue : 0.0f;
    c.grainDark = grain.renderDark;
    c.grainGray = grain.renderGray;
    c.grainLight = grain.renderLight;
    c.grainSize = grain.renderSize;
    c.grainSeed = grain.seed;

    const ColorBalancePreset &cb = preset.colorBalancePreset;
    ColorBalancePreset balance = cb;
    balance.updateRange();
    const uchar dark[3] = {cb.dark.r, cb.dark.g, cb.dark.b};
    const uchar range[3] = {balance.range.r, balance.range.g, balance.range.b};
    for (int i = 0; i < 3; ++i) {
        c.darkCb[i] = dark[i] / 255.0f;
        // light − dark is the derived range, never 0: the divisor of the CPU renderer.
        c.rangeCb[i] = range[i] / 255.0f;
        // The light end is summed from dark and range instead of being read from the preset, so
        // the three values agree: dark 20 and range 200 give 220 / 255.
        c.lightCb[i] = c.darkCb[i] + c.rangeCb[i];
    }
    const TonePreset &tone = preset.tonePreset;
    c.toneOpacity = float(tone.opacity) / 100.0f;
    c.toneColor[0] = tone.color.r / 255.0f;
    c.toneColor[1] = tone.color.g / 255.0f;
    c.toneColor[2] = tone.color.b / 255.0f;
    c.toneBlend = tone.blend;
    c.toneMode = tone.mode;
    c.lutOpacity = (preset.lutPreset.opacity != 0 && preset.lutPreset.size() != 0)
        ? float(preset.lutPreset.opacity) / 100.0f
        : 0.0f;

    // Tone curves: master, red, green, blue rows of 256.
    uchar curves[4][256];
    const QPolygonF *channels[4] = {&preset.curvePreset.rgb, &preset.curvePreset.r,
                                    &preset.curvePreset.g, &preset.curvePreset.b};
    std::vector<uchar> table;
    for (int row = 0; row < 4; ++row) {
        // A curve needs two points to define a line; with fewer, the row becomes the identity and
        // the channel passes unchanged. Entries beyond a short table are filled the same way.
        if (channels[row]->size() >= 2) {
            curveToLut(*channels[row], table, 256);
            for (int i = 0; i < 256; ++i)
                curves[row][i] = i < int(table.size()) ? table[size_t(i)] : uchar(i);
        } else {
            for (int i = 0; i < 256; ++i)
                curves[row][i] = uchar(i);
        }
    }
    // Each row is a separate curve, so nearest filtering matters: linear filtering could mix the
    // values of neighbouring rows.
    curveTexture.createTexture(GL_R8, 256, 4, GL_RED, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST,
                               GL_CLAMP_TO_EDGE, curves, false);

    const QSize shown = (isOrigin || source) ? sourceSize : resultSize;
    if (scale > 0 && scale < 1 && shown.width() > 0 && shown.height() > 0) {
        // Sharpening applies only to a reduced view. The sampling step is a number of image pixels
        // expressed in texture coordinates: ssFactor -0.5 at scale 0.25 is -2 pixels, or -0.0005
        // across a width of 4000. At full size and above the step is zero.
        const float kk = ssFactor / scale;
        ssSize = QPointF(kk / shown.width(), kk / shown.height());
    } else {
        ssSize = QPointF(0, 0);
    }
}

void GLWidget::clarityBlur()
{
    Document *doc = Engine::instance()->currentDocument();
    const QSize working = doc ? doc->preset.mainImg.size() : resultSize;
    // The radius follows both image size and zoom, so the effect keeps its proportions: sides
    // adding up to 7000 at scale 0.5 give 0.7 times the tuning value.
    const float radius = float(working.height() + working.width()) / 5000.0f * scale
        * Tuning::partExpRadius.load();
    clarityFbo = blurClarity.blur(resultFbo, radius);
}

// Deleting a texture needs a current context; without one just the id is dropped. A zero id makes
// the next colour pass that uses a table upload it again.
void GLWidget::releaseLut()
{
    if (lutTexture != 0 && QOpenGLContext::currentContext())
        QOpenGLContext::currentContext()->functions()->glDeleteTextures(1, &lutTexture);
    lutTexture = 0;
    lutTable.reset();
}

// Applies the colour adjustments in a single draw: the scalar values go in as uniforms, the tables
// as small textures, and one quad then runs the shader over the frame. prepareFrame must have
// filled cc, the curve texture and the vignette frame for this frame.
void GLWidget::colorCorrectionPass()
{
    if (!targetFbo || !resultFbo)
        return;
    const ColorParams &c = cc;
    // Cleared first so that a blurred copy of an earlier frame cannot be taken for this one. The
    // blur is costly and is made only if clarity or one of the partExp values is in use.
    clarityFbo = nullptr;
    bool partExpOn = false;
    for (const PartExpPreset &p : preset.partExp)
        partExpOn = partExpOn || p.value != 0;
    if (c.clarityValue != 0.0f || partExpOn)
        clarityBlur();

    bindDrawFrame(targetFbo, functions);
    QOpenGLShaderProgram &prog = programs[ColorCorrection];
    prog.bind();
    // A sampler holds the number of a texture unit, not a texture id, so these numbers must match
    // the units bound before the quad is drawn.
    prog.setUniformValue("toneTexure", 0);
    prog.setUniformValue("bluredTex", 1);
    prog.setUniformValue("tex", 2);
    prog.setUniformValue("curveTex", 4);
    prog.setUniformValue("exposureTex", 5);
    prog.setUniformValue("lutTexure", 6);

    prog.setUniformValueArray("partHue", c.partHue, 8, 1);
    prog.setUniformValueArray("partSaturation", c.partSaturation, 8, 1);
    prog.setUniformValueArray("lightness", c.lightness, 8, 1);
    prog.setUniformValueArray("hueMin", c.hueMin, 8, 1);
    prog.setUniformValueArray("hueMax", c.hueMax, 8, 1);
    prog.setUniformValueArray("hueSmooth", c.hueSmooth, 8, 1);
    prog.setUniformValueArray("bw", c.bw, 8, 1);
    prog.setUniformValue("bwEnabled", c.bwEnabled);
    prog.setUniformValue("saturation", c.saturation);
    prog.setUniformValue("vibranceValue", c.vibranceValue);
    prog.setUniformValue("clarityValue", c.clarityValue);
    prog.setUniformValueArray("contrast", c.contrast, 256, 1);
    prog.setUniformValue("tempRefColor", QVector3D(c.tempRefColor[0], c.tempRefColor[1],
                                                   c.tempRefColor[2]));
    prog.setUniformValue("tempValue", c.tempValue);
    prog.setUniformValue("tint", c.tint);
    prog.setUniformValue("ha0", c.ha0);
    prog.setUniformValue("amp", c.amp);
    prog.setUniformValue("lvl", c.lvl);
    prog.setUniformValue("sa0", c.sa0);
    prog.setUniformValue("sats0", c.sats0);
    prog.setUniformValue("amps", c.amps);
    prog.setUniformValue("lvls", c.lvls);
    prog.setUniformValue("wa0", c.wa0);
    prog.setUniformValue("ampw", c.ampw);
    prog.setUniformValue("lvlw", c.lvlw);
    prog.setUniformValue("ba0", c.ba0);
    prog.setUniformValue("satb0", c.satb0);
    prog.setUniformValue("ampb", c.ampb);
    prog.setUniformValue("lvlb", c.lvlb);
    prog.setUniformValue("vAmount", c.vAmount);
    prog.setUniformValue("vMidpoint", c.vMidpoint);
    prog.setUniformValue("vFeather", c.vFeather);
    prog.setUniformValue("vRoundness", c.vRoundness);
    prog.setUniformValue("vHighlights", c.vHighlights);
    prog.setUniformValue("vAspect", c.vAspect);
    prog.setUniformValue("vignettingS", c.vignettingS);
    prog.setUniformValue("vignettingH", c.vignettingH);
    prog.setUniformValue("vThreshold", c.vThreshold);
    prog.setUniformValue("grainValue", c.grainValue);
    prog.setUniformValue("grainDark", c.grainDark);
    prog.setUniformValue("grainGray", c.grainGray);
    prog.setUniformValue("grainLight", c.grainLight);
    prog.setUniformValue("grainSize", c.grainSize);
    prog.setUniformValue("grainSeed", c.grainSeed);
    prog.setUniformValue("lightCb", QVector3D(c.lightCb[0], c.lightCb[1], c.lightCb[2]));
    prog.setUniformValue("darkCb", QVector3D(c.darkCb[0], c.darkCb[1], c.darkCb[2]));
    prog.setUniformValue("toneColor", QVector3D(c.toneColor[0], c.toneColor[1], c.toneColor[2]));
    prog.setUniformValue("toneBlend", c.toneBlend);
    prog.setUniformValue("toneMode", c.toneMode);
    prog.setUniformValue("ssSize", ssSize);
    prog.setUniformValueArray("ssKernel", ssKernel, 49, 1);

    const int mode = Engine::instance()->mode();
    const bool pictureToning = c.toneMode == 1;
    float toneOpacity = c.toneOpacity;
    // In these cases no toning picture is bound to unit 0 below, so the opacity must be zero or
    // the shader would mix in whatever that unit holds. Keep this test in step with the one that
    // binds textures[0].
    if (pictureToning && (noToneTexture || mode == 2))
        toneOpacity = 0.0f;
    prog.setUniformValue("toneOpacity", toneOpacity);

    // The 3D LUT: rebuilt only when another table is set.
    const LutPreset &lut = preset.lutPreset;
    const bool lutOn = lut.opacity != 0 && lut.size() != 0;
    if (lutOn) {
        // Tables are compared by pointer. Since lutTable shares ownership of the uploaded table,
        // its address cannot be reused by a new one while the comparison depends on it.
        if (!lutTexture || lutTable != lut.sharedTable()) {
            releaseLut();
            const LutTable *t = lut.table();
            const int n = t->size();
            // Each node's three floats become four bytes: 33 nodes a side make 35937 texels and
            // 143748 bytes. The fourth byte also keeps rows on OpenGL's default 4-byte alignment
            // when n is odd.
            std::vector<uchar> texels(size_t(n) * n * n * 4);
            const float *values = t->values();
            for (size_t i = 0; i < size_t(n) * n * n; ++i) {
                for (int ch = 0; ch < 3; ++ch) {
                    const float x = std::min(std::max(values[3 * i + ch], 0.0f), 1.0f);
                    texels[4 * i + ch] = uchar(int(255.0f * x));
                }
                texels[4 * i + 3] = 255;
            }
            glActiveTexture(GL_TEXTURE6);
            glGenTextures(1, &lutTexture);
            glBindTexture(GL_TEXTURE_3D, lutTexture);
            glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
            // Linear filtering blends between neighbouring nodes, so colours that fall between
            // them do not show steps.
            glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, n, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         texels.data());
            lutTable = lut.sharedTable();
        }
        prog.setUniformValue("lutOpacity", float(lut.opacity) / 100.0f);
        prog.setUniformValue("lutSize", float(lut.size()));
    } else {
        prog.setUniformValue("lutOpacity", 0.0f);
        prog.setUniformValue("lutSize", 1.0f);
    }

    // Exposure: red the brightening, green the darkening shift of each lightness level.
    uchar exposure[256][2];
    for (int i = 0; i < 256; ++i) {
        const int e = preset.exposure.lut[i];
        // The texture's channels cannot hold negative numbers, so the signed shift is split in
        // two, with one side zero: 40 is stored as (40, 0) and -25 as (0, 25). Shifts beyond 255
        // either way are clamped.
        exposure[i][0] = e >= 1 ? uchar(std::min(e, 255)) : 0;
        exposure[i][1] = e >= 1 ? 0 : uchar(std::min(-e, 255));
    }
    textures[2].createTexture(GL_RG8, 256, 1, GL_RG, GL_UNSIGNED_BYTE, GL_LINEAR, GL_LINEAR,
                              GL_CLAMP_TO_EDGE, exposure, false);

    const int width = targetFbo->width();
    const int height = targetFbo->height();
    bindDrawFrame(targetFbo, functions);
    prog.bind();
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, resultFbo->texture());
    curveTexture.bind(4);
    // Without a blurred copy the image itself stands in, so nothing stale is ever sampled.
    bindLinear(functions, 1, clarityFbo ? clarityFbo->texture() : resultFbo->texture());
    if (pictureToning && !noToneTexture && mode != 2)
        textures[0].bind(0);
    // The slot number and the texture unit differ here: slot 2 holds the exposure table, while
    // unit 2 carries the frame.
    textures[2].bind(5);
    if (lutOn) {
        glActiveTexture(GL_TEXTURE6);
        glBindTexture(GL_TEXTURE_3D, lutTexture);
    }

    // The second coordinate set spans the vignette frame across the quad, so the shader can place
    // each pixel within that frame and not just within the visible part.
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
    // Later texture calls act on the active unit, so unit 0 is restored before the swap hands the
    // corrected frame to the next pass.
    glActiveTexture(GL_TEXTURE0);
    std::swap(targetFbo, resultFbo);
}
