/*
 * Builds brush outlines and masks for image regions, compares regions, and converts region lists
 * to and from JSON. A brush path is first widened into an outline by updateStrokes; renderMask
 * then sizes a grey image from that outline and hands it to one stamping function shared by all
 * regions. JSON carries the effect settings and the geometry as fractions of the image size, but
 * neither paths, brush nor masks.
 */
#include "presets/regionpreset.h"

#include <QJsonArray>
#include <QPainter>
#include <QPainterPathStroker>
#include <climits>
#include <cmath>

#include "presets/presetcompare.h"
#include "presets/presetio.h"

namespace {

// Stays null until setMaskStamp is called; renderMask then still produces a mask, but an all-zero
// one.
RegionPreset::MaskStamp g_maskStamp = nullptr;

// Fractions are stored as floats; a non-positive size (no image) stores 0 rather than inf/NaN.
double fraction(double value, int size)
{
    // A point at x = 300 in an image 1200 wide is stored as 0.25.
    return size > 0 ? double(float(value / size)) : 0.0;
}

qreal toPixels(const QJsonObject &o, const QString &key, int size)
{
    // Undoes fraction() for the size given now, which may differ from the one at writing: 0.25
    // becomes 300 at width 1200 and 200 at width 800. An absent key gives 0.
    return qreal(float(o.value(key).toDouble()) * float(size));
}

// A mask edge from a bounding rectangle: rounded, or -1 when it cannot be an image size.
int maskEdge(qreal v)
{
    // NaN would slip through both comparisons, so it needs the explicit finite test; the upper
    // limit keeps qRound within int range.
    if (!std::isfinite(v) || v < 0 || v >= qreal(INT_MAX / 4))
        return -1;
    return qRound(v);
}

} // namespace

bool BrushPreset::isEqual(const BrushPreset &other) const
{
    return PresetCompare::floatEqual(size, other.size) && feather == other.feather && opacity == other.opacity;
}

void RegionPreset::updateStrokes()
{
    QPainterPathStroker stroker;
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The brush size acts as a radius: size 10 gives a stroke 20 wide, reaching 10 pixels to
    // either side of the path. An empty path leaves its outline as it was.
    stroker.setWidth(2 * qreal(brushPreset.size));
    if (!path.isEmpty())
        bound = stroker.createStroke(path).simplified();
    if (!pathCopy.isEmpty())
        boundCopy = stroker.createStroke(pathCopy).simplified();
}

// Needs updateStrokes to have run for the current path and brush, because size and origin of the
// mask come from the outline. An empty path keeps the existing mask.
void RegionPreset::renderMask()
{
    if (path.isEmpty())
        return;
    const QRectF rect = bound.boundingRect();
    // Moves the path into mask coordinates, with the outline's top-left corner at the origin: if
    // the outline starts at (90, 40), path point (100, 50) becomes (10, 10).
    const QPainterPath local = path.translated(-rect.topLeft());
    const QSize size = maskSize();
    // An outline that is not a usable size (not built yet, or damaged) gives no mask.
    mask = size.isEmpty() ? QImage() : QImage(size, QImage::Format_Grayscale8);
    // Also catches a failed allocation, for which QImage gives a null image.
    if (mask.isNull())
        return;
    // A new QImage has uninitialised pixels, so it must be zeroed before anything is stamped.
    mask.fill(0);
    if (g_maskStamp)
        g_maskStamp(mask, local, brushPreset);
}

QSize RegionPreset::maskSize() const
{
    const QRectF rect = bound.boundingRect();
    const int w = maskEdge(rect.width());
    const int h = maskEdge(rect.height());
    return (w > 0 && h > 0) ? QSize(w, h) : QSize();
}

void RegionPreset::setMaskStamp(MaskStamp stamp)
{
    g_maskStamp = stamp;
}

bool RegionPreset::isEqual(const RegionPreset &o) const
{
    if (!brushPreset.isEqual(o.brushPreset) || !hue.isEqual(o.hue) || !exposure.isEqual(o.exposure))
        return false;
    for (int i = 0; i < PartExpPreset::Count; ++i) {
        if (!partExp[i].isEqual(o.partExp[i]))
            return false;
    }
    // The mask itself is not compared, but the outlines are, so two regions with the same path
    // differ if updateStrokes has run on only one of them.
    return saturation.isEqual(o.saturation)
        && temp.isEqual(o.temp)
        && unsharpMask.isEqual(o.unsharpMask)
        && tintPreset.isEqual(o.tintPreset)
        && blur.isEqual(o.blur)
        && contrast.isEqual(o.contrast)
        && tonePreset.isEqual(o.tonePreset)
        && PresetCompare::pointEqual(startPoint, o.startPoint)
        && PresetCompare::pointEqual(finishPoint, o.finishPoint)
        && path == o.path
        && pathCopy == o.pathCopy
        && bound == o.bound
        && boundCopy == o.boundCopy
        && feather == o.feather
        && PresetCompare::floatEqual(rotate, o.rotate)
        && invert == o.invert
        && PresetCompare::rectEqual(ellipse, o.ellipse);
}

