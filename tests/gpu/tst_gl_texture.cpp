// The texture handle: creation from images and raw data, formats, mipmaps, binding, moves.
#include "testsupport.h"

#include "glfixture.h"

// Creates texture handles and asks OpenGL itself what became of them: pixels, sizes, formats,
// parameters and whether a name still exists. One view, started once for the whole run, supplies
// the context and the function table that the tests pass to setFunctions() before creating
// anything. init() makes that context current and cleanup() releases it, so the local handles of a
// test are destroyed while it is still current. Bindings and pixel store settings live in this
// shared context and carry over from one test to the next.
class TestGlTexture : public QObject {
    Q_OBJECT
    std::unique_ptr<GLWidget> view;
    OpenGlFunc *f = nullptr;

    // Returns level 0 as tightly packed rows and leaves the texture bound to unit 0.
    QByteArray readBack(Texture &texture, unsigned format, int bytesPerPixel)
    {
        QByteArray bytes(texture.width() * texture.height() * bytesPerPixel, '\0');
        texture.bind(0);
        // The buffer has no room for row padding. With the default alignment of 4, the 15-byte
        // rows of a 5 pixel wide RGB texture would start 16 bytes apart, and the third would end
        // at byte 47 of a 45-byte buffer.
        f->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        f->glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, bytes.data());
        // 4 is OpenGL's default, put back for later users of the context.
        f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return bytes;
    }

