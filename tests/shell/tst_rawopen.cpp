// A RAW helper that never answers, in the real main window: the open waits in a busy box whose
// Cancel is answered while the helpers run, and ends them; closing the window ends the folder
// strip's helpers before close() returns. The stand-in helper notes each start's process id.
#include "testsupport.h"
#include "mainwindowfixture.h"

#include "app/appconfig.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "engine/opencancel.h"
#include "gui/loadingdialog.h"
#include "io/rawprocess.h"
#include "notices/socialpoll.h"
#include "shell/mainwindow.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include <memory>

#include "modalanswer.h"

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// "<command>-<pid>" of every start of the stand-in so far.
QStringList started(const QTemporaryDir &helperDir)
{
    return QDir(helperDir.filePath(QStringLiteral("started"))).entryList(QDir::Files, QDir::Name);
}

// True while a noted start's process still exists (a zombie included).
bool alive(const QString &start)
{
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(start.section(QLatin1Char('-'), -1)));
}

bool anyAlive(const QStringList &starts, const QString &command = QString())
{
    for (const QString &start : starts)
        if ((command.isEmpty() || start.startsWith(command + QLatin1Char('-'))) && alive(start))
            return true;
    return false;
}

} // namespace

class TestRawOpen : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QTemporaryDir helperDir;
    std::unique_ptr<MainWindow> window;

    void stageHelper(const QByteArray &mode)
    {
        QDir(helperDir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(helperDir.filePath(QStringLiteral("started"))));
        QVERIFY(QFile::link(QStringLiteral(RAW_LIAR_PATH), helperDir.filePath(QLatin1String(RawProtocol::HelperName))));
        QVERIFY(writeBytes(helperDir.filePath(QStringLiteral("mode")), mode));
        RawProcess::setHelperDirectory(helperDir.path());
    }

    QString photo(const QString &subfolder, const QString &name)
    {
        QDir(folder.path()).mkpath(subfolder);
        const QString path = folder.filePath(subfolder + QLatin1Char('/') + name);
        TestSupport::gradientImage(120, 90).save(path);
        return path;
    }

private slots:
    void init()
    {
        QSettings().clear();
        QVERIFY(MainWindowStage::show(window, QSize(1000, 700)));
    }

    void cleanup()
    {
        MainWindowStage::tearDown(window);
        RawProcess::setHelperDirectory(QStringLiteral(TEST_BIN_DIR));
    }

    void openIsCancelledWhileTheWindowAnswers()
    {
        Engine *engine = Engine::instance();
        const QString good = photo(QStringLiteral("good"), QStringLiteral("good.png"));
        window->openImageAction(good);
        QVERIFY(engine->currentDocument());
        const QString title = window->windowTitle();

        // The decode and the camera data never come; a thumbnail would.
        stageHelper("hangdecode");
        QDir(folder.path()).mkpath(QStringLiteral("raw"));
        const QString raw = folder.filePath(QStringLiteral("raw/stuck.dng"));
        QVERIFY(writeBytes(raw, QByteArray("II*\0", 4) + QByteArray(64, '\0')));

        // Cancel is clicked once the box's own loop runs and the decode's helper is there; until
        // then the window goes on answering this timer.
        bool clicked = false;
        const int outerLevel = QThread::currentThread()->loopLevel();
        QTimer clicker;
        connect(&clicker, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<LoadingDialog *>(QApplication::activeModalWidget());
            if (clicked || !dialog || !dialog->isVisible() || QThread::currentThread()->loopLevel() <= outerLevel
                || !anyAlive(started(helperDir), QStringLiteral("decode")))
                return;
            clicked = true;
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButton")), Qt::LeftButton);
        });
        clicker.start(20);
        ModalAnswer<QMessageBox> warning([](QMessageBox *box) { box->buttons().first()->click(); });
        window->openImageAction(raw);

        QVERIFY(clicked);
        const QStringList starts = started(helperDir);
        QVERIFY2(starts.filter(QStringLiteral("decode-")).size() == 1, qPrintable(starts.join(' ')));
        QVERIFY2(!anyAlive(starts, QStringLiteral("decode")) && !anyAlive(starts, QStringLiteral("meta")),
                 qPrintable(starts.join(' ')));
        // A cancel is no failure to report; the photo that was open stays.
        QVERIFY(EngineOpen::lastOpenCancelled());
        QVERIFY(!warning.done);
        QCOMPARE(engine->currentDocument()->path, good);
        QCOMPARE(window->windowTitle(), title);
    }

    void closingEndsTheStripsHelpers()
    {
        stageHelper("hang");
        const QString good = photo(QStringLiteral("strip"), QStringLiteral("good.png"));
        QVERIFY(writeBytes(folder.filePath(QStringLiteral("strip/a.dng")), QByteArray("II*\0", 4)));
        QVERIFY(writeBytes(folder.filePath(QStringLiteral("strip/b.dng")), QByteArray("II*\0", 4)));
        window->openImageAction(good);
        QVERIFY(Engine::instance()->currentDocument());
        QTRY_VERIFY_WITH_TIMEOUT(anyAlive(started(helperDir), QStringLiteral("thumb")), 30000);

        ModalAnswer<SocialPoll> poll(
            [](SocialPoll *dialog) { QTest::mouseClick(dialog->findChild<QPushButton *>("spCloseButton"), Qt::LeftButton); });
        QVERIFY(window->close());
        const QStringList starts = started(helperDir);
        QVERIFY2(!anyAlive(starts), qPrintable(starts.join(' ')));
        QCOMPARE(RawProcess::running(), 0);
    }
};

TESSARO_TEST_MAIN(TestRawOpen)
#include "tst_rawopen.moc"
