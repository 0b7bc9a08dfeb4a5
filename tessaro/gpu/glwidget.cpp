/*
 * Shows a photo through OpenGL and paints captions, clipart, labels and tool marks over it with
 * QPainter. initializeGL checks the driver and builds the shader programs; unless it ends with
 * `initialized` set, pictures are not accepted and recompute does nothing. Pictures arrive as
 * tiles or slot textures, uploaded with the context made current, and changes of state only queue
 * a repaint. paintEvent then lets the base class draw the OpenGL frame before anything is painted
 * on top. The flags isOrigin and sourceShown both turn off labels, tool marks and mouse dragging.
 */
#include "gpu/glwidget.h"
#include "tools/toolrouter.h"

#include "app/globals.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "render/clipartpainter.h"
#include "render/labelpainter.h"

#include <QDebug>
#include <QFile>
#include <QFont>
#include <QMouseEvent>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QSurfaceFormat>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>

namespace {

// Read while a widget initialises, so it has to be set before then; a later change does not affect
// a widget already accepted or refused.
std::atomic<bool> g_softwareAllowed{false};
QString g_shaderFolder = QStringLiteral(":/resources/shaders/");

// A 7 x 7 Gaussian, sigma 1.5 taps, normalised and rounded to five decimals.
const float kSsKernel[49] = {
    0.00134f, 0.00408f, 0.00794f, 0.00992f, 0.00794f, 0.00408f, 0.00134f,
    0.00408f, 0.01238f, 0.02412f, 0.03012f, 0.02412f, 0.01238f, 0.00408f,
    0.00794f, 0.02412f, 0.04698f, 0.05867f, 0.04698f, 0.02412f, 0.00794f,
    0.00992f, 0.03012f, 0.05867f, 0.07327f, 0.05867f, 0.03012f, 0.00992f,
    0.00794f, 0.02412f, 0.04698f, 0.05867f, 0.04698f, 0.02412f, 0.00794f,
    0.00408f, 0.01238f, 0.02412f, 0.03012f, 0.02412f, 0.01238f, 0.00408f,
    0.00134f, 0.00408f, 0.00794f, 0.00992f, 0.00794f, 0.00408f, 0.00134f,
};

// Include chains deeper than this are taken for a loop.
constexpr int kMaxIncludeDepth = 16;

void warn(const QString &text)
{
    qDebug().noquote() << LogColor::Warning << text;
}

} // namespace

// Indexed by the program constants, so the order must match them. Each name is also the base of
// the shader's .vert and .frag file names.
const char *const GLWidget::programNames[ProgramCount] = {
    "colorCorrection", "blur", "blend", "drawtex", "downscale", "unsharpmask", "geometry",
    "colorCorrectionRetouch", "mask", "gSkinGlareShader", "gSkinRednessShader",
    "gSkinToneShader", "gSkinSmoothShader", "gIrisContrast", "gSharpContrast", "gHSL",
    "gEnhanceGlare", "gReduceEyeShadow", "redEyesShader", "skyCC", "sky", "hdr", "stamp",
    "raysBlendShader",
};

// Each program has to be listed once. With an entry missing, the array would be filled up with 0,
// and program 0 would be built again in place of the one left out.
const int GLWidget::buildOrder[ProgramCount] = {
    ColorCorrection, Drawtex, Blur, Blend, Downscale, Unsharpmask, GeometryProgram, Mask,
    GIrisContrast, GHsl, Stamp, GSharpContrast, GSkinSmooth, GSkinTone, GSkinGlare, GSkinRedness,
    ColorCorrectionRetouch, RedEyes, SkyCC, Sky, Hdr, GEnhanceGlare, GReduceEyeShadow, RaysBlend,
};

GLWidget::GLWidget(QWidget *parent)
    : QOpenGLWidget(parent)
    , label(new LabelPainter)
{
    std::copy(std::begin(kSsKernel), std::end(kSsKernel), ssKernel);
    QSurfaceFormat fmt = format();
    fmt.setSwapInterval(1);
    fmt.setSamples(8);
    fmt.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    // The passes draw in immediate mode with the fixed-function matrices.
    fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
    // The format has to be in place before the widget's context is created, so it is set in the
    // constructor.
    setFormat(fmt);
    setMouseTracking(true);
    timer.start(250, this);
}

