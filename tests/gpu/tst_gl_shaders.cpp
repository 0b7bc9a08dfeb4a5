// The shader sources and their build: include expansion, the program build and its failures,
// and the checked-call convention.
#include "testsupport.h"

#include "glfixture.h"

#include <QDirIterator>
#include <QTemporaryDir>

// The shader folder is a static setting of GLWidget, so a test that points it at a temporary
// folder changes it for all views. cleanup() sets it back. The shared view is started once from
// the bundled shaders, and later tests use it for parsing and building other sources.
class TestGlShaders : public QObject {
    Q_OBJECT
    QString savedCurrent;
    std::unique_ptr<GLWidget> view;

    // Replaces an existing file. True means that all bytes were accepted; the QFile closes on
    // return, so the text can be read by the next step.
    static bool write(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }

    // Gives the bundled source as text, or an empty string when it can't be opened, which the
    // bundle test checks for.
    static QString resource(const QString &name)
    {
        QFile file(QStringLiteral(":/resources/shaders/") + name);
        return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromLatin1(file.readAll())
                                                              : QString();
    }

private slots:
    void initTestCase()
    {
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        view = GlFixture::startedView(QSize(32, 32));
        QVERIFY(view->isInitialized());
    }

    // Runs after each data row too. By then the test's QTemporaryDir has been deleted, so leaving
    // the folder set would point the next build at nothing.
    void cleanup() { GLWidget::setShaderFolder(QStringLiteral(":/resources/shaders/")); }

    void cleanupTestCase()
    {
        // The view goes before the settings it was started with are undone.
        view.reset();
        GLWidget::setSoftwareRendererAllowed(false);
        QDir::setCurrent(savedCurrent);
    }

    void bundleHoldsEverySource()
    {
        QStringList files;
        QDirIterator it(QStringLiteral(":/resources/shaders"));
        while (it.hasNext())
            files << it.next().section(QLatin1Char('/'), -1);
        // Adding an include file to the bundle or removing one means changing this count.
        QCOMPARE(files.filter(QStringLiteral(".finc")).size(), 7);
        for (const char *name : GLWidget::programNames) {
            for (const char *ext : {".vert", ".frag"}) {
                const QString file = QLatin1String(name) + QLatin1String(ext);
                const QString text = resource(file);
                QVERIFY2(!text.isEmpty(), qPrintable(file));
                const bool versioned = text.startsWith(QStringLiteral("#version 110\n"));
                // Works in both directions: redEyesShader.frag must not start with the version
                // line, and each of the other program sources must.
                QCOMPARE(versioned, file != QStringLiteral("redEyesShader.frag"));
            }
        }
    }

    void ccCommonPastesItsIncludesInPlace()
    {
        const QString text = view->parseIncludeShader(QStringLiteral(":/resources/shaders/ccCommon.finc"));
        QVERIFY(!text.isEmpty());
        QVERIFY(!text.contains(QStringLiteral("#include")));
        // indexOf() gives -1 for a missing text, and since `last` starts at -1 that fails even for
        // the first name. Afterwards each body must start later than the one before, which fixes
        // the order of the four includes.
        int last = -1;
        for (const char *name : {"hslUtils.finc", "saturation.finc", "compositionMode.finc", "contrast.finc"}) {
            const QString body = resource(QLatin1String(name));
            const int at = text.indexOf(body);
            QVERIFY2(at > last, name);
            last = at;
        }
        // The colour-correction program gets all of them through ccCommon.
        const QString frag = view->parseIncludeShader(QStringLiteral(":/resources/shaders/colorCorrection.frag"));
        // These texts are matched letter for letter, so renaming a uniform or function in the
        // shaders means changing it here as well.
        QVERIFY(frag.contains(resource(QStringLiteral("ssTexture2d.finc"))));
        QVERIFY(frag.contains(QStringLiteral("vec3 makeContrast")));
        QVERIFY(frag.contains(QStringLiteral("uniform sampler2D toneTexure")));
        QVERIFY(frag.contains(QStringLiteral("uniform sampler3D lutTexure")));
        QVERIFY(frag.contains(QStringLiteral("uniform sampler2D bluredTex")));
    }

