// The RAW helper's reply is not trusted: its sizes are checked against what the command can give
// and against the memory file, which must be sealed, before anything is allocated or mapped; a
// helper that never answers ends at once when its run is cancelled, the editor closes or the
// folder strip stops; and the real helper bounds a preview by what it declares and reduces it to
// what the caller asked for.
#include "testsupport.h"

#include "iofixtures.h"
#include "io/openimagefile.h"
#include "io/rawprocess.h"
#include "io/rawreader.h"
#include "io/rawthumbnailreader.h"

#include <QtConcurrent>

#include <sys/resource.h>
#include <unistd.h>

using namespace IoFixtures;

namespace {

// Processes whose parent is this one, ended ones not yet reaped included.
int childProcesses()
{
    int count = 0;
    const QString self = QString::number(::getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so count from its closing bracket.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self.toLatin1())
            ++count;
    }
    return count;
}

// The stand-in helper as "tessaro-raw" in `dir`, told to answer as `mode` says.
bool stageLiar(const QTemporaryDir &dir, const QByteArray &mode)
{
    return QFile::link(QStringLiteral(RAW_LIAR_PATH), dir.filePath(QLatin1String(RawProtocol::HelperName)))
           && writeFile(dir.filePath(QStringLiteral("mode")), mode);
}

} // namespace

class TestRawReply : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_dng;

