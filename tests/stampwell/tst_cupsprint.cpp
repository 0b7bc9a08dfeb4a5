/*
 * Prints two pages through a live CUPS queue and counts the pages of the PDF that comes out.
 * initTestCase writes the configuration, starts the scheduler and adds the queue; the print test
 * then draws to that queue by name; cleanupTestCase undoes it all in reverse. The socket path and
 * queue name are the state these steps share, and command line tools are pointed at the socket
 * through CUPS_SERVER. Without root rights or the needed CUPS software the test is skipped, not
 * failed. Qt Test calls cleanupTestCase even after a skip or failure in initTestCase, so clean-up
 * checks what was really set up.
 */
#include "testsupport.h"

#include "photofixtures.h"

#include "pagelayout.h"
#include "printtarget.h"

#include <QElapsedTimer>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <unistd.h>

// Prints through a real CUPS queue: a private cupsd (own configuration, spool and socket, so the
// machine's printing and other tests are untouched) with a cups-pdf printer whose PDFs land in a
// temporary folder.
class TestCupsPrint : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root{QStringLiteral("/tmp/stampwell-cups-XXXXXX")};
    // Holds the timeout wrapper instead of cupsd itself when that tool is installed.
    QProcess m_cupsd;
    QString m_queue;
    // Stays empty until initTestCase is about to write the file, which tells cleanupTestCase
    // whether there is one to remove.
    QString m_pdfConf;
    QString m_socket;
    bool m_printerAdded = false;

    QString path(const QString &name) const { return m_root.path() + QLatin1Char('/') + name; }

    // Replaces an existing file. The file is closed on return, so a process started afterwards
    // reads the full text.
    bool writeText(const QString &file, const QString &text)
    {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
    }

    // Returns -1 when the tool cannot start or runs longer than 60 seconds, and then leaves output
    // untouched. The socket goes into the child's environment only, because initTestCase needs
    // lpadmin to reach the private scheduler before this process has CUPS_SERVER set.
    int runTool(const QString &tool, const QStringList &args, QString *output = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), m_socket);
        p.setProcessEnvironment(env);
        // Error text is merged in, so a failed lpadmin call can show its reason in the test log.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool, args);
        if (!p.waitForFinished(60000))
            return -1;
        if (output)
            *output = QString::fromLocal8Bit(p.readAll());
        return p.exitCode();
    }

