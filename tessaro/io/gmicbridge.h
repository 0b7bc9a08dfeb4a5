#pragma once
// The editor's only door to the G'MIC interpreter. gmic.h is heavy, so it is included by
// gmicbridge.cpp alone; everything else works with GmicImageList and runGmic.
//
// Images are G'MIC's own: planar floats, nominally 0..255, one plane per channel (all of channel 0,
// then all of channel 1, ...), rows top to bottom inside a plane. The list owns G'MIC's buffers
// directly, so running a command copies no pixels. A 24 MP RGB photo takes about 290 MB here:
// clear() the list as soon as its result has been read back.
//
// Commands are handed over as Latin-1. Build them only from numbers (QString::number, which is
// locale-independent) and fixed words: never put a path or user text into a command, since the
// language can read, write and run things. G'MIC parses numbers with the C numeric locale, so the
// program sets LC_NUMERIC to "C" after creating its QApplication.

#include <QImage>
#include <QString>

#include <memory>

class GmicImageList {
public:
    GmicImageList();
    ~GmicImageList();
    GmicImageList(GmicImageList &&other) noexcept;
    GmicImageList &operator=(GmicImageList &&other) noexcept;
    // Deliberately not copyable: a copy of a photo's list is hundreds of megabytes.
    GmicImageList(const GmicImageList &) = delete;
    GmicImageList &operator=(const GmicImageList &) = delete;

    int size() const;
    bool isEmpty() const { return size() == 0; }
    // Frees every image now.
    void clear();

    // Appends a zero-filled width × height image with `channels` planes. Returns its index, or -1
    // (logged) when a size is not positive or the memory cannot be had.
    int append(int width, int height, int channels);
    // Appends a converted copy of `image`: Grayscale8 gives 1 channel, RGB888 and RGB32 give 3
    // (R, G, B), ARGB32 gives 4 (R, G, B, A, not premultiplied). Other formats are converted first
    // (to ARGB32 when they have alpha, else to Grayscale8 for grey formats, else to RGB888).
    // Returns the index, or -1 for a null image or missing memory.
    int append(const QImage &image);

    // Sizes of image `index`; 0 when out of range. G'MIC may make volumes (depth > 1): the
    // conversions read slice 0 only.
    int width(int index) const;
    int height(int index) const;
    int depth(int index) const;
    int channels(int index) const;

    // Plane `channel` of image `index`: width × height × depth floats, x fastest.
    // nullptr when out of range.
    float *plane(int index, int channel);
    const float *plane(int index, int channel) const;

    // Image `index` as a QImage in `format`. Values are rounded and clamped to 0..255. Channels
    // map as follows: to Grayscale8 channel 0 is taken; to RGB888/RGB32 1 or 2 channels give grey
    // (channel 0), 3 or more give R, G, B; to ARGB32 alpha is channel 3 of 4+ channels, channel
    // 1 of 2 channels, else opaque. Other formats are made from ARGB32 or RGB888. A null image when
    // `index` is out of range or the image is empty.
    QImage toImage(int index, QImage::Format format) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
    friend bool runGmic(const QString &command, GmicImageList &images, QString *errorMessage, bool *abort);
};

// Runs one G'MIC command line on `images`, which hold the result afterwards. An empty command does
// nothing. On any G'MIC failure returns false with the images as G'MIC left them; the message goes
// to `errorMessage` when one is given (the caller reports it), else it is logged as "GMIC error".
// With `abort`, G'MIC polls the flag while it works: setting it from another thread ends the
// command early as a failure, with the images in an undefined state.
// Interpreters are kept and reused (building one parses G'MIC's standard library); calls from
// several threads at once are safe and run in parallel.
bool runGmic(const QString &command, GmicImageList &images, QString *errorMessage = nullptr,
             bool *abort = nullptr);

// Runs `command` on one image: converts it, runs, and converts the first resulting image back to
// the format `image` had, freeing the float copy before it returns. On failure (logged as
// "GMIC error") `image` is left untouched and false is returned.
bool runGmic(const QString &command, QImage &image);

// Decompresses G'MIC's standard command library once, so that the first command later does not
// pay for it. Failures are logged ("GMIC error"); safe to call again.
void decompressGmicStdlib();
