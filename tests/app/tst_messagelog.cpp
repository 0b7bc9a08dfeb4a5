/*
 * Drives the message handler from two sides. Most tests call messageHandler directly, with hooks
 * that note the box, the exit or the abort instead of carrying it out, and then compare the log
 * file and a temporary console stream. init() gives each test new hooks, an empty console and no
 * log file; the hooks fill the ends record the tests read. Real process ends would take the tests
 * down too, so realEndsOfTheProcess starts the same executable again with MESSAGELOG_CHILD set,
 * and a static object diverts that process into runChild before main.
 */
#include "testsupport.h"

#include "app/messagelog.h"

#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

// Child-process scenarios: the real exit paths can only be watched from outside.
int runChild(const QByteArray &mode)
{
    // The parent searches its own logPath() for the child's entry, and that path is built from
    // these names and the test mode, so they must lead both processes to the same file.
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvor Software"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessaro"));
    QStandardPaths::setTestModeEnabled(true);
    // No application object exists here, so there is nothing to show a box with. Should the
    // handler return, the exit code 0 fails the parent's comparison with 1.
    if (mode == "noapp") {
        MessageLog::install();
        qCritical("critical without an application");
        return 0; // not reached when the handler ends the process
    }
    if (mode == "box") {
        int argc = 1;
        char name[] = "child";
        char *argv[] = {name, nullptr};
        QApplication app(argc, argv);
        MessageLog::install();
        // The box blocks inside its own event loop, in which this timer still fires. Ticks before
        // the box is up find no modal widget and return, so polling needs no knowledge of when it
        // appears.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            QStringList buttons;
            for (QAbstractButton *b : box->buttons())
                buttons << b->text() + "/" + QString::number(box->buttonRole(b));
            // The line must have the shape realEndsOfTheProcess_data() expects. With RejectRole
            // being 1 and Critical being 3, it ends in Exit/1|3.
            std::fprintf(stderr, "BOX|%s|%s|%s|%s|%d\n", qPrintable(box->windowTitle()),
                         qPrintable(box->text()), qPrintable(box->informativeText()),
                         qPrintable(buttons.join(',')), int(box->icon()));
            std::fflush(stderr);
            box->reject();
        });
        closer.start(10);
        QTimer::singleShot(0, [] { qCritical("boxed critical"); });
        app.exec();
        return 0;
    }
    return 3;
}

// The constructor runs during static initialisation, ahead of main. Without the variable it does
// nothing and the tests run as usual; with it the process ends here with runChild's result.
// Objects defined further down, such as kHeader, may not be constructed yet at that moment, so
// runChild must not use them.
struct ChildLauncher {
    ChildLauncher()
    {
        const QByteArray mode = qgetenv("MESSAGELOG_CHILD");
        if (!mode.isEmpty())
            std::exit(runChild(mode));
    }
} childLauncher;

// QMessageLogContext stores the bare pointers, so the strings passed in must outlive it; literals
// do. With the defaults the log file names panel.cpp:42, while the console keeps the whole path
// src/gui/panel.cpp.
QMessageLogContext context(const char *file = "src/gui/panel.cpp", int line = 42,
                           const char *function = "void Panel::apply()")
{
    return QMessageLogContext(file, line, function, "default");
}

// A file that is absent or cannot be opened gives the same empty array as an empty one, so tests
// that need the difference also ask QFile::exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the folder first, since it may not exist before the first message. A failed QVERIFY leaves
// only this helper: the calling test is marked as failed but runs on.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Pattern of an entry's head line: %1 takes the type and %2 the place. The caller must escape the
// place, because the parentheses in a signature such as int f() would otherwise form a group. The
// hour may have one digit.
const QString kHeader = QStringLiteral(
    R"(\[ %1 \| \d\d\.\d\d\.\d\d \d{1,2}:\d\d:\d\d \]  %2\n)");

} // namespace

