#pragma once
// Reads the thumbnails of the folder strip's window in a thread of its own. The strip moves the
// window, removes files and stops the worker through direct calls from the GUI thread while the
// loop runs, so everything those calls touch is guarded.

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <atomic>

#include "io/guardedimage.h"
#include "io/rawprocess.h"

class OpenImageFile : public QObject {
    Q_OBJECT
public:
    // `shift` says how the window moved since the previous worker ended: the entries the strip
    // still shows are marked as done.
    OpenImageFile(const QStringList &fileNames, const QString &folder, int thumbnailWidth, int thumbnailHeight,
                  int windowCount, int windowStart, int shift);
    ~OpenImageFile() override;

    // A thumbnail of exactly the thumbnail size, or null.
    virtual QImage readThumbnail(const QString &path);
    // Raster files through the guarded reader at the size that covers the thumbnail (refused
    // pictures give null); everything else as camera RAW.
    QImage readScaled(const QString &path);
    QImage readRaw(const QString &path);
    // Orientation values of QImageReader::transformation(); rotations clockwise.
    static QImage applyTransformation(const QImage &image, int transformation);
    // Scales to cover width x height and crops about the centre.
    static QImage coverAndCrop(const QImage &image, int width, int height);
    static bool isRasterSuffix(const QString &suffix);

    // For tests: the marks and the window as they stand.
    QByteArray shownMarks() const;
    int windowStartValue() const;
    int windowCountValue() const;

    // Repeat passes over entries left unread by window moves and removals, at most.
    static constexpr int kMaxRepeatPasses = 3;

    // Entries ahead of the one in hand that are read in parallel (0: one read at a time). The
    // loop still takes them in order, so window moves and removals act as on a single read.
    int readAhead = 0;

    // The working memory one thumbnail decode may take; a picture that needs more even when
    // decoded reduced is refused and keeps its placeholder.
    qint64 decodeBudget = GuardedImage::SmallDecodeBytes;

public slots:
    void open();
    void addFiles(int shift, int startPos);
    void addBackFiles(int shift, int startPos);
    void setFlagLoading(int number);
    void removeItem(int numItem, int startPos, int maxCountImages);
    void deleteOIF();

signals:
    void sendIcon(QImage image, int numItem, int startPos);
    void finished();

private:
    void loop();
    QImage takeOrRead(const QString &path);
    void startReadAhead(int from);
    void dropReadAhead();
    // True when every entry of the window has been sent or was shown already.
    bool windowRead() const;
    // Marks: 0 to read, 1 shown (confirmed by the strip), Sent on its way to the strip.
    static constexpr char Sent = 2;

    mutable QMutex lock;
    QStringList fileNames;
    QString folder;
    int pendingShift = 0;
    const int thumbnailWidth;
    const int thumbnailHeight;
    int windowCount;
    int windowStart;
    QByteArray marks;
    bool removed = false;
    std::atomic<bool> stop{false};
    // Raised with `stop`: RAW helpers still reading end at once (a hanging one held a closing
    // editor for as long as its deadline).
    RawCancel rawCancel;

    // Only the loop's thread touches these.
    QThreadPool *readers = nullptr;
    QHash<QString, QFuture<QImage>> readsAhead;
};
