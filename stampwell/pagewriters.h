#pragma once
// Writers of layout pages into files: one PDF, one multi-page TIFF, or one PNG/JPEG per page.
// Pages are written as they come; finish() keeps what was written, discard() removes it.

#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>

enum SaveFilter { SavePdf = 1, SaveTiff = 2, SavePng = 3, SaveJpeg = 4 };

// The default file extension (without the dot) of a SaveFilter; empty for any other number.
QString SaveFilterExtension(int filter);

class PageFileWriter
{
public:
    virtual ~PageFileWriter() = default;
    // Writes one page at `dpi`; false (with error()) when it cannot be written.
    virtual bool addPage(const QImage &page, int dpi) = 0;
    // Closes the output so the pages written so far form valid files.
    virtual bool finish() = 0;
    // Closes and removes everything this writer wrote.
    virtual void discard() = 0;
    virtual int pagesWritten() const = 0;
    QString error() const { return m_error; }

protected:
    QString m_error;
};

// `fileName` as chosen in the save dialog; `filter` one of SaveFilter; `jpegQuality` 0..100.
std::unique_ptr<PageFileWriter> MakePageWriter(int filter, const QString &fileName, int jpegQuality);

// The file of page `counter` (1-based) for per-page formats: a.png, a_2.png, a_3.png ...
QString PageFileName(const QString &fileName, int counter);
// Paper size in points of a page of `pixels` at `dpi` (nearest, halves to even).
int PixelsToPoints(int pixels, int dpi);
