// The folder strip: its window over large folders, placeholders and thumbnails, removal to the
// trash, the edited badge, and the strip inside the real main window.
#include "testsupport.h"
#include "documents.h"

#include "../io/iofixtures.h"
#include "modalanswer.h"

#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/yesnodialog.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/rawpresetwidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "shell/preview.h"
#include "shell/viewcontrolpanel.h"

#include "ui_mainwindow.h"
#include "ui_viewcontrolpanel.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Bounds a hang, not a speed: a busy machine takes far longer than a quiet one.
const int kWait = 120000;

QByteArray pngBytes(QColor color)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TestSupport::solidImage(16, 12, color).save(&buffer, "PNG");
    return bytes;
}

// `count` small PNGs named p0000.png ..., oldest first.
QString makeFolder(const QString &path, int count, QColor color = Qt::blue)
{
    QDir().mkpath(path);
    const QByteArray bytes = pngBytes(color);
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < count; ++i) {
        QFile file(path + QStringLiteral("/p%1.png").arg(i, 4, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(bytes);
        file.flush();
        file.setFileTime(start.addSecs(i), QFileDevice::FileModificationTime);
    }
    return path;
}

int flagsOf(QListWidgetItem *item)
{
    return item ? int(item->flags()) : -1;
}

void rightClick(QListWidget *list, QPoint pos)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, list->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(list->viewport(), &event);
}

} // namespace

// The strip shown, the CPU view, and the executable's folder as the working folder (the
// window finds its data there) for as long as a window test runs.
struct WindowRoad {
    const QString saved = QDir::currentPath();
    bool inBinDir = false;
    WindowRoad()
    {
        QSettings().setValue(QStringLiteral("previewWidgetVisible"), true);
        AppConfig::instance().useGpu = false;
        inBinDir = QDir::setCurrent(QStringLiteral(TEST_BIN_DIR));
    }
    ~WindowRoad() { QDir::setCurrent(saved); }
};

