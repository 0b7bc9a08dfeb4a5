#pragma once
// The folder strip under the view: thumbnails of the open photo's folder, oldest first, between a
// back and a next button. It holds a sliding window of items over the folder list; a listing
// worker reads the folder and loading workers read the thumbnails, each in a thread of its own.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWidget>

class OpenImageFile;
class QAbstractItemDelegate;
class QHBoxLayout;
class QListWidget;
class QListWidgetItem;
class QPushButton;


class Preview : public QWidget {
    Q_OBJECT
public:
    // Item flags of a placeholder and of an item whose thumbnail arrived.
    static constexpr int kPlaceholderFlags = 32;
    static constexpr int kThumbnailFlags = 33;

    explicit Preview(QWidget *parent = nullptr);
    ~Preview() override;

    void connectControls(const QString &placeholder, const QString &editedBadge, int width, int height,
                         int windowSize, int sortMode);
    void setNavigationVisible(bool visible);
    void setNavigationEnabled(bool enabled);
    // Not owned unless it has no parent, then the strip keeps it.
    void setItemDelegate(QAbstractItemDelegate *delegate);
    bool hasNextItem() const;
    bool hasPreviousItem() const;

    void loadFolder(QString path);
    // Stops the thumbnail readers (their RAW helpers at once); the strip reads no more.
    void stopLoading();
    void selectFile(const QString &path);
    void setEditedMark(const QString &path, bool edited);

    // The window of items over the folder list.
    void moveWindowForward(int n);
    void moveWindowBack(int n);

    QListWidget *carousel() const { return list; }
    QPushButton *backButton() const { return buttonBack; }
    QPushButton *nextButton() const { return buttonNext; }
    const QStringList &files() const { return fileNames; }
    QString currentFolder() const { return folder; }
    int windowStartIndex() const { return windowStart; }
    int windowItemCount() const { return windowSize; }
    int runningLoaders() const { return loadingThreads; }
    QSize thumbnailSize() const { return QSize(thumbnailWidth, thumbnailHeight); }
    // The latest listing's thread and worker; both delete themselves once the list is out.
    QThread *listingThread() const { return listThread; }
    QObject *listingWorker() const { return listWorker; }

    // Picture reader for placeholders (in the GUI thread), covering the thumbnail size.
    QIcon makeIcon(const QString &path) const;

public slots:
    void getNameFiles(QStringList files);
    void updateWidget(QImage image, int numItem, int startPos);
    void setNextCurrentItem();
    void setBackCurrentItem();
    void itemSingleClick(QListWidgetItem *item);
    void updateItem();
    void updateItemForScroll(int position);
    void showContextMenu(const QPoint &pos);
    void showInCatalog();
    void removeFromDisk();
    void changeCountThreads();
    void setPressedSlider();

signals:
    void emitCurrPathChanged(QString path);
    QStringList allFormats();
    bool checkIcon(QString path);
    void emitAddFilesForLoading(int shift, int startPos);
    void emitAddFilesForBackLoading(int shift, int startPos);
    void emitSetItem(int number);
    void emitRemoveItem(int numItem, int startPos, int maxCountImages);
    void emitDeleteOIF();

private:
    void startLoading(int shift);
    void appendPlaceholders(const QString &picture, int count);
    QIcon placeholderIcon();
    QStringList namePatterns();
    void waitForWorkers();

    QHBoxLayout *outerLayout = nullptr;
    QHBoxLayout *innerLayout = nullptr;
    QPushButton *buttonBack = nullptr;
    QListWidget *list = nullptr;
    QPushButton *buttonNext = nullptr;

    QStringList fileNames;
    QString folder;
    QString placeholderPicture;
    QString editedPicture;
    int thumbnailWidth = 200;
    int thumbnailHeight = 150;
    int windowSize = 20;
    int defaultWindowSize = 20;
    int windowEnd = 0;
    int windowStart = 0;
    int fileCount = 0;
    int loadingThreads = 0;
    QThread *latestThread = nullptr;
    OpenImageFile *latestWorker = nullptr;
    bool handleHeld = false;
    int sortMode = 0;

    // Each folder switch starts a new generation; results of an older one are dropped.
    int generation = 0;
    bool listingPending = false;
    QString pendingSelection;
    QIcon cachedPlaceholder;
    QString cachedPlaceholderPath;
    QList<QPointer<QThread>> threads;
    QPointer<QThread> listThread;
    QPointer<QObject> listWorker;
};
