/*
 * Moves the tuning values between the live program, a plain TuningFile value and a byte stream. On
 * the way out, capture copies them from a Preset and the Tuning globals, and save has write stream
 * them into a file. On the way in, read rebuilds the value and apply puts it back. The stream
 * carries no field names or tags, so write and read must visit the fields in the same order and at
 * the same widths. A new field has to go into capture, apply, write, read and operator== alike,
 * and it changes EmptySize.
 */
#include "presets/tuningfile.h"

#include <QDataStream>

#include <cstring>

#include "app/tuning.h"
#include "app/wholefile.h"

namespace {

// Stream version 7: the Qt 4.0 layout, in which a float takes 4 bytes.
constexpr int StreamVersion = QDataStream::Qt_4_0;
// The version decides field widths: from version 12 (Qt 4.6) on, QDataStream writes a float as 8
// bytes by default, which would move every field after the first float.
static_assert(StreamVersion == 7, "the tuning file is a version 7 stream");

// Bit-exact, so that a value read back equals the value written even when it is not a number.
bool sameBits(float a, float b)
{
    // Bytes are compared, not numbers: a NaN equals a NaN with the same bits, while 0.0 and -0.0
    // count as different.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Point coordinates are doubles; passed to the float overload they would be rounded first, and
// small differences would vanish.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// QPolygonF's own comparison is fuzzy about coordinates, so a slightly moved point could pass as
// unchanged.
bool samePoints(const QPolygonF &a, const QPolygonF &b)
{
    // Sizes come first, so that the loop cannot index past the end of the shorter list.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!sameBits(a.at(i).x(), b.at(i).x()) || !sameBits(a.at(i).y(), b.at(i).y()))
            return false;
    return true;
}

// The == of QVector<float> would call a table holding a NaN different from its own copy.
bool sameTable(const QVector<float> &a, const QVector<float> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!sameBits(a.at(i), b.at(i)))
            return false;
    return true;
}

// The process-wide values behind TuningFile::faceMask, in the file's order.
std::atomic<int> *const FaceMaskTuning[TuningFile::FaceMaskValues] = {
    &Tuning::blurEyesMask,      &Tuning::blurBrowsMask, &Tuning::blurInMouthMask,
    &Tuning::blurOutMouthMask,  &Tuning::blurFaceMask,  &Tuning::blurUnderNoseMask,
    &Tuning::scaleEyesMask,     &Tuning::sizeBrowsMask, &Tuning::scaleInMouthMask,
    &Tuning::scaleOutMouthMask, &Tuning::scaleFaceMask, &Tuning::scaleUnderNoseMask,
    &Tuning::faceMaskH,         &Tuning::faceMaskL};

// The count goes first because Reader::points needs it to know where the list ends. Three points
// take 4 + 3 * 16 = 52 bytes.
void writePoints(QDataStream &out, const QPolygonF &points)
{
    out << quint32(points.size());
    for (const QPointF &p : points)
        out << p.x() << p.y();
}

// Same shape as a point list, with 4 bytes per entry: 256 values take 4 + 1024 = 1028 bytes.
void writeTable(QDataStream &out, const QVector<float> &table)
{
    out << quint32(table.size());
    for (float v : table)
        out << v;
}

// Reads from an in-memory copy of the file, so that every count can be held against the bytes
// that are really left before anything is allocated for it.
class Reader {
public:
    explicit Reader(const QByteArray &bytes) : size(bytes.size()), in(bytes)
    {
        // Must precede the first read and match the version set in write.
        in.setVersion(StreamVersion);
    }

    // QDataStream keeps its first error, so one check after a run of reads covers the whole run.
    bool ok() const { return in.status() == QDataStream::Ok; }
    qint64 left() const { return size - in.device()->pos(); }
    bool atEnd() const { return left() == 0; }

    // The three overloads fix the widths in the file: 4 bytes for qint32 and float, 1 for bool.
    // Each returns the Reader, so that reads can be chained.
    Reader &operator>>(qint32 &v)
    {
        in >> v;
        return *this;
    }
    Reader &operator>>(float &v)
    {
        in >> v;
        return *this;
    }
    Reader &operator>>(bool &v)
    {
        in >> v;
        return *this;
    }