class TestFileStrip : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;
    std::unique_ptr<Preview> strip;

    Preview *makeStrip(int window = 2000)
    {
        strip = std::make_unique<Preview>();
        strip->connectControls(QStringLiteral("://resources/dummyPreview.png"),
                               QStringLiteral("://resources/editedPreview.png"), 80, 60, window, 1);
        strip->resize(900, 92);
        strip->show();
        return strip.get();
    }

    bool loaded(Preview *s, int files)
    {
        return s->files().size() == files && s->runningLoaders() == 0;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void cleanup() { strip.reset(); }

    void smallFolder()
    {
        const QString folder = makeFolder(dir.filePath("hundred"), 100);
        Preview *s = makeStrip();
        QCOMPARE(s->height(), 92);
        QCOMPARE(s->carousel()->iconSize(), QSize(80, 60));
        s->loadFolder(folder);
        QCOMPARE(s->carousel()->count(), 100);
        QCOMPARE(flagsOf(s->carousel()->item(0)), Preview::kPlaceholderFlags);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(s, 100), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(flagsOf(s->carousel()->item(99)), Preview::kThumbnailFlags, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(s->listingThread() == nullptr && s->listingWorker() == nullptr, kWait);

        // The same folder in another spelling is not listed again.
        QString other = folder;
        other.replace(QLatin1Char('/'), QLatin1Char('\\'));
        s->loadFolder(other);
        s->loadFolder(folder + QLatin1Char('/'));
        QVERIFY(s->listingThread() == nullptr);
        QCOMPARE(flagsOf(s->carousel()->item(0)), Preview::kThumbnailFlags);

        // Both ends move nothing.
        s->selectFile(folder + "/p0099.png");
        QCOMPARE(s->carousel()->currentRow(), 99);
        QVERIFY(!s->hasNextItem());
        s->setNextCurrentItem();
        QCOMPARE(s->windowStartIndex(), 0);
        s->selectFile(folder + "/p0000.png");
        QVERIFY(!s->hasPreviousItem());
        QCOMPARE(s->windowStartIndex(), 0);
        QCOMPARE(s->carousel()->count(), 100);

        // Removing a file of a folder that fits shrinks the window; the file goes to the trash.
        s->selectFile(folder + "/p0010.png");
        s->removeFromDisk();
        QCOMPARE(s->carousel()->count(), 99);
        QCOMPARE(s->windowItemCount(), 99);
        QVERIFY(!QFile::exists(folder + "/p0010.png"));
        QVERIFY(!s->files().contains("p0010.png"));
        QVERIFY(QFile::exists(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                              + "/Trash/files/p0010.png"));
        QVERIFY(!QFile::exists(QDir::current().filePath("files")));
    }

    void windowOverLargeFolder()
    {
        const QString folder = makeFolder(dir.filePath("large"), 5000);
        Preview *s = makeStrip();
        s->loadFolder(folder);
        QCOMPARE(s->carousel()->count(), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(s, 5000), kWait);
        const QStringList files = s->files();

        s->selectFile(folder + QLatin1Char('/') + files.at(3000));
        QCOMPARE(s->windowStartIndex(), 1005);
        QCOMPARE(s->carousel()->currentRow(), 1995);
        s->selectFile(folder + QLatin1Char('/') + files.at(100));
        QCOMPARE(s->windowStartIndex(), 95);
        QCOMPARE(s->carousel()->currentRow(), 5);
        QCOMPARE(s->carousel()->count(), 2000);

        // The scroll handle at the right end slides the window by 5.
        QScrollBar *bar = s->carousel()->horizontalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 10, kWait);
        s->updateItemForScroll(bar->maximum());
        QCOMPARE(bar->value(), bar->maximum() - 1);
        QCOMPARE(s->windowStartIndex(), 100);

        // Removal inside the window while it starts above 0 but far from the end: one placeholder
        // is appended at the end and then filled.
        QTRY_VERIFY_WITH_TIMEOUT(s->runningLoaders() == 0, kWait);
        s->carousel()->setCurrentRow(10);
        const QString removed = files.at(110);
        s->removeFromDisk();
        QCOMPARE(s->files().size(), 4999);
        QVERIFY(!s->files().contains(removed));
        QCOMPARE(s->carousel()->count(), 2000);
        QCOMPARE(s->windowStartIndex(), 100);
        QTRY_COMPARE_WITH_TIMEOUT(flagsOf(s->carousel()->item(1999)), Preview::kThumbnailFlags, kWait);

        // At the folder's end: a placeholder at row 0, the window start lowered.
        s->selectFile(folder + QLatin1Char('/') + s->files().last());
        QTRY_VERIFY_WITH_TIMEOUT(s->runningLoaders() == 0, kWait);
        const int start = s->windowStartIndex();
        QCOMPARE(start, 4999 - 2000);
        s->removeFromDisk();
        QCOMPARE(s->windowStartIndex(), start - 1);
        QCOMPARE(flagsOf(s->carousel()->item(0)), Preview::kPlaceholderFlags);
        QCOMPARE(s->carousel()->count(), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(flagsOf(s->carousel()->item(0)), Preview::kThumbnailFlags, kWait);
    }

    void contextMenu()
    {
        const QString folder = makeFolder(dir.filePath("menu"), 3);
        Preview *s = makeStrip();
        QListWidget *list = s->carousel();
        s->loadFolder(folder);
        QTRY_COMPARE_WITH_TIMEOUT(flagsOf(list->item(2)), Preview::kThumbnailFlags, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(list->visualItemRect(list->item(1)).isValid(), kWait);

        // On a thumbnail: the menu with its two actions.
        QStringList actions;
        QTimer::singleShot(100, this, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *action : menu->actions())
                    actions << action->text();
                menu->close();
            }
        });
        rightClick(list, list->visualItemRect(list->item(1)).center());
        QCOMPARE(actions, QStringList({"Show in catalog", "Remove from disk"}));

        // On a placeholder: nothing.
        list->item(2)->setFlags(Qt::ItemFlags(Preview::kPlaceholderFlags));
        bool menuShown = false;
        QTimer::singleShot(100, this, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                menuShown = true;
                menu->close();
            }
        });
        rightClick(list, list->visualItemRect(list->item(2)).center());
        QTest::qWait(200);
        QVERIFY(!menuShown);

        // On empty space: the current item loses its selection.
        list->setCurrentRow(0);
        QVERIFY(list->item(0)->isSelected());
        rightClick(list, QPoint(list->viewport()->width() - 3, 3));
        QVERIFY(!list->item(0)->isSelected());
    }

    void editedBadge()
    {
        const QString folder = makeFolder(dir.filePath("badge"), 2, Qt::blue);
        const QString badge = dir.filePath("badge.png");
        QVERIFY(TestSupport::solidImage(10, 8, Qt::red).save(badge));
        strip = std::make_unique<Preview>();
        Preview *s = strip.get();
        s->connectControls(QStringLiteral("://resources/dummyPreview.png"), badge, 80, 60, 2000, 1);
        // The resume store knows the second photo.
        connect(s, &Preview::checkIcon, this, [](const QString &path) { return path.endsWith("p0001.png"); });
        s->loadFolder(folder);
        QTRY_COMPARE_WITH_TIMEOUT(flagsOf(s->carousel()->item(1)), Preview::kThumbnailFlags, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(flagsOf(s->carousel()->item(0)), Preview::kThumbnailFlags, kWait);
        auto icon = [s](int row) { return s->carousel()->item(row)->icon().pixmap(80, 60).toImage(); };
        // Bottom-right corner of the badge 4 pixels in from the thumbnail's.
        QCOMPARE(icon(1).pixelColor(75, 55), QColor(Qt::red));
        QCOMPARE(icon(1).pixelColor(66, 48), QColor(Qt::red));
        QCOMPARE(icon(1).pixelColor(76, 56), QColor(Qt::blue));
        QCOMPARE(icon(1).pixelColor(65, 47), QColor(Qt::blue));
        QCOMPARE(icon(0).pixelColor(75, 55), QColor(Qt::blue));
        // The engine's call for a photo it has just stored.
        s->setEditedMark(folder + "/p0000.png", true);
        QCOMPARE(icon(0).pixelColor(75, 55), QColor(Qt::red));
    }

    void folderSwitchKeepsFoldersApart()
    {
        const QString first = makeFolder(dir.filePath("red"), 400, Qt::red);
        const QString second = makeFolder(dir.filePath("green"), 30, Qt::green);
        Preview *s = makeStrip();
        s->loadFolder(first);
        QTRY_VERIFY_WITH_TIMEOUT(s->files().size() == 400, kWait);
        // The photo is chosen before the new list has arrived.
        s->loadFolder(second);
        s->selectFile(second + "/p0020.png");
        QTRY_VERIFY_WITH_TIMEOUT(loaded(s, 30), kWait);
        QCOMPARE(s->carousel()->currentRow(), 20);
        QCOMPARE(s->carousel()->count(), 30);
        for (int row = 0; row < 30; ++row) {
            QTRY_COMPARE_WITH_TIMEOUT(flagsOf(s->carousel()->item(row)), Preview::kThumbnailFlags, kWait);
            const QImage icon = s->carousel()->item(row)->icon().pixmap(80, 60).toImage();
            QCOMPARE(icon.pixelColor(40, 30), QColor(Qt::green));
        }

        // A listing of another length than counted: window and items follow it.
        QStringList more = s->files();
        more << "extra1.png" << "extra2.png";
        s->getNameFiles(more);
        QCOMPARE(s->carousel()->count(), 32);
        QCOMPARE(s->windowItemCount(), 32);
        s->getNameFiles(more.mid(0, 5));
        QCOMPARE(s->carousel()->count(), 5);
        QTRY_VERIFY_WITH_TIMEOUT(s->runningLoaders() == 0, kWait);

        // A folder that does not exist leaves the strip empty.
        s->loadFolder(dir.filePath("nowhere"));
        QCOMPARE(s->carousel()->count(), 0);
        QVERIFY(!s->hasNextItem());
    }

    void failedTrashKeepsTheFile()
    {
        const QString folder = makeFolder(dir.filePath("locked"), 3);
        Preview *s = makeStrip();
        s->loadFolder(folder);
        QTRY_VERIFY_WITH_TIMEOUT(loaded(s, 3), kWait);
        s->carousel()->setCurrentRow(1);
        const QString name = s->files().at(1);
        QVERIFY(QFile::remove(folder + QLatin1Char('/') + name)); // gone behind the strip's back
        TestSupport::MessageCatcher log;
        s->removeFromDisk();
        QVERIFY(log.contains(QStringLiteral("can't move to trash")));
        QCOMPARE(s->carousel()->count(), 3);
        QVERIFY(s->files().contains(name));
    }

    // --- inside the main window ---

    void mainWindowRoad()
    {
        const QString folder = makeFolder(dir.filePath("five"), 5);
        const WindowRoad road;
        QVERIFY(road.inBinDir);
        {
            MainWindow window;
            window.noticesStarted = true;
            window.showNormal();
            window.resize(1200, 800);
            Preview *s = window.form()->previewWidget;
            window.openImageAction(folder + "/p0002.png");
            QVERIFY(s->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(loaded(s, 5), kWait);
            QCOMPARE(s->carousel()->currentRow(), 2);
            QTRY_COMPARE_WITH_TIMEOUT(flagsOf(s->carousel()->item(4)), Preview::kThumbnailFlags, kWait);
            QTRY_VERIFY_WITH_TIMEOUT(s->carousel()->visualItemRect(s->carousel()->item(4)).isValid(), kWait);
            Engine *engine = Engine::instance();

            // A click on a thumbnail opens its photo.
            QListWidget *list = s->carousel();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(4)).center());
            QTRY_COMPARE_WITH_TIMEOUT(engine->currentDocument()->path, folder + "/p0004.png", kWait);
            QCOMPARE(list->currentRow(), 4);

            // The strip's back button, and the window's own previous and next buttons.
            QTest::mouseClick(s->backButton(), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(engine->currentDocument()->path, folder + "/p0003.png", kWait);
            Ui::ViewControlPanel *bar = window.form()->viewControlPanel->form();
            QVERIFY(bar->rightFileButton->isEnabled());
            window.fileLeftButtonPressed();
            QTRY_COMPARE_WITH_TIMEOUT(engine->currentDocument()->path, folder + "/p0002.png", kWait);
            window.fileRightButtonPressed();
            QTRY_COMPARE_WITH_TIMEOUT(engine->currentDocument()->path, folder + "/p0003.png", kWait);
            window.fileRightButtonPressed();
            QTRY_COMPARE_WITH_TIMEOUT(engine->currentDocument()->path, folder + "/p0004.png", kWait);
            QVERIFY(!bar->rightFileButton->isEnabled());

            // Leaving an edited photo stores its state, and its thumbnail gets the badge.
            engine->currentDocument()->preset.saturation.value = 40;
            window.fileLeftButtonPressed();
            QTRY_COMPARE_WITH_TIMEOUT(engine->currentDocument()->path, folder + "/p0003.png", kWait);
            QVERIFY(engine->checkFileEdited(folder + "/p0004.png"));
            const QImage badged = list->item(4)->icon().pixmap(80, 60).toImage();
            const QColor orange = badged.pixelColor(64, 48);
            QVERIFY2(orange.red() > 200 && orange.blue() < 100, qPrintable(orange.name()));
            QCOMPARE(list->item(3)->icon().pixmap(80, 60).toImage().pixelColor(64, 48), QColor(Qt::blue));

            // A RAW photo brings up the real RAW profile dialog.
            const QString raw = folder + "/shot.dng";
            QVERIFY(IoFixtures::writeDng(raw, 1, true));
            bool shown = false;
            ModalAnswer<RawPresetWidget> answer([&](RawPresetWidget *dialog) {
                shown = dialog->isVisible();
                dialog->reject();
            });
            window.openImageAction(raw);
            QVERIFY(answer.done);
            QVERIFY(shown);
            QCOMPARE(engine->currentDocument()->path, raw);

            engine->waitRenderer();
            closeAllDocuments();
        }
    }

    // The previous and next buttons' "Left" and "Right" hold for the whole window, but a focused
    // slider or spin box keeps its arrow keys; on the view they still change the photo. Keys go
    // through the window, as the platform delivers them, to whatever has the focus.
    void arrowKeysInTheWindow()
    {
        const QString folder = makeFolder(dir.filePath("arrows"), 3);
        const WindowRoad road;
        QVERIFY(road.inBinDir);
        {
            MainWindow window;
            window.noticesStarted = true;
            window.showNormal();
            window.resize(1300, 900);
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            Engine *engine = Engine::instance();
            Preview *s = window.form()->previewWidget;
            Ui::ViewControlPanel *bar = window.form()->viewControlPanel->form();
            window.openImageAction(folder + "/p0001.png");
            QTRY_VERIFY_WITH_TIMEOUT(loaded(s, 3), kWait);
            QCOMPARE(s->carousel()->currentRow(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(bar->rightFileButton->isEnabled() && bar->leftFileButton->isEnabled(), kWait);

            auto press = [&window](Qt::Key key) { QTest::keyClick(window.windowHandle(), key); };
            auto focusOn = [](QWidget *widget) {
                widget->setFocus(Qt::MouseFocusReason);
                return QTest::qWaitFor([widget] { return widget->hasFocus(); }, kWait);
            };

            // A shortcut presses its button at once and clicks it a moment later.
            auto fired = [bar] { return bar->leftFileButton->isDown() || bar->rightFileButton->isDown(); };

            // The exposure slider steps, and no file button goes down.
            BasicCorrectionWidget *basic = window.findChild<ColorCorrectionWidget *>()->basicCorrectionWidget();
            auto *slider = basic->findChild<QSlider *>(QStringLiteral("exposureSlider"));
            QVERIFY(slider && slider->isVisible());
            QVERIFY(focusOn(slider));
            const int start = slider->value();
            press(Qt::Key_Right);
            QVERIFY(!fired());
            QCOMPARE(slider->value(), start + slider->singleStep());
            press(Qt::Key_Left);
            press(Qt::Key_Left);
            QVERIFY(!fired());
            QCOMPARE(slider->value(), start - slider->singleStep());

            // Its spin box: the arrows stay in the box too.
            auto *box = basic->findChild<QSpinBox *>(QStringLiteral("exposureSpinBox"));
            QVERIFY(box && box->isVisible());
            QVERIFY(focusOn(box));
            press(Qt::Key_Right);
            press(Qt::Key_Left);
            QVERIFY(!fired());
            QCOMPARE(s->carousel()->currentRow(), 1);
            QCOMPARE(engine->currentDocument()->path, folder + "/p0001.png");

            // On the view the arrows are the file navigation.
            QVERIFY(focusOn(window.cpuView));
            press(Qt::Key_Right);
            QVERIFY(bar->rightFileButton->isDown());
            QTRY_COMPARE_WITH_TIMEOUT(engine->currentDocument()->path, folder + "/p0002.png", kWait);
            QCOMPARE(s->carousel()->currentRow(), 2);
            QTRY_VERIFY_WITH_TIMEOUT(!fired() && bar->leftFileButton->isEnabled(), kWait);
            QVERIFY(focusOn(window.cpuView));
            // Back on the edited photo, its stored edit is taken up again.
            ModalAnswer<YesNoDialog> resume([](YesNoDialog *dialog) {
                dialog->findChild<QPushButton *>(QStringLiteral("yesButton"))->click();
            });
            press(Qt::Key_Left);
            QVERIFY(bar->leftFileButton->isDown());
            QTRY_COMPARE_WITH_TIMEOUT(engine->currentDocument()->path, folder + "/p0001.png", kWait);
            QTRY_VERIFY_WITH_TIMEOUT(resume.done, kWait);
            // The slider's steps were the edit of this photo.
            QTRY_COMPARE_WITH_TIMEOUT(engine->currentDocument()->preset.exposure.value, start - slider->singleStep(),
                                      kWait);
            QCOMPARE(slider->value(), start - slider->singleStep());

            engine->waitRenderer();
            closeAllDocuments();
        }
    }
};

TESSARO_TEST_MAIN(TestFileStrip)
#include "tst_filestrip.moc"
