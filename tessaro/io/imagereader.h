#pragma once
// The engine's link to FreeImage: reads the metadata of an opened photo in a thread of its own
// while the pixels are decoded elsewhere, and writes images carrying that metadata back.

#include <QMap>
#include <QString>
#include <QThread>
#include <QVector>
#include <atomic>
#include <memory>

#include "io/rawprocess.h"

class QImage;

class ImageReader : public QThread {
    Q_OBJECT
public:
    explicit ImageReader(QObject *parent = nullptr);
    // Waits for a running read.
    ~ImageReader() override;

    // The file the next run reads.
    void setPath(const QString &path);
    QString path() const;
    // Stops the RAW helper of the runs from now on when raised (an open the user cancelled).
    void setRawCancel(const RawCancel &cancel);

    // Writes the image in the format the extension of `path` selects, with the source's
    // metadata (unless deleteMetadata), author, comment, a thumbnail and the resolution. `flags`
    // go to FreeImage unchanged (for JPEG the quality). When the output keeps the source's
    // orientation tag (JPEG with EXIF kept) the pixels are first turned back into the source's
    // stored layout, and *image holds them afterwards. The target is replaced only once the new
    // file is complete; false leaves an existing file as it was.
    bool save(QImage *image, const QString &path, int flags);
    // Why the last save() could not write its file (the system's reason, "No space left on
    // device"); empty after a success or when the picture could not be encoded.
    QString saveError() const;
    // Plain-quality JPEG pixels are encoded by libjpeg directly (the default); off, FreeImage
    // encodes the whole bitmap. Both give the same bytes; the switch is for comparing them.
    static void setDirectJpeg(bool on);
    // PNG pixels are filtered and deflated directly, in bands on all cores (the default); off,
    // FreeImage writes the whole bitmap. Both give the same pixels and metadata chunks.
    static void setDirectPng(bool on);

    // What the last read found. Every accessor below waits for a running read first.
    QMap<QString, QString> metadata() const;
    QString metadataValue(const QString &key) const;
    void setMetadataValue(const QString &key, const QString &value);
    void clearMetadata();
    QString author() const;
    void setAuthor(const QString &author);
    QString comment() const;
    void setComment(const QString &comment);
    // Dots per inch of the opened file; -1 or 0 when it gives none.
    int dpi() const;
    void setDpi(int dpi);
    // Width of the thumbnail embedded in the opened file; -1 without one.
    int thumbnailWidth() const;
    // True when a read succeeded and its metadata is kept for the next save.
    bool hasMetadataCarrier() const;

    // Exchanges everything read from a file (path, map, author, comment, resolution, thumbnail
    // width, metadata copy) with `other`, after both have finished reading. The save options stay.
    // Lets an opener read into a fresh reader and keep the old results when the open fails.
    void swapResults(ImageReader &other);

    // Save options chosen in the save dialog.
    bool deleteExif() const;
    void setDeleteExif(bool on);
    bool deleteGps() const;
    void setDeleteGps(bool on);
    bool deleteMetadata() const;
    void setDeleteMetadata(bool on);

    // The standard f-stops, ascending.
    static const QVector<double> &fNumbers();

signals:
    // Emitted from the reader's thread at the end of a successful read.
    void fillMeta();

protected:
    void run() override;

private:
    void waitForRead() const;

    static std::atomic<bool> s_directJpeg;
    static std::atomic<bool> s_directPng;

    struct Private;
    std::unique_ptr<Private> d;
};

// A rational as camera data shows it: "1/" and the integer quotient denominator / numerator for
// values below 1 (10/1250 gives 1/125), otherwise the quotient with up to 6 digits (5/2 gives 2.5).
// Empty for a zero denominator.
QString formatRational(qint32 numerator, qint32 denominator);

// The aperture snapped to the nearest standard f-stop (the upper one from the midpoint on);
// values outside the range give the first or last stop, the last stop itself gives "90.0".
QString formatFNumber(float value);
