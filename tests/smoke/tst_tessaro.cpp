/*
 * Launches the built Tessaro binary as a child process on the offscreen platform and judges it
 * from outside: by its err.log, its merged output and its entries under /proc. Each test makes a
 * Run and calls start, which polls the log for the version line. Anything wanted from /proc is
 * read while the process lives; then stop ends it, and only after that are the results checked, so
 * a failed check does not return with the editor still running.
 */
#include "testsupport.h"

#include "app/buildinfo.h"

#include <QElapsedTimer>
#include <QProcess>

// The built editor, started as a user would start it, with a home of its own.
class TestTessaro : public QObject {
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so the process goes before the temporary home it
    // writes to.
    struct Run {
        QTemporaryDir home;
        QProcess process;
        // Empty while the file does not exist yet, so start can poll it from the beginning.
        QString log() const
        {
            QFile file(home.path() + QStringLiteral("/.local/share/Kelvor Software/Tessaro/err.log"));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        }
        // Needs a running process: once it has finished, processId is 0 and the result is empty.
        QByteArray procFile(const char *name) const
        {
            QFile file(QStringLiteral("/proc/%1/%2").arg(process.processId()).arg(QLatin1String(name)));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
    };

    // Starts Tessaro and waits until the main window has been built.
    static bool start(Run &run, const QByteArray &waitPolicy, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = run.home.path();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QPA_OFFSCREEN_NO_GLX"), QStringLiteral("1"));
        // libgomp prints the settings it read as it loaded.
        env.insert(QStringLiteral("OMP_DISPLAY_ENV"), QStringLiteral("verbose"));
        // A null policy also removes a value inherited from the test's own environment; otherwise
        // the child would not start without one.
        if (waitPolicy.isNull())
            env.remove(QStringLiteral("OMP_WAIT_POLICY"));
        else
            env.insert(QStringLiteral("OMP_WAIT_POLICY"), QString::fromLatin1(waitPolicy));
        run.process.setProcessEnvironment(env);
        run.process.setWorkingDirectory(home);
        // libgomp prints its settings to standard error; merging lets readAll return them with the
        // rest.
        run.process.setProcessChannelMode(QProcess::MergedChannels);
        run.process.start(QStringLiteral(TEST_BIN_DIR "/Tessaro"), arguments);
        if (!run.process.waitForStarted(10000))
            return false;
        QElapsedTimer timer;
        timer.start();
        // Gives up early when the process exits; qWait runs the event loop, which lets QProcess
        // notice that.
        while (timer.elapsed() < 60000 && run.process.state() == QProcess::Running) {
            if (run.log().contains(QStringLiteral("version: ") + BuildInfo::version()))
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    // Asks the process to end and kills it if it has not done so after 10 seconds. The last wait
    // collects the exit after a kill.
    static void stop(Run &run)
    {
        run.process.terminate();
        if (!run.process.waitForFinished(10000))
            run.process.kill();
        run.process.waitForFinished(5000);
    }

private slots:
    void startsAndBuildsTheWindow()
    {
        Run run;
        const bool started = start(run, QByteArray(), {});
        const QByteArray environ = run.procFile("environ");
        const QByteArray cmdline = run.procFile("cmdline");
        const QString log = run.log();
        stop(run);
        const QByteArray output = run.process.readAll();
        QVERIFY2(started, qPrintable(log + QString::fromLocal8Bit(output)));
        QVERIFY(log.contains(QStringLiteral("version: ") + BuildInfo::version()));
        QVERIFY2(!log.contains(QStringLiteral("AA_UseDesktopOpenGL")), qPrintable(log));
        // Started without a wait policy, OpenMP's threads wait passively (they never spin), and
        // the program runs as it was started: executed once, with its own arguments and the
        // environment it was given.
        QVERIFY2(output.contains("OMP_WAIT_POLICY = 'PASSIVE'"), output.constData());
        QVERIFY2(output.contains("GOMP_SPINCOUNT = '0'"), output.constData());
        // /proc shows the environment as it was at the last exec, so a restart with the policy
        // added would show up here.
        QVERIFY(!environ.contains("OMP_WAIT_POLICY="));
        // Arguments in cmdline each end with a null byte, so the path plus one null means no
        // arguments.
        QCOMPARE(cmdline, QByteArray(TEST_BIN_DIR "/Tessaro") + '\0');
    }

    void keepsTheCallersWaitPolicy()
    {
        Run run;
        // The file is never created; the space in its name shows whether the path arrives as one
        // argument.
        const QString photo = run.home.path() + QStringLiteral("/missing photo.jpg");
        const bool started = start(run, QByteArray("active"), {photo});
        const QByteArray cmdline = run.procFile("cmdline");
        stop(run);
        const QByteArray output = run.process.readAll();
        QVERIFY(started);
        QVERIFY2(output.contains("OMP_WAIT_POLICY = 'ACTIVE'"), output.constData());
        QCOMPARE(cmdline.split('\0').value(1), photo.toLocal8Bit());
    }

    void opensThePhotoItIsGiven()
    {
        Run run;
        const QString photo = run.home.path() + QStringLiteral("/photo.jpg");
        QVERIFY(TestSupport::gradientImage(640, 480).save(photo, "jpg", 90));
        const bool started = start(run, QByteArray(), {photo});
        bool opened = false;
        QElapsedTimer timer;
        timer.start();
        while (started && !opened && timer.elapsed() < 60000 && run.process.state() == QProcess::Running) {
            opened = run.log().contains(QStringLiteral("Full load image"));
            if (!opened)
                QTest::qWait(100);
        }
        const QString log = run.log();
        stop(run);
        QVERIFY(started);
        QVERIFY2(opened, qPrintable(log));
    }
};

TESSARO_TEST_MAIN(TestTessaro)
#include "tst_tessaro.moc"
