/*
 * Converts pictures between QImage's packed bytes and G'MIC's planar floats, and runs command
 * lines on them. append() fills the planes, runGmic lends the list's own G'MIC images to an
 * interpreter that rewrites them in place, and toImage() rounds them back to bytes. Growing,
 * moving or clearing a list hands buffers over by pointer and copies no pixels. Idle interpreters
 * wait in a pool shared by all threads, and one goes back only after its command ran to the end.
 * Exceptions raised while a list grows or a command runs are caught here and become -1 or false.
 */
#include "io/gmicbridge.h"

#include "app/logcolors.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

// The only translation unit of the editor that includes it.
#include "gmic.h"

using FloatImage = gmic_image<float>;
using FloatList = gmic_list<float>;

namespace {

// Adds 0.5 and truncates, so 127.5 gives 128 and 127.4 gives 127. Values from 255 up are caught
// before the cast, because converting a float too large for int is undefined.
inline uchar toByte(float v)
{
    // Written so that NaN lands on 0.
    return v > 0.f ? (v < 255.f ? uchar(int(v + 0.5f)) : uchar(255)) : uchar(0);
}

// Hands the pixels of `from` to the empty `to` without copying.
void moveImage(FloatImage &to, FloatImage &from)
{
    // The old pointer of `to` is overwritten without being freed, so a buffer it still held would
    // leak.
    to._width = from._width;
    to._height = from._height;
    to._depth = from._depth;
    to._spectrum = from._spectrum;
    to._is_shared = from._is_shared;
    to._data = from._data;
    // Emptying the source leaves one owner; otherwise both destructors would free the same buffer.
    from._width = from._height = from._depth = from._spectrum = 0;
    from._is_shared = false;
    from._data = nullptr;
}

// Exchanges only counts and pointers, so it cannot throw; the noexcept moves and the last step of
// grow() rely on that. The allocated width must travel with the array it describes.
void swapLists(FloatList &a, FloatList &b)
{
    std::swap(a._width, b._width);
    std::swap(a._allocated_width, b._allocated_width);
    std::swap(a._data, b._data);
}

// Floats in one channel, all slices included, which is also the distance from one channel to the
// next. The cast comes first so that the product is formed in size_t: 70000 x 70000 would overflow
// 32 bits.
size_t planeSize(const FloatImage &img)
{
    return size_t(img._width) * img._height * img._depth;
}

// Interpreters that are not running. Building one parses the standard library, so they are kept;
// each call takes its own, so calls from several threads never share one.
class InterpreterPool {
public:
    static InterpreterPool &instance()
    {
        static InterpreterPool pool;
        return pool;
    }

    // Hands out the interpreter returned last, or builds one when none is idle. The inner block
    // releases `mutex` before the slow construction, so other threads can still take and return
    // interpreters meanwhile.
    std::unique_ptr<gmic> take()
    {
        {
            QMutexLocker lock(&mutex);
            if (!idle.empty()) {
                std::unique_ptr<gmic> g = std::move(idle.back());
                idle.pop_back();
                return g;
            }
        }
        // G'MIC's constructor sets up tables shared by all interpreters: two threads making one
        // at once crash in it.
        QMutexLocker lock(&constructing);
        return std::make_unique<gmic>();
    }

    // With the pool full, `g` is simply destroyed; being a parameter, it outlives the lock, so the
    // mutex is already free by then.
    void giveBack(std::unique_ptr<gmic> g)
    {
        QMutexLocker lock(&mutex);
        if (idle.size() < MaxIdle)
            idle.push_back(std::move(g));
    }

private:
    // Bounds the interpreters kept, not those running: five parallel calls on an empty pool build
    // five, and three are dropped as they finish.
    static constexpr size_t MaxIdle = 2;
    QMutex mutex;
    QMutex constructing;
    std::vector<std::unique_ptr<gmic>> idle;
};

} // namespace

struct GmicImageList::Data {
    FloatList list;