    void includeForms_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        // Only the directive is replaced. part.finc holds PART without a line end, so the line
        // break after it comes from the including file.
        QTest::newRow("quoted") << QByteArray("a\n#include \"part.finc\"\nb\n") << QByteArray("a\nPART\nb\n");
        // Including a file twice in a row is allowed and isn't mistaken for a loop.
        QTest::newRow("twice") << QByteArray("#include \"part.finc\"\n#include \"part.finc\"\n")
                               << QByteArray("PART\nPART\n");
        QTest::newRow("angle brackets stay") << QByteArray("#include <part.finc>\n")
                                             << QByteArray("#include <part.finc>\n");
        // The directive is recognised with a single blank only; other forms pass through
        // unchanged, without an error.
        QTest::newRow("two blanks stay") << QByteArray("#include  \"part.finc\"\n")
                                         << QByteArray("#include  \"part.finc\"\n");
        // outer.finc has its directive between < and >, so this also shows that text before and
        // after it on the same line is kept.
        QTest::newRow("nested") << QByteArray("#include \"outer.finc\"\n") << QByteArray("<PART>\n");
    }

    void includeForms()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        // Included names are looked up in this folder. It is given without the trailing slash that
        // the resource path has, so setShaderFolder() has to accept both forms.
        GLWidget::setShaderFolder(dir.path());
        QVERIFY(write(dir.filePath(QStringLiteral("part.finc")), "PART"));
        QVERIFY(write(dir.filePath(QStringLiteral("outer.finc")), "<#include \"part.finc\">"));
        QVERIFY(write(dir.filePath(QStringLiteral("a.frag")), text));
        QCOMPARE(view->parseIncludeShader(dir.filePath(QStringLiteral("a.frag"))).toLatin1(), expected);
    }

    // The unterminated row names the same absent file as the first one but must be reported as a
    // syntax error. The last two rows must end with a message instead of recursing for ever:
    // p.frag includes itself, and ping.finc and pong.finc include each other.
    void brokenIncludesFailTheBuild_data()
    {
        QTest::addColumn<QByteArray>("fragment");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray("#version 110\n#include \"gone.finc\"\nvoid main() {}\n")
                                 << "can't open subshader: ";
        QTest::newRow("unterminated") << QByteArray("#version 110\n#include \"gone.finc\nvoid main() {}\n")
                                      << "include shader syntax error: ";
        QTest::newRow("self") << QByteArray("#version 110\n#include \"p.frag\"\nvoid main() {}\n")
                              << "include shader loop: ";
        QTest::newRow("cycle") << QByteArray("#version 110\n#include \"ping.finc\"\nvoid main() {}\n")
                               << "include shader loop: ";
    }

    void brokenIncludesFailTheBuild()
    {
        QFETCH(QByteArray, fragment);
        QFETCH(QString, message);
        QTemporaryDir dir;
        GLWidget::setShaderFolder(dir.path());
        // The vertex source is a bundled one, so a failure can only come from the fragment source.
        QVERIFY(write(dir.filePath(QStringLiteral("p.vert")), resource(QStringLiteral("drawtex.vert")).toLatin1()));
        QVERIFY(write(dir.filePath(QStringLiteral("p.frag")), fragment));
        QVERIFY(write(dir.filePath(QStringLiteral("ping.finc")), "#include \"pong.finc\"\n"));
        QVERIFY(write(dir.filePath(QStringLiteral("pong.finc")), "#include \"ping.finc\"\n"));
        view->makeCurrent();
        // Started after the files are written, so that it collects the messages of the build.
        TestSupport::MessageCatcher catcher;
        QOpenGLShaderProgram program;
        QVERIFY(!view->initShader(program, QStringLiteral("p")));
        QVERIFY(program.shaders().isEmpty()); // nothing compiled
        const QStringList lines = catcher.messages().filter(message);
        // The fault must be reported once, not again at each level of the include chain.
        QCOMPARE(lines.size(), 1);
        // currentDataTag() returns a char pointer; wrapping it in a QByteArray compares the text
        // and not the address. The message must name both the absent file and the one that asks
        // for it.
        if (QByteArray(QTest::currentDataTag()) == "missing") {
            QVERIFY(lines.first().contains(QStringLiteral("gone.finc")));
            QVERIFY(lines.first().contains(dir.filePath(QStringLiteral("p.frag"))));
        }
        view->doneCurrent();
    }

    void compileFailureIsReported()
    {
        QTemporaryDir dir;
        GLWidget::setShaderFolder(dir.path());
        QVERIFY(write(dir.filePath(QStringLiteral("p.vert")), resource(QStringLiteral("drawtex.vert")).toLatin1()));
        // The include step has nothing to object to here; the undeclared name makes the GLSL
        // compiler itself fail.
        QVERIFY(write(dir.filePath(QStringLiteral("p.frag")), "#version 110\nvoid main() { nonsense; }\n"));
        view->makeCurrent();
        TestSupport::MessageCatcher catcher;
        QOpenGLShaderProgram program;
        QVERIFY(!view->initShader(program, QStringLiteral("p")));
        // The message gives the path of the program without an extension.
        QVERIFY(catcher.contains(QStringLiteral("can't compile shader: ") + dir.filePath(QStringLiteral("p"))));
        view->doneCurrent();
    }

    void withoutDrawtexOnlyTheFirstProgramIsBuilt()
    {
        QTemporaryDir dir;
        QDirIterator it(QStringLiteral(":/resources/shaders"));
        while (it.hasNext()) {
            const QString from = it.next();
            const QString name = from.section(QLatin1Char('/'), -1);
            // Copies the whole bundle except this one source, so nothing else can stop the build.
            if (name != QStringLiteral("drawtex.frag"))
                QVERIFY(QFile::copy(from, dir.filePath(name)));
        }
        GLWidget::setShaderFolder(dir.path());
        // A second view is needed because the programs are built while a view starts; the shared
        // one already has its own.
        std::unique_ptr<GLWidget> broken = GlFixture::startedView(QSize(32, 32));
        // A context shows that GL itself started, so the failed initialisation is due to the
        // shaders.
        QVERIFY(broken->context());
        QVERIFY(!broken->isInitialized());
        // The build stops at the first failure: the program before it stays linked, and later ones
        // such as Blur are not tried.
        QCOMPARE(broken->builtPrograms, QVector<int>{GLWidget::ColorCorrection});
        QVERIFY(broken->programs[GLWidget::ColorCorrection].isLinked());
        QVERIFY(!broken->programs[GLWidget::Blur].isLinked());
    }

    void checkedCalls()
    {
        TestSupport::MessageCatcher catcher;
        // With no function table the call must be reported and not made, as it would go through a
        // null pointer.
        GL_CHECKED(static_cast<OpenGlFunc *>(nullptr), glFlush(), " glFlush()");
        QVERIFY(catcher.contains(QStringLiteral("OpenGlFunc is null")));
        catcher.clear();
        view->makeCurrent();
        OpenGlFunc *f = view->functions;
        QVERIFY(f);
        // 0x7FFF is not a valid capability, so glEnable() raises GL_INVALID_ENUM, which is 0x0500
        // or 1280 in decimal, the number looked for below.
        GL_CHECKED(f, glEnable(0x7FFF), " glEnable(0x7FFF)");
        const QStringList lines = catcher.messages().filter(QStringLiteral("OpenGL error: "));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("1280")), qPrintable(lines.first()));
        QVERIFY(lines.first().contains(QStringLiteral(" glEnable(0x7FFF)")));
        catcher.clear();
        // A valid call must log nothing. This also shows that the check before it consumed the
        // error flag, which would otherwise be blamed on glFlush().
        GL_CHECKED(f, glFlush(), " glFlush()");
        QVERIFY(catcher.messages().filter(QStringLiteral("OpenGL error")).isEmpty());
        view->doneCurrent();
    }
};

TESSARO_TEST_MAIN(TestGlShaders)
#include "tst_gl_shaders.moc"
