// LibRaw runs on the user's files only in the RAW helper process: a file that crashes LibRaw, a
// RAW whose header declares a huge sensor and a helper that misbehaves are each a refusal of that
// one file, on every road that reads RAW files (the open, the metadata read, the folder strip),
// and the editor's process goes on and stays small.
#include "testsupport.h"

#include "iofixtures.h"
#include "io/imageopen.h"
#include "io/imagereader.h"
#include "io/openimagefile.h"
#include "io/rawprocess.h"
#include "io/rawreader.h"
#include "io/rawthumbnailreader.h"

#include <QProcess>
#include <thread>

#include <libraw_version.h>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace IoFixtures;

namespace {

bool writeScript(const QString &path, const QByteArray &body)
{
    if (!writeFile(path, "#!/bin/sh\n" + body + "\n"))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool readMetadata(ImageReader &reader, const QString &path)
{
    QSignalSpy filled(&reader, &ImageReader::fillMeta);
    reader.setPath(path);
    reader.start();
    reader.wait();
    return filled.count() == 1;
}

// Whether process `pid` has ended: gone, or a zombie nobody reaped yet.
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || line.at(close + 2) == 'Z' || line.at(close + 2) == 'X';
}

} // namespace

class TestRawProcess : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void cleanup()
    {
        RawProcess::setHelperDirectory(QStringLiteral(TEST_BIN_DIR));
        RawProcess::setDeadlines(0, 0, 0);
    }

    // LibRaw 0.20 overflows a heap buffer unpacking this file's preview; in the editor's own
    // process that ended the editor (run this test without the helper and it aborts).
    void brokenPreviewEndsOnlyTheHelper()
    {
        const QString path = m_dir.filePath(QStringLiteral("broken.dng"));
        QVERIFY(writeDngWithBrokenPreview(path));

        const RawProcess::Result result = RawProcess::thumbnail(path);
        if (LIBRAW_MAJOR_VERSION == 0 && LIBRAW_MINOR_VERSION == 20) {
            QCOMPARE(int(result.outcome), int(RawProcess::Outcome::Crashed));
            QVERIFY(result.signal != 0);
            QVERIFY2(result.failure().contains(QStringLiteral("stopped")), qPrintable(result.failure()));
        }
        if (result.outcome == RawProcess::Outcome::Crashed)
            QVERIFY(RawThumbnailReader::read(path).isNull());

        // The camera data come without unpacking the preview...
        ImageReader reader;
        QVERIFY(readMetadata(reader, path));
        QCOMPARE(reader.metadataValue(QStringLiteral("Make")), QStringLiteral("Synth"));
        QCOMPARE(reader.metadataValue(QStringLiteral("Model")), QStringLiteral("CFA64"));
        QVERIFY(reader.hasMetadataCarrier());
        // ...and so does the photo itself.
        QImage image;
        QCOMPARE(ImageOpen::decodeForOpen(path, true, image), ImageOpen::DecodeResult::Full);
        QCOMPARE(image.size(), QSize(64, 48));
    }

    // The camera data of a RAW file come from the helper as the tags FreeImage would have given,
    // so the panels show them and a saved copy carries them.
    void cameraData()
    {
        const QString path = m_dir.filePath(QStringLiteral("camera.dng"));
        QVERIFY(writeDng(path, 6, true, 24, "2021:06:01 12:30:00"));
        ImageReader reader;
        QVERIFY(readMetadata(reader, path));
        const QMap<QString, QString> expected = {
            {"Make", "Synth"}, {"Model", "CFA64"}, {"DateTime", "2021:06:01 12:30:00"}};
        // No orientation: LibRaw delivers the pixels upright.
        QCOMPARE(reader.metadata(), expected);
        QCOMPARE(reader.thumbnailWidth(), 32);
        QCOMPARE(reader.dpi(), 72);
        QVERIFY(reader.hasMetadataCarrier());
    }

    // The folder strip reads its neighbours ahead in other threads: the broken file gives no
    // thumbnail, the ordinary photo beside it gets its own.
    void besideAnOrdinaryPhoto()
    {
        QTemporaryDir folder;
        QVERIFY(writeDngWithBrokenPreview(folder.filePath(QStringLiteral("a.dng"))));
        QVERIFY(TestSupport::gradientImage(64, 48).save(folder.filePath(QStringLiteral("b.jpg")), "JPEG"));
        QVERIFY(writeDng(folder.filePath(QStringLiteral("c.dng")), 6, true));

        OpenImageFile worker({QStringLiteral("a.dng"), QStringLiteral("b.jpg"), QStringLiteral("c.dng")},
                             folder.path() + QLatin1Char('/'), 80, 60, 3, 0, 0);
        worker.readAhead = 2;
        QMap<int, QImage> sent;
        connect(&worker, &OpenImageFile::sendIcon, &worker,
                [&](const QImage &image, int numItem, int startPos) {
                    sent.insert(numItem, image);
                    worker.setFlagLoading(numItem + startPos);
                },
                Qt::DirectConnection);
        QSignalSpy finished(&worker, &OpenImageFile::finished);
        worker.open();
        QCOMPARE(finished.count(), 1);
        QVERIFY(sent.value(0).isNull());
        QCOMPARE(sent.value(1).size(), QSize(80, 60));
        QCOMPARE(sent.value(2).size(), QSize(80, 60));
    }

    // Decoding a sensor of this size would take gigabytes: every road refuses it from the
    // declared size, and neither the editor nor the helper grows.
    void hugeSensor_data()
    {
        QTest::addColumn<quint32>("width");
        QTest::addColumn<quint32>("height");
        QTest::addColumn<QString>("reason");
        QTest::newRow("20000 x 20000") << 20000u << 20000u << "decoding needs more memory than allowed";
        QTest::newRow("60000 x 60000") << 60000u << 60000u << "more pixels than can be opened";
    }

    void hugeSensor()
    {
        QFETCH(quint32, width);
        QFETCH(quint32, height);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(QStringLiteral("sensor-%1x%2.dng").arg(width).arg(height));
        QVERIFY(writeHugeSensorDng(path, width, height));

        TestSupport::MessageCatcher log;
        QImage image;
        const ImageOpen::DecodeResult opened = ImageOpen::decodeForOpen(path, true, image);
        QCOMPARE(opened, ImageOpen::DecodeResult::Refused);
        QVERIFY2(log.contains(QStringLiteral("image refused:")) && log.contains(reason),
                 qPrintable(log.messages().join('\n')));
        QVERIFY(image.isNull());

        auto refusals = [&log] {
            const QStringList messages = log.messages();
            return std::count_if(messages.cbegin(), messages.cend(),
                                 [](const QString &m) { return m.contains(QLatin1String("image refused:")); });
        };
        QCOMPARE(refusals(), 1);
        QVERIFY(RawThumbnailReader::read(path).isNull());
        // The folder strip's thumbnail is refused as clearly as the open.
        QCOMPARE(refusals(), 2);
        QVERIFY2(log.messages().last().contains(QStringLiteral("declared %1 x %2,").arg(width).arg(height)),
                 qPrintable(log.messages().last()));
        OpenImageFile worker({}, QString(), 80, 60, 0, 0, 0);
        QVERIFY(worker.readThumbnail(path).isNull());
        // The camera data need no pixels.
        ImageReader reader;
        QVERIFY(readMetadata(reader, path));
        QCOMPARE(reader.metadataValue(QStringLiteral("Make")), QStringLiteral("Synth"));

        QVERIFY2(peakMiB(RUSAGE_SELF) < 700, qPrintable(QString::number(peakMiB(RUSAGE_SELF))));
        QVERIFY2(peakMiB(RUSAGE_CHILDREN) < 700, qPrintable(QString::number(peakMiB(RUSAGE_CHILDREN))));
    }

    // Ended from outside, a process with a helper running takes the helper with it, even one
    // that would not end with its parent by itself.
    void helperEndsWithTheProcess()
    {
        const QByteArray childHelpers = qgetenv("TESSARO_TEST_HELPER_DIR");
        if (!childHelpers.isEmpty()) {
            // The process ended from outside: it starts the helper as the editor does.
            RawProcess::endHelpersOnTermination();
            RawProcess::setHelperDirectory(QFile::decodeName(childHelpers));
            std::atomic<bool> done{false};
            std::thread run([&done, this] {
                RawProcess::decode(m_dir.filePath(QStringLiteral("any.dng")), 0, 0);
                done = true;
            });
            while (RawProcess::helperProcesses().isEmpty() && !done)
                QThread::msleep(5);
            if (!done)
                std::printf("helper %lld\n", RawProcess::helperProcesses().value(0));
            std::fflush(stdout);
            run.join();
            QFAIL("the helper ended by itself");
        }

        QTemporaryDir helperDir;
        QVERIFY(writeScript(helperDir.filePath(QLatin1String(RawProtocol::HelperName)), "exec sleep 600"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TESSARO_TEST_HELPER_DIR"), helperDir.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("helperEndsWithTheProcess")});
        QVERIFY(child.waitForStarted());
        qint64 helper = 0;
        QByteArray output;
        while (helper == 0 && child.state() == QProcess::Running && child.waitForReadyRead(120000)) {
            output += child.readAllStandardOutput();
            const int at = output.indexOf("helper ");
            if (at >= 0 && output.indexOf('\n', at) > at)
                helper = output.mid(at + 7, output.indexOf('\n', at) - at - 7).toLongLong();
        }
        QVERIFY2(helper > 0, output.constData());
        struct Leftover {
            qint64 pid;
            ~Leftover()
            {
                if (!processEnded(pid))
                    ::kill(pid_t(pid), SIGKILL);
            }
        } leftover{helper};

        ::kill(pid_t(child.processId()), SIGTERM);
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(helper), 30000);
    }

    // Whatever the helper does, the caller gets a refusal, never a hang or half an answer.
    void misbehavingHelper_data()
    {
        QTest::addColumn<QByteArray>("script"); // empty: no helper at all
        QTest::addColumn<int>("outcome");
        // The helpers that end by themselves get a deadline that only guards against a hang: a
        // shell started on a loaded machine can take longer than any short one.
        QTest::addColumn<int>("deadline");
        const int hang = 120000;
        QTest::newRow("missing") << QByteArray() << int(RawProcess::Outcome::NoHelper) << hang;
        QTest::newRow("ends without a word") << QByteArray("exit 0") << int(RawProcess::Outcome::Crashed) << hang;
        QTest::newRow("answers nonsense") << QByteArray("printf 'not a reply at all, just some words to fill it up to the size of a reply header and then a little more than that'")
                                          << int(RawProcess::Outcome::Crashed) << hang;
        QTest::newRow("killed") << QByteArray("kill -SEGV $$") << int(RawProcess::Outcome::Crashed) << hang;
        // Sleeping far past its deadline, this one can only time out.
        QTest::newRow("never answers") << QByteArray("exec sleep 60") << int(RawProcess::Outcome::TimedOut) << 300;
    }

    void misbehavingHelper()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, outcome);
        QFETCH(int, deadline);
        QTemporaryDir helperDir;
        if (!script.isEmpty())
            QVERIFY(writeScript(helperDir.filePath(QLatin1String(RawProtocol::HelperName)), script));
        RawProcess::setHelperDirectory(helperDir.path());
        RawProcess::setDeadlines(deadline, deadline, deadline);
        const QString path = m_dir.filePath(QStringLiteral("fine.dng"));
        QVERIFY(writeDng(path, 1, true));

        QCOMPARE(int(RawProcess::decode(path, 0, 0).outcome), outcome);
        QCOMPARE(int(RawProcess::thumbnail(path).outcome), outcome);
        QImage image;
        RawReader reader;
        QVERIFY(!reader.open(path, image));
        QVERIFY(reader.refused());
        QVERIFY(RawThumbnailReader::read(path).isNull());
        ImageReader metadata;
        QVERIFY(!readMetadata(metadata, path));
        QVERIFY(!metadata.hasMetadataCarrier());
    }
};

TESSARO_TEST_MAIN(TestRawProcess)
#include "tst_rawprocess.moc"