class TestMessageLog : public QObject {
    Q_OBJECT

    struct Ends {
        QStringList boxes; // title|text|informative|buttons
        // Starts as true and is set anew by each box, so it also holds when no box came up; tests
        // that expect one check boxes as well.
        bool boxInGuiThread = true;
        QList<int> exitCodes;
        int aborts = 0;
        bool exitInGuiThread = true;
    } ends;
    FILE *console = nullptr;

    QString logPath() const { return MessageLog::logFilePath(); }
    // The handler writes to the stream that is read here, so pending output is flushed and the
    // position set to the start. Reading to the end puts the position behind the last byte again,
    // where the next message goes.
    QByteArray consoleText()
    {
        std::fflush(console);
        std::rewind(console);
        QByteArray out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, console)) > 0)
            out.append(buf, int(n));
        return out;
    }

private slots:
    void init()
    {
        ends = Ends();
        console = std::tmpfile();
        QVERIFY(console);
        MessageLog::Hooks &h = MessageLog::hooks();
        h.console = console;
        h.runBox = [this](QMessageBox &box) {
            QStringList buttons;
            for (QAbstractButton *b : box.buttons())
                buttons << b->text() + "/" + QString::number(box.buttonRole(b));
            ends.boxes << box.windowTitle() + "|" + box.text() + "|" + box.informativeText() + "|"
                              + buttons.join(',') + "|" + QString::number(box.icon());
            ends.boxInGuiThread = QThread::currentThread() == qApp->thread();
        };
        // Unlike a real exit, this and the abort hook return, so messageHandler runs to its end
        // and the test can look at the result.
        h.exitProcess = [this](int code) {
            ends.exitCodes << code;
            ends.exitInGuiThread = QThread::currentThread() == qApp->thread();
        };
        h.abortProcess = [this] { ++ends.aborts; };
        // The old file goes first; startNewRun() then makes the next entry the first of a run
        // again. Otherwise the separator tests would depend on the tests before them.
        QFile::remove(logPath());
        MessageLog::startNewRun();
    }
    void cleanup()
    {
        // The hooks are reset while the stream is still open, so at no time do they point to a
        // closed one.
        MessageLog::resetHooks();
        std::fclose(console);
        console = nullptr;
    }

    void logPathFollowsTheApplicationNames()
    {
        QCOMPARE(logPath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/err.log");
        QVERIFY(logPath().startsWith(TestSupport::homeDir()));
    }

    void separatorOnlyBeforeTheFirstEntryOfARun_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QByteArray>("earlier");
        QTest::addColumn<bool>("separator");
        QTest::newRow("earlier run's text") << true << QByteArray("old entry\n") << true;
        QTest::newRow("empty file") << true << QByteArray() << false;
        QTest::newRow("no file") << false << QByteArray() << false;
    }
    void separatorOnlyBeforeTheFirstEntryOfARun()
    {
        QFETCH(bool, fileExists);
        QFETCH(QByteArray, earlier);
        QFETCH(bool, separator);
        if (fileExists)
            writeFile(logPath(), earlier);

        messageHandler(QtWarningMsg, context(), QStringLiteral("first"));
        messageHandler(QtWarningMsg, context("b.cpp", 7, "int f()"), QStringLiteral("second"));

        // For the first row this reads: the old entry, 41 dashes, an empty line, the entry for
        // panel.cpp:42, then the one for b.cpp:7 without another separator.
        const QString expected = QRegularExpression::escape(QString::fromUtf8(earlier))
                                 + (separator ? QStringLiteral("-{41}\n\n") : QString())
                                 + kHeader.arg("Warning", QRegularExpression::escape(
                                                              "panel.cpp:42 void Panel::apply()"))
                                 + "first\n\n"
                                 + kHeader.arg("Warning", QRegularExpression::escape("b.cpp:7 int f()"))
                                 + "second\n\n";
        const QString text = QString::fromUtf8(readAll(logPath()));
        // \A and \z tie the pattern to the whole file. A $ would also match before a final newline
        // and so let an extra one pass.
        QVERIFY2(QRegularExpression("\\A" + expected + "\\z").match(text).hasMatch(),
                 qPrintable(text));
    }

    void typesAndContexts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("entry"); // empty: nothing written
        QTest::newRow("debug is filed as Info")
            << int(QtDebugMsg) << QByteArray("/home/dev/tessaro/engine.cpp") << 12
            << QByteArray("void Engine::open()")
            << kHeader.arg("Info", QRegularExpression::escape("engine.cpp:12 void Engine::open()"))
                   + "text\n\n";
        QTest::newRow("toolkit message without source")
            << int(QtWarningMsg) << QByteArray() << 0 << QByteArray()
            << kHeader.arg("Warning", ":0 ") + "text\n\n";
        QTest::newRow("info goes to the console only")
            << int(QtInfoMsg) << QByteArray("a.cpp") << 1 << QByteArray("f") << QString();
    }
    void typesAndContexts()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, file);
        QFETCH(int, line);
        QFETCH(QByteArray, function);
        QFETCH(QString, entry);
        // Messages without source information carry null pointers, so an empty column is passed as
        // nullptr. file and function outlive the call, as ctx only points into them.
        const QMessageLogContext ctx(file.isEmpty() ? nullptr : file.constData(), line,
                                     function.isEmpty() ? nullptr : function.constData(), nullptr);
        messageHandler(QtMsgType(type), ctx, QStringLiteral("text"));

        QVERIFY(QFile::exists(logPath())); // opened for appending either way
        const QString text = QString::fromUtf8(readAll(logPath()));
        if (entry.isEmpty())
            QCOMPARE(text, QString());
        else
            QVERIFY2(QRegularExpression("\\A" + entry + "\\z").match(text).hasMatch(),
                     qPrintable(text));
        QVERIFY(consoleText().contains("text"));
    }

    void noiseIsDroppedWhole_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("type");
        QTest::newRow("rotation") << "QWindowsWindow: Unable to disable rotation." << int(QtWarningMsg);
        QTest::newRow("libpng") << "libpng warning: iCCP: known incorrect sRGB profile"
                                << int(QtWarningMsg);
        // This one is critical, so the filter has to act before the handler decides about a box
        // and an exit.
        QTest::newRow("accessible") << "Cannot creat accessible child interface for object: X"
                                    << int(QtCriticalMsg);
    }
    void noiseIsDroppedWhole()
    {
        QFETCH(QString, message);
        QFETCH(int, type);
        messageHandler(QtMsgType(type), context(), message);
        QVERIFY(!QFile::exists(logPath()));
        QCOMPARE(consoleText(), QByteArray());
        QVERIFY(ends.boxes.isEmpty());
        QVERIFY(ends.exitCodes.isEmpty());
    }

    void consoleLineAndPlainText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("consoleBody"); // between the time stamp and the location
        QTest::addColumn<QString>("plain");
        // A known colour at the start stays in front, and the one space after it is taken off the
        // console body. The plain text loses the colour but keeps that space.
        QTest::newRow("orange streamed")
            << QStringLiteral("\033[38;5;208m text") << QByteArray("\033[38;5;208mtext")
            << QStringLiteral(" text");
        QTest::newRow("orange built as one string")
            << QStringLiteral("\033[38;5;208mLoading from json: hsl array wrong size")
            << QByteArray("\033[38;5;208mLoading from json: hsl array wrong size")
            << QStringLiteral("Loading from json: hsl array wrong size");
        QTest::newRow("reset built as one string")
            << QStringLiteral("\033[0mGlamourWidget::recognizeFinished 12 ms")
            << QByteArray("\033[0mGlamourWidget::recognizeFinished 12 ms")
            << QStringLiteral("GlamourWidget::recognizeFinished 12 ms");
        // Just the space after the leading pair is removed; later colours and spaces stay on the
        // console. The plain text joins " a " and " b ", hence the two spaces in the middle.
        QTest::newRow("two-part colours")
            << QStringLiteral("\033[48;5;166m\033[38;5;15m a \033[48;5;10m\033[38;5;0m b \033[0m")
            << QByteArray("\033[48;5;166m\033[38;5;15ma \033[48;5;10m\033[38;5;0m b \033[0m")
            << QStringLiteral(" a  b ");
        // Text without a leading colour gets a reset before it, so it does not take on the colour
        // of the time stamp.
        QTest::newRow("uncoloured")
            << QStringLiteral("plain text") << QByteArray("\033[0mplain text")
            << QStringLiteral("plain text");
        QTest::newRow("format characters verbatim")
            << QStringLiteral("100% %s %n \\n done") << QByteArray("\033[0m100% %s %n \\n done")
            << QStringLiteral("100% %s %n \\n done");
        QTest::newRow("unknown escape is not a colour")
            << QStringLiteral("\033[1m bold") << QByteArray("\033[0m\033[1m bold")
            << QStringLiteral("\033[1m bold");
    }
    void consoleLineAndPlainText()
    {
        QFETCH(QString, message);
        QFETCH(QByteArray, consoleBody);
        QFETCH(QString, plain);
        messageHandler(QtWarningMsg, context(), message);

        const QByteArray line = consoleText();
        // After this head come 13 characters of time: 12 for hh:mm:ss.zzz and a space. The body
        // starts right behind them, at head.size() + 13.
        const QByteArray head("\033[0m\033[38;5;245m");
        QVERIFY2(line.startsWith(head), line.constData());
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d $")
                    .match(QString::fromUtf8(line.mid(head.size(), 13)))
                    .hasMatch());
        QCOMPARE(line.mid(head.size() + 13),
                 consoleBody + "\033[0m\033[38;5;245m src/gui/panel.cpp:42 void Panel::apply()\033[0m\n");

        const QString text = QString::fromUtf8(readAll(logPath()));
        QVERIFY2(text.endsWith("\n" + plain + "\n\n"), qPrintable(text));
        QCOMPARE(MessageLog::plainText(message), plain);
    }

    void sizeLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("kept");
        // The limit is inclusive: 1024 * 1024 = 1048576 bytes are kept, and 1048577 lead to a
        // fresh file.
        QTest::newRow("1 MiB stays") << 1048576 << true;
        QTest::newRow("one byte more is deleted") << 1048577 << false;
    }
    void sizeLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, kept);
        writeFile(logPath(), QByteArray(size, 'x'));
        messageHandler(QtWarningMsg, context(), QStringLiteral("after"));
        const QByteArray data = readAll(logPath());
        QCOMPARE(data.startsWith("xxxx"), kept);
        // A kept file is a previous run's text, so the separator follows it.
        QCOMPARE(data.contains("-----------------------------------------\n\n[ Warning"), kept);
        QVERIFY(data.endsWith("\nafter\n\n"));
        if (!kept)
            QVERIFY(data.startsWith("[ Warning"));
    }

    // A link in the log's place: its target is never written; the log becomes a file of its own.
    void linkedLogLeavesItsTarget()
    {
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString target = outside.filePath(QStringLiteral("other.txt"));
        writeFile(target, "theirs\n");
        QDir().mkpath(QFileInfo(logPath()).absolutePath());
        QVERIFY(QFile::link(target, logPath()));
        messageHandler(QtWarningMsg, context(), QStringLiteral("mine"));
        QCOMPARE(readAll(target), QByteArray("theirs\n"));
        QVERIFY(!QFileInfo(logPath()).isSymLink());
        QVERIFY(readAll(logPath()).endsWith("\nmine\n\n"));
    }

    void criticalAndFatalEndTheProgram_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("box"); // empty: no box
        QTest::addColumn<int>("exits");
        QTest::addColumn<int>("aborts");
        const QString tail = QStringLiteral("|You can see all messages in err.log file|Exit/%1|%2")
                                 .arg(int(QMessageBox::RejectRole))
                                 .arg(int(QMessageBox::Critical));
        // The box shows the plain text, so the colour is gone but the space after it stays. A
        // critical asks for exit code 1 and no abort; the fatal row is the reverse.
        QTest::newRow("critical") << int(QtCriticalMsg)
                                  << QStringLiteral("\033[38;5;208m can't create cropWidget")
                                  << "Error| can't create cropWidget" + tail << 1 << 0;
        QTest::newRow("fatal") << int(QtFatalMsg) << QStringLiteral("out of memory")
                               << "Fatal error|out of memory" + tail << 0 << 1;
        // Critical by type, but picked out by its text: it is still filed, yet neither box nor
        // exit follows.
        QTest::newRow("font critical goes on")
            << int(QtCriticalMsg) << QStringLiteral("CreateFontFromLOGFONT failed") << QString()
            << 0 << 0;
        QTest::newRow("warning") << int(QtWarningMsg) << QStringLiteral("w") << QString() << 0 << 0;
    }
    void criticalAndFatalEndTheProgram()
    {
        QFETCH(int, type);
        QFETCH(QString, message);
        QFETCH(QString, box);
        QFETCH(int, exits);
        QFETCH(int, aborts);
        messageHandler(QtMsgType(type), context(), message);
        QCOMPARE(ends.boxes, box.isEmpty() ? QStringList() : QStringList{box});
        QCOMPARE(ends.exitCodes, exits ? QList<int>{1} : QList<int>());
        QCOMPARE(ends.aborts, aborts);
        QVERIFY(ends.boxInGuiThread);
        // The entry is on file before the box comes up.
        QVERIFY(readAll(logPath()).contains(MessageLog::plainText(message).toUtf8()));
    }

    void workerCriticalIsBoxedByTheGuiThread()
    {
        QThread *worker = QThread::create([] {
            messageHandler(QtCriticalMsg, context(), QStringLiteral("can't init threads"));
        });
        worker->start();
        // Processes events while it waits, which the worker depends on: its box and exit are
        // handed to this thread. A plain wait() here would block them.
        QTRY_VERIFY(worker->isFinished());
        delete worker;
        QCOMPARE(ends.boxes.size(), 1);
        QVERIFY(ends.boxes.first().startsWith("Error|can't init threads|"));
        QVERIFY(ends.boxInGuiThread);
        QCOMPARE(ends.exitCodes, QList<int>{1});
        QVERIFY(ends.exitInGuiThread);
    }

    void workerGivesUpWhenTheGuiThreadIsBlocked()
    {
        MessageLog::hooks().guiTakeoverTimeoutMs = 50;
        QThread *worker = QThread::create([] {
            messageHandler(QtCriticalMsg, context(), QStringLiteral("can't create loader"));
        });
        worker->start();
        QVERIFY(worker->wait(10000)); // the GUI thread waits for the worker: no events run
        delete worker;
        // After the time-out the worker asks for the exit itself, without a box, so the call comes
        // from its own thread.
        QCOMPARE(ends.exitCodes, QList<int>{1});
        QVERIFY(!ends.exitInGuiThread);
        QCoreApplication::processEvents(); // the abandoned hand-over must not show a box later
        QVERIFY(ends.boxes.isEmpty());
        QCOMPARE(ends.exitCodes, QList<int>{1});
    }

    void messagesWhileLoggingGoToTheConsoleOnly()
    {
        // Code run by the handler (the box, the file) may log through it again.
        MessageLog::hooks().runBox = [](QMessageBox &) {
            messageHandler(QtWarningMsg, context(), QStringLiteral("inner warning"));
        };
        messageHandler(QtCriticalMsg, context(), QStringLiteral("outer critical"));

        const QByteArray file = readAll(logPath());
        QVERIFY(file.contains("outer critical"));
        QVERIFY(!file.contains("inner warning"));
        QVERIFY(consoleText().contains("inner warning\n"));
        QCOMPARE(ends.exitCodes, QList<int>{1});
    }

    void concurrentEntriesDoNotInterleave()
    {
        const int threads = 4, perThread = 40;
        QList<QThread *> workers;
        for (int t = 0; t < threads; ++t)
            workers << QThread::create([t, perThread] {
                for (int i = 0; i < perThread; ++i)
                    messageHandler(QtWarningMsg, context(),
                                   QStringLiteral("thread %1 message %2").arg(t).arg(i));
            });
        for (QThread *w : workers)
            w->start();
        for (QThread *w : workers) {
            QVERIFY(w->wait(30000));
            delete w;
        }
        const QString text = QString::fromUtf8(readAll(logPath()));
        const QRegularExpression entry(
            kHeader.arg("Warning", QRegularExpression::escape("panel.cpp:42 void Panel::apply()"))
            + "thread \\d message \\d+\n\n");
        int count = 0, pos = 0;
        // Each match must begin exactly where the last one ended. An entry broken up by another
        // thread's text stops the loop early, leaving pos short of the end.
        for (auto m = entry.match(text, pos, QRegularExpression::NormalMatch,
                                  QRegularExpression::AnchoredMatchOption);
             m.hasMatch(); m = entry.match(text, pos, QRegularExpression::NormalMatch,
                                           QRegularExpression::AnchoredMatchOption)) {
            ++count;
            pos = m.capturedEnd();
        }
        // Together these show that the file holds whole entries and nothing else, 4 * 40 = 160 of
        // them. No separator occurs, since init() removed the file.
        QCOMPARE(pos, text.size());
        QCOMPARE(count, threads * perThread);
    }

    void withoutNamesOnlyTheConsoleIsWritten()
    {
        const QString organisation = QCoreApplication::organizationName();
        QCoreApplication::setOrganizationName(QString());
        QVERIFY(MessageLog::logFilePath().isEmpty());
        messageHandler(QtWarningMsg, context(), QStringLiteral("early message"));
        // Put back before the last check, because logPath() must name the usual file there.
        QCoreApplication::setOrganizationName(organisation);
        QVERIFY(consoleText().contains("early message"));
        QVERIFY(!QFile::exists(logPath()));
    }

    void realEndsOfTheProcess_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("filed");
        QTest::newRow("no application: exit 1 without a box")
            << "noapp" << QString() << "critical without an application";
        QTest::newRow("application: box, then exit 1")
            << "box"
            << QStringLiteral("BOX|Error|boxed critical|You can see all messages in err.log file|Exit/%1|%2")
                   .arg(int(QMessageBox::RejectRole))
                   .arg(int(QMessageBox::Critical))
            << "boxed critical";
    }
    void realEndsOfTheProcess()
    {
        QFETCH(QString, mode);
        QFETCH(QString, box);
        QFETCH(QString, filed);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MESSAGELOG_CHILD", mode);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(60000));
        // An abort or a crash would give CrashExit, so a code of 1 counts only together with a
        // normal exit.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 1);
        const QString err = QString::fromUtf8(child.readAllStandardError());
        if (box.isEmpty())
            QVERIFY2(!err.contains("BOX|"), qPrintable(err));
        else
            QVERIFY2(err.contains(box), qPrintable(err));
        // init() removed the log, so this entry was written by the child.
        QVERIFY(readAll(logPath()).contains("[ Error | "));
        QVERIFY(readAll(logPath()).contains(filed.toUtf8()));
    }
};

TESSARO_TEST_MAIN(TestMessageLog)
#include "tst_messagelog.moc"