GLWidget::~GLWidget()
{
    // Every OpenGL object below lives in this widget's context.
    const bool current = context() != nullptr;
    if (current)
        makeCurrent();
    for (QOpenGLFramebufferObject **fbo : {&targetFbo, &resultFbo, &retouchFbo, &retouchSpareFbo,
                                           &scratchFbo, &scratchSharpFbo}) {
        delete *fbo;
        *fbo = nullptr;
    }
    // Released by hand while the context is current: the members' own destructors run only after
    // this body, when doneCurrent has already let the context go.
    curveTexture.release();
    blender.release();
    blurUnsharp.release();
    blurClarity.release();
    blurGeneral.release();
    releaseLut();
    for (int i = 7; i >= 0; --i)
        textures[i].release();
    clearTiles(sourceTiles, sourceRects);
    clearTiles(resultTiles, resultRects);
    for (int i = ProgramCount - 1; i >= 0; --i)
        programs[i].removeAllShaders();
    label.reset();
    timer.stop();
    if (current)
        doneCurrent();
}

bool GLWidget::checkBlackList(const QString &renderer)
{
    return GpuCheck::blackListed(renderer);
}

void GLWidget::setSoftwareRendererAllowed(bool allowed)
{
    g_softwareAllowed = allowed;
}

bool GLWidget::softwareRendererAllowed()
{
    return g_softwareAllowed;
}

void GLWidget::setShaderFolder(const QString &folder)
{
    // Adds a missing final slash, because file names are appended to the folder without one.
    g_shaderFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString GLWidget::shaderFolder()
{
    return g_shaderFolder;
}

void GLWidget::initializeGL()
{
    initialized = OpenGlFunc::initializeOpenGLFunctions();
    GL_DRAIN(functions);
    if (!initialized) {
        warn(QStringLiteral("can't init initializeOpenGLFunctions"));
        return;
    }
    // glGetString returns null on an error; the name then becomes an empty text.
    const auto *rendererText = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    GL_DRAIN(functions);
    const auto *vendorText = reinterpret_cast<const char *>(glGetString(GL_VENDOR));
    GL_DRAIN(functions);
    const QString renderer = rendererText ? QString::fromLatin1(rendererText) : QString();
    const QString vendor = vendorText ? QString::fromLatin1(vendorText) : QString();

    GLint texUnits = 0;
    GL_CHECKED(functions, glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexSize),
               " glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexSize)");
    GL_CHECKED(functions, glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &texUnits),
               " glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &texUnits)");
    // These factors suit colours already multiplied by their alpha: 0.25 with alpha 0.5 over 0.8
    // gives 0.25 + 0.5 × 0.8 = 0.65.
    GL_CHECKED(functions, glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA),
               " glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA)");
    GL_CHECKED(functions, glBlendEquation(GL_FUNC_ADD), " glBlendEquation(GL_FUNC_ADD)");

    qDebug() << LogColor::Reset << "GPU vendor:" << vendor;
    qDebug() << LogColor::Reset << "GPU renderer:" << renderer;
    qDebug() << LogColor::Reset << "Max texture size:" << maxTexSize;
    qDebug() << LogColor::Reset << "GPU max texture units:" << texUnits;

    // A refusal comes before any shader is compiled and leaves `initialized` false, which makes
    // the picture setters and recompute return at once.
    if (!acceptsCapabilities(renderer, texUnits)) {
        initialized = false;
        return;
    }

    // The helpers need the function table before their first use; blur() and blend() return null
    // without it.
    for (FramebufferBlur *blur : {&blurGeneral, &blurClarity, &blurUnsharp})
        blur->setFunctions(functions);
    blender.setFunctions(functions);
    sharpener.setFunctions(functions);
    for (Texture &t : textures)
        t.setFunctions(functions);
    curveTexture.setFunctions(functions);

    GL_CHECKED(functions, glEnable(GL_TEXTURE_2D), " glEnable(GL_TEXTURE_2D)");
    GL_CHECKED(functions, glDisable(GL_DEPTH_TEST), " glDisable(GL_DEPTH_TEST)");
    GL_CHECKED(functions, glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST),
               " glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST)");

    builtPrograms.clear();
    // Stops at the first program that fails, so `initialized` ends up true only if all of them
    // were built. builtPrograms keeps the ones that succeeded, in build order.
    for (int index : buildOrder) {
        initialized = initShader(programs[index], QString::fromLatin1(programNames[index]));
        if (!initialized)
            break;
        builtPrograms.append(index);
    }

    // The three blurs share two programs but own separate framebuffers, so a result of one stays
    // valid while another runs.
    blurGeneral.setPrograms(&programs[Blur], &programs[Downscale]);
    blender.setProgram(&programs[Blend]);
    sharpener.setProgram(&programs[Unsharpmask]);
    blurUnsharp.setPrograms(&programs[Blur], &programs[Downscale]);
    blurClarity.setPrograms(&programs[Blur], &programs[Downscale]);
}

