#pragma once
// One way to write a file whole. The new content goes to a temporary file beside the target and
// takes the target's name only when every step went through: a failed write, flush or sync
// removes the temporary file, keeps the old file as it was and keeps the system's reason ("No
// space left on device") for the user. The toolkit's save file alone is not enough: its commit
// ignores a failed write of its last buffered bytes, so a small file on a full disk would be
// committed short.

#include <QSaveFile>
#include <QString>
#include <functional>

class QImage;

class WholeFile
{
public:
    // `ownFolder`, when given, is a folder of the program that `path` lies in: a link at `path` is
    // removed (not what it points to) so a real file takes its place, and nothing is written when
    // the path leads out of that folder.
    explicit WholeFile(const QString &path, const QString &ownFolder = QString());
    ~WholeFile();
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;

    // Opens the temporary file; false with error().
    bool open();
    // The temporary file, open for writing after open().
    QIODevice &device() { return m_file; }
    // Appends `bytes`; false with error() when they cannot be written.
    bool write(const QByteArray &bytes);
    // Appends `image` encoded by the toolkit's writer for `format` ("png", "jpg" ...); `quality`
    // as QImage::save takes it.
    bool writeImage(const QImage &image, const char *format, int quality = -1);
    // Records a failure of the caller (an encoder that gave up): commit() then keeps the old file.
    void fail(const QString &reason);
    // Flushes and checks everything written, then moves the new file to the target's name.
    // False with error() when anything failed: the old file stays and the temporary one goes.
    bool commit();
    // Drops what was written; the old file stays.
    void cancel();
    QString error() const { return m_error; }
    QString path() const { return m_path; }

    // `bytes` as the whole new content of `path`; false with `*error` when it cannot be written.
    static bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);
    // `image` encoded as `format` as the whole new content of `path`.
    static bool writeImage(const QString &path, const QImage &image, const char *format, int quality = -1,
                           QString *error = nullptr);

    // What `writer` writes into the device (false when it gave up) as the whole new content of
    // `path`.
    static bool write(const QString &path, const std::function<bool(QIODevice &)> &writer,
                      QString *error = nullptr);

    // Makes sure everything written to `device` reached the system: flushes a file's buffer and
    // looks at its error. For writers handed a device by someone else (the settings format).
    static bool flushed(QIODevice &device, QString *error = nullptr);

private:
    bool refuse(const QString &reason);

    QString m_path;
    QString m_ownFolder;
    QSaveFile m_file;
    QString m_error;
};
