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
#include <QSaveFile>
#include <QTemporaryFile>
#include <QVector>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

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
        *error = errno == EEXIST ? Texts::FileExists() + QLatin1Char('\n') + to : systemError(errno);
        return false;
    }
    return true;
}

int dotsPerMetre(int dpi)
{
    return nearestInt(dpi / 0.0254);
}

class PdfPageWriter : public PageFileWriter
{
public:
    PdfPageWriter(const QString &fileName, bool replace)
        : m_file(fileName)
        , m_replace(replace)
    {
    }
    ~PdfPageWriter() override
    {
        if (m_painter.isActive())
            m_painter.end();
    }

    bool addPage(const QImage &page, int dpi) override
    {
        const QPageSize size(QSize(PixelsToPoints(page.width(), dpi), PixelsToPoints(page.height(), dpi)),
                             QString(), QPageSize::ExactMatch);
        if (!m_writer) {
            if (!m_file.open(QIODevice::WriteOnly)) {
                m_error = m_file.errorString();
                return false;
            }
            m_writer = std::make_unique<QPdfWriter>(&m_file);
            m_writer->setCreator(QStringLiteral("Stampwell"));
            m_writer->setPageSize(size);
            m_writer->setPageMargins(QMarginsF(0, 0, 0, 0));
            m_writer->setResolution(dpi);
            if (!m_painter.begin(m_writer.get())) {
                m_error = QStringLiteral("PDF");
                return false;
            }
        } else {
            m_writer->setPageSize(size);
            m_writer->setPageMargins(QMarginsF(0, 0, 0, 0));
            if (!m_writer->newPage()) {
                m_error = QStringLiteral("PDF");
                return false;
            }
        }
        m_painter.setRenderHint(QPainter::LosslessImageRendering, true);
        m_painter.drawImage(QPointF(0, 0), page);
        ++m_pages;
        if (m_file.error() != QFileDevice::NoError) {
            m_error = m_file.errorString();
            return false;
        }
        return true;
    }

    bool finish() override
    {
        if (!m_writer)
            return true; // nothing was written: no file
        m_painter.end();
        if (!m_replace && QFileInfo::exists(m_file.fileName())) {
            m_error = Texts::FileExists() + QLatin1Char('\n') + m_file.fileName();
            m_file.cancelWriting();
            m_file.commit();
            return false;
        }
        if (!m_file.commit()) {
            m_error = m_file.errorString();
            return false;
        }
        return true;
    }

    void discard() override
    {
        if (m_painter.isActive())
            m_painter.end();
        if (m_file.isOpen())
            m_file.cancelWriting();
    }

    int pagesWritten() const override { return m_pages; }

private:
    QSaveFile m_file;
    bool m_replace;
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

    bool addPage(const QImage &page, int dpi) override
    {
        if (!m_tiff) {
            // Pages go to a file beside the target, which replaces the target when finished.
            if (!createTemporary(m_target, &m_temp, &m_error))
                return false;
            m_tiff = TIFFOpen(QFile::encodeName(m_temp).constData(), "w");
            if (!m_tiff) {
                QFile::remove(m_temp);
                m_temp.clear();
                m_error = QStringLiteral("TIFF");
                return false;
            }
        }
        const QImage img = page.convertToFormat(QImage::Format_RGBA8888);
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
        for (uint32_t y = 0; y < h; ++y) {
            if (TIFFWriteScanline(m_tiff, const_cast<uchar *>(img.constScanLine(int(y))), y, 0) < 0) {
                m_error = QStringLiteral("TIFF");
                return false;
            }
        }
        if (!TIFFWriteDirectory(m_tiff)) {
            m_error = QStringLiteral("TIFF");
            return false;
        }
        ++m_pages;
        return true;
    }

    bool finish() override
    {
        if (!m_tiff)
            return true;
        TIFFClose(m_tiff);
        m_tiff = nullptr;
        if (!syncToDisk(m_temp, &m_error) || !moveIntoPlace(m_temp, m_target, m_replace, &m_error)) {
            QFile::remove(m_temp);
            m_temp.clear();
            return false;
        }
        m_temp.clear();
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
    QString m_target;
    bool m_replace;
    QString m_temp;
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

    bool addPage(const QImage &page, int dpi) override
    {
        const QString name = PageFileName(m_fileName, m_pages + 1);
        QImage img = m_jpeg ? page.convertToFormat(QImage::Format_RGB32) : Bitmap32ToIEBitmap(page);
        img.setDotsPerMeterX(dotsPerMetre(dpi));
        img.setDotsPerMeterY(dotsPerMetre(dpi));
        QString temp;
        if (!createTemporary(name, &temp, &m_error))
            return false;
        m_pending.append({temp, name});
        QFile file(temp);
        if (!file.open(QIODevice::WriteOnly)) {
            m_error = file.errorString();
            return false;
        }
        QImageWriter writer(&file, m_jpeg ? "jpeg" : "png");
        if (m_jpeg)
            writer.setQuality(m_quality);
        if (!writer.write(img) || !file.flush()) {
            m_error = writer.error() != QImageWriter::UnknownError ? writer.errorString() : file.errorString();
            return false;
        }
        if (::fsync(file.handle()) != 0) {
            m_error = systemError(errno);
            return false;
        }
        file.close();
        ++m_pages;
        return true;
    }

    bool finish() override
    {
        // Every name is checked before any page moves: a refused name leaves the others alone.
        for (const Pending &p : qAsConst(m_pending)) {
            const QFileInfo target(p.target);
            if (target.exists() && (!m_replace || target.isDir())) {
                m_error = Texts::FileExists() + QLatin1Char('\n') + p.target;
                discard();
                return false;
            }
        }
        QStringList created; // names this run took that did not exist before
        for (int i = 0; i < m_pending.size(); ++i) {
            const Pending &p = m_pending.at(i);
            const bool existed = QFileInfo::exists(p.target);
            if (!moveIntoPlace(p.temp, p.target, m_replace, &m_error)) {
                for (const QString &name : qAsConst(created))
                    QFile::remove(name);
                discard();
                return false;
            }
            if (!existed)
                created << p.target;
            m_pending[i].temp.clear();
        }
        m_pending.clear();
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
        QString temp;
        QString target;
    };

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