private slots:
    void initTestCase()
    {
        view = GlFixture::startedView(QSize(32, 32));
        QVERIFY(view->isInitialized());
        f = view->functions;
    }

    void init() { view->makeCurrent(); }
    void cleanup() { view->doneCurrent(); }

    void cleanupTestCase()
    {
        // The view goes first, while the override it was started under is still set.
        view.reset();
        GLWidget::setSoftwareRendererAllowed(false);
    }

    void oddWidthRgbReadsBackExactly()
    {
        // Five RGB pixels take 15 bytes, which QImage pads to 16 per line, so an upload that
        // ignores the padding would shift the second and third rows.
        QImage image(5, 3, QImage::Format_RGB888);
        // Each pixel gets a different colour, so swapped rows, columns or channels show up.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                image.setPixelColor(x, y, QColor(x * 50, y * 80, 7 * x + y));
        Texture texture;
        texture.setFunctions(f);
        QVERIFY(texture.createTexture(QImage(image), GL_RGB, GL_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE));
        QCOMPARE(texture.width(), 5);
        const QByteArray bytes = readBack(texture, GL_RGB, 3);
        // Compares 15 bytes a row, leaving out the padding byte of the QImage line.
        for (int y = 0; y < 3; ++y)
            QCOMPARE(bytes.mid(y * 15, 15), QByteArray(reinterpret_cast<const char *>(image.constScanLine(y)), 15));
    }

    void otherLayoutsAreConverted()
    {
        QImage argb(2, 1, QImage::Format_ARGB32);
        argb.setPixelColor(0, 0, QColor(200, 100, 50, 128));
        argb.setPixelColor(1, 0, QColor(10, 20, 30, 255));
        Texture texture;
        texture.setFunctions(f);
        QVERIFY(texture.createTexture(QImage(argb), GL_RGBA, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE));
        // The first pixel's red becomes 200 * 128 / 255, about 100, with one step allowed for
        // rounding. The second pixel is opaque, so its red, at byte 4, stays 10.
        const QByteArray bytes = readBack(texture, GL_RGBA, 4);
        // Premultiplied by alpha.
        QVERIFY(qAbs(uchar(bytes[0]) - 100) <= 1);
        QCOMPARE(uchar(bytes[3]), uchar(128));
        QCOMPARE(uchar(bytes[4]), uchar(10));
        Texture grey;
        grey.setFunctions(f);
        QVERIFY(grey.createTexture(QImage(argb), GL_RED, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE));
    }

    void unsupportedFormatKeepsTheOldTexture()
    {
        Texture texture;
        texture.setFunctions(f);
        QVERIFY(texture.createTexture(TestSupport::solidImage(4, 4, Qt::red), GL_RGB, GL_NEAREST, GL_LINEAR,
                                      GL_CLAMP_TO_EDGE));
        const unsigned id = texture.texId();
        TestSupport::MessageCatcher catcher;
        QVERIFY(!texture.createTexture(TestSupport::solidImage(4, 4, Qt::red), GL_LUMINANCE, GL_NEAREST,
                                       GL_LINEAR, GL_CLAMP_TO_EDGE));
        // 6409 is GL_LUMINANCE in decimal. Both spacings are accepted because the debug stream may
        // put a blank of its own between the items.
        QVERIFY(catcher.contains(QStringLiteral("Format unsupported:  6409"))
                || catcher.contains(QStringLiteral("Format unsupported: 6409")));
        // The refusal has to come before anything is deleted: name, OpenGL object and width are
        // still those of the red image.
        QCOMPARE(texture.texId(), id);
        QVERIFY(f->glIsTexture(id));
        QCOMPARE(texture.width(), 4);
    }

    void recreationDeletesTheOldTexture()
    {
        Texture texture;
        texture.setFunctions(f);
        // Null data reserves storage without filling it, which is enough to make the name a real
        // texture.
        texture.createTexture(GL_R8, 4, 4, GL_RED, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE,
                              nullptr, false);
        const unsigned first = texture.texId();
        QVERIFY(f->glIsTexture(first));
        texture.createTexture(GL_R8, 4, 4, GL_RED, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE,
                              nullptr, false);
        QVERIFY(texture.texId() != 0);
        // OpenGL may hand out a freed name again. If it does, `first` names the new texture and
        // its deletion can't be seen this way.
        if (texture.texId() != first)
            QVERIFY(!f->glIsTexture(first));
    }

    // Mipmaps need both a mipmap minification filter and the flag; either one alone generates
    // none.
    void mipmaps_data()
    {
        QTest::addColumn<int>("minFilter");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<bool>("generated");
        QTest::newRow("linear, flag set") << int(GL_LINEAR) << true << false;
        QTest::newRow("nearest, flag set") << int(GL_NEAREST) << true << false;
        QTest::newRow("mipmap filter, flag set") << int(GL_LINEAR_MIPMAP_LINEAR) << true << true;
        QTest::newRow("mipmap filter, flag clear") << int(GL_NEAREST_MIPMAP_NEAREST) << false << false;
    }

    void mipmaps()
    {
        QFETCH(int, minFilter);
        QFETCH(bool, flag);
        QFETCH(bool, generated);
        Texture texture;
        texture.setFunctions(f);
        QByteArray data(8 * 8, '\x40');
        texture.createTexture(GL_R8, 8, 8, GL_RED, GL_UNSIGNED_BYTE, minFilter, GL_LINEAR, GL_CLAMP_TO_EDGE,
                              data.data(), flag);
        texture.bind(0);
        // Starting at -1 makes the rows that expect no mipmaps fail if the query writes nothing.
        GLint value = -1;
        f->glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &value);
        QCOMPARE(value != 0, generated);
    }

    void bindActivatesTheUnit()
    {
        Texture texture;
        texture.setFunctions(f);
        texture.createTexture(GL_R8, 2, 2, GL_RED, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE,
                              nullptr, false);
        QCOMPARE(texture.bind(6), 6);
        GLint unit = 0, bound = 0;
        f->glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        // This query answers for the active unit, so it finds the texture only if bind() switched
        // to unit 6 before binding.
        f->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        QCOMPARE(unit, GLint(GL_TEXTURE6));
        QCOMPARE(unsigned(bound), texture.texId());
        // Back to unit 0, as the active unit would otherwise stay changed for the following tests.
        f->glActiveTexture(GL_TEXTURE0);
    }

    void resizeKeepsTheFormats()
    {
        Texture texture;
        texture.setFunctions(f);
        QVERIFY(texture.createTexture(TestSupport::solidImage(4, 4, Qt::red), GL_RGB, GL_NEAREST, GL_LINEAR,
                                      GL_CLAMP_TO_EDGE));
        texture.resize(QSize(9, 7));
        texture.bind(0);
        GLint w = 0, h = 0, internal = 0;
        f->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        f->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        // The image was given as GL_RGB, yet the stored format is the sized GL_RGB8, and resize()
        // must allocate with that same one.
        f->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
        QCOMPARE(w, 9);
        QCOMPARE(h, 7);
        QCOMPARE(internal, GLint(GL_RGB8));
    }

    void nullHolderCreatesNothing()
    {
        TestSupport::MessageCatcher catcher;
        // No setFunctions() here: creation has to fail with a message and leave the name at 0.
        Texture texture;
        QVERIFY(!texture.createTexture(TestSupport::solidImage(2, 2, Qt::red), GL_RGB, GL_NEAREST, GL_LINEAR,
                                       GL_CLAMP_TO_EDGE));
        QCOMPARE(texture.texId(), 0u);
        QVERIFY(catcher.contains(QStringLiteral("OpenGlFunc is null")));
        QVERIFY(catcher.contains(QStringLiteral("Can't create texture")));
    }

    // Moving never shares a name: a vector that relocates its tiles keeps every texture alive,
    // and each is deleted exactly once.
    void movesKeepOneOwner()
    {
        // Nothing is reserved, so nine additions make the vector grow and relocate its elements
        // several times.
        std::vector<Texture> tiles;
        QVector<unsigned> ids;
        for (int i = 0; i < 9; ++i) {
            tiles.emplace_back();
            tiles.back().setFunctions(f);
            QVERIFY(tiles.back().createTexture(TestSupport::solidImage(2, 2, Qt::blue), GL_RGB, GL_NEAREST,
                                               GL_LINEAR, GL_CLAMP_TO_EDGE));
            ids.append(tiles.back().texId());
        }
        for (int i = 0; i < ids.size(); ++i) {
            QVERIFY(f->glIsTexture(ids[i]));
            QCOMPARE(tiles[size_t(i)].texId(), ids[i]);
        }
        // The source is left with name 0, so destroying it in clear() must not delete the texture
        // that `moved` now owns.
        Texture moved = std::move(tiles.front());
        QCOMPARE(tiles.front().texId(), 0u);
        QCOMPARE(moved.texId(), ids.first());
        tiles.clear();
        // Starts at 1 because the first texture has left the vector and has to survive.
        for (int i = 1; i < ids.size(); ++i)
            QVERIFY(!f->glIsTexture(ids[i]));
        QVERIFY(f->glIsTexture(ids.first()));
    }
};

TESSARO_TEST_MAIN(TestGlTexture)
#include "tst_gl_texture.moc"
