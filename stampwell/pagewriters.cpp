#include "pagewriters.h"

#include "imageutils.h"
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
#include <cstdio>
#include <tiffio.h>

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

namespace {

int dotsPerMetre(int dpi)
{
    return nearestInt(dpi / 0.0254);
}

class PdfPageWriter : public PageFileWriter
{
public:
    explicit PdfPageWriter(const QString &fileName)
        : m_file(fileName)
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
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    int m_pages = 0;
};

class TiffPageWriter : public PageFileWriter
{
public:
    explicit TiffPageWriter(const QString &fileName)
        : m_target(fileName)
    {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    }
    ~TiffPageWriter() override { discard(); }

    bool addPage(const QImage &page, int dpi) override
    {
        if (!m_tiff) {
            // Pages go to a file beside the target, which replaces the target when finished.
            QTemporaryFile tmp(m_target + QStringLiteral(".XXXXXX"));
            tmp.setAutoRemove(false);
            if (!tmp.open()) {
                m_error = tmp.errorString();
                return false;
            }
            m_temp = tmp.fileName();
            tmp.setPermissions(QFileInfo::exists(m_target)
                                   ? QFile::permissions(m_target)
                                   : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            tmp.close();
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
        const QByteArray from = QFile::encodeName(m_temp);
        const QByteArray to = QFile::encodeName(m_target);
        if (std::rename(from.constData(), to.constData()) != 0) {
            m_error = QStringLiteral("rename");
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
    QString m_temp;
    TIFF *m_tiff = nullptr;
    int m_pages = 0;
};

class ImagePageWriter : public PageFileWriter
{
public:
    ImagePageWriter(const QString &fileName, bool jpeg, int quality)
        : m_fileName(fileName)
        , m_jpeg(jpeg)
        , m_quality(quality)
    {
    }

    bool addPage(const QImage &page, int dpi) override
    {
        const QString name = PageFileName(m_fileName, m_pages + 1);
        QImage img = m_jpeg ? page.convertToFormat(QImage::Format_RGB32) : Bitmap32ToIEBitmap(page);
        img.setDotsPerMeterX(dotsPerMetre(dpi));
        img.setDotsPerMeterY(dotsPerMetre(dpi));
        QSaveFile file(name);
        if (!file.open(QIODevice::WriteOnly)) {
            m_error = file.errorString();
            return false;
        }
        QImageWriter writer(&file, m_jpeg ? "jpeg" : "png");
        if (m_jpeg)
            writer.setQuality(m_quality);
        if (!writer.write(img) || !file.commit()) {
            m_error = writer.error() != QImageWriter::UnknownError ? writer.errorString() : file.errorString();
            file.cancelWriting();
            return false;
        }
        m_written.append(name);
        ++m_pages;
        return true;
    }

    bool finish() override { return true; }

    void discard() override
    {
        for (const QString &f : m_written)
            QFile::remove(f);
        m_written.clear();
    }

    int pagesWritten() const override { return m_pages; }

private:
    QString m_fileName;
    bool m_jpeg;
    int m_quality;
    int m_pages = 0;
    QStringList m_written;
};

} // namespace

std::unique_ptr<PageFileWriter> MakePageWriter(int filter, const QString &fileName, int jpegQuality)
{
    switch (filter) {
    case SavePdf:
        return std::make_unique<PdfPageWriter>(fileName);
    case SaveTiff:
        return std::make_unique<TiffPageWriter>(fileName);
    case SavePng:
        return std::make_unique<ImagePageWriter>(fileName, false, 100);
    case SaveJpeg:
        return std::make_unique<ImagePageWriter>(fileName, true, jpegQuality);
    default:
        return nullptr;
    }
}
