/*
 * Replaces a file by way of a QSaveFile, with m_error as the state that decides the outcome.
 * open(), the writes and fail() record a first failure there through refuse(); from then on the
 * writes do nothing and commit() cancels instead of renaming. The static helpers run the same
 * open, write, commit sequence on a local object and copy its error out.
 */
#include "app/wholefile.h"

#include "app/ownfolder.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>

WholeFile::WholeFile(const QString &path, const QString &ownFolder)
    : m_path(path)
    , m_ownFolder(ownFolder)
    , m_file(path)
{
}

WholeFile::~WholeFile()
{
    // An object dropped before a successful commit() leaves the old file in place; after one, the
    // save file is closed and cancel() returns at once.
    cancel();
}

bool WholeFile::refuse(const QString &reason)
{
    // The first reason wins, since later failures are often just its consequences. An empty
    // `reason` would leave the object looking healthy, so fail() puts a text of its own in place
    // of one.
    if (m_error.isEmpty())
        m_error = reason;
    return false;
}

bool WholeFile::open()
{
    m_error.clear();
    // The save file would write a link's target.
    if (!m_ownFolder.isEmpty() && !OwnFolder::claimFile(m_ownFolder, m_path))
        return refuse(QStringLiteral("Not writing outside the program's folder: %1").arg(QDir::toNativeSeparators(m_path)));
    if (!m_file.open(QIODevice::WriteOnly))
        return refuse(m_file.errorString());
    return true;
}

bool WholeFile::write(const QByteArray &bytes)
{
    if (!m_error.isEmpty())
        return false;
    if (!m_file.isOpen())
        return refuse(QStringLiteral("The file is not open"));
    const qint64 written = m_file.write(bytes);
    if (written != bytes.size()) {
        // A write the file took a part of sets no error: the rest, tried once more, gets the
        // system's reason.
        if (written >= 0 && m_file.error() == QFileDevice::NoError)
            m_file.write(bytes.constData() + written, bytes.size() - written);
        return refuse(m_file.errorString());
    }
    return true;
}

bool WholeFile::writeImage(const QImage &image, const char *format, int quality)
{
    if (!m_error.isEmpty())
        return false;
    if (!m_file.isOpen())
        return refuse(QStringLiteral("The file is not open"));
    // Encoded in memory first: a write the disk takes only a part of then gets the system's reason
    // (the encoder's own writes past the buffer lose it).
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return refuse(writer.errorString());
    return write(encoded);
}

void WholeFile::fail(const QString &reason)
{
    refuse(reason.isEmpty() ? QStringLiteral("The file could not be written") : reason);
}

bool WholeFile::flushed(QIODevice &device, QString *error)
{
    // A device that is not a file, such as a QBuffer, passes unchecked.
    auto *file = qobject_cast<QFileDevice *>(&device);
    bool ok = true;
    if (file) {
        while (ok && file->bytesToWrite() > 0)
            ok = file->flush();
        ok = ok && file->error() == QFileDevice::NoError;
    }
    if (!ok && error)
        *error = device.errorString();
    return ok;
}

bool WholeFile::commit()
{
    // Covers a commit() without open(), or a second one. After a failed open() the error is
    // already set and stays.
    if (m_error.isEmpty() && !m_file.isOpen())
        refuse(QStringLiteral("The file is not open"));
    QString reason;
    // Must come before m_file.commit(), which would not report a failed write of the last buffered
    // bytes.
    if (m_error.isEmpty() && !flushed(m_file, &reason))
        refuse(reason);
    if (!m_error.isEmpty()) {
        cancel();
        return false;
    }
    if (!m_file.commit())
        return refuse(m_file.errorString());
    return true;
}

void WholeFile::cancel()
{
    if (!m_file.isOpen())
        return;
    m_file.cancelWriting();
    m_file.commit(); // removes the temporary file after a cancel
}

bool WholeFile::write(const QString &path, const QByteArray &bytes, QString *error)
{
    WholeFile file(path);
    // The chain stops at the first step that fails, and the destructor then removes the temporary
    // file.
    const bool ok = file.open() && file.write(bytes) && file.commit();
    if (!ok && error)
        *error = file.error();
    return ok;
}

bool WholeFile::writeImage(const QString &path, const QImage &image, const char *format, int quality,
                           QString *error)
{
    WholeFile file(path);
    const bool ok = file.open() && file.writeImage(image, format, quality) && file.commit();
    if (!ok && error)
        *error = file.error();
    return ok;
}

bool WholeFile::write(const QString &path, const std::function<bool(QIODevice &)> &writer, QString *error)
{
    WholeFile file(path);
    if (file.open() && !writer(file.device()))
        file.fail(file.device().errorString());
    // Runs even when open() failed and the writer was not called: commit() then returns false and
    // open()'s reason is kept.
    const bool ok = file.commit();
    if (!ok && error)
        *error = file.error();
    return ok;
}