    // Appends an image of the given size with uninitialised pixels; returns its index or -1.
    int grow(int width, int height, int channels)
    {
        if (width <= 0 || height <= 0 || channels <= 0) {
            qWarning().noquote() << LogColor::Warning << "GMIC image list: invalid size" << width
                                 << height << channels;
            return -1;
        }
        const unsigned n = list._width;
        try {
            FloatList bigger;
            // The new image is allocated in the last slot before any old one moves, so a failure
            // leaves `list` intact. With two images present, slot 2 is allocated, then slots 0 and
            // 1 take over the old buffers.
            bigger.assign(n + 1);
            bigger._data[n].assign(unsigned(width), unsigned(height), 1u, unsigned(channels));
            for (unsigned i = 0; i < n; ++i)
                moveImage(bigger._data[i], list._data[i]);
            swapLists(bigger, list);
        } catch (...) {
            // CImg reports a failed allocation by throwing; nothing has been moved then.
            qWarning().noquote() << LogColor::Warning << "GMIC image list: cannot allocate" << width
                                 << "x" << height << "x" << channels;
            return -1;
        }
        return int(n);
    }

    // The bounds check behind the accessors. The pointer leads into the list's array, which grow()
    // replaces, so it must not be kept across an append or a command.
    const FloatImage *image(int index) const
    {
        return index >= 0 && unsigned(index) < list._width ? &list._data[index] : nullptr;
    }
};

GmicImageList::GmicImageList() : d(std::make_unique<Data>()) {}
// Defined here because unique_ptr needs the complete Data to delete it.
GmicImageList::~GmicImageList() = default;

// Swaps contents rather than moving the pointer, so `other` keeps a valid empty Data and its
// methods still work.
GmicImageList::GmicImageList(GmicImageList &&other) noexcept : d(std::make_unique<Data>())
{
    swapLists(d->list, other.d->list);
}

GmicImageList &GmicImageList::operator=(GmicImageList &&other) noexcept
{
    // Without this test, assigning a list to itself would clear it.
    if (this != &other) {
        clear();
        swapLists(d->list, other.d->list);
    }
    return *this;
}

int GmicImageList::size() const
{
    return int(d->list._width);
}

void GmicImageList::clear()
{
    // The images pass to a local list, whose destructor frees them on return.
    FloatList empty;
    swapLists(empty, d->list);
}

int GmicImageList::append(int width, int height, int channels)
{
    const int index = d->grow(width, height, channels);
    if (index >= 0) {
        FloatImage &img = d->list._data[index];
        std::fill(img._data, img._data + planeSize(img) * img._spectrum, 0.f);
    }
    return index;
}

int GmicImageList::append(const QImage &source)
{
    if (source.isNull())
        return -1;
    // A shallow copy: converting it below leaves the caller's image as it was.
    QImage image = source;
    switch (image.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB888:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        break;
    // Alpha is tested first, so a grey picture with transparency becomes ARGB32 and keeps it.
    default:
        if (image.hasAlphaChannel())
            image = image.convertToFormat(QImage::Format_ARGB32);
        else if (image.isGrayscale())
            image = image.convertToFormat(QImage::Format_Grayscale8);
        else
            image = image.convertToFormat(QImage::Format_RGB888);
        if (image.isNull())
            return -1;
    }

    const QImage::Format format = image.format();
    const int channels = format == QImage::Format_Grayscale8 ? 1 : format == QImage::Format_ARGB32 ? 4 : 3;
    const int w = image.width();
    const int h = image.height();
    const int index = d->grow(w, h, channels);
    if (index < 0)
        return -1;

    FloatImage &img = d->list._data[index];
    // Channel c starts c * planeLen floats in: for 100 x 50 pixels, green starts at 5000 and blue
    // at 10000.
    const size_t planeLen = planeSize(img);
    float *const p0 = img._data;
    float *const p1 = channels > 1 ? p0 + planeLen : nullptr;
    float *const p2 = channels > 2 ? p0 + 2 * planeLen : nullptr;
    float *const p3 = channels > 3 ? p0 + 3 * planeLen : nullptr;
    const uchar *const bits = image.constBits();
    // QImage rows may end in padding (five RGB888 pixels take 15 bytes, usually stored as 16),
    // while the float rows are packed tight. Hence the source steps by bpl and the planes by w.
    const qsizetype bpl = image.bytesPerLine();

#pragma omp parallel for schedule(static) if (h >= 256)
    // Each row writes only its own stretch of every plane, so the threads need no lock.
    for (int y = 0; y < h; ++y) {
        const uchar *src = bits + y * bpl;
        const size_t row = size_t(y) * w;
        float *r = p0 + row;
        switch (format) {
        case QImage::Format_Grayscale8:
            for (int x = 0; x < w; ++x)
                r[x] = src[x];
            break;
        case QImage::Format_RGB888: {
            float *g = p1 + row;
            float *b = p2 + row;
            for (int x = 0; x < w; ++x, src += 3) {
                r[x] = src[0];
                g[x] = src[1];
                b[x] = src[2];
            }
            break;
        }
        default: { // RGB32, ARGB32
            const QRgb *px = reinterpret_cast<const QRgb *>(src);
            float *g = p1 + row;
            float *b = p2 + row;
            for (int x = 0; x < w; ++x) {
                r[x] = qRed(px[x]);
                g[x] = qGreen(px[x]);
                b[x] = qBlue(px[x]);
            }
            // Null for RGB32, whose fourth byte carries no alpha.
            if (p3) {
                float *a = p3 + row;
                for (int x = 0; x < w; ++x)
                    a[x] = qAlpha(px[x]);
            }
            break;
        }
        }
    }
    return index;
}

