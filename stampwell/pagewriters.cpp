#include "pagewriters.h"

#include "imageutils.h"
#include "localization.h"
#include "pageformats.h"
#include "rounding.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QVector>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <utility>
#include <vector>

QString PageFileName(const QString &fileName, int counter)
{
    if (counter <= 1)
        return fileName;
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString numbered = dot < 0 ? name + QLatin1Char('_') + QString::number(counter)
                                     : name.left(dot) + QLatin1Char('_') + QString::number(counter) + name.mid(dot);
    return info.dir().filePath(numbered);
}

QString SaveFilterExtension(int filter)
{
    static const char *const exts[] = {"pdf", "tif", "png", "jpg"};
    return filter >= SavePdf && filter <= SaveJpeg ? QString::fromLatin1(exts[filter - SavePdf]) : QString();
}

int PixelsToPoints(int pixels, int dpi)
{
    return nearestInt(double(ConvertPageUnits(puPx, puInc, float(pixels), float(dpi))) * 72.0);
}

QStringList PageFileNames(int filter, const QString &fileName, int pages)
{
    if (filter != SavePng && filter != SaveJpeg)
        return {fileName};
    QStringList names;
    for (int i = 1; i <= pages; ++i)
        names << PageFileName(fileName, i);
    return names;
}

bool PageFileWriter::fail(const QString &file, int page, const QString &cause)
{
    m_failedFile = file;
    m_error = page > 0 ? Texts::PageError().arg(page).arg(cause) : cause;
    return false;
}

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A new empty file beside `target`, with the permissions the target has or a new file gets.
// Its name goes to `temp`.
bool createTemporary(const QString &target, QString *temp, QString *error)
{
    QTemporaryFile tmp(target + QStringLiteral(".XXXXXX"));
    tmp.setAutoRemove(false);
    if (!tmp.open()) {
        *error = tmp.errorString();
        return false;
    }
    *temp = tmp.fileName();
    tmp.setPermissions(QFileInfo::exists(target)
                           ? QFile::permissions(target)
                           : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

// A new file of pages beside its target, written straight to the system: a write that fails keeps
// the system's reason ("No space left on device"), which a buffered file loses on a short write.
// After a failed write every later one fails at once, so an encoder that does not look at what
// its writes return cannot make the file look whole.
class PageFile : public QIODevice
{
public:
    ~PageFile() override { closeDescriptor(); }

    // Creates the file beside `target` (see createTemporary) and opens it for writing.
    bool create(const QString &target, QString *error)
    {
        if (!createTemporary(target, &m_path, error))
            return false;
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0) {
            *error = systemError(errno);
            QFile::remove(m_path);
            m_path.clear();
            return false;
        }
        if (!open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            *error = systemError(EIO);
            remove();
            return false;
        }
        return true;
    }
    QString path() const { return m_path; }
    // The file's name, which this object then no longer removes.
    QString takePath() { return std::exchange(m_path, QString()); }
    // The system's error of the first write that failed, 0 while every write went through.
    int failure() const { return m_failure; }
    bool isSequential() const override { return true; }

    // Flushes the file to disk and closes it, so that no crash after the rename leaves an empty
    // page at the name. False with the reason when a write, the flush or the close failed.
    bool finish(QString *error)
    {
        if (m_failure == 0 && m_fd >= 0 && ::fsync(m_fd) != 0)
            m_failure = errno;
        if (m_fd >= 0 && ::close(m_fd) != 0 && m_failure == 0 && errno != EINTR)
            m_failure = errno;
        m_fd = -1;
        QIODevice::close();
        if (m_failure != 0) {
            *error = systemError(m_failure);
            return false;
        }
        return true;
    }

    // Closes the file and removes it.
    void remove()
    {
        closeDescriptor();
        QIODevice::close();
        if (!m_path.isEmpty())
            QFile::remove(m_path);
        m_path.clear();
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (m_failure != 0 || m_fd < 0)
            return -1;
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_failure = n < 0 ? errno : EIO;
                return -1;
            }
            done += n;
        }
        return size;
    }

private:
    void closeDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    QString m_path;
    int m_fd = -1;
    int m_failure = 0;
};

