/*
 * Drives the real MainWindow with simulated input and checks what the services behind it do in
 * response. One test clicks the batch button and answers the file dialog from a timer; the other
 * pastes an image and reads back the PNG left in the cache folder. The working directory is
 * switched to the binary folder for the whole run and restored at the end.
 */
#include "testsupport.h"

#include <QClipboard>
#include <QFileDialog>
#include <QPushButton>
#include <QSettings>

#include "app/globals.h"
#include "engine/engine.h"
#include "engine/mainwindowlinks.h"
#include "shell/mainwindow.h"
#include "shell/modepanel.h"

#include "ui_mainwindow.h"

// The engine's services reached through the real main window, driven offscreen.
class TestWindowServices : public QObject {
    Q_OBJECT
private:
    QString savedCurrent;

    // Ends in a slash, so a file name can be appended to it directly.
    QString cacheFolder() const { return Engine::instance()->appDataPath() + QStringLiteral("cache/"); }

private slots:
    void initTestCase()
    {
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
    }
    void cleanupTestCase() { QDir::setCurrent(savedCurrent); }

    // The mode bar's batch button starts the launcher: its photo dialog opens over the window.
    void batchButtonRunsTheLauncher()
    {
        QSettings().clear();
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *button = window.form()->modePanel->findChild<QPushButton *>(QStringLiteral("batchProcessingBtn"));
        QVERIFY(button);

        QString title;
        QWidget *parent = nullptr;
        // The dialog has to be answered while the click is still being handled, so this timer
        // polls for it every 20 ms from inside the dialog's own event loop.
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            title = dialog->windowTitle();
            parent = dialog->parentWidget();
            dialog->reject();
        });
        answer.start(20);
        QTest::mouseClick(button, Qt::LeftButton);
        answer.stop();

        QCOMPARE(title, QStringLiteral("Open images"));
        QCOMPARE(parent, &window);
        QVERIFY(!QSettings().contains(QStringLiteral("lastBatch")));
    }

    // Ctrl+V stores the clipboard picture in the cache and hands it to the window's open command.
    void pasteOpensTheClipboardPicture()
    {
        // Pictures left from an earlier run would break the count of one below.
        QDir(cacheFolder()).removeRecursively();
        const QImage picture = TestSupport::gradientImage(20, 10);
        QGuiApplication::clipboard()->setImage(picture);
        {
            MainWindow window;
            QVERIFY(mainWindowLinks().openImageAction);
            window.show();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);

            const QStringList stored = QDir(cacheFolder()).entryList({QStringLiteral("clipboard_*.png")}, QDir::Files);
            QCOMPARE(stored.size(), 1);
            // QImage comparison takes the format into account, and a PNG may load in another one,
            // hence the conversion.
            QCOMPARE(QImage(cacheFolder() + stored.first()).convertToFormat(QImage::Format_RGB888), picture);
        }
        // The window's links go with it.
        QVERIFY(!mainWindowLinks().openImageAction);
    }
};

TESSARO_TEST_MAIN(TestWindowServices)
#include "tst_windowservices.moc"