int GmicImageList::width(int index) const
{
    const FloatImage *img = d->image(index);
    return img ? int(img->_width) : 0;
}

int GmicImageList::height(int index) const
{
    const FloatImage *img = d->image(index);
    return img ? int(img->_height) : 0;
}

int GmicImageList::depth(int index) const
{
    const FloatImage *img = d->image(index);
    return img ? int(img->_depth) : 0;
}

int GmicImageList::channels(int index) const
{
    const FloatImage *img = d->image(index);
    return img ? int(img->_spectrum) : 0;
}

// The pixels stay in place when another image is appended, since grow() hands the buffer on. After
// clear() or a command the pointer must be fetched again.
const float *GmicImageList::plane(int index, int channel) const
{
    const FloatImage *img = d->image(index);
    if (!img || !img->_data || channel < 0 || unsigned(channel) >= img->_spectrum)
        return nullptr;
    return img->_data + size_t(channel) * planeSize(*img);
}

float *GmicImageList::plane(int index, int channel)
{
    return const_cast<float *>(static_cast<const GmicImageList *>(this)->plane(index, channel));
}

QImage GmicImageList::toImage(int index, QImage::Format format) const
{
    const FloatImage *img = d->image(index);
    if (!img || !img->_data || !img->_width || !img->_height || !img->_depth || !img->_spectrum
        || format == QImage::Format_Invalid)
        return QImage();

    QImage::Format direct = format;
    if (format != QImage::Format_Grayscale8 && format != QImage::Format_RGB888
        && format != QImage::Format_RGB32 && format != QImage::Format_ARGB32) {
        // A one-pixel image of the wanted format tells whether it has alpha, which decides the
        // intermediate format.
        const bool alpha = QImage(1, 1, format).hasAlphaChannel();
        direct = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888;
    }

    const int w = int(img->_width);
    const int h = int(img->_height);
    QImage out(w, h, direct);
    if (out.isNull()) {
        qWarning().noquote() << LogColor::Warning << "GMIC image list: cannot allocate" << w << "x" << h;
        return QImage();
    }

    const int channels = int(img->_spectrum);
    const size_t planeLen = planeSize(*img);
    const bool colour = channels >= 3;
    const float *const p0 = img->_data;
    // With one or two channels, green and blue point at channel 0 too, so the loops below give
    // grey without a special case. Alpha is then plane 1 of two; with five channels it is plane 3
    // and the fifth is ignored.
    const float *const pg = colour ? p0 + planeLen : p0;
    const float *const pb = colour ? p0 + 2 * planeLen : p0;
    const float *const pa = channels >= 4 ? p0 + 3 * planeLen : channels == 2 ? p0 + planeLen : nullptr;
    uchar *const bits = out.bits();
    const qsizetype bpl = out.bytesPerLine();

#pragma omp parallel for schedule(static) if (h >= 256)
    for (int y = 0; y < h; ++y) {
        uchar *dst = bits + y * bpl;
        const size_t row = size_t(y) * w;
        const float *r = p0 + row;
        const float *g = pg + row;
        const float *b = pb + row;
        switch (direct) {
        case QImage::Format_Grayscale8:
            for (int x = 0; x < w; ++x)
                dst[x] = toByte(r[x]);
            break;
        case QImage::Format_RGB888:
            for (int x = 0; x < w; ++x, dst += 3) {
                dst[0] = toByte(r[x]);
                dst[1] = toByte(g[x]);
                dst[2] = toByte(b[x]);
            }
            break;
        default: { // RGB32, ARGB32
            QRgb *px = reinterpret_cast<QRgb *>(dst);
            // RGB32 gets 255 even when the image has an alpha plane, as Qt expects that byte to be
            // opaque.
            const float *a = pa && direct == QImage::Format_ARGB32 ? pa + row : nullptr;
            for (int x = 0; x < w; ++x)
                px[x] = qRgba(toByte(r[x]), toByte(g[x]), toByte(b[x]), a ? toByte(a[x]) : 255);
            break;
        }
        }
    }
    return direct == format ? out : out.convertToFormat(format);
}