    bool points(QPolygonF &out)
    {
        quint32 count = 0;
        in >> count;
        // A point is two 8-byte doubles. With 40 bytes left, a count of 3 needs 48 and is refused
        // before any memory is reserved. The product is taken in 64 bits because a large quint32
        // count times 16 would wrap around in 32.
        if (!ok() || qint64(count) * 16 > left())
            return false;
        QPolygonF points;
        // The cast to int loses nothing: read lets at most MaxSize bytes through, so the check
        // above holds count below 1048576.
        points.reserve(int(count));
        for (quint32 i = 0; i < count; ++i) {
            double x = 0;
            double y = 0;
            in >> x >> y;
            points.append(QPointF(x, y));
        }
        // The caller's list is replaced only here, so a refused count leaves it untouched.
        out = points;
        return ok();
    }

    bool table(QVector<float> &out)
    {
        quint32 count = 0;
        in >> count;
        // The same check as for points, at 4 bytes per entry: a count of 256 needs 1024 bytes
        // left.
        if (!ok() || qint64(count) * 4 > left())
            return false;
        QVector<float> table;
        table.reserve(int(count));
        for (quint32 i = 0; i < count; ++i) {
            float v = 0;
            in >> v;
            table.append(v);
        }
        out = table;
        return ok();
    }

private:
    qint64 size;
    QDataStream in;
};

} // namespace

// Fields come from two places, interleaved in file order: those read from `own` belong to one edit
// state, those read from Tuning are shared by the whole process.
TuningFile TuningFile::capture(const Preset &own)
{
    TuningFile f;
    for (int i = 0; i < HslPreset::Count; ++i)
        f.hue[i] = {own.hsl[i].position, own.hsl[i].range, own.hsl[i].smooth};
    f.upCurve = own.exposure.upCurve;
    f.up = own.exposure.up;
    f.downCurve = own.exposure.downCurve;
    f.down = own.exposure.down;
    f.partExpRadius = Tuning::partExpRadius;
    for (int j = 0; j < PartExpPreset::Count; ++j)
        f.partExp[j] = {own.partExp[j].level, own.partExp[j].saturation, own.partExp[j].compression};
    f.gpuSharpness = own.gpuSharpness;
    f.vignettingS = own.vignettingPreset.s;
    f.vignettingH = own.vignettingPreset.h;
    f.vignettingThreshold = own.vignettingPreset.threshold;
    f.inpaint = own.inpaintParams;
    // AutoCorrectSteps must not exceed 4, the size the header gives the array; write and read go
    // over the array itself.
    for (int k = 0; k < Tuning::AutoCorrectSteps; ++k)
        f.autoCorrectOrder[k] = Tuning::autoCorrectOrder[k];
    f.tonesWhitesPower = Tuning::tonesWhitesPower;
    f.tonesBlacksPower = Tuning::tonesBlacksPower;
    f.tonesHighlightsPower = Tuning::tonesHighlightsPower;
    f.tonesShadowsPower = Tuning::tonesShadowsPower;
    f.tonesWhitesShift = Tuning::tonesWhitesShift;
    f.tonesBlacksShift = Tuning::tonesBlacksShift;
    f.tonesHighlightsShift = Tuning::tonesHighlightsShift;
    f.tonesShadowsShift = Tuning::tonesShadowsShift;
    f.wbTintPower = Tuning::wbTintPower;
    f.wbTempPower = Tuning::wbTempPower;
    f.whiteBalanceRange = Tuning::whiteBalanceRange;
    f.exposurePower = Tuning::exposurePower;
    f.exposureShift = Tuning::exposureShift;
    f.contrastPower = Tuning::contrastPower;
    f.contrastShift = Tuning::contrastShift;
    f.showFrame = Tuning::showFrame;
    f.showFaceMask = Tuning::showFaceMask;
    f.showEyesMask = Tuning::showEyesMask;
    f.showLipsMask = Tuning::showLipsMask;
    f.showGlareMask = Tuning::showGlareMask;
    f.showRednessMask = Tuning::showRednessMask;
    f.skinBlurRadius = Tuning::skinBlurRadius;
    f.skinBlurBlendMode = Tuning::skinBlurBlendMode;
    f.skinToneBlendMode = Tuning::skinToneBlendMode;
    f.highPassRadius = Tuning::highPassRadius;
    // The position in FaceMaskTuning is the link between value and variable: entry 0 is
    // blurEyesMask, entry 12 faceMaskH. Reordering that table alone would load existing files into
    // the wrong variables.
    for (int m = 0; m < FaceMaskValues; ++m)
        f.faceMask[m] = FaceMaskTuning[m]->load();
    return f;
}

