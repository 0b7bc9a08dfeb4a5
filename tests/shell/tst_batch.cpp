/*
 * Runs BatchCommand::run() from start to finish, with a timer answering its modal file dialogs in
 * place of a user. Since run() blocks in nested event loops, a test first builds a DialogAnswerer
 * holding its answers in order, then calls run(), and afterwards compares the recorded dialogs,
 * the QSettings keys lastBatch and lastSave, and the paths sent to the popup link. DialogSpy
 * catches the progress dialog through an application-wide event filter. The photos and the parent
 * window are made once; init() renews the picture folder and the link callbacks, while each test
 * clears QSettings itself.
 */
#include "testsupport.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>

#include <functional>

#include "app/globals.h"
#include "engine/engine.h"
#include "shell/batchcommand.h"
#include "engine/mainwindowlinks.h"
#include "algorithms/restorelib.h"
#include "shell/batchloadingdialog.h"

namespace {

using Answer = std::function<void(QFileDialog *)>;

// Answers the file dialogs the launcher opens, one answer per dialog, from a timer: records each
// dialog's title and starting folder first.
class DialogAnswerer : public QObject {
public:
    struct Seen {
        QString title;
        QString folder;
        QString name; // the file-name box
    };

    explicit DialogAnswerer(QList<Answer> answers) : m_answers(std::move(answers))
    {
        // Timers keep firing inside a modal dialog's own event loop, which is how the answer gets
        // in while run() is still blocked.
        connect(&m_timer, &QTimer::timeout, this, &DialogAnswerer::poll);
        m_timer.start(20);
    }

    QVector<Seen> seen;

private:
    void poll()
    {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // An answered dialog may still be the active modal widget at the next tick. Without the
        // mark it would use up the answer meant for the dialog after it.
        if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool())
            return;
        dialog->setProperty("answered", true);
        // This is the object name of the name box in Qt's own widget dialog. If it is not found,
        // an empty name is recorded.
        const auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // Must come before the answer runs, because the answers change the dialog's folder.
        seen.append({dialog->windowTitle(), dialog->directory().absolutePath(), name ? name->text() : QString()});
        // A dialog beyond the expected ones is turned down, so run() can return and the test fails
        // on the count of `seen` instead of hanging.
        if (m_answers.isEmpty())
            dialog->reject();
        else
            m_answers.takeFirst()(dialog);
    }

    QList<Answer> m_answers;
    QTimer m_timer;
};

Answer choosePhotos(const QString &folder, const QStringList &names)
{
    return [folder, names](QFileDialog *dialog) {
        // The names typed below are relative, so the folder has to be set first for them to
        // resolve.
        dialog->setDirectory(folder);
        QStringList quoted;
        // Qt's dialog reads several files from one box as quoted names parted by spaces: "b.jpg"
        // "a.jpg".
        for (const QString &name : names)
            quoted << QLatin1Char('"') + name + QLatin1Char('"');
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(quoted.join(' '));
        // accept() is protected in QFileDialog but public in QDialog, hence the cast; being
        // virtual, the call still reaches the file dialog.
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog's own accept checks the choice
    };
}

Answer chooseFolder(const QString &folder)
{
    return [folder](QFileDialog *dialog) {
        dialog->setDirectory(folder);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog's own accept checks the choice
    };
}

// Records the batch dialog as it is shown (it may close again before any timer runs).
class DialogSpy : public QObject {
public:
    // The filter sits on the application because the dialog is created inside run(), where a test
    // cannot get hold of it beforehand.
    DialogSpy() { qApp->installEventFilter(this); }
    ~DialogSpy() override { qApp->removeEventFilter(this); }

    bool shown = false;
    QString title;
    QPoint pos;
    QSize size;
    QWidget *parent = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<BatchLoadingDialog *>(watched);
        // Only the first show is kept. The values are copied at once, as the dialog may be gone
        // when the test compares them; `parent` is kept as a pointer for comparison.
        if (dialog && event->type() == QEvent::Show && !shown) {
            shown = true;
            title = dialog->windowTitle();
            pos = dialog->pos();
            size = dialog->size();
            parent = dialog->parentWidget();
        }
        return false;
    }
};

