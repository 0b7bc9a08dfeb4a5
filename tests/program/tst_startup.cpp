/*
 * Checks the start-up steps, from the scale factor and plug-in paths to the style, the
 * command-line names and the first-run report. Much of what they touch is process-wide:
 * environment variables, the current folder, the locale, the style registry, QSettings and the
 * usage sink. Each test therefore sets up the state it depends on, and cleanup or the test itself
 * puts back what would disturb the next one. Reports are caught by a sink that appends them to a
 * local list.
 */
#include "testsupport.h"

#include "app/globals.h"
#include "app/usagetracker.h"
#include "program/startup.h"
#include "shell/mainwindow.h"
#include "shell/styleregistry.h"

#include <QDir>
#include <QFont>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTextCodec>
#include <QTimer>
#include <cstdio>
#include <QSettings>

#include <clocale>

// The start-up steps that run before and after the application object, and after the event loop,
// each run here on the test's own application.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function, and after each row of a data-driven one. The
    // sink has to go because the tests install lambdas that refer to a local list, which no longer
    // exists once the test has returned.
    void cleanup()
    {
        dpiFactor = 1.0f;
        qunsetenv("QT_SCALE_FACTOR");
        UsageTracker::setSink(nullptr);
    }

    // The desktop's factor is its Xft.dpi over 96: 120 / 96 = 1.25, 144 / 96 = 1.5, 192 / 96 = 2.
    // The last column is the text made from the factor, without trailing zeros.
    void scaleFactor_data()
    {
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<QByteArray>("resources");
        QTest::addColumn<float>("factor");
        QTest::addColumn<QByteArray>("written");
        const QByteArray desktop125("Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t120\n");
        QTest::newRow("unset") << QByteArray() << QByteArray() << 1.0f << QByteArray("1");
        // The desktop's own scaling when the variable does not say otherwise.
        QTest::newRow("desktop at 125 %") << QByteArray() << desktop125 << 1.25f << QByteArray("1.25");
        QTest::newRow("desktop at 150 %") << QByteArray() << QByteArray("Xft.dpi: 144") << 1.5f << QByteArray("1.5");
        QTest::newRow("desktop at 200 %") << QByteArray() << QByteArray("Xft.dpi:\t192\n") << 2.0f << QByteArray("2");
        QTest::newRow("desktop at 100 %") << QByteArray() << QByteArray("Xft.dpi:\t96\n") << 1.0f << QByteArray("1");
        // A usable variable wins: 1.5 stands although the desktop's 120 dpi would give 1.25.
        QTest::newRow("variable before desktop") << QByteArray("1.5") << desktop125 << 1.5f << QByteArray("1.5");
        QTest::newRow("unusable variable, desktop") << QByteArray("large") << desktop125 << 1.25f << QByteArray("1.25");
        // "Xft.dpis" only begins like the wanted key. A bare prefix match would take its 200 and
        // arrive at about 2.08.
        QTest::newRow("other resources only") << QByteArray() << QByteArray("Xft.dpis: 200\nXcursor.size: 48\n") << 1.0f
                                              << QByteArray("1");
        // 72 / 96 would be 0.75; a desktop resolution under 96 counts as 100 %.
        QTest::newRow("desktop below 100 %") << QByteArray() << QByteArray("Xft.dpi: 72") << 1.0f << QByteArray("1");
        QTest::newRow("desktop resolution not a number") << QByteArray() << QByteArray("Xft.dpi: high") << 1.0f
                                                         << QByteArray("1");
        // 100000 / 96 is more than 1041, so the desktop's value needs an upper bound as well as a
        // lower one.
        QTest::newRow("absurd desktop resolution") << QByteArray() << QByteArray("Xft.dpi: 100000") << 1.0f
                                                   << QByteArray("1");
        QTest::newRow("100 %") << QByteArray("1") << QByteArray() << 1.0f << QByteArray("1");
        QTest::newRow("125 %") << QByteArray("1.25") << QByteArray() << 1.25f << QByteArray("1.25");
        QTest::newRow("150 %") << QByteArray("1.5") << QByteArray() << 1.5f << QByteArray("1.5");
        // The text is made from the parsed number and not copied from the variable, so "1.250"
        // comes back as "1.25".
        QTest::newRow("trailing zero") << QByteArray("1.250") << QByteArray() << 1.25f << QByteArray("1.25");
        QTest::newRow("not a number") << QByteArray("large") << QByteArray() << 1.0f << QByteArray("1");
        QTest::newRow("zero") << QByteArray("0") << QByteArray() << 1.0f << QByteArray("1");
        QTest::newRow("negative") << QByteArray("-2") << QByteArray() << 1.0f << QByteArray("1");
        // Qt's text-to-number conversion accepts "inf" and "nan", so a successful conversion does
        // not yet mean a usable factor.
        QTest::newRow("infinite") << QByteArray("inf") << QByteArray() << 1.0f << QByteArray("1");
        // NaN makes every ordered comparison false, so a check such as factor <= 0 would not catch
        // it.
        QTest::newRow("nan") << QByteArray("nan") << QByteArray() << 1.0f << QByteArray("1");
    }
    void scaleFactor()
    {
        QFETCH(QByteArray, environment);
        QFETCH(QByteArray, resources);
        QFETCH(float, factor);
        QFETCH(QByteArray, written);
        const float measured = Startup::scaleFactorFrom(environment, resources);
        QCOMPARE(measured, factor);
        QCOMPARE(Startup::scaleFactorText(measured), written);
        // The whole measurement takes a factor the user set without asking the desktop.
        if (!resources.isEmpty() && !environment.isEmpty() && factor == QString(environment).toFloat()) {
            // measureScaleFactor reads the variable itself. Of the rows above only "variable
            // before desktop" gets here: it has both inputs, and its factor is the variable's own
            // value. cleanup unsets the variable again.
            qputenv("QT_SCALE_FACTOR", environment);
            QCOMPARE(Startup::measureScaleFactor(), factor);
        }
    }

    // Without an X display there is nobody to ask: 100 %.
    void noDisplayNoScaling()
    {
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing, so the isNull check below can tell whether there is anything to put back.
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        qunsetenv("QT_SCALE_FACTOR");
        QVERIFY(Startup::desktopResources().isEmpty());
        QCOMPARE(Startup::measureScaleFactor(), 1.0f);
        if (!display.isNull())
            qputenv("DISPLAY", display);
    }

    // The defaults keep their place at the front, followed by the executable's folder and its
    // three subfolders. "bin" and the empty string add nothing, because a relative path would be
    // resolved against the current folder.
    void pluginPathsStayUnderTheExecutable()
    {
        const QStringList defaults{QLibraryInfo::location(QLibraryInfo::PluginsPath)};
        const QStringList paths = Startup::pluginPaths(defaults, QStringLiteral("/opt/tessaro"));
        QCOMPARE(paths, (QStringList{defaults.first(), "/opt/tessaro", "/opt/tessaro/platforms",
                                     "/opt/tessaro/imageformats", "/opt/tessaro/iconengines"}));
        // The launch folder never joins the list: a plug-in there must not load.
        QCOMPARE(Startup::pluginPaths(defaults, QStringLiteral("bin")), defaults);
        QCOMPARE(Startup::pluginPaths(defaults, QString()), defaults);
        // Neither a null argv[0] nor a relative one naming another folder may change the answer,
        // so in these cases the folder cannot be taken from the argument.
        QCOMPARE(Startup::executableFolder(nullptr), QCoreApplication::applicationDirPath());
        QCOMPARE(Startup::executableFolder("./relative/Tessaro"), QCoreApplication::applicationDirPath());
    }

    void beforeApplication()
    {
        qputenv("QT_SCALE_FACTOR", "1.25");
        qputenv("QT_DEVICE_PIXEL_RATIO", "2");
        // Taken before the call, which changes the library paths; the expected list below is built
        // from this snapshot.
        const QStringList defaults = QCoreApplication::libraryPaths();
        // argv needs writable characters, so the path sits in a local array that outlives the
        // call. The closing nullptr follows the rule for main that argv[argc] is null.
        QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
        char *argv[] = {program.data(), nullptr};
        Startup::beforeApplication(1, argv);
        // Puts Qt's default message handler back, so that one set during the call does not outlast
        // it.
        qInstallMessageHandler(nullptr);

        QCOMPARE(dpiFactor, 1.25f);
        QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("1.25"));
        // Qt reads this variable for scaling too, so a 2 left in the environment would compete
        // with the 1.25 measured here.
        QVERIFY(!qEnvironmentVariableIsSet("QT_DEVICE_PIXEL_RATIO"));
        const QString exe = QCoreApplication::applicationDirPath();
        QCOMPARE(QCoreApplication::libraryPaths(),
                 Startup::pluginPaths(defaults, exe));
        for (const QString &path : QCoreApplication::libraryPaths())
            QVERIFY2(QDir::isAbsolutePath(path), qPrintable(path));
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Kelvor Software"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Tessaro"));
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_UseHighDpiPixmaps));
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_Use96Dpi));
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_UseDesktopOpenGL));
    }

    void afterApplication()
    {
        // Starting from another folder makes the later check meaningful: the current folder can
        // only equal the executable's if the call moved there.
        QTemporaryDir elsewhere;
        QDir::setCurrent(elsewhere.path());
        std::setlocale(LC_NUMERIC, "C.UTF-8");
        Startup::afterApplication();
        // With a null second argument setlocale only returns the name of the current locale and
        // changes nothing. In the "C" locale the C functions read and write numbers with a decimal
        // point.
        QCOMPARE(QString::fromLatin1(std::setlocale(LC_NUMERIC, nullptr)), QStringLiteral("C"));
        QCOMPARE(QDir::currentPath(), QCoreApplication::applicationDirPath());
        // The lookup by name works at run time and gives UnknownType for a name nobody has
        // registered. Queued signals that carry such a type depend on the same registration.
        for (const char *type : {"Effect", "EffectList", "ClipartPreset"})
            QVERIFY2(QMetaType::type(type) != QMetaType::UnknownType, type);
    }

    void engineFontAndStyle()
    {
        Startup::prepareEngine();
        QCOMPARE(QApplication::font().pixelSize(), 12);

        Startup::applyStyle();
        QVERIFY(styleRegistry().contains(QStringLiteral("Dark")));
        QCOMPARE(qApp->styleSheet(), styleRegistry().value(QStringLiteral("Dark")));
        // The tooltip rule has to stand at the very end, where it wins over an earlier rule of the
        // same weight.
        QVERIFY(qApp->styleSheet().endsWith(QStringLiteral("\nQToolTip {\nfont-size:9pt;\n}\n")));
        // The style sheet belongs to the whole application, so it is cleared before later tests
        // show widgets.
        qApp->setStyleSheet(QString());
    }

    void styleKeyPrefersDark()
    {
        // styleRegistry() hands out a reference to the shared registry, so the assignments below
        // replace it for the whole process until this copy is put back.
        const StyleRegistry saved = styleRegistry();
        // A plug-in style can sort before "Dark"; the dark sheet is still the one applied.
        styleRegistry() = StyleRegistry{{"Breeze", QString()}, {"Dark", "dark"}, {"Fusion", QString()}};
        QCOMPARE(defaultStyleKey(), QStringLiteral("Dark"));
        // Without "Dark" the first key is taken, "Fusion" before "Windows"; an empty registry
        // gives an empty key.
        styleRegistry() = StyleRegistry{{"Fusion", QString()}, {"Windows", QString()}};
        QCOMPARE(defaultStyleKey(), QStringLiteral("Fusion"));
        styleRegistry().clear();
        QCOMPARE(defaultStyleKey(), QString());
        styleRegistry() = saved;
    }

    // A command-line name is handed to the window only when its bytes read as text; one that
    // does not (invalid UTF-8) but names a file is reported, in the open command's words.
    void commandLineNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("text");
        QTest::addColumn<bool>("reported");
        QTest::newRow("plain name") << QByteArray("photo.jpg") << true << true << false;
        // C3 A9 is the two-byte UTF-8 form of an accented e, so this name decodes although it is
        // not ASCII.
        QTest::newRow("UTF-8 name") << QByteArray("caf\xc3\xa9.jpg") << true << true << false;
        // The bytes FF and FE occur nowhere in valid UTF-8.
        QTest::newRow("invalid UTF-8, a file") << QByteArray("bad\xff\xfe.jpg") << true << false << true;
        QTest::newRow("invalid UTF-8, no file") << QByteArray("gone\xff.jpg") << false << false << false;
        // C3 announces a second byte between 80 and BF, but the dot (2E) follows, so the sequence
        // is incomplete.
        QTest::newRow("cut UTF-8 sequence, a file") << QByteArray("cut\xc3.jpg") << true << false << true;
    }
    void commandLineNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, exists);
        QFETCH(bool, text);
        QFETCH(bool, reported);
        // Fixes the codec for local text, so the result does not depend on the locale the tests
        // run under.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        QTemporaryDir dir;
        // The path is joined as bytes and opened with fopen below, because a QString could not
        // carry the invalid sequences unchanged.
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
        if (exists) {
            FILE *f = std::fopen(path.constData(), "wb");
            QVERIFY(f);
            std::fputs("not a picture", f);
            std::fclose(f);
        }
        QCOMPARE(Startup::argumentIsText(path.constData()), text);
        const QString shown = Startup::unreadableFile(path.constData());
        QCOMPARE(!shown.isEmpty(), reported);
        // The folder part reads as text and must come through unchanged in front of the damaged
        // name.
        if (reported)
            QVERIFY(shown.startsWith(dir.path() + QLatin1Char('/')));
    }

    // What the application object leaves of the command line: with any argument that is not
    // text the window gets none (it opens a lone one), and a lone unreadable file is reported.
    void commandLinesWithUnreadableNames_data()
    {
        QTest::addColumn<QList<QByteArray>>("arguments");
        // The argument count after the call, program name included: 3 means both files stayed, 1
        // that only the program name is left.
        QTest::addColumn<int>("left");
        QTest::addColumn<bool>("reported");
        const QByteArray bad("bad\xff\xfe.jpg");
        QTest::newRow("text names stay") << QList<QByteArray>{"photo.jpg", "other.jpg"} << 3 << false;
        QTest::newRow("lone unreadable file") << QList<QByteArray>{bad} << 1 << true;
        QTest::newRow("unreadable first of two") << QList<QByteArray>{bad, "photo.jpg"} << 1 << false;
        QTest::newRow("unreadable second of two") << QList<QByteArray>{"photo.jpg", bad} << 1 << false;
        QTest::newRow("unreadable, no such file") << QList<QByteArray>{"gone\xff.jpg"} << 1 << false;
    }
    void commandLinesWithUnreadableNames()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(int, left);
        QFETCH(bool, reported);
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        QTemporaryDir dir;
        // The program name comes first, as in argv[0], and has to survive in every row.
        QList<QByteArray> paths{"Tessaro"};
        for (const QByteArray &name : arguments) {
            paths << QFile::encodeName(dir.path()) + '/' + name;
            // Names that begin with "gone" get no file, which is the case that must stay
            // unreported.
            if (!name.startsWith("gone")) {
                FILE *f = std::fopen(paths.last().constData(), "wb");
                QVERIFY(f);
                std::fclose(f);
            }
        }
        // The pointers lead into the arrays held by paths, so paths must stay alive and unchanged
        // until the call is over.
        QVector<char *> argv;
        for (QByteArray &path : paths)
            argv << path.data();
        // The call lowers this variable through its parameter, so the count is compared
        // afterwards.
        int argc = argv.size();
        const QString shown = Startup::takeUnreadableNames(argc, argv.data());
        QCOMPARE(argc, left);
        QCOMPARE(!shown.isEmpty(), reported);
    }

    // The report is the failed open's box: its title, words and single button.
    void cantLoadBox()
    {
        QWidget parent;
        QString title, text;
        QStringList buttons;
        // sayCantLoad does not return until its box is closed. The timer is queued beforehand and
        // fires inside the box's own event loop, where the lambda copies the texts out and clicks
        // the button; without that click the test would hang.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
            QTest::mouseClick(box->buttons().value(0), Qt::LeftButton);
        });
        // U+FFFD is the character that decoding puts in place of bytes it cannot read, so this is
        // how a damaged name looks once it is text.
        MainWindow::sayCantLoad(&parent, QStringLiteral("/photos/bad\uFFFD.jpg"));
        QCOMPARE(title, QStringLiteral("Warning"));
        QCOMPARE(text, QStringLiteral("Can't load file: /photos/bad\uFFFD.jpg"));
        QCOMPARE(buttons, QStringList{QStringLiteral("     OK     ")});
    }

    void firstRunIsRecordedOnce()
    {
        // A missing key is what makes a run the first one. The first afterLoop call stores false
        // there, and the second finds it and stays silent.
        QSettings().remove(QStringLiteral("firstRun"));
        QList<QStringList> reports;
        UsageTracker::setSink([&reports](const QStringList &r) { reports << r; });
        // An automatic correction still on record would add an "Auto" report in front of the
        // expected one, as firstRunReport shows.
        UsageTracker::instance()->resetAutoCorrection();

        Startup::RunSummary summary;
        summary.renderer = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
        summary.firstExtension = QStringLiteral("jpg");
        Startup::afterLoop(summary);
        QCOMPARE(QSettings().value(QStringLiteral("firstRun")), QVariant(false));
        const QString e;
        QCOMPARE(reports, (QList<QStringList>{{"First_Launch_Mode", "cpu", "correct", summary.renderer,
                                               "jpg", e, e, e, e}}));

        // Later runs leave the key and report nothing.
        reports.clear();
        Startup::afterLoop(summary);
        QVERIFY(reports.isEmpty());
        QCOMPARE(QSettings().value(QStringLiteral("firstRun")), QVariant(false));
    }

    void firstRunReport_data()
    {
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<bool>("correct");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("answer");
        QTest::newRow("gpu shown correctly") << true << true << "gpu" << "correct";
        // "empty" is the literal word expected in the answer field, not a blank field.
        QTest::newRow("gpu not correct") << true << false << "gpu" << "empty";
        QTest::newRow("cpu") << false << true << "cpu" << "correct";
    }
    void firstRunReport()
    {
        QFETCH(bool, gpu);
        QFETCH(bool, correct);
        QFETCH(QString, mode);
        QFETCH(QString, answer);
        // Needed for each row, since afterLoop stored the key during the row before.
        QSettings().remove(QStringLiteral("firstRun"));
        QList<QStringList> reports;
        UsageTracker::setSink([&reports](const QStringList &r) { reports << r; });
        UsageTracker::instance()->resetAutoCorrection();
        // Gives afterLoop an automatic correction to report, so two reports are due and their
        // order can be checked.
        UsageTracker::instance()->setAutoUsed(true);

        Startup::RunSummary summary;
        summary.gpu = gpu;
        summary.gpuCorrect = correct;
        Startup::afterLoop(summary);
        // Takes the mark off again, so it does not carry over into a later test.
        UsageTracker::instance()->resetAutoCorrection();
        // The automatic correction of the last photo is reported first.
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports.at(0).first(), QStringLiteral("Auto"));
        // Only the first five fields are compared. The fourth and fifth, renderer and extension,
        // are blank because this summary sets neither.
        QCOMPARE(reports.at(1).mid(0, 5), (QStringList{"First_Launch_Mode", mode, answer, "", ""}));
    }
};

TESSARO_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