private slots:
    void initTestCase()
    {
        m_dng = m_dir.filePath(QStringLiteral("fine.dng"));
        QVERIFY(writeDng(m_dng, 1, true));
    }

    void cleanup()
    {
        RawProcess::setHelperDirectory(QStringLiteral(TEST_BIN_DIR));
        RawProcess::setDeadlines(0, 0, 0);
    }

    // What the stand-in answers, and whether the open and the thumbnail take it. A refused reply
    // gives a refusal in the log, never a crash, a mapping past the file or a full-size image.
    void lyingHelper_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QSize>("decoded"); // invalid: refused
        QTest::addColumn<bool>("thumbnail");
        QTest::newRow("honest") << QByteArray("honest") << QSize(16, 16) << true;
        QTest::newRow("honest, on the pipe") << QByteArray("pipe") << QSize(16, 16) << true;
        QTest::newRow("a decode's size, no thumbnail's") << QByteArray("large") << QSize(2000, 2000) << false;
        QTest::newRow("colours 2^29 of bits 2^30") << QByteArray("colours") << QSize() << false;
        QTest::newRow("fewer bytes than pixels") << QByteArray("short") << QSize() << false;
        QTest::newRow("past the maximum") << QByteArray("pastmax") << QSize() << false;
        QTest::newRow("past the maximum, on the pipe") << QByteArray("pastmaxpipe") << QSize() << false;
        QTest::newRow("memory file unsealed") << QByteArray("unsealed") << QSize() << false;
        QTest::newRow("memory file shrunk after the reply") << QByteArray("shrunk") << QSize() << false;
        QTest::newRow("memory file shorter than announced") << QByteArray("shortfile") << QSize() << false;
    }

    void lyingHelper()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QSize, decoded);
        QFETCH(bool, thumbnail);
        QTemporaryDir helperDir;
        QVERIFY(stageLiar(helperDir, mode));
        RawProcess::setHelperDirectory(helperDir.path());
        TestSupport::MessageCatcher log;

        const RawProcess::Result decode = RawProcess::decode(m_dng, 0, 0);
        QCOMPARE(int(decode.outcome), int(decoded.isValid() ? RawProcess::Outcome::Replied : RawProcess::Outcome::BadReply));
        QImage image;
        RawReader reader;
        QCOMPARE(reader.open(m_dng, image), decoded.isValid());
        QCOMPARE(image.size(), decoded.isValid() ? decoded : QSize(0, 0));
        if (decoded.isValid()) {
            QCOMPARE(image.pixel(0, 0), qRgb(0x80, 0x80, 0x80));
        } else {
            QVERIFY(reader.refused());
            QVERIFY2(log.contains(QStringLiteral("does not hold together")), qPrintable(log.messages().join('\n')));
        }

        const QSize cover(80, 60);
        QCOMPARE(int(RawProcess::thumbnail(m_dng, cover).outcome),
                 int(thumbnail ? RawProcess::Outcome::Replied : RawProcess::Outcome::BadReply));
        QCOMPARE(RawThumbnailReader::read(m_dng, cover).size(), thumbnail ? QSize(16, 16) : QSize(0, 0));

        QCOMPARE(childProcesses(), 0);
        QVERIFY2(peakMiB(RUSAGE_SELF) < 700, qPrintable(QString::number(peakMiB(RUSAGE_SELF))));
    }

    // A helper that never answers, with deadlines of minutes: every way of stopping it ends its
    // process before the call that stops it has returned, or right after the run it stops.
    void hangingHelperEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("its cancel") << "cancel";
        QTest::newRow("the editor closing") << "all";
        QTest::newRow("the folder strip stopping") << "strip";
    }

    void hangingHelperEnds()
    {
        QFETCH(QString, how);
        QTemporaryDir helperDir;
        QVERIFY(stageLiar(helperDir, "hang"));
        RawProcess::setHelperDirectory(helperDir.path());
        QTemporaryDir folder;
        QVERIFY(writeDng(folder.filePath(QStringLiteral("a.dng")), 1, true));
        QVERIFY(writeDng(folder.filePath(QStringLiteral("b.dng")), 1, true));

        const RawCancel cancel;
        OpenImageFile worker({QStringLiteral("a.dng"), QStringLiteral("b.dng")}, folder.path() + QLatin1Char('/'), 80,
                             60, 2, 0, 0);
        worker.readAhead = 1;
        QFuture<bool> run = QtConcurrent::run([&] {
            if (how == QLatin1String("strip")) {
                worker.open();
                return true;
            }
            return RawProcess::decode(m_dng, 0, 0, cancel).outcome == RawProcess::Outcome::Cancelled;
        });
        QTRY_VERIFY_WITH_TIMEOUT(RawProcess::running() > 0 && childProcesses() > 0, 30000);

        if (how == QLatin1String("cancel")) {
            cancel.cancel();
        } else if (how == QLatin1String("all")) {
            RawProcess::cancelAll();
            QCOMPARE(childProcesses(), 0);
        } else {
            worker.deleteOIF();
        }
        run.waitForFinished();
        QVERIFY(run.result());
        QCOMPARE(childProcesses(), 0);
        QCOMPARE(RawProcess::running(), 0);
        // Once raised, a cancel ends a new run before it starts a helper.
        cancel.cancel();
        QCOMPARE(int(RawProcess::thumbnail(m_dng, QSize(80, 60), cancel).outcome), int(RawProcess::Outcome::Cancelled));
    }

    // A 7 KB DNG whose JPEG preview declares 65500 x 65500: the helper decoded it at an eighth,
    // 201 MB, which the editor mapped, copied and scaled. It is now refused from the declared size
    // before a pixel is decoded, and the thumbnail is the sensor's picture. (A child's peak memory
    // cannot show it here: a child started with vfork counts this process's peak as its own.)
    void previewDeclaringAHugeSize_data()
    {
        QTest::addColumn<quint32>("directorySide");
        QTest::newRow("declared in the JPEG") << 32u;
        QTest::newRow("declared in the directory too") << 65500u;
    }

    void previewDeclaringAHugeSize()
    {
        QFETCH(quint32, directorySide);
        const QString path = m_dir.filePath(QStringLiteral("preview-%1.dng").arg(directorySide));
        QVERIFY(writeDngWithJpegPreview(path, jpegDeclaring(65500, 65500), directorySide, directorySide));
        QVERIFY(QFileInfo(path).size() < 16 * 1024);

        const RawProcess::Result result = RawProcess::thumbnail(path, QSize(200, 150));
        QCOMPARE(int(result.outcome), int(RawProcess::Outcome::Replied));
        QCOMPARE(int(result.reply.status), int(RawProtocol::Done));
        QCOMPARE(QSize(result.reply.width, result.reply.height), QSize(64, 48));
        QCOMPARE(result.data.size(), 64 * 48 * 3);
        QCOMPARE(RawThumbnailReader::read(path, QSize(200, 150)).size(), QSize(64, 48));
    }

    // An honest 1600 x 1200 preview comes back reduced by the helper to a whole fraction of it
    // that still covers what was asked for, not whole.
    void previewReducedToTheCover()
    {
        QImage picture(1600, 1200, QImage::Format_RGB888);
        picture.fill(QColor(200, 60, 30));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPG", 95));
        const QString path = m_dir.filePath(QStringLiteral("preview.dng"));
        QVERIFY(writeDngWithJpegPreview(path, jpeg, 1600, 1200));

        const RawProcess::Result result = RawProcess::thumbnail(path, QSize(80, 60));
        QCOMPARE(int(result.outcome), int(RawProcess::Outcome::Replied));
        // An eighth in the DCT (200 x 150), then boxes of two.
        QCOMPARE(QSize(result.reply.width, result.reply.height), QSize(100, 75));
        const QImage thumbnail = RawThumbnailReader::read(path, QSize(150, 150));
        QCOMPARE(thumbnail.size(), QSize(200, 150));
        QVERIFY(TestSupport::maxChannelDifference(thumbnail, TestSupport::solidImage(200, 150, QColor(200, 60, 30))) <= 6);
    }
};

TESSARO_TEST_MAIN(TestRawReply)
#include "tst_rawreply.moc"