// Flushes a closed file to disk, so that no crash after the rename leaves an empty page at the name.
bool syncToDisk(const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        *error = systemError(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

// Moves a finished temporary file to its name. Without `replace` an existing name is refused in
// the same step, so a file that appeared since the question is not replaced either.
bool moveIntoPlace(const QString &from, const QString &to, bool replace, QString *error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int rc = 0;
    if (replace) {
        rc = std::rename(source.constData(), target.constData());
    } else {
        rc = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without that flag: a hard link is refused on an existing name too.
            rc = ::link(source.constData(), target.constData());
            if (rc == 0)
                ::unlink(source.constData());
        }
    }
    if (rc != 0) {
        *error = systemError(errno);
        return false;
    }
    return true;
}

// Whether a page may take the name `target`: free, or (with `replace`) a file this user may
// replace. Asked of every name before any page moves, so that a name that cannot be taken leaves
// all of them alone. The same rules the system applies when the page moves.
bool canTakeName(const QString &target, bool replace, QString *error)
{
    const QByteArray name = QFile::encodeName(target);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        *error = systemError(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = systemError(EISDIR);
        return false;
    }
    if (!replace) {
        *error = systemError(EEXIST);
        return false;
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    struct stat dir {};
    if (::stat(folder.constData(), &dir) != 0 || ::access(folder.constData(), W_OK | X_OK) != 0) {
        *error = systemError(errno);
        return false;
    }
    // In a folder with the sticky bit (/tmp, shared folders) only the file's owner or the
    // folder's may replace it.
    const uid_t me = ::geteuid();
    if ((dir.st_mode & S_ISVTX) && me != 0 && st.st_uid != me && dir.st_uid != me) {
        *error = systemError(EPERM);
        return false;
    }
    // An immutable or append-only file cannot be replaced, not even by the superuser.
    if (S_ISREG(st.st_mode)) {
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            int flags = 0;
            const bool fixed = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
            ::close(fd);
            if (fixed) {
                *error = systemError(EPERM);
                return false;
            }
        }
    }
    return true;
}

// Moves a finished file of pages, closed and on disk, from `temp` to `target`, the name checked
// again at this moment. On failure the file at `temp` is removed and the target is as it was.
// `temp` is emptied.
bool commitFile(QString *temp, const QString &target, bool replace, QString *error)
{
    const bool done = canTakeName(target, replace, error) && moveIntoPlace(*temp, target, replace, error);
    if (!done)
        QFile::remove(*temp);
    temp->clear();
    return done;
}

// A name beside `target` that nothing uses, for a copy of the file there.
QString spareName(const QString &target)
{
    QTemporaryFile tmp(target + QStringLiteral(".XXXXXX"));
    if (!tmp.open())
        return QString();
    const QString name = tmp.fileName();
    tmp.close();
    tmp.remove();
    return name;
}

// Moves the finished page `page` to its name. A file at the name (replacing agreed) is swapped
// with the page in one step: the user's file then lies at `page`'s name until every page is in
// place, and `swapped` says so. Where the file system cannot swap, the user's file is kept under
// a spare name (a second link to it, else a copy) before the page replaces it, and `page` is set
// to that name.
bool placePage(QString *page, const QString &target, bool replace, bool *swapped, QString *error)
{
    *swapped = false;
    if (replace && QFileInfo::exists(target)) {
        const QByteArray source = QFile::encodeName(*page), name = QFile::encodeName(target);
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, name.constData(), RENAME_EXCHANGE) == 0) {
            *swapped = true;
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != ENOENT) {
            *error = systemError(errno);
            return false;
        }
        if (errno != ENOENT) {
            const QString spare = spareName(target);
            const QByteArray kept = QFile::encodeName(spare);
            if (spare.isEmpty()
                || (::link(name.constData(), kept.constData()) != 0 && !QFile::copy(target, spare))) {
                *error = systemError(errno != 0 ? errno : EIO);
                return false;
            }
            if (std::rename(source.constData(), name.constData()) != 0) {
                *error = systemError(errno);
                ::unlink(kept.constData());
                return false;
            }
            *page = spare;
            *swapped = true;
            return true;
        }
    }
    // A free name: a file that appeared there since the check is not replaced.
    return moveIntoPlace(*page, target, false, error);
}