bool GLWidget::acceptsCapabilities(const QString &renderer, int textureUnits)
{
    if (textureUnits < 5)
        return false;
    if (checkBlackList(renderer))
        return false;
    // llvmpipe is Mesa's renderer on the CPU; it passes only when software rendering was allowed
    // beforehand.
    if (renderer.contains(QLatin1String("llvmpipe")) && !softwareRendererAllowed())
        return false;
    return true;
}

QString GLWidget::parseIncludeShader(QString file)
{
    return expandIncludes(file, 0);
}

// Replaces include lines by the text of the files they name, recursively. A null text means
// failure and is passed up through every level, so one bad include leaves the whole shader empty
// and initShader refuses it. The outermost file has depth 0, which lets a chain of 16 nested
// includes expand.
QString GLWidget::expandIncludes(const QString &file, int depth)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << LogColor::Warning << "can't open shader: " << file;
        return QString();
    }
    QString text = QString::fromLatin1(in.readAll());
    in.close();

    static const QString opening = QStringLiteral("#include \"");
    // This is a plain text search, so an include inside a comment is expanded as well. Each round
    // replaces every occurrence of one include with text that is already expanded, and the loop
    // ends when no include is left.
    for (;;) {
        const int start = text.indexOf(opening);
        if (start < 0)
            return text;
        const int nameStart = start + opening.size();
        const int end = text.indexOf(QLatin1Char('"'), nameStart);
        if (end < 0) {
            qDebug() << LogColor::Warning << "include shader syntax error: " << file;
            return QString();
        }
        const QString name = text.mid(nameStart, end - nameStart);
        // Names are resolved against the shader folder, not against the folder of the including
        // file.
        const QString path = shaderFolder() + name;
        // A file reached again through its own includes would never finish expanding.
        if (depth >= kMaxIncludeDepth || path == file) {
            qDebug() << LogColor::Warning << "include shader loop: " << name << file;
            return QString();
        }
        // Opened here only so that the log can name the including file too; the recursive call
        // opens it again to read it.
        QFile sub(path);
        if (!sub.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qDebug() << LogColor::Warning << "can't open subshader: " << name << file;
            return QString();
        }
        sub.close();
        // Nested includes are expanded with the depth of this level, so a cycle through other
        // files ends at the depth limit.
        const QString pasted = expandIncludes(path, depth + 1);
        if (pasted.isNull())
            return QString();
        text.replace(opening + name + QLatin1Char('"'), pasted);
    }
}

bool GLWidget::initShader(QOpenGLShaderProgram &program, QString &&name)
{
    const QString base = shaderFolder() + name;
    const QString vertex = parseIncludeShader(base + QStringLiteral(".vert"));
    const QString fragment = parseIncludeShader(base + QStringLiteral(".frag"));
    if (vertex.isEmpty() || fragment.isEmpty())
        return false;
    bool result = true;
    // A compile error does not return at once, so the log also gets the messages of the other
    // shader and of the link step. On success the program is left bound.
    if (!program.addShaderFromSourceCode(QOpenGLShader::Vertex, vertex)) {
        qDebug() << LogColor::Warning << "can't compile shader: " + base + ", " << program.log();
        result = false;
    }
    if (!program.addShaderFromSourceCode(QOpenGLShader::Fragment, fragment)) {
        qDebug() << LogColor::Warning << "can't compile shader: " + base + ", " << program.log();
        result = false;
    }
    if (!program.link()) {
        qDebug() << LogColor::Warning << "can't link shader: " + base + ", " << program.log();
        result = false;
    }
    if (!program.bind()) {
        qDebug() << LogColor::Warning << "can't bind shader: " + base + ", " << program.log();
        return false;
    }
    return result;
}