private slots:
    void initTestCase()
    {
        if (geteuid() != 0)
            QSKIP("starting cupsd needs root");
        const QString cupsd = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/sbin"});
        const QString lpadmin = QStandardPaths::findExecutable(QStringLiteral("lpadmin"), {"/usr/sbin", "/sbin"});
        const QString ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
        if (cupsd.isEmpty() || lpadmin.isEmpty() || !QFileInfo::exists(ppd)
            || !QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf"))
            || !QFileInfo(QStringLiteral("/etc/cups")).isDir())
            QSKIP("cupsd or the cups-pdf printer driver is not installed");
        QVERIFY(m_root.isValid());

        // Filters run as the lp user: the folders must be reachable.
        for (const char *sub : {"conf", "spool", "spool/tmp", "cache", "state", "log", "out"})
            QVERIFY(QDir().mkpath(path(QString::fromLatin1(sub))));
        // This is rwxr-xr-x. QTemporaryDir creates its folder for the owner alone, and without the
        // change lp could not pass through the root to anything below it.
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QFile::setPermissions(m_root.path(), open);
        QFile::setPermissions(path(QStringLiteral("conf")), open);
        QFile::setPermissions(path(QStringLiteral("out")), open);

        m_socket = path(QStringLiteral("cups.sock"));
        // The process id keeps runs at the same time apart, both in the queue name and in the
        // settings file named after it.
        m_queue = QStringLiteral("stampwell_test_%1").arg(QCoreApplication::applicationPid());
        // The multi-argument arg() fills all places in one pass, so a percent sign in a path is
        // not taken for another place. The log folder, %6, is used four times.
        QVERIFY(writeText(path(QStringLiteral("conf/cups-files.conf")),
            QStringLiteral("ServerRoot %1\nRequestRoot %2\nTempDir %3\nCacheDir %4\nStateDir %5\n"
                           "AccessLog %6/access_log\nErrorLog %6/error_log\nPageLog %6/page_log\n"
                           "Printcap %6/printcap\nUser lp\nGroup lp\nSystemGroup root\n")
                .arg(path(QStringLiteral("conf")), path(QStringLiteral("spool")), path(QStringLiteral("spool/tmp")),
                     path(QStringLiteral("cache")), path(QStringLiteral("state")), path(QStringLiteral("log")))));
        QVERIFY(writeText(path(QStringLiteral("conf/cupsd.conf")),
            QStringLiteral("Listen %1\nLogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                           "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                           "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                .arg(m_socket)));
        // cups-pdf reads its settings from /etc/cups only; this queue gets a file of its own that
        // sends the PDFs into the temporary folder instead of a home folder.
        m_pdfConf = QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(m_queue);
        // cups-pdf finds this file by the name after "cups-pdf:/" in the device address, so the
        // file name and the address given to lpadmin below must both use m_queue.
        QVERIFY(writeText(m_pdfConf, QStringLiteral("Out %1\nAnonDirName %1\nLog %2\nGrp root\nUserUMask 0022\n")
                                         .arg(path(QStringLiteral("out")), path(QStringLiteral("log")))));

        // timeout bounds the daemon's life should this test die before its clean-up.
        QStringList args{cupsd, QStringLiteral("-f"), QStringLiteral("-c"), path(QStringLiteral("conf/cupsd.conf")),
                         QStringLiteral("-s"), path(QStringLiteral("conf/cups-files.conf"))};
        const QString timeout = QStandardPaths::findExecutable(QStringLiteral("timeout"));
        QString program = cupsd;
        // args starts with cupsd itself. With the wrapper the command becomes "timeout 600 cupsd
        // -f ..."; without it cupsd is the program, so its name must leave the argument list.
        if (!timeout.isEmpty()) {
            program = timeout;
            args.prepend(QStringLiteral("600"));
        } else {
            args.removeFirst();
        }
        // With -f the scheduler stays in the foreground, so m_cupsd.state() follows its life, and
        // its output goes to the test's own.
        m_cupsd.setProcessChannelMode(QProcess::ForwardedChannels);
        m_cupsd.start(program, args);
        if (!m_cupsd.waitForStarted(10000))
            QSKIP("cupsd does not start");
        // A started process is not yet listening. The socket file is the sign to go on; the loop
        // also ends after 20 seconds or as soon as the process exits.
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(m_socket) && waited.elapsed() < 20000 && m_cupsd.state() == QProcess::Running)
            QTest::qWait(100);
        if (!QFileInfo::exists(m_socket))
            QSKIP("cupsd is not available");

        QString out;
        // The place of -E matters: after -p it enables the queue and lets it accept jobs, while
        // before it would ask for encryption.
        const int rc = runTool(lpadmin, {QStringLiteral("-p"), m_queue, QStringLiteral("-v"),
                                         QStringLiteral("cups-pdf:/") + m_queue, QStringLiteral("-E"),
                                         QStringLiteral("-P"), ppd}, &out);
        QVERIFY2(rc == 0, qPrintable(out));
        m_printerAdded = true;
        // This process asks the private daemon from now on.
        qputenv("CUPS_SERVER", QFile::encodeName(m_socket));
    }

    void printsTwoPagesThroughTheQueue()
    {
        QVERIFY(QPrinterInfo::availablePrinterNames().contains(m_queue));
        const QString photo = path(QStringLiteral("photo.jpg"));
        QVERIFY(PhotoFixtures::writeJpeg(photo, TestSupport::gradientImage(1000, 1500)));

        QtPrintTarget printer(m_queue);
        printer.setOrientation(1);
        TPageFormat f;
        f.PageUnits = puMm;
        f.PageWidth = 210;
        f.PageHeight = 297;
        LayoutInput in;
        in.format = &f;
        // A4 at 200 dpi is about 1654 x 2339 pixels. Upright copies of 1000 x 1500 fit neither
        // side by side (2000) nor one above the other (3000), so two copies need two pages.
        in.dpi = 200;
        in.orientation = 1;
        in.copies = 2; // one copy fills a page at 200 dpi
        in.originalWidth = 1000;
        in.originalHeight = 1500;
        in.photoPath = photo;
        const LayoutOutcome outcome = DrawPages(ModePrint, in, &printer, nullptr);
        QCOMPARE(outcome.status, LayoutOutcome::Done);
        QCOMPARE(outcome.pagesOutput, 2);

        // cups-pdf writes the job's PDF a moment later.
        QDir out(path(QStringLiteral("out")));
        QElapsedTimer waited;
        waited.start();
        QStringList pdfs;
        // A PDF can be visible while it is still being written, so the loop also waits until
        // lpstat lists no job for the queue. Without lpstat the first PDF ends the wait. After 90
        // seconds the checks below decide.
        while (waited.elapsed() < 90000) {
            pdfs = out.entryList({QStringLiteral("*.pdf")}, QDir::Files);
            if (!pdfs.isEmpty()) {
                const QString lp = QStandardPaths::findExecutable(QStringLiteral("lpstat"));
                QString jobs;
                if (lp.isEmpty() || (runTool(lp, {QStringLiteral("-o"), m_queue}, &jobs) == 0 && jobs.trimmed().isEmpty()))
                    break;
            }
            QTest::qWait(250);
        }
        // Both pages must arrive as one job; a job per page would leave two files.
        QCOMPARE(pdfs.size(), 1);
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("pdfinfo (poppler-utils) is not installed");
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {out.filePath(pdfs.first())});
        QVERIFY(info.waitForFinished(30000));
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(text);
        QVERIFY2(pages.hasMatch(), qPrintable(text));
        QCOMPARE(pages.captured(1).toInt(), 2);
    }

    // The queue goes first, since lpadmin needs the scheduler still running to remove it.
    void cleanupTestCase()
    {
        if (m_printerAdded) {
            const QString lpadmin = QStandardPaths::findExecutable(QStringLiteral("lpadmin"), {"/usr/sbin", "/sbin"});
            runTool(lpadmin, {QStringLiteral("-x"), m_queue});
        }
        if (m_cupsd.state() != QProcess::NotRunning) {
            // The polite stop gives the scheduler ten seconds to finish before it is killed.
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000)) {
                m_cupsd.kill();
                m_cupsd.waitForFinished(5000);
            }
        }
        if (!m_pdfConf.isEmpty())
            QFile::remove(m_pdfConf);
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
TESSARO_TEST_MAIN(TestCupsPrint)
#include "tst_cupsprint.moc"
