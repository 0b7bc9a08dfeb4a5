#include "algorithms/facelandmarks.h"

#include "app/wholefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sstream>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/revision.h>
#include <dlib/serialize.h>

struct FaceLandmarks::Model {
    dlib::shape_predictor predictor;
    dlib::frontal_face_detector detector;
};

FaceLandmarks::FaceLandmarks() : model(new Model) {}

FaceLandmarks::~FaceLandmarks() = default;

bool FaceLandmarks::loadPredictor(const QString &path, QString &error)
{
    try {
        dlib::deserialize(QFile::encodeName(path).toStdString()) >> model->predictor;
        return true;
    } catch (const dlib::serialization_error &e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    // A half-read model must not be used.
    model->predictor = dlib::shape_predictor();
    return false;
}

namespace {

std::atomic<int> g_builtInDecodes{0};

// The cache: a tag naming the dlib that wrote it, the payload's SHA-1, then dlib's serialised
// detector. Anything else is not used.
QByteArray cacheTag()
{
    return QByteArrayLiteral("TessaroFaceDetector dlib ") + QByteArray::number(DLIB_MAJOR_VERSION) + '.'
        + QByteArray::number(DLIB_MINOR_VERSION) + '.' + QByteArray::number(DLIB_PATCH_VERSION) + '\n';
}

using Scanner = dlib::frontal_face_detector::image_scanner_type;

// Walks a serialised detector field by field as dlib's reader does, without building it. dlib
// checks the weight counts against the window only in debug builds and sizes nothing before it
// allocates: a file whose checksum is right can still declare a window its weights do not fill
// (dlib then reads past them) or a vector of a billion weights. Only a detector whose window,
// pyramid and weights are of sane size and agree with each other is handed to dlib.
bool detectorIsSound(std::istream &in)
{
    int version = 0, scannerVersion = 0;
    dlib::deserialize(version, in);
    dlib::deserialize(scannerVersion, in);
    if (version != 2 || scannerVersion != 1)
        return false;
    // The scanner is written without its feature pyramid: an empty array.
    size_t maxFeatures = 0, features = 0;
    dlib::deserialize(maxFeatures, in);
    dlib::deserialize(features, in);
    if (features != 0 || maxFeatures > 64)
        return false;
    int cellSize = 0;
    unsigned long padding = 0, windowWidth = 0, windowHeight = 0, maxLevels = 0, minWidth = 0, minHeight = 0;
    double nuclearNorm = 0;
    long dimensions = 0;
    dlib::deserialize(cellSize, in);
    dlib::deserialize(padding, in);
    dlib::deserialize(windowWidth, in);
    dlib::deserialize(windowHeight, in);
    dlib::deserialize(maxLevels, in);
    dlib::deserialize(minWidth, in);
    dlib::deserialize(minHeight, in);
    dlib::deserialize(nuclearNorm, in);
    dlib::deserialize(dimensions, in);
    constexpr unsigned long MaxSide = 1024;
    if (cellSize < 1 || cellSize > 64 || padding > 64 || windowWidth < 1 || windowWidth > MaxSide
        || windowHeight < 1 || windowHeight > MaxSide || maxLevels < 1 || maxLevels > 1000 || minWidth < 1
        || minWidth > MaxSide || minHeight < 1 || minHeight > MaxSide)
        return false;
    Scanner scanner;
    scanner.set_detection_window_size(windowWidth, windowHeight);
    scanner.set_cell_size(unsigned(cellSize));
    scanner.set_padding(padding);
    const long expected = scanner.get_num_dimensions();
    // A 1024 x 1024 window with cells of 8 takes about 520000 weights.
    if (dimensions != expected || expected < 1 || expected > (1L << 20))
        return false;
    double overlap = 0, covered = 0;
    dlib::deserialize(overlap, in);
    dlib::deserialize(covered, in);
    unsigned long detectors = 0;
    dlib::deserialize(detectors, in);
    if (detectors < 1 || detectors > 64)
        return false;
    for (unsigned long i = 0; i < detectors; ++i) {
        // A column vector: its rows and columns, negated in dlib's current format, then the values.
        long rows = 0, columns = 0;
        dlib::deserialize(rows, in);
        dlib::deserialize(columns, in);
        if (rows < 0 && columns < 0) {
            rows = -rows;
            columns = -columns;
        }
        // One weight per dimension and the threshold after them.
        if (rows != expected + 1 || columns != 1)
            return false;
        for (long w = 0; w < rows; ++w) {
            double weight = 0;
            dlib::deserialize(weight, in);
        }
    }
    return true;
}

bool readCachedDetector(const QString &path, dlib::frontal_face_detector &detector)
{
    QFile file(path);
    // A few hundred KiB; anything far larger is not ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024)
        return false;
    const QByteArray data = file.readAll();
    const QByteArray tag = cacheTag();
    const int hashSize = 20;
    if (!data.startsWith(tag) || data.size() <= tag.size() + hashSize)
        return false;
    const QByteArray hash = data.mid(tag.size(), hashSize);
    const QByteArray payload = data.mid(tag.size() + hashSize);
    if (QCryptographicHash::hash(payload, QCryptographicHash::Sha1) != hash)
        return false;
    try {
        const std::string bytes(payload.constData(), size_t(payload.size()));
        std::istringstream walk(bytes);
        if (!detectorIsSound(walk))
            return false;
        std::istringstream in(bytes);
        dlib::frontal_face_detector read;
        dlib::deserialize(read, in);
        if (read.num_detectors() == 0)
            return false;
        detector = read;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void writeCachedDetector(const QString &path, const dlib::frontal_face_detector &detector)
{
    try {
        std::ostringstream out;
        dlib::serialize(detector, out);
        const std::string bytes = out.str();
        const QByteArray payload(bytes.data(), int(bytes.size()));
        QDir().mkpath(QFileInfo(path).absolutePath());
        WholeFile::write(path, cacheTag() + QCryptographicHash::hash(payload, QCryptographicHash::Sha1) + payload);
    } catch (const std::exception &) {
        // Without a cache the next start decodes again; nothing else depends on it.
    }
}

} // namespace

int FaceLandmarks::builtInDecodes()
{
    return g_builtInDecodes;
}

bool FaceLandmarks::loadDetector(QString &error, const QString &cacheFile)
{
    if (!cacheFile.isEmpty() && readCachedDetector(cacheFile, model->detector))
        return true;
    try {
        ++g_builtInDecodes;
        model->detector = dlib::get_frontal_face_detector();
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
        return false;
    }
    if (!cacheFile.isEmpty())
        writeCachedDetector(cacheFile, model->detector);
    return true;
}

QVector<QPolygon> FaceLandmarks::detect(const QImage &grey, const std::atomic<bool> *cancel) const
{
    auto cancelled = [cancel] { return cancel && cancel->load(); };
    const QImage image = grey.convertToFormat(QImage::Format_Grayscale8);
    dlib::array2d<dlib::rgb_pixel> dimg(image.height(), image.width());
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            dimg[y][x] = dlib::rgb_pixel(line[x], line[x], line[x]);
    }
    // The detector keeps scratch state: detection on a copy leaves the shared model untouched.
    if (cancelled())
        return {};
    dlib::frontal_face_detector detector = model->detector;
    const std::vector<dlib::rectangle> rects = detector(dimg, 0.0);
    QVector<QPolygon> shapes;
    shapes.reserve(int(rects.size()));
    for (const dlib::rectangle &r : rects) {
        if (cancelled())
            return {};
        const dlib::full_object_detection shape = model->predictor(dimg, r);
        QPolygon points;
        points.reserve(int(shape.num_parts()));
        for (unsigned long i = 0; i < shape.num_parts(); ++i)
            points.append(QPoint(int(shape.part(i).x()), int(shape.part(i).y())));
        shapes.append(points);
    }
    return shapes;
}