int dotsPerMetre(int dpi)
{
    return nearestInt(dpi / 0.0254);
}

class PdfPageWriter : public PageFileWriter
{
public:
    PdfPageWriter(const QString &fileName, bool replace)
        : m_target(fileName)
        , m_replace(replace)
    {
    }
    ~PdfPageWriter() override { discard(); }

    bool addPage(QImage page, int dpi) override
    {
        const QPageSize size(QSize(PixelsToPoints(page.width(), dpi), PixelsToPoints(page.height(), dpi)),
                             QString(), QPageSize::ExactMatch);
        const int number = m_pages + 1;
        if (!m_writer) {
            // Pages go to a file beside the target, which replaces the target (the name itself,
            // not a file a link there points to) once the document is whole. A name that cannot
            // be taken fails before any page is drawn (and again at the end).
            QString cause;
            if (!canTakeName(m_target, m_replace, &cause))
                return fail(m_target, 0, cause);
            if (!m_file.create(m_target, &cause))
                return fail(m_target, number, cause);
            m_writer = std::make_unique<QPdfWriter>(&m_file);
            m_writer->setCreator(QStringLiteral("Stampwell"));
            m_writer->setPageSize(size);
            m_writer->setPageMargins(QMarginsF(0, 0, 0, 0));
            m_writer->setResolution(dpi);
            if (!m_painter.begin(m_writer.get()))
                return fail(m_target, number, writeCause());
        } else {
            m_writer->setPageSize(size);
            m_writer->setPageMargins(QMarginsF(0, 0, 0, 0));
            if (!m_writer->newPage())
                return fail(m_target, number, writeCause());
        }
        m_painter.setRenderHint(QPainter::LosslessImageRendering, true);
        m_painter.drawImage(QPointF(0, 0), page);
        ++m_pages;
        // The picture is written as it is drawn: a full disk shows here already.
        if (m_file.failure() != 0)
            return fail(m_target, number, writeCause());
        return true;
    }

    bool finish() override
    {
        if (!m_writer)
            return true; // nothing was written: no file
        // The document's end (its cross-reference table and trailer) is written here; a file
        // missing any of it is not a PDF and never takes the name.
        const bool ended = m_painter.end();
        QString cause;
        if (!ended && m_file.failure() == 0)
            cause = systemError(EIO);
        if (!m_file.finish(&cause) || !cause.isEmpty()) {
            discard();
            return fail(m_target, 0, cause);
        }
        m_writer.reset();
        QString temp = m_file.takePath();
        if (!commitFile(&temp, m_target, m_replace, &cause))
            return fail(m_target, 0, cause);
        return true;
    }

    void discard() override
    {
        if (m_painter.isActive())
            m_painter.end();
        m_writer.reset();
        m_file.remove();
    }

    int pagesWritten() const override { return m_pages; }

private:
    // Why the document could not go on: the file's failed write, else a failure of the system.
    QString writeCause() const { return systemError(m_file.failure() != 0 ? m_file.failure() : EIO); }

    QString m_target;
    bool m_replace;
    PageFile m_file; // outlives the writer and the painter, which write to it
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    int m_pages = 0;
};

class TiffPageWriter : public PageFileWriter
{
public:
    TiffPageWriter(const QString &fileName, bool replace)
        : m_target(fileName)
        , m_replace(replace)
    {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    }
    ~TiffPageWriter() override { discard(); }