// Mirror image of capture: a field copied there but forgotten here would be saved and then lost on
// loading. The Tuning part takes effect for the whole process, whichever Preset is passed.
void TuningFile::apply(Preset &own) const
{
    for (int i = 0; i < HslPreset::Count; ++i) {
        own.hsl[i].position = hue[i].position;
        own.hsl[i].range = hue[i].range;
        own.hsl[i].smooth = hue[i].smooth;
    }
    own.exposure.upCurve = upCurve;
    own.exposure.up = up;
    own.exposure.downCurve = downCurve;
    own.exposure.down = down;
    Tuning::partExpRadius = partExpRadius;
    for (int j = 0; j < PartExpPreset::Count; ++j) {
        own.partExp[j].level = partExp[j].level;
        own.partExp[j].saturation = partExp[j].saturation;
        own.partExp[j].compression = partExp[j].compression;
    }
    own.gpuSharpness = gpuSharpness;
    own.vignettingPreset.s = vignettingS;
    own.vignettingPreset.h = vignettingH;
    own.vignettingPreset.threshold = vignettingThreshold;
    own.inpaintParams = inpaint;
    for (int k = 0; k < Tuning::AutoCorrectSteps; ++k)
        Tuning::autoCorrectOrder[k] = autoCorrectOrder[k];
    Tuning::tonesWhitesPower = tonesWhitesPower;
    Tuning::tonesBlacksPower = tonesBlacksPower;
    Tuning::tonesHighlightsPower = tonesHighlightsPower;
    Tuning::tonesShadowsPower = tonesShadowsPower;
    Tuning::tonesWhitesShift = tonesWhitesShift;
    Tuning::tonesBlacksShift = tonesBlacksShift;
    Tuning::tonesHighlightsShift = tonesHighlightsShift;
    Tuning::tonesShadowsShift = tonesShadowsShift;
    Tuning::wbTintPower = wbTintPower;
    Tuning::wbTempPower = wbTempPower;
    Tuning::whiteBalanceRange = whiteBalanceRange;
    Tuning::exposurePower = exposurePower;
    Tuning::exposureShift = exposureShift;
    Tuning::contrastPower = contrastPower;
    Tuning::contrastShift = contrastShift;
    Tuning::showFrame = showFrame;
    Tuning::showFaceMask = showFaceMask;
    Tuning::showEyesMask = showEyesMask;
    Tuning::showLipsMask = showLipsMask;
    Tuning::showGlareMask = showGlareMask;
    Tuning::showRednessMask = showRednessMask;
    Tuning::skinBlurRadius = skinBlurRadius;
    Tuning::skinBlurBlendMode = skinBlurBlendMode;
    Tuning::skinToneBlendMode = skinToneBlendMode;
    Tuning::highPassRadius = highPassRadius;
    for (int m = 0; m < FaceMaskValues; ++m)
        FaceMaskTuning[m]->store(faceMask[m]);
}

// Errors are not checked field by field: the stream remembers the first one and the last line
// reports it. By then part of the data may already be in the device, which is why save goes
// through WholeFile.
bool TuningFile::write(QIODevice &device) const
{
    QDataStream out(&device);
    out.setVersion(StreamVersion);
    // Format is a qint32, so it takes exactly the 4 bytes that read checks before anything else.
    out << Format;
    for (const HueShape &h : hue)
        out << h.position << h.range << h.smooth;
    writePoints(out, upCurve);
    writeTable(out, up);
    writePoints(out, downCurve);
    writeTable(out, down);
    out << partExpRadius;
    for (const PartShape &p : partExp)
        out << p.level << p.saturation << p.compression;
    out << gpuSharpness;
    out << vignettingS << vignettingH << vignettingThreshold;
    // The casts pin each whole number to 4 bytes whatever its type in InpaintParams, isBlendOuter
    // included. Seven of them and three floats make 40 bytes.
    out << qint32(inpaint.patchSize) << qint32(inpaint.lookupSize) << inpaint.lookupFactor
        << qint32(inpaint.lookupIncrement) << qint32(inpaint.blendSize) << inpaint.blendThreshold
        << inpaint.blendDecay << qint32(inpaint.blendScales) << qint32(inpaint.isBlendOuter)
        << qint32(inpaint.radius);
    for (qint32 k : autoCorrectOrder)
        out << k;
    out << tonesWhitesPower << tonesBlacksPower << tonesHighlightsPower << tonesShadowsPower;
    out << tonesWhitesShift << tonesBlacksShift << tonesHighlightsShift << tonesShadowsShift;
    out << wbTintPower << wbTempPower << whiteBalanceRange << exposurePower;
    out << exposureShift << contrastPower << contrastShift;
    // One byte each, six in all; every other field is a multiple of 4 bytes long, which is why
    // EmptySize is not.
    out << showFrame << showFaceMask << showEyesMask << showLipsMask << showGlareMask << showRednessMask;
    out << skinBlurRadius << skinBlurBlendMode << skinToneBlendMode << highPassRadius;
    for (qint32 m : faceMask)
        out << m;
    return out.status() == QDataStream::Ok;
}