bool runGmic(const QString &command, GmicImageList &images, QString *errorMessage, bool *abort)
{
    // Cleared first, so a message from an earlier call cannot outlast a success.
    if (errorMessage)
        errorMessage->clear();
    if (command.trimmed().isEmpty())
        return true;

    // Must stay alive during run(), which is given a pointer into it.
    const QByteArray line = command.toLatin1();
    QString failure;
    std::unique_ptr<gmic> interpreter;
    try {
        interpreter = InterpreterPool::instance().take();
        gmic_list<char> names;
        // The interpreter works on the list itself, so a command may change the number, sizes and
        // channels of the images as well as their pixels.
        interpreter->run(line.constData(), images.d->list, names, nullptr, abort);
        // G'MIC ends an aborted command quietly, with the images half done: that is no success.
        if (!abort || !*abort) {
            InterpreterPool::instance().giveBack(std::move(interpreter));
            return true;
        }
        failure = QStringLiteral("aborted");
    } catch (const gmic_exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (const std::bad_alloc &) {
        // Caught ahead of std::exception, its base class, which would otherwise take it first.
        failure = QStringLiteral("out of memory");
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }
    // An interpreter that threw or was stopped may be left mid-command; it is dropped rather than
    // reused.
    interpreter.reset();

    if (errorMessage)
        *errorMessage = failure;
    else
        qWarning().noquote() << LogColor::Warning << "GMIC error" << failure;
    return false;
}

bool runGmic(const QString &command, QImage &image)
{
    if (image.isNull()) {
        qWarning().noquote() << LogColor::Warning << "GMIC error" << "no image";
        return false;
    }
    // Kept apart from `image`, which is assigned only once every step has succeeded.
    QImage result;
    {
        GmicImageList list;
        if (list.append(image) < 0) {
            qWarning().noquote() << LogColor::Warning << "GMIC error" << "cannot convert the image";
            return false;
        }
        // Called without an error string, so the inner call has already logged the failure.
        if (!runGmic(command, list))
            return false;
        // A command can remove every image, which still counts as a successful run above.
        if (list.isEmpty()) {
            qWarning().noquote() << LogColor::Warning << "GMIC error" << "the command left no image";
            return false;
        }
        result = list.toImage(0, image.format());
        // The list is freed here, before the caller goes on with the result.
    }
    if (result.isNull()) {
        qWarning().noquote() << LogColor::Warning << "GMIC error" << "cannot convert the result";
        return false;
    }
    image = std::move(result);
    return true;
}

void decompressGmicStdlib()
{
    // Nothing thrown here reaches the caller: a failure ends as a log line.
    try {
        gmic::decompress_stdlib();
    } catch (const gmic_exception &e) {
        qWarning().noquote() << LogColor::Warning << "GMIC error" << e.what();
    } catch (...) {
        qWarning().noquote() << LogColor::Warning << "GMIC error";
    }
}