    bool addPage(QImage page, int dpi) override
    {
        const int number = m_pages + 1;
        if (!m_tiff) {
            // Pages go to a file beside the target, which replaces the target when finished. A
            // name that cannot be taken fails before any page is written (and again at the end).
            QString cause;
            if (!canTakeName(m_target, m_replace, &cause))
                return fail(m_target, 0, cause);
            if (!createTemporary(m_target, &m_temp, &cause))
                return fail(m_target, number, cause);
            // libtiff's messages go to this writer: they are the cause the user is told.
            TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
            TIFFOpenOptionsSetErrorHandlerExtR(options, keepMessage, &m_tiffError);
            errno = 0;
            m_tiff = TIFFOpenExt(QFile::encodeName(m_temp).constData(), "w", options);
            TIFFOpenOptionsFree(options);
            if (!m_tiff) {
                const QString why = tiffCause();
                QFile::remove(m_temp);
                m_temp.clear();
                return fail(m_target, number, why);
            }
        }
        const QImage img = std::move(page).convertToFormat(QImage::Format_ARGB32);
        const uint32_t w = uint32_t(img.width());
        const uint32_t h = uint32_t(img.height());
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(m_tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(m_tiff, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(m_tiff, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(m_tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(m_tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
        TIFFSetField(m_tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
        TIFFSetField(m_tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(m_tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(m_tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(m_tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(m_tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(m_tiff, 0));
        TIFFSetField(m_tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(m_tiff, TIFFTAG_XRESOLUTION, float(dpi));
        TIFFSetField(m_tiff, TIFFTAG_YRESOLUTION, float(dpi));
        TIFFSetField(m_tiff, TIFFTAG_PAGENUMBER, uint16_t(m_pages), uint16_t(0));
        TIFFSetField(m_tiff, TIFFTAG_SOFTWARE, "Stampwell");
        if (img.isNull())
            return fail(m_target, number, Texts::OutOfMemory());
        m_tiffError.clear();
        errno = 0;
        // Row by row into RGBA bytes: no second copy of the whole page.
        std::vector<uint8_t> row(size_t(w) * 4);
        for (uint32_t y = 0; y < h; ++y) {
            const QRgb *src = reinterpret_cast<const QRgb *>(img.constScanLine(int(y)));
            for (uint32_t x = 0; x < w; ++x) {
                row[4 * x] = uint8_t(qRed(src[x]));
                row[4 * x + 1] = uint8_t(qGreen(src[x]));
                row[4 * x + 2] = uint8_t(qBlue(src[x]));
                row[4 * x + 3] = uint8_t(qAlpha(src[x]));
            }
            if (TIFFWriteScanline(m_tiff, row.data(), y, 0) < 0)
                return fail(m_target, number, tiffCause());
        }
        if (!TIFFWriteDirectory(m_tiff))
            return fail(m_target, number, tiffCause());
        ++m_pages;
        return true;
    }

    bool finish() override
    {
        if (!m_tiff)
            return true;
        m_tiffError.clear();
        errno = 0;
        QString cause;
        if (!TIFFFlush(m_tiff))
            cause = tiffCause();
        TIFFClose(m_tiff);
        m_tiff = nullptr;
        if (!cause.isEmpty() || !syncToDisk(m_temp, &cause)) {
            QFile::remove(m_temp);
            m_temp.clear();
            return fail(m_target, 0, cause);
        }
        if (!commitFile(&m_temp, m_target, m_replace, &cause))
            return fail(m_target, 0, cause);
        return true;
    }

    void discard() override
    {
        if (m_tiff) {
            TIFFClose(m_tiff);
            m_tiff = nullptr;
        }
        if (!m_temp.isEmpty()) {
            QFile::remove(m_temp);
            m_temp.clear();
        }
    }

    int pagesWritten() const override { return m_pages; }

private:
    static int keepMessage(TIFF *, void *userData, const char *, const char *format, va_list args)
    {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        auto *message = static_cast<QString *>(userData);
        if (message->isEmpty())
            *message = QString::fromLocal8Bit(text);
        return 1;
    }

    // What went wrong in the last libtiff call: the system's word for a failed write (a full
    // disk), else libtiff's message.
    QString tiffCause() const
    {
        if (errno != 0)
            return systemError(errno);
        return m_tiffError.isEmpty() ? systemError(EIO) : m_tiffError;
    }

    QString m_target;
    bool m_replace;
    QString m_temp;
    QString m_tiffError;
    TIFF *m_tiff = nullptr;
    int m_pages = 0;
};

class ImagePageWriter : public PageFileWriter
{
public:
    ImagePageWriter(const QString &fileName, bool jpeg, int quality, bool replace)
        : m_fileName(fileName)
        , m_jpeg(jpeg)
        , m_quality(quality)
        , m_replace(replace)
    {
    }
    ~ImagePageWriter() override { discard(); }

    bool addPage(QImage page, int dpi) override
    {
        const int number = m_pages + 1;
        const QString name = PageFileName(m_fileName, number);
        QImage img = m_jpeg ? std::move(page).convertToFormat(QImage::Format_RGB32) : Bitmap32ToIEBitmap(std::move(page));
        if (img.isNull())
            return fail(name, number, Texts::OutOfMemory());
        img.setDotsPerMeterX(dotsPerMetre(dpi));
        img.setDotsPerMeterY(dotsPerMetre(dpi));
        PageFile file;
        QString cause;
        if (!file.create(name, &cause))
            return fail(name, number, cause);
        m_pending.append({file.path(), name, false});
        QImageWriter writer(&file, m_jpeg ? "jpeg" : "png");
        if (m_jpeg)
            writer.setQuality(m_quality);
        if (!writer.write(img)) {
            // A failed write is the file's; else the encoder's own word when it has one.
            if (file.failure() != 0)
                cause = systemError(file.failure());
            else
                cause = writer.error() != QImageWriter::UnknownError ? writer.errorString() : systemError(EIO);
            return fail(name, number, cause);
        }
        if (!file.finish(&cause))
            return fail(name, number, cause);
        ++m_pages;
        return true;
    }

    bool finish() override
    {
        // Every name is checked before any page moves: a name that cannot be taken leaves the
        // others alone.
        for (int i = 0; i < m_pending.size(); ++i) {
            QString cause;
            if (!canTakeName(m_pending.at(i).target, m_replace, &cause)) {
                fail(m_pending.at(i).target, i + 1, cause);
                discard();
                return false;
            }
        }
        // The pages move in one by one; a user's file swapped out lies at the page's temporary
        // name until all are in, so that a page failing to move puts every earlier name back.
        for (int i = 0; i < m_pending.size(); ++i) {
            Pending &p = m_pending[i];
            QString cause;
            if (!placePage(&p.temp, p.target, m_replace, &p.swapped, &cause)) {
                fail(p.target, i + 1, cause);
                putBack(i);
                discard();
                return false;
            }
            if (!p.swapped)
                p.temp.clear(); // the page itself went to its name
        }
        // Every page is in: the replaced files go.
        discard();
        return true;
    }

    void discard() override
    {
        for (const Pending &p : qAsConst(m_pending)) {
            if (!p.temp.isEmpty())
                QFile::remove(p.temp);
        }
        m_pending.clear();
    }

    int pagesWritten() const override { return m_pages; }

private:
    struct Pending
    {
        QString temp;   // the page until it moves; the user's file once swapped with it
        QString target;
        bool swapped;   // a user's file was at the name and now lies at temp
    };

    // Undoes the moves of the first `count` pages, last first: a swapped-out file goes back to
    // its name (over the page), a name this run took is freed. A file that cannot go back stays
    // where it lies, never removed.
    void putBack(int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            Pending &p = m_pending[i];
            if (p.swapped) {
                if (std::rename(QFile::encodeName(p.temp).constData(), QFile::encodeName(p.target).constData()) != 0)
                    m_error += QLatin1Char('\n') + p.target + QStringLiteral(" -> ") + p.temp;
                p.temp.clear();
            } else {
                QFile::remove(p.target);
            }
        }
    }

    QString m_fileName;
    bool m_jpeg;
    int m_quality;
    bool m_replace;
    int m_pages = 0;
    QVector<Pending> m_pending;
};

} // namespace

std::unique_ptr<PageFileWriter> MakePageWriter(int filter, const QString &fileName, int jpegQuality,
                                               bool replaceExisting)
{
    switch (filter) {
    case SavePdf:
        return std::make_unique<PdfPageWriter>(fileName, replaceExisting);
    case SaveTiff:
        return std::make_unique<TiffPageWriter>(fileName, replaceExisting);
    case SavePng:
        return std::make_unique<ImagePageWriter>(fileName, false, 100, replaceExisting);
    case SaveJpeg:
        return std::make_unique<ImagePageWriter>(fileName, true, jpegQuality, replaceExisting);
    default:
        return nullptr;
    }
}
