// The face-reshaping warp between two framebuffer objects: the count of drawn faces decides
// where the result lies, and the GPU picture agrees with the CPU warp.
#include "testsupport.h"

#include "../tools/facefixture.h"

#include "algorithms/facewarp.h"
#include "app/tuning.h"
#include "gpu/facewarppass.h"
#include "gpu/openglfunc.h"
#include "presets/preset.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLPaintDevice>
#include <QOpenGLShaderProgram>
#include <QPainter>

#include <cmath>

namespace {

// The picture, both framebuffers and the conversion of landmarks from pixels share this size; they
// have to agree for the faces to lie where the tests put them.
const QSize Size(320, 300);

// Smooth waves: half a pixel of difference stays within a level or two.
QImage smoothImage(QSize size)
{
    // Red and green stay within 78 to 178 and blue within 88 to 168, so nothing clips. The
    // steepest slope is 50 * pi / 80, about 2 levels per pixel, which makes half a pixel worth
    // about one level.
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(int(128 + 50 * std::sin(x * M_PI / 80)), int(128 + 50 * std::cos(y * M_PI / 80)),
                                      int(128 + 40 * std::sin((x + y) * M_PI / 100))));
    return image;
}

// Three strengths drive five settings: `lips` also moves the brows and `nose` also sets the lip
// height, so a single face exercises several parts of the warp. The origin and width are in pixels
// of a picture of Size.
GlamourPreset face(QPointF origin, double width, int nose, int lips, int jaw)
{
    GlamourPreset g;
    g.face = FaceFixture::faceFromPixels(FaceFixture::pixelLandmarks(origin, width), Size);
    g.plasticNoseWidth = nose;
    g.plasticLipsSmile = lips;
    g.plasticFace = jaw;
    g.plasticBrowsHeight = lips;
    g.plasticLipsHeight = nose;
    return g;
}

// The loops follow the size of `a`, so `b` must be at least as large. Both are brought to three
// bytes per pixel, and a row is read for width * 3 bytes, which leaves out alpha and row padding.
int maxDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            worst = std::max(worst, std::abs(int(p[i]) - int(q[i])));
    }
    return worst;
}

} // namespace

// Declaring the element type is enough for QVector<GlamourPreset> to serve as a test data column.
Q_DECLARE_METATYPE(GlamourPreset)

class TestGlFaceWarp : public QObject {
    Q_OBJECT
    QOffscreenSurface surface;
    QOpenGLContext context;
    OpenGlFunc gl;
    QOpenGLShaderProgram drawtex;
    QImage picture;

    // A framebuffer holding `image`, upright as toImage() reads it back.
    std::unique_ptr<QOpenGLFramebufferObject> uploaded(const QImage &image)
    {
        std::unique_ptr<QOpenGLFramebufferObject> fbo(new QOpenGLFramebufferObject(image.size()));
        fbo->bind();
        {
            // The inner scope ends the painter, and after it the device, before the state below is
            // reset. QPainter may leave blending and the other tests enabled, and the warp's own
            // draws would then inherit them. The context must be current throughout.
            QOpenGLPaintDevice device(image.size());
            QPainter painter(&device);
            painter.drawImage(0, 0, image);
        }
        gl.glDisable(GL_BLEND);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glDisable(GL_DEPTH_TEST);
        gl.glDisable(GL_STENCIL_TEST);
        fbo->release();
        return fbo;
    }