void RegionPreset::effectToJson(QJsonObject &json, const QVector<RegionPreset> &regions, const QString &key,
                                const QSize &imageSize)
{
    const int w = imageSize.width();
    const int h = imageSize.height();
    QJsonArray array;
    for (const RegionPreset &r : regions) {
        QJsonObject o;
        // The effect records all write into the same flat object as the geometry below, so a key
        // used twice would overwrite the earlier value.
        HuePreset::effectToJson(o, r.hue);
        SaturationPreset::effectToJson(o, r.saturation);
        TempPreset::effectToJson(o, r.temp);
        ExposurePreset::effectToJson(o, r.exposure);
        PartExpPreset::effectToJson(o, r.partExp);
        UnsharpMaskPreset::effectToJson(o, r.unsharpMask);
        TintPreset::effectToJson(o, r.tintPreset);
        BlurPreset::effectToJson(o, r.blur);
        ContrastPreset::effectToJson(o, r.contrast);
        TonePreset::effectToJson(o, r.tonePreset);
        o.insert(QStringLiteral("sx"), fraction(r.startPoint.x(), w));
        o.insert(QStringLiteral("sy"), fraction(r.startPoint.y(), h));
        o.insert(QStringLiteral("fx"), fraction(r.finishPoint.x(), w));
        o.insert(QStringLiteral("fy"), fraction(r.finishPoint.y(), h));
        o.insert(QStringLiteral("ex"), fraction(r.ellipse.x(), w));
        o.insert(QStringLiteral("ey"), fraction(r.ellipse.y(), h));
        o.insert(QStringLiteral("ew"), fraction(r.ellipse.width(), w));
        o.insert(QStringLiteral("eh"), fraction(r.ellipse.height(), h));
        o.insert(QStringLiteral("feather"), r.feather);
        o.insert(QStringLiteral("rotate"), double(r.rotate));
        o.insert(QStringLiteral("invert"), r.invert);
        array.append(o);
    }
    json.insert(key, array);
}

void RegionPreset::jsonToEffect(const QJsonObject &json, QVector<RegionPreset> &regions, const QString &key,
                                const QSize &imageSize)
{
    const auto it = json.constFind(key);
    if (it == json.constEnd())
        return;
    // A value that is not an array reads as an empty one.
    const QJsonArray array = it->toArray();
    // Resizing keeps the regions already in the list, so whatever the JSON does not mention, such
    // as a path or brush, survives at its index. More than MaxRegions elements empties the list.
    regions.resize(PresetIO::boundedCount(array.size(), MaxRegions, key + QStringLiteral(" regions")));

    const int w = imageSize.width();
    const int h = imageSize.height();
    static const QString pointKeys[] = {QStringLiteral("sx"), QStringLiteral("sy"), QStringLiteral("fx"),
                                        QStringLiteral("fy")};
    for (int i = 0; i < regions.size(); ++i) {
        // An element that is not an object reads as an empty one and so ends in the format error
        // below.
        const QJsonObject o = array.at(i).toObject();
        RegionPreset &r = regions[i];
        HuePreset::jsonToEffect(o, r.hue);
        SaturationPreset::jsonToEffect(o, r.saturation);
        TempPreset::jsonToEffect(o, r.temp);
        ExposurePreset::jsonToEffect(o, r.exposure);
        PartExpPreset::jsonToEffect(o, r.partExp);
        UnsharpMaskPreset::jsonToEffect(o, r.unsharpMask);
        TintPreset::jsonToEffect(o, r.tintPreset);
        BlurPreset::jsonToEffect(o, r.blur);
        ContrastPreset::jsonToEffect(o, r.contrast);
        TonePreset::jsonToEffect(o, r.tonePreset);

        // Only the start and finish points are required. Without them the effects read above stay,
        // while the region's geometry, feather, rotation and invert flag keep their previous
        // values.
        bool complete = true;
        for (const QString &k : pointKeys)
            complete = complete && o.contains(k);
        if (!complete) {
            PresetIO::jsonError(key + QStringLiteral(" element wrong format"));
            continue;
        }
        r.startPoint = QPointF(toPixels(o, QStringLiteral("sx"), w), toPixels(o, QStringLiteral("sy"), h));
        r.finishPoint = QPointF(toPixels(o, QStringLiteral("fx"), w), toPixels(o, QStringLiteral("fy"), h));
        // The ellipse keys are not part of the check above; absent ones read as 0.
        r.ellipse = QRectF(toPixels(o, QStringLiteral("ex"), w), toPixels(o, QStringLiteral("ey"), h),
                           toPixels(o, QStringLiteral("ew"), w), toPixels(o, QStringLiteral("eh"), h));
        r.feather = o.value(QStringLiteral("feather")).toInt();
        r.rotate = float(o.value(QStringLiteral("rotate")).toDouble());
        r.invert = o.value(QStringLiteral("invert")).toBool();
    }
}
