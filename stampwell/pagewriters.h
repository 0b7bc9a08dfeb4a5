#pragma once
// Writers of layout pages into files: one PDF, one multi-page TIFF, or one PNG/JPEG per page.
// Pages go to new temporary files beside their targets; finish() moves them into place together,
// discard() removes them. An existing file is never removed by a failed or discarded run, and is
// replaced only when the writer was made with replaceExisting.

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
    // Writes one page at `dpi`; false (with error()) when it cannot be written. A page handed
    // over (moved) is not copied whole.
    virtual bool addPage(QImage page, int dpi) = 0;
    // Closes the output so the pages written so far form valid files, flushed to disk, and moves
    // them to their names. Every name is checked first; a name taken by a file is replaced only
    // once every page is in place. False when one cannot be moved (or a name exists and may not
    // be replaced): every file at the names is then as it was before.
    virtual bool finish() = 0;
    // Closes and removes the temporary files of this run; files at the target names stay.
    virtual void discard() = 0;
    virtual int pagesWritten() const = 0;
    // Why the last call failed, led by the page when one page failed ("Page 2: ..."), and the
    // file it failed on.
    QString error() const { return m_error; }
    QString failedFile() const { return m_failedFile; }

protected:
    // Records a failure on `file`; `page` is 1-based, 0 when no single page failed. False.
    bool fail(const QString &file, int page, const QString &cause);

    QString m_error;
    QString m_failedFile;
};

// `fileName` as chosen in the save dialog; `filter` one of SaveFilter; `jpegQuality` 0..100.
// Without `replaceExisting` finish() fails rather than replace a file that exists.
std::unique_ptr<PageFileWriter> MakePageWriter(int filter, const QString &fileName, int jpegQuality,
                                               bool replaceExisting = false);

// The names a run of `pages` pages writes: the file itself for PDF and TIFF, one per page for
// PNG and JPEG.
QStringList PageFileNames(int filter, const QString &fileName, int pages);

// The file of page `counter` (1-based) for per-page formats: a.png, a_2.png, a_3.png ...
QString PageFileName(const QString &fileName, int counter);
// Paper size in points of a page of `pixels` at `dpi` (nearest, halves to even).
int PixelsToPoints(int pixels, int dpi);