QVector<QRect> GLWidget::tileRects(const QSize &size, int maxTex)
{
    QVector<QRect> rects;
    if (maxTex <= 0)
        return rects;
    // Cuts column by column, with smaller tiles at the right and bottom edges. A 5000 x 3000
    // picture with a limit of 4096 gives two tiles, 4096 and 904 wide.
    for (int x = 0; x < size.width(); x += maxTex)
        for (int y = 0; y < size.height(); y += maxTex) {
            const int w = std::min(maxTex, size.width() - x);
            const int h = std::min(maxTex, size.height() - y);
            // The second corner lies just past the tile, unlike the usual QRect, so neighbouring
            // tiles share an edge value and width() would be one too large.
            rects.append(QRect(QPoint(x, y), QPoint(x + w, y + h)));
        }
    return rects;
}

void GLWidget::clearTiles(std::vector<Texture> &tiles, QVector<QRect> &rects)
{
    rects.clear();
    tiles.clear();
}

void GLWidget::makeTiles(const QImage &image, std::vector<Texture> &tiles, QVector<QRect> &rects)
{
    clearTiles(tiles, rects);
    const QVector<QRect> cut = tileRects(image.size(), maxTexSize);
    tiles.resize(size_t(cut.size()));
    for (int i = 0; i < cut.size(); ++i) {
        const QRect &r = cut[i];
        tiles[size_t(i)].setFunctions(functions);
        // The size is the difference of the corners because the second one is exclusive: 5000 −
        // 4096 = 904 pixels.
        QImage part = image.copy(r.left(), r.top(), r.right() - r.left(), r.bottom() - r.top());
        tiles[size_t(i)].createTexture(std::move(part), GL_RGB, GL_NEAREST, GL_LINEAR,
                                       GL_CLAMP_TO_EDGE);
        rects.append(r);
    }
}

void GLWidget::setImage(const QImage &image)
{
    if (!initialized || isOrigin)
        return;
    const bool current = context() != nullptr;
    if (current)
        makeCurrent();
    // The size is recorded even without a context, while tiles are made only with one.
    resultSize = image.size();
    if (current)
        makeTiles(image, resultTiles, resultRects);
    if (current)
        doneCurrent();
}

// Unlike setImage, this also accepts a picture when isOrigin is set.
void GLWidget::setSourceImage(const QImage &image)
{
    if (!initialized)
        return;
    const bool current = context() != nullptr;
    if (current)
        makeCurrent();
    sourceSize = image.size();
    if (current)
        makeTiles(image, sourceTiles, sourceRects);
    if (current)
        doneCurrent();
}

void GLWidget::loadSlotTexture(int slot, const QImage &image)
{
    if (!initialized || !context())
        return;
    makeCurrent();
    // Each side is limited separately, so the shape may change: 6000 x 3000 with a limit of 4096
    // becomes 4096 x 3000. Texture coordinates from 0 to 1 still span the whole picture.
    const QSize size(std::min(maxTexSize, image.width()), std::min(maxTexSize, image.height()));
    QImage scaled = image.size() == size
        ? image
        : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    textures[slot].createTexture(std::move(scaled), GL_RGB, GL_NEAREST, GL_LINEAR,
                                 GL_CLAMP_TO_EDGE);
    doneCurrent();
}

void GLWidget::setToneTexture(const QImage &image)
{
    // A null picture only raises the flag; whatever slot 0 held before stays there.
    noToneTexture = image.isNull();
    if (!noToneTexture)
        loadSlotTexture(0, image);
}

void GLWidget::setRaysTexture(const QImage &image)
{
    // Works like the tone texture, with slot 7 and a flag of its own.
    noRaysTexture = image.isNull() || image.size().isEmpty();
    if (!noRaysTexture)
        loadSlotTexture(7, image);
}

void GLWidget::recompute()
{
    if (!initialized)
        return;
    // update() only queues a paint, so several calls before the next paint lead to one repaint.
    needRecompute = true;
    update();
}

void GLWidget::showSource(Document *document)
{
    Q_UNUSED(document)
    if (!initialized || isOrigin)
        return;
    sourceShown = true;
    update();
}

void GLWidget::showResult(Document *document)
{
    Q_UNUSED(document)
    if (!initialized || isOrigin)
        return;
    sourceShown = false;
    update();
}

void GLWidget::setShowBefore(bool show)
{
    beforeCaption = show;
    update();
}

void GLWidget::setShowAfter(bool show)
{
    afterCaption = show;
    update();
}