// Works in three steps: copy the device into memory under a size limit, check the format number,
// then parse into a local value that reaches `out` only when everything fits.
TuningFile::ReadResult TuningFile::read(QIODevice &device, TuningFile &out)
{
    // A sequential device cannot tell its size in advance; for it the limit is enforced in the
    // loop below.
    if (!device.isSequential() && device.size() - device.pos() > MaxSize)
        return ReadResult::Corrupt;
    QByteArray bytes;
    // Running on at exactly MaxSize bytes lets one more read show whether anything follows. The
    // buffer can pass the limit by at most one chunk of 64 KiB.
    while (bytes.size() <= MaxSize) {
        const QByteArray chunk = device.read(64 * 1024);
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    if (bytes.size() > MaxSize)
        return ReadResult::Corrupt;

    Reader in(bytes);
    qint32 format = 0;
    in >> format;
    // Tested before the number itself: a stream shorter than 4 bytes leaves format at 0, which
    // would otherwise be reported as WrongFormat instead of Corrupt.
    if (!in.ok())
        return ReadResult::Corrupt;
    if (format != Format)
        return ReadResult::WrongFormat;

    TuningFile f;
    for (HueShape &h : f.hue)
        in >> h.position >> h.range >> h.smooth;
    // Each list starts where the previous one ended, so the calls must keep this order, and the
    // first failure stops the rest.
    if (!in.ok() || !in.points(f.upCurve) || !in.table(f.up) || !in.points(f.downCurve)
        || !in.table(f.down))
        return ReadResult::Corrupt;
    in >> f.partExpRadius;
    // From here on the fields have fixed sizes and need no check of their own: a read past the end
    // sets the status, which is tested once after the last field.
    for (PartShape &p : f.partExp)
        in >> p.level >> p.saturation >> p.compression;
    in >> f.gpuSharpness;
    in >> f.vignettingS >> f.vignettingH >> f.vignettingThreshold;
    // Read as qint32 and then assigned, the counterpart of the casts in write.
    qint32 patchSize = 0, lookupSize = 0, lookupIncrement = 0, blendSize = 0, blendScales = 0,
           isBlendOuter = 0, radius = 0;
    in >> patchSize >> lookupSize >> f.inpaint.lookupFactor >> lookupIncrement >> blendSize
        >> f.inpaint.blendThreshold >> f.inpaint.blendDecay >> blendScales >> isBlendOuter >> radius;
    f.inpaint.patchSize = patchSize;
    f.inpaint.lookupSize = lookupSize;
    f.inpaint.lookupIncrement = lookupIncrement;
    f.inpaint.blendSize = blendSize;
    f.inpaint.blendScales = blendScales;
    f.inpaint.isBlendOuter = isBlendOuter;
    f.inpaint.radius = radius;
    for (qint32 &k : f.autoCorrectOrder)
        in >> k;
    in >> f.tonesWhitesPower >> f.tonesBlacksPower >> f.tonesHighlightsPower >> f.tonesShadowsPower;
    in >> f.tonesWhitesShift >> f.tonesBlacksShift >> f.tonesHighlightsShift >> f.tonesShadowsShift;
    in >> f.wbTintPower >> f.wbTempPower >> f.whiteBalanceRange >> f.exposurePower;
    in >> f.exposureShift >> f.contrastPower >> f.contrastShift;
    in >> f.showFrame >> f.showFaceMask >> f.showEyesMask >> f.showLipsMask >> f.showGlareMask
        >> f.showRednessMask;
    in >> f.skinBlurRadius >> f.skinBlurBlendMode >> f.skinToneBlendMode >> f.highPassRadius;
    for (qint32 &m : f.faceMask)
        in >> m;
    // Bytes after the last field mean the fields were not where this layout puts them.
    if (!in.ok() || !in.atEnd())
        return ReadResult::Corrupt;
    out = f;
    return ReadResult::Ok;
}

// The lambda hands on the result of write, so a device that refuses bytes makes the save fail.
bool TuningFile::save(const QString &path, QString *error) const
{
    return WholeFile::write(path, [this](QIODevice &device) { return write(device); }, error);
}

// Whole numbers and flags are compared by value, floats and curves by their bits, so a TuningFile
// written and read back equals the one it came from. A field left out here could change without
// the comparison noticing.
bool TuningFile::operator==(const TuningFile &o) const
{
    for (int i = 0; i < HslPreset::Count; ++i)
        if (hue[i].position != o.hue[i].position || hue[i].range != o.hue[i].range
            || hue[i].smooth != o.hue[i].smooth)
            return false;
    for (int j = 0; j < PartExpPreset::Count; ++j)
        if (partExp[j].level != o.partExp[j].level || partExp[j].saturation != o.partExp[j].saturation
            || partExp[j].compression != o.partExp[j].compression)
            return false;
    for (int k = 0; k < Tuning::AutoCorrectSteps; ++k)
        if (autoCorrectOrder[k] != o.autoCorrectOrder[k])
            return false;
    for (int m = 0; m < FaceMaskValues; ++m)
        if (faceMask[m] != o.faceMask[m])
            return false;
    // Compared member by member because its three floats need the bitwise test too.
    const InpaintParams &a = inpaint;
    const InpaintParams &b = o.inpaint;
    return samePoints(upCurve, o.upCurve) && sameTable(up, o.up) && samePoints(downCurve, o.downCurve)
        && sameTable(down, o.down) && sameBits(partExpRadius, o.partExpRadius)
        && gpuSharpness == o.gpuSharpness && sameBits(vignettingS, o.vignettingS)
        && sameBits(vignettingH, o.vignettingH) && sameBits(vignettingThreshold, o.vignettingThreshold)
        && a.patchSize == b.patchSize && a.lookupSize == b.lookupSize
        && sameBits(a.lookupFactor, b.lookupFactor) && a.lookupIncrement == b.lookupIncrement
        && a.blendSize == b.blendSize && sameBits(a.blendThreshold, b.blendThreshold)
        && sameBits(a.blendDecay, b.blendDecay) && a.blendScales == b.blendScales
        && a.isBlendOuter == b.isBlendOuter && a.radius == b.radius
        && sameBits(tonesWhitesPower, o.tonesWhitesPower) && sameBits(tonesBlacksPower, o.tonesBlacksPower)
        && sameBits(tonesHighlightsPower, o.tonesHighlightsPower)
        && sameBits(tonesShadowsPower, o.tonesShadowsPower) && tonesWhitesShift == o.tonesWhitesShift
        && tonesBlacksShift == o.tonesBlacksShift && tonesHighlightsShift == o.tonesHighlightsShift
        && tonesShadowsShift == o.tonesShadowsShift && sameBits(wbTintPower, o.wbTintPower)
        && sameBits(wbTempPower, o.wbTempPower) && sameBits(whiteBalanceRange, o.whiteBalanceRange)
        && sameBits(exposurePower, o.exposurePower) && exposureShift == o.exposureShift
        && sameBits(contrastPower, o.contrastPower) && contrastShift == o.contrastShift
        && showFrame == o.showFrame && showFaceMask == o.showFaceMask && showEyesMask == o.showEyesMask
        && showLipsMask == o.showLipsMask && showGlareMask == o.showGlareMask
        && showRednessMask == o.showRednessMask && skinBlurRadius == o.skinBlurRadius
        && skinBlurBlendMode == o.skinBlurBlendMode && skinToneBlendMode == o.skinToneBlendMode
        && highPassRadius == o.highPassRadius;
}