    static QImage readBack(QOpenGLFramebufferObject *fbo)
    {
        return fbo->toImage().convertToFormat(QImage::Format_RGB888);
    }

private slots:
    void initTestCase()
    {
        QSurfaceFormat format;
        // The shaders below use ftransform() and gl_MultiTexCoord0, which a core profile does not
        // offer.
        format.setVersion(2, 0);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        context.setFormat(format);
        QVERIFY(context.create());
        surface.setFormat(context.format());
        surface.create();
        QVERIFY(context.makeCurrent(&surface));
        QVERIFY(gl.initializeOpenGLFunctions());
        // A pass-through stand-in for the renderer's "drawtex": one plain lookup of "tex".
        QVERIFY(drawtex.addShaderFromSourceCode(QOpenGLShader::Vertex,
                                                "#version 110\n"
                                                "void main() {\n"
                                                "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                                                "  gl_Position = ftransform();\n"
                                                "}\n"));
        // Adding ssSize keeps that uniform in use. It is zero after linking, so the lookup passes
        // through unchanged; any other value would shift red and green and show up in the
        // comparisons.
        QVERIFY(drawtex.addShaderFromSourceCode(QOpenGLShader::Fragment,
                                                "#version 110\n"
                                                "uniform sampler2D tex;\n"
                                                "uniform vec2 ssSize;\n"
                                                "void main() {\n"
                                                "  gl_FragColor = texture2D(tex, gl_TexCoord[0].st) + vec4(ssSize, 0.0, 0.0);\n"
                                                "}\n"));
        QVERIFY(drawtex.link());
        const float faceK[] = {0.1f, 0.1f, 0.1f, 0.2f, 0.13f, 0.04f, 0.02f};
        // faceK has seven entries, so FacePlasticCount must not be larger. The factors are global
        // and cleanupTestCase() sets them to zero.
        for (int i = 0; i < Tuning::FacePlasticCount; ++i)
            Tuning::facePlasticK[i] = faceK[i];
        picture = smoothImage(Size);
        // The upload and read-back keep the picture as it is.
        std::unique_ptr<QOpenGLFramebufferObject> check = uploaded(picture);
        QCOMPARE(readBack(check.get()), picture);
    }

    void cleanupTestCase()
    {
        for (auto &k : Tuning::facePlasticK)
            k = 0.0f;
        context.doneCurrent();
    }

    void resultLiesWhereTheCountSays_data()
    {
        QTest::addColumn<QVector<GlamourPreset>>("faces");
        QTest::addColumn<bool>("inTarget");
        QTest::addColumn<bool>("changed");
        const GlamourPreset left = face(QPointF(20, 60), 160, -100, 100, -100);
        const GlamourPreset right = face(QPointF(140, 80), 150, 90, -60, 60);
        // `flat` keeps its landmarks but has no strengths, while `short68` keeps its strengths but
        // has just 60 landmarks. Either way the face must not count as drawn.
        GlamourPreset flat = left;
        flat.resetPlastic();
        GlamourPreset short68 = left;
        short68.face.landmarks.resize(60);
        QTest::newRow("no records") << QVector<GlamourPreset>{} << false << false;
        QTest::newRow("records without reshaping") << QVector<GlamourPreset>{flat, flat} << false << false;
        QTest::newRow("too few landmarks") << QVector<GlamourPreset>{short68} << false << false;
        // The draws alternate between the two buffers: the first goes from source to target, the
        // second back again. An odd count therefore ends in the target and an even one in the
        // source. The flat face in the last row is not counted, so three records still make two
        // draws.
        QTest::newRow("one face") << QVector<GlamourPreset>{left} << true << true;
        QTest::newRow("two faces") << QVector<GlamourPreset>{left, right} << false << true;
        QTest::newRow("two faces around a flat one") << QVector<GlamourPreset>{left, flat, right} << false << true;
    }

    void resultLiesWhereTheCountSays()
    {
        QFETCH(QVector<GlamourPreset>, faces);
        QFETCH(bool, inTarget);
        QFETCH(bool, changed);
        Preset preset;
        preset.glamourPresets = faces;
        std::unique_ptr<QOpenGLFramebufferObject> source = uploaded(picture);
        // The target starts out black, so a stray draw shows in the last check, and a result
        // wrongly reported as lying there cannot pass for the picture.
        QImage blank(Size, QImage::Format_RGB888);
        blank.fill(Qt::black);
        std::unique_ptr<QOpenGLFramebufferObject> target = uploaded(blank);

        FaceWarp warp;
        const bool result = drawFaceWarp(warp, source.get(), target.get(), &gl, &drawtex, preset);
        QCOMPARE(result, inTarget);
        const QImage gpu = readBack(result ? target.get() : source.get());

        QImage cpu = picture.copy();
        // A separate FaceWarp computes the reference, so it takes over no state from the GPU run.
        FaceWarp().applyCpu(cpu, preset);
        // A warp that moves the picture by more than the tolerance, so agreement means something.
        QCOMPARE(maxDifference(cpu, picture) > 12, changed);
        const int worst = maxDifference(gpu, cpu);
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("max difference %1").arg(worst)));
        if (!changed)
            QCOMPARE(readBack(target.get()), blank); // nothing drawn
    }
};

TESSARO_TEST_MAIN(TestGlFaceWarp)
#include "tst_gl_facewarp.moc"