void GLWidget::mousePressEvent(QMouseEvent *event)
{
    if (isOrigin || sourceShown) {
        // An ignored event goes on to the parent widget instead of ending here.
        event->ignore();
        return;
    }
    if (router)
        router->mousePressEvent(event);
}

void GLWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (isOrigin || sourceShown) {
        event->ignore();
        return;
    }
    if (router)
        router->mouseMoveEvent(event);
}

void GLWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (isOrigin || sourceShown) {
        event->ignore();
        return;
    }
    if (router)
        router->mouseReleaseEvent(event);
}

void GLWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (router)
        router->mouseDoubleClickEvent(event);
}

void GLWidget::resizeEvent(QResizeEvent *event)
{
    // The base class calls resizeGL from here, so resizeGL runs before the engine receives the
    // event.
    QOpenGLWidget::resizeEvent(event);
    Engine::instance()->resizeEvent(event);
}

void GLWidget::resizeGL(int w, int h)
{
    Q_UNUSED(w)
    Q_UNUSED(h)
    if (!initialized)
        return;
    Engine *engine = Engine::instance();
    // With a positive fit factor the picture is fitted again to the new size; otherwise the engine
    // is only told that the view moved.
    if (engine->fitFactor > 0)
        engine->fitInViewUpd(engine->fitFactor, false);
    else
        engine->moved(false);
    // Read last, because the calls above may have changed the document's view scale.
    if (Document *doc = engine->currentDocument())
        scale = doc->viewScale;
}

void GLWidget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timer.timerId()) {
        QOpenGLWidget::timerEvent(event);
        return;
    }
    // Such a view needs no regular repaint, so its timer ends itself at the next tick.
    if (isOrigin) {
        timer.stop();
        return;
    }
    const int mode = Engine::instance()->mode();
    // A tick repaints only in modes 13 and 14, and only while the result is on screen; otherwise
    // repaints come from update() calls elsewhere.
    if (!sourceShown && isVisible() && initialized && (mode == 13 || mode == 14))
        update();
}

void GLWidget::drawCaption(QPainter &painter, const QRect &box, const QString &text)
{
    painter.fillRect(box, QColor(17, 19, 21, 150));
    QFont font(QStringLiteral("Arial"));
    font.setWeight(75);
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 200));
    painter.drawText(box, Qt::AlignCenter, text);
}

// Returns whether the caller may draw the tool marks afterwards, which is the case only when the
// edited result is shown.
bool GLWidget::paintOverFrame(QPainter &painter)
{
    const int W = width();
    // Drawn before the early return, so a view of the source can carry this caption too. The
    // corners are inclusive: a width of 800 gives columns 711 to 790, which are 80 pixels like the
    // other caption.
    if (beforeCaption)
        drawCaption(painter, QRect(QPoint(W - 89, 10), QPoint(W - 10, 35)), tr("Before"));
    if (isOrigin || sourceShown)
        return false;
    if (afterCaption)
        drawCaption(painter, QRect(QPoint(10, 10), QPoint(89, 35)), tr("After"));
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (doc && targetFbo) {
        const QRectF visible = doc->mainVisibleRect;
        // Divides by the display factor to get from framebuffer pixels to the painter's units:
        // with a factor of 2, a rectangle at (300, 200) moves to (150, 100) and halves its size.
        // The undivided corner is passed along separately.
        const QRectF scaled(visible.topLeft() / dpiFactor, visible.size() / dpiFactor);
        if (ClipartPainter *clipart = engine->clipartPainter())
            clipart->draw(&painter, preset.clipartPresets, doc->mainTransform,
                          doc->preset.mainImg.size(), visible.topLeft(), scaled, true);
        // Labels come after the clipart and so cover it where they overlap.
        label->draw(painter, &preset, doc->mainTransform, visible.topLeft(), scaled, true);
    }
    return true;
}

void GLWidget::paintEvent(QPaintEvent *event)
{
    QOpenGLWidget::paintEvent(event);
    bool marks;
    {
        // The inner block destroys this painter before drawOverlay runs, since two painters cannot
        // be active on one widget.
        QPainter painter(this);
        marks = paintOverFrame(painter);
    }
    if (marks)
        if (router)
            router->drawOverlay(this);
}

// Null is allowed: the mouse handlers and paintEvent test the router before each use.
void GLWidget::setRouter(ToolRouter *toolRouter)
{
    router = toolRouter;
}
