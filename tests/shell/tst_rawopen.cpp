// A RAW helper that never answers, in the real main window: the open, and the cut-out's own
// background picture, wait in a busy box whose Cancel is answered while the helpers run, and ends
// them; closing the window ends the folder strip's helpers before close() returns. The stand-in
// helper notes each start's process id.
#include "testsupport.h"
#include "mainwindowfixture.h"

#include "app/appconfig.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "engine/opencancel.h"
#include "gui/loadingdialog.h"
#include "io/rawprocess.h"
#include "notices/socialpoll.h"
#include "panels/compositionwidget.h"
#include "panels/fgextractwidget.h"
#include "presets/toolmode.h"
#include "shell/mainwindow.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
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

// Clicks the busy box's Cancel once the box's own loop runs and a helper of `command` is there;
// until then the window goes on answering its timer.
class BusyBoxCancel : public QObject {
public:
    BusyBoxCancel(const QTemporaryDir &helperDir, const QString &command)
        : outerLevel(QThread::currentThread()->loopLevel())
    {
        connect(&timer, &QTimer::timeout, this, [this, &helperDir, command] {
            auto *dialog = qobject_cast<LoadingDialog *>(QApplication::activeModalWidget());
            if (clicked || !dialog || !dialog->isVisible() || QThread::currentThread()->loopLevel() <= outerLevel
                || !anyAlive(started(helperDir), command))
                return;
            clicked = true;
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("pushButton")), Qt::LeftButton);
        });
        timer.start(20);
    }
    bool clicked = false;

private:
    const int outerLevel;
    QTimer timer;
};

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
        RawProcess::setDeadlines(0, 0, 0);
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

        BusyBoxCancel cancel(helperDir, QStringLiteral("decode"));
        ModalAnswer<QMessageBox> warning([](QMessageBox *box) { box->buttons().first()->click(); });
        window->openImageAction(raw);

        QVERIFY(cancel.clicked);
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

    // The cut-out's own picture is a RAW file whose helper hangs: the box's Cancel ends it and
    // leaves the background step as it was; an answering helper's picture becomes the background.
    void ownBackgroundPictureDecodesBehindTheBusyBox()
    {
        Engine *engine = Engine::instance();
        QSettings().setValue(QStringLiteral("MediaInfoDialog/Foreground Extraction"), true);
        window->openImageAction(photo(QStringLiteral("cut"), QStringLiteral("photo.png")));
        QVERIFY(engine->currentDocument());
        emit window->findChild<CompositionWidget *>()->fgExtractButtonClicked();
        QCOMPARE(engine->mode(), int(ToolMode::FgExtract));
        auto *panel = window->findChild<FgExtractWidget *>();
        QVERIFY(panel);
        const auto fg = [engine]() -> FgExtractPreset & { return engine->currentDocument()->preset.fgExtractPreset; };
        {
            // Both kinds of strokes, then a block of the photo as the object: the background step.
            QPainter painter(&fg().lines);
            painter.fillRect(QRect(50, 50, 20, 20), QColor(0, 255, 0));
            painter.fillRect(QRect(900, 50, 20, 20), QColor(255, 0, 0));
        }
        fg().compressLines();
        panel->nextStep();
        fg().maskPainted.fill(0);
        QPainter(&fg().maskPainted).fillRect(QRect(30, 20, 40, 40), Qt::white);
        panel->nextStep();
        QCOMPARE(panel->step(), 2);
        QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("imageButton")), Qt::LeftButton);
        QVERIFY(panel->catalogOpen());
        auto *tiles = panel->findChild<QListWidget *>(QStringLiteral("previewWidget"));
        QListWidgetItem *own = nullptr;
        for (auto it = panel->backgroundNames.cbegin(); it != panel->backgroundNames.cend(); ++it)
            if (it.value() == QLatin1String("___custom___"))
                own = it.key();
        QVERIFY(own);

        QDir(folder.path()).mkpath(QStringLiteral("raw"));
        const QString raw = folder.filePath(QStringLiteral("raw/backdrop.dng"));
        QVERIFY(writeBytes(raw, QByteArray("II*\0", 4) + QByteArray(64, '\0')));
        const auto chooseRaw = [&raw](QFileDialog *dialog) {
            // Typed, as selectFile leaves the name box alone once it has the focus.
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(raw);
            static_cast<QDialog *>(dialog)->accept();
        };
        const Preset before = engine->currentDocument()->preset;

        // A decode on the window's own thread would end at this deadline, with a warning.
        RawProcess::setDeadlines(20000, 0, 0);
        stageHelper("hangdecode");
        {
            ModalAnswer<QFileDialog> choose(chooseRaw);
            BusyBoxCancel cancel(helperDir, QStringLiteral("decode"));
            ModalAnswer<QMessageBox> warning([](QMessageBox *box) { box->buttons().first()->click(); });
            QTest::mouseClick(tiles->viewport(), Qt::LeftButton, Qt::NoModifier, tiles->visualItemRect(own).center());
            QVERIFY(choose.done);
            QVERIFY(cancel.clicked);
            const QStringList starts = started(helperDir);
            QVERIFY2(!anyAlive(starts), qPrintable(starts.join(' ')));
            QVERIFY(!warning.done);
        }
        const Preset &now = engine->currentDocument()->preset;
        QVERIFY(now.isEqual(before, true, true, true));
        QCOMPARE(now.fgExtractPreset.bgPath, before.fgExtractPreset.bgPath);
        QCOMPARE(now.fgExtractPreset.toneMode, before.fgExtractPreset.toneMode);
        QCOMPARE(now.mainImg.size(), before.mainImg.size());
        QVERIFY(panel->catalogOpen());

        // The stand-in's 16 x 16 picture.
        stageHelper("honest");
        {
            ModalAnswer<QFileDialog> choose(chooseRaw);
            QTest::mouseClick(tiles->viewport(), Qt::LeftButton, Qt::NoModifier, tiles->visualItemRect(own).center());
            QVERIFY(choose.done);
        }
        QCOMPARE(fg().bgPath, raw);
        QCOMPARE(fg().toneMode, 1);
        QCOMPARE(engine->currentDocument()->preset.mainImg.size(), QSize(16, 16));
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