Answer cancel()
{
    return [](QFileDialog *dialog) { dialog->reject(); };
}

} // namespace

class TestBatch : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Has no Qt parent, so cleanupTestCase() deletes it.
    QWidget *m_window = nullptr;
    QString m_photos;
    QString m_out;
    QString m_pictures;
    // The flag of each openFileFilter call, in order, so a test can check both the value and the
    // number of calls.
    QList<bool> m_filterArguments;
    QStringList m_popups;

    QString photo(const QString &name) const { return m_photos + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_photos = m_dir.filePath(QStringLiteral("photos"));
        m_out = m_dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(m_photos));
        QVERIFY(QDir().mkpath(m_out));
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            QVERIFY(TestSupport::gradientImage(8, 8).save(photo(QLatin1String(name))));
        // value(0) gives an empty string if the system names no such folder, which the next check
        // catches.
        m_pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation).value(0);
        QVERIFY(!m_pictures.isEmpty());
        // One test deletes this folder with all it holds, so it must lie inside the tests' own
        // home and not the user's.
        QVERIFY(m_pictures.startsWith(TestSupport::homeDir()));
        QVERIFY(QDir().mkpath(m_pictures));

        m_window = new QWidget;
        // A fixed position and size, from which the expected place of the progress dialog is
        // worked out later.
        m_window->setGeometry(100, 50, 800, 600);
        mainWindowInstance = m_window;
    }

    void cleanupTestCase()
    {
        // Cleared before the delete, so the global never points at a destroyed window.
        mainWindowInstance = nullptr;
        delete m_window;
        // The links hold lambdas that capture this test object, so they must go before it does.
        resetMainWindowLinks();
    }

    void init()
    {
        // firstUseWithoutPicturesStartsAtHome() removes the folder; making it again keeps the
        // tests independent of their order.
        QVERIFY(QDir().mkpath(m_pictures));
        m_filterArguments.clear();
        m_popups.clear();
        MainWindowLinks &links = mainWindowLinks();
        links.openFileFilter = [this](QWidget *parent, bool flag) {
            Q_ASSERT(parent == m_window);
            m_filterArguments << flag;
            return QStringLiteral("Images (*.jpg *.png)");
        };
        links.showInExplorerPopup = [this](const QString &path) { m_popups << path; };
    }

    void firstUseStartsInPictures()
    {
        QSettings().clear();
        DialogSpy spy;
        // Two answers for two dialogs: pick a photo, then turn down the folder.
        DialogAnswerer answerer({choosePhotos(m_photos, {"a.jpg"}), cancel()});

        BatchCommand::run(Engine::instance(), mainWindowInstance);

        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen[0].title, QStringLiteral("Open images"));
        QCOMPARE(answerer.seen[0].folder, m_pictures);
        QCOMPARE(answerer.seen[0].name, QString());
        QCOMPARE(answerer.seen[1].title, QStringLiteral("Choose folder for saving..."));
        QCOMPARE(answerer.seen[1].folder, m_pictures);
        QCOMPARE(m_filterArguments, QList<bool>({false}));
        // Cancelling the folder dialog keeps only the photo choice.
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("lastBatch")).toString(), photo("a.jpg"));
        // The photo choice is stored as soon as it is made, the output folder only once it is
        // accepted.
        QVERIFY(!settings.contains(QStringLiteral("lastSave")));
        QVERIFY(!spy.shown);
        QVERIFY(m_popups.isEmpty());
    }

    // A fresh home without a picture folder: both dialogs open in the home folder, and the photo
    // dialog's file-name box stays empty (it opened in the program's folder with "Pictures" there).
    void firstUseWithoutPicturesStartsAtHome()
    {
        QSettings().clear();
        QVERIFY(QDir(m_pictures).removeRecursively());
        DialogAnswerer answerer({choosePhotos(m_photos, {"a.jpg"}), cancel()});

        BatchCommand::run(Engine::instance(), mainWindowInstance);

        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen[0].folder, QDir::homePath());
        QCOMPARE(answerer.seen[0].name, QString());
        QCOMPARE(answerer.seen[1].folder, QDir::homePath());
        QCOMPARE(answerer.seen[1].name, QString());
    }

    void cancelledPhotosStoreNothing()
    {
        QSettings().clear();
        DialogAnswerer answerer({cancel()});
        BatchCommand::run(Engine::instance(), mainWindowInstance);
        QCOMPARE(answerer.seen.size(), 1);
        QSettings settings;
        QVERIFY(!settings.contains(QStringLiteral("lastBatch")));
        QVERIFY(!settings.contains(QStringLiteral("lastSave")));
    }

    void batchRunsAndRemembersTheFolder()
    {
        QSettings().clear();
        // The batch runs for real through the colorizer plugin and the shipped model.
        setPluginsFolder(QStringLiteral(TEST_BIN_DIR "/plugins"));
        // The working directory belongs to the whole process, so it is kept here and put back once
        // the batch has run.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        DialogSpy spy;
        {
            // The inner block ends this answerer before `again` is made. Were both alive, this
            // one, out of answers, could reject the dialogs meant for the other.
            DialogAnswerer answerer({choosePhotos(m_photos, {"b.jpg", "a.jpg"}), chooseFolder(m_out)});
            BatchCommand::run(Engine::instance(), mainWindowInstance);
            QCOMPARE(answerer.seen.size(), 2);
        }
        QDir::setCurrent(previous);
        setPluginsFolder(QString());

        QSettings settings;
        // b.jpg was typed first, though a.jpg sorts before it: the first chosen photo is the one
        // remembered.
        QCOMPARE(settings.value(QStringLiteral("lastBatch")).toString(), photo("b.jpg"));
        // Stored as the dialog gave it, without a trailing separator.
        QCOMPARE(settings.value(QStringLiteral("lastSave")).toString(), m_out);

        QVERIFY(spy.shown);
        QCOMPARE(spy.title, QStringLiteral("Wait, your photo is processing"));
        QCOMPARE(spy.parent, m_window);
        // Centred over the main window (integer halves).
        QCOMPARE(spy.size, QSize(425, 165));
        // With the window at (100, 50) and 800 by 600 in size: 425 / 2 = 212 and 165 / 2 = 82, so
        // the dialog belongs at (288, 268).
        QCOMPARE(spy.pos, QPoint(m_window->x() + 400 - 212, m_window->y() + 300 - 82));
        // An image that is missing or cannot be read loads as null, so this checks both; the name
        // is passed on to tell which one failed.
        for (const char *name : {"a_colorized.jpg", "b_colorized.jpg"})
            QVERIFY2(!QImage(m_out + QLatin1Char('/') + QLatin1String(name)).isNull(), name);
        // Accepted: the folder is offered.
        QCOMPARE(m_popups, QStringList({m_out + QLatin1Char('/')}));
        m_popups.clear();

        // The next run starts at the last photo's folder and at the chosen output folder.
        DialogAnswerer again({choosePhotos(m_photos, {"c.jpg"}), cancel()});
        BatchCommand::run(Engine::instance(), mainWindowInstance);
        QCOMPARE(again.seen.size(), 2);
        QCOMPARE(again.seen[0].folder, m_photos);
        QCOMPARE(again.seen[1].folder, m_out);
        // This run's folder dialog was cancelled, so lastBatch moves on to c.jpg while lastSave
        // keeps the folder of the run before.
        QCOMPARE(QSettings().value(QStringLiteral("lastBatch")).toString(), photo("c.jpg"));
        QCOMPARE(QSettings().value(QStringLiteral("lastSave")).toString(), m_out);
        QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    }
};

TESSARO_TEST_MAIN(TestBatch)
#include "tst_batch.moc"
