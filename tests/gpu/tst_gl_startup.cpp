// The capability check of the GPU views: the black list file, the refusal rules, the start-up on
// this machine's software rasteriser (refused, and accepted with the test override) and the
// probe widget.
#include "testsupport.h"

#include "glfixture.h"
#include "gpu/glwidgetchecker.h"

#include <QTemporaryDir>

// Checks which GPUs the views accept, first through static calls with made-up renderer names and
// then by starting real widgets. The list is looked up in the working folder, so the tests steer
// it by changing that folder: inListFolder() does so for one check, and the rest run in
// TEST_BIN_DIR. The software override is a static setting shared by GLWidget and the probe widget,
// so it has to be set before a widget starts, and cleanup() clears it between tests.
class TestGlStartup : public QObject {
    Q_OBJECT
    QString savedCurrent;

    // Runs `check` in a fresh folder whose "blgpu.csv" holds `content` (none when null).
    template <class Check>
    void inListFolder(const QByteArray &content, Check check)
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Null and empty differ here: QByteArray() writes no file at all, while QByteArray("") is
        // not null and leaves a file of zero bytes.
        if (!content.isNull()) {
            // The end of this block destroys the file object, which flushes and closes it before
            // check() reads the list.
            QFile file(dir.filePath(QStringLiteral("blgpu.csv")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        // A failing QVERIFY inside the lambda returns from the lambda alone, so the old folder is
        // still restored below.
        check();
        // Leave the folder before `dir` goes out of scope and deletes it.
        QDir::setCurrent(before);
    }

private slots:
    void initTestCase()
    {
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
    }

    void cleanup()
    {
        // QtTest calls cleanup() after each test function and each data row, failed ones included.
        // The override and the engine outlive a test, so without this reset the next one would
        // inherit them.
        GLWidget::setSoftwareRendererAllowed(false);
        Engine::instance()->setViews(EditViews());
    }

    void cleanupTestCase() { QDir::setCurrent(savedCurrent); }

    void missingListListsNothing()
    {
        inListFolder(QByteArray(), [] {
            // The catcher has to exist before the call, since the message is logged during the
            // lookup.
            TestSupport::MessageCatcher catcher;
            QVERIFY(!GLWidget::checkBlackList(QStringLiteral("GDI Generic")));
            QVERIFY(catcher.contains(QStringLiteral("Can't open gpu black list")));
            GLWidgetChecker checker;
            QVERIFY(!checker.checkBlackList(QStringLiteral("GDI Generic")));
        });
    }

    // The rows pin down the matching: the first line is skipped as a header, and the text before a
    // line's first semicolon is searched for anywhere in the renderer name, respecting case.
    // "Radeon X1" is thus found in "Radeon X1300 (0x7146)".
    void blackList_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<bool>("listed");
        const QByteArray list = "Renderer;Vendor\nRadeon X1;AMD;old\nGDI Generic;Microsoft\n";
        QTest::newRow("listed piece") << list << "Radeon X1300 (0x7146)" << true;
        QTest::newRow("not listed") << list << "Mesa Intel(R) UHD" << false;
        QTest::newRow("only in the header") << list << "Vendor X" << false;
        QTest::newRow("case matters") << QByteArray("h\nLLVMPIPE;x\n") << "llvmpipe (LLVM 15)" << false;
        // An empty piece is contained in any string, so a blank line matches all renderers. The
        // line end that closes the file adds no such entry, as the "not listed" row shows.
        QTest::newRow("blank line lists all") << QByteArray("h\n\nGDI;x\n") << "anything" << true;
        QTest::newRow("blank line lists an empty name") << QByteArray("h\n\n") << "" << true;
        QTest::newRow("semicolon-led line lists all") << QByteArray("h\n;x;y\n") << "Radeon" << true;
        // The piece is not trimmed: " Radeon" is missing from "Radeon HD" but occurs in "AMD
        // Radeon HD".
        QTest::newRow("leading blank kept") << QByteArray("h\n Radeon;x\n") << "Radeon HD" << false;
        QTest::newRow("leading blank matches") << QByteArray("h\n Radeon;x\n") << "AMD Radeon HD" << true;
        QTest::newRow("header only") << QByteArray("Radeon;x\n") << "Radeon" << false;
        QTest::newRow("empty file") << QByteArray("") << "Radeon" << false;
        // The carriage return stays behind the semicolon, away from the piece "Radeon".
        QTest::newRow("CRLF lines") << QByteArray("h\r\nRadeon;x\r\n") << "Radeon" << true;
    }

    void blackList()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, renderer);
        QFETCH(bool, listed);
        inListFolder(content, [&] {
            QCOMPARE(GLWidget::checkBlackList(renderer), listed);
            // The probe widget has a lookup of its own, which must agree with the view's for each
            // row.
            GLWidgetChecker checker;
            QCOMPARE(checker.checkBlackList(renderer), listed);
        });
    }

    void firstMatchEndsTheScan()
    {
        // Both entries match "Radeon 9000", so the number of messages shows whether the scan went
        // on after the first.
        inListFolder("h\nRadeon;first;a\nRadeon;second;b\n", [] {
            TestSupport::MessageCatcher catcher;
            QVERIFY(GLWidget::checkBlackList(QStringLiteral("Radeon 9000")));
            const QStringList lines = catcher.messages().filter(QStringLiteral("Renderer not support:"));
            // Checking the size first also keeps first() from being called on an empty list.
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains(QStringLiteral("first")), qPrintable(lines.first()));
            QVERIFY(!lines.first().contains(QStringLiteral("second")));
        });
    }

    void shippedListHasNoBlankLine()
    {
        // Text mode turns CRLF into a plain line end; otherwise a blank CRLF line would look like
        // a non-empty "\r".
        QFile file(QStringLiteral(TEST_SOURCE_DIR "/tessaro/data/blgpu.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QVERIFY(lines.size() >= 2);
        // Starts after the header and stops before the last piece. Text that ends in a line end
        // splits into one more, empty string: "h\na\n" gives "h", "a" and "".
        for (int i = 1; i < lines.size() - 1; ++i)
            QVERIFY2(!lines[i].isEmpty() && !lines[i].startsWith(QLatin1Char(';')),
                     qPrintable(QString::number(i)));
        QVERIFY(lines.last().isEmpty()); // the final line end only
        // This machine's renderer is not listed: the software rasteriser is refused by name.
        QVERIFY(!GLWidget::checkBlackList(QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)")));
    }

    // More than four texture units are needed: 5 pass and 4 fail. The name "llvmpipe" refuses a
    // renderer wherever it stands in the string, but only in lower case.
    void refusalRule_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<int>("units");
        QTest::addColumn<bool>("software");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("hardware") << "Mesa Intel(R) UHD Graphics" << 32 << false << true;
        QTest::newRow("five units") << "Mesa Intel(R) UHD Graphics" << 5 << false << true;
        QTest::newRow("four units") << "Mesa Intel(R) UHD Graphics" << 4 << false << false;
        QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << 32 << false << false;
        QTest::newRow("llvmpipe inside") << "Gallium 0.4 on llvmpipe" << 32 << false << false;
        QTest::newRow("LLVMPIPE") << "LLVMPIPE" << 32 << false << true;
        QTest::newRow("black-listed") << "GDI Generic" << 32 << false << false;
        // The override lifts the refusal by name and nothing else: with 4 units the same renderer
        // is still turned down in the next row.
        QTest::newRow("llvmpipe allowed") << "llvmpipe (LLVM 15.0.6)" << 32 << true << true;
        QTest::newRow("allowed, four units") << "llvmpipe (LLVM 15.0.6)" << 4 << true << false;
    }

    void refusalRule()
    {
        QFETCH(QString, renderer);
        QFETCH(int, units);
        QFETCH(bool, software);
        QFETCH(bool, accepted);
        GLWidget::setSoftwareRendererAllowed(software);
        QCOMPARE(GLWidget::acceptsCapabilities(renderer, units), accepted);
    }

    // This machine: Mesa's software rasteriser, which the product refuses.
    void startUpRefusesTheSoftwareRasteriser()
    {
        TestSupport::MessageCatcher catcher;
        // The last argument leaves the override off; the default call in
        // overrideBuildsEveryProgramInOrder() starts a view on the same machine.
        std::unique_ptr<GLWidget> view = GlFixture::startedView(QSize(64, 64), false, false);
        // A context without initialisation shows that OpenGL itself came up and that the
        // capability check stopped the start.
        QVERIFY(view->context());
        QVERIFY(!view->isInitialized());
        // value(0) yields an empty string when nothing matched, so a missing message fails the
        // check below instead of indexing out of range.
        const QString renderer = catcher.messages().filter(QStringLiteral("GPU renderer:")).value(0);
        QVERIFY2(renderer.contains(QStringLiteral("llvmpipe")), qPrintable(renderer));
        QVERIFY(catcher.messages().filter(QStringLiteral("Max texture size:")).value(0).contains(QStringLiteral("16384")));
        QVERIFY(catcher.messages().filter(QStringLiteral("GPU max texture units:")).value(0).contains(QStringLiteral("32")));
        QVERIFY(catcher.contains(QStringLiteral("GPU vendor:")));
        QCOMPARE(view->maxTexSize, 16384);
        QVERIFY(view->builtPrograms.isEmpty());
        for (const QOpenGLShaderProgram &p : view->programs)
            QVERIFY(!p.isLinked());
        { EditViews views; views.gpu = view.get(); Engine::instance()->setViews(views); }
        // Handing the engine a view is not enough: it must also be initialised before the engine
        // counts on the GPU.
        QVERIFY(!Engine::instance()->usesGpu());
    }

    void overrideBuildsEveryProgramInOrder()
    {
        // Refused above, the test override lets the same machine start the view.
        std::unique_ptr<GLWidget> view = GlFixture::startedView(QSize(64, 64));
        QVERIFY(view->isInitialized());
        const QStringList expected = QStringLiteral(
            "colorCorrection drawtex blur blend downscale unsharpmask geometry mask gIrisContrast "
            "gHSL stamp gSharpContrast gSkinSmoothShader gSkinToneShader gSkinGlareShader "
            "gSkinRednessShader colorCorrectionRetouch redEyesShader skyCC sky hdr gEnhanceGlare "
            "gReduceEyeShadow raysBlendShader").split(QLatin1Char(' '));
        QStringList built;
        // builtPrograms holds indices into programNames in build order, so comparing the name
        // lists catches a missing, extra or misplaced program.
        for (int index : view->builtPrograms)
            built << QString::fromLatin1(GLWidget::programNames[index]);
        QCOMPARE(built, expected);
        for (const QOpenGLShaderProgram &p : view->programs)
            QVERIFY(p.isLinked());
        { EditViews views; views.gpu = view.get(); Engine::instance()->setViews(views); }
        QVERIFY(Engine::instance()->usesGpu());
    }

    void probeWidgetAppliesTheSameRules()
    {
        for (bool allowed : {false, true}) {
            GLWidget::setSoftwareRendererAllowed(allowed);
            GLWidgetChecker checker;
            // Before it is shown the widget has no context to ask, so it reports no support even
            // when the override is on.
            QVERIFY(!checker.isSupported());
            checker.resize(32, 32);
            checker.show();
            QVERIFY(QTest::qWaitForWindowExposed(&checker, 10000));
            // An exposed window need not have its context yet, hence the second wait, which polls
            // for up to ten seconds.
            QTRY_VERIFY_WITH_TIMEOUT(checker.context() != nullptr, 10000);
            QCOMPARE(checker.isSupported(), allowed);
        }
        // A black-listed renderer is refused even with the override.
        inListFolder("h\nllvmpipe;Mesa;test\n", [] {
            GLWidget::setSoftwareRendererAllowed(true);
            // The widget is created, shown and awaited inside the lambda because its check has to
            // run while the folder with this list is current.
            GLWidgetChecker checker;
            checker.resize(32, 32);
            checker.show();
            QVERIFY(QTest::qWaitForWindowExposed(&checker, 10000));
            QTRY_VERIFY_WITH_TIMEOUT(checker.context() != nullptr, 10000);
            QVERIFY(!checker.isSupported());
        });
    }
};

TESSARO_TEST_MAIN(TestGlStartup)
#include "tst_gl_startup.moc"
