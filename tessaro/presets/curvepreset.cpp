/*
 * Stores, compares, blends and evaluates the four tone-curve channels. The kChannels table lets
 * each codec, isEqual and blend run one loop over the channels. Evaluation takes another path:
 * usablePoints filters the control points, splineThrough turns them into segments, and curveToLut
 * or sampleCurve looks up the segment for each position. Segment k always starts at filtered point
 * k, so segments must be paired with the filtered list, never with the raw one. The codecs and
 * channelsEqual work on the raw points.
 */
#include "presets/curvepreset.h"

#include <QDebug>
#include <QJsonArray>
#include <algorithm>
#include <cmath>

#include "app/logcolors.h"
#include "presets/presetio.h"
#include "presets/presetcompare.h"

namespace {

// A channel's key name and the member it lives in. The names are part of the stored keys, so
// changing one makes existing files unreadable for that channel.
struct Channel {
    const char *name;
    QPolygonF CurvePreset::*points;
};

const Channel kChannels[] = {
    {"rgb", &CurvePreset::rgb},
    {"r", &CurvePreset::r},
    {"g", &CurvePreset::g},
    {"b", &CurvePreset::b},
};

// With an empty prefix channel "r" gives "curvePreset.r"; callers append ".x", ".y", ".size" or
// "[i]".
QString channelKey(const QString &prefix, const Channel &ch)
{
    return prefix + QStringLiteral("curvePreset.") + QLatin1String(ch.name);
}

QPolygonF identityPair()
{
    return QPolygonF() << QPointF(0, 0) << QPointF(1, 1);
}

bool isFinite(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Width of the segment from p to q as the spline stores it.
float segmentWidth(const QPointF &p, const QPointF &q)
{
    // The difference is narrowed to float, so two x values that differ in double can still give
    // width 0. usablePoints tests this same value, which is the one splineThrough divides by.
    return float(q.x() - p.x());
}

// The points the spline runs through: finite ones whose x steps forward from the previous kept
// point. A hand-edited file may repeat or reverse x, which would divide by a zero or negative
// width. Well-formed lists come back as they are (shared, no copy).
QPolygonF usablePoints(const QPolygonF &points)
{
    // First pass: only checks whether the list can be returned as it is.
    bool clean = true;
    for (int i = 0; i < points.size() && clean; ++i) {
        if (!isFinite(points[i]))
            clean = false;
        else if (i > 0) {
            const float h = segmentWidth(points[i - 1], points[i]);
            clean = h > 0 && std::isfinite(h);
        }
    }
    if (clean)
        return points;

    QPolygonF kept;
    for (const QPointF &p : points) {
        if (!isFinite(p))
            continue;
        // Measured from the last kept point, not the previous one in the list: x values 0, 0.5,
        // 0.3, 1 keep 0, 0.5 and 1.
        if (!kept.isEmpty()) {
            const float h = segmentWidth(kept.last(), p);
            if (!(h > 0 && std::isfinite(h)))
                continue;
        }
        kept.append(p);
    }
    return kept;
}

// Natural cubic spline (second derivative zero at both ends) by the tridiagonal recurrence, in
// single precision; `p` holds usable points only.
void splineThrough(const QPolygonF &p, std::vector<SplineSegment> &segments)
{
    // Two points skip the inner loops and give a straight line: (0, 0), (1, 1) yields b = 1 and c
    // = d = 0.
    const int pointCount = int(p.size());
    if (pointCount < 2) {
        segments.clear();
        return;
    }
    const int m = pointCount - 1;
    const size_t widths = size_t(m);
    const size_t nodes = widths + 1;
    std::vector<float> a(nodes), h(widths), alpha(nodes, 0.f);
    std::vector<float> l(nodes), mu(nodes), z(nodes);
    std::vector<float> bc(widths), c(nodes), d(widths);

    for (int i = 0; i <= m; ++i)
        a[i] = float(p[i].y());
    for (int i = 0; i < m; ++i)
        h[i] = segmentWidth(p[i], p[i + 1]);
    // Three times the change of slope at each inner point. For (0, 0), (0.5, 0.75), (1, 1) the
    // slopes are 1.5 and 0.5, so alpha[1] = 1.5 - 4.5 = -3.
    for (int i = 1; i < m; ++i)
        alpha[i] = 3 * (a[i + 1] - a[i]) / h[i] - 3 * (a[i] - a[i - 1]) / h[i - 1];

    l[0] = 1;
    mu[0] = 0;
    z[0] = 0;
    // Forward elimination. With positive widths mu stays below one half, so l[i] is positive and
    // the divisions are defined. In the example l[1] = 2 and z[1] = -1.5.
    for (int i = 1; i < m; ++i) {
        l[i] = float(2 * (p[i + 1].x() - p[i - 1].x()) - h[i - 1] * mu[i - 1]);
        mu[i] = h[i] / l[i];
        z[i] = (alpha[i] - h[i - 1] * z[i - 1]) / l[i];
    }
    z[m] = 0;
    c[m] = 0;
    // Runs backwards because c[j] needs c[j + 1], starting from the zero at the end. The example
    // gives c[1] = -1.5, then b = 1.75 and d = -1 for the first segment, which reaches 1.75 * 0.5
    // - 0.125 = 0.75 at its right end.
    for (int j = m - 1; j >= 0; --j) {
        c[j] = z[j] - mu[j] * c[j + 1];
        bc[j] = (a[j + 1] - a[j]) / h[j] - h[j] * (c[j + 1] + 2 * c[j]) / 3;
        const float third = (c[j + 1] - c[j]) / 3;
        d[j] = third / h[j];
    }

    segments.resize(size_t(m));
    for (int j = 0; j < m; ++j)
        segments[j] = SplineSegment{a[j], bc[j], c[j], d[j], float(p[j].x())};
}

// ((d·t³ + c·t²) + b·t) in single precision; the caller adds a in the precision it needs.
float partialValue(const SplineSegment &s, float t)
{
    // The cube is formed in double and rounded once; regrouping these operations can change the
    // last bits and so a truncated table entry.
    const float t3 = float(double(t) * t * t);
    const float t2 = t * t;
    float v = s.d * t3;
    v = v + s.c * t2;
    v = v + s.b * t;
    return v;
}

// Truncates toward zero and clamps to 0 … top; NaN gives 0.
unsigned char toEntry(long double v, int top)
{
    // Both range tests come before the cast, since converting NaN or an out-of-range value to int
    // is undefined. 127.9 becomes 127.
    if (std::isnan(v) || v <= 0)
        return 0;
    if (v >= top)
        return (unsigned char)top;
    return (unsigned char)(int)v;
}

// Limits a count taken from a file before it is used to reserve memory: -1 gives 0 and 5000 gives
// 4096, both logged.
int cappedCount(qint64 count, const QString &what)
{
    if (count < 0 || count > CurvePreset::MaxPoints) {
        PresetIO::logBadCount(what, count);
        return count < 0 ? 0 : CurvePreset::MaxPoints;
    }
    return int(count);
}

// A curve array: a present value that is not an array is reported and reads as empty.
QJsonArray readArray(const QJsonObject &json, const QString &key)
{
    const auto it = json.constFind(key);
    if (it == json.constEnd())
        return QJsonArray();
    if (!it->isArray()) {
        PresetIO::jsonError(key + QStringLiteral(" is not an array"));
        return QJsonArray();
    }
    return it->toArray();
}

} // namespace

// The other channels copy rgb, which works because rgb is declared first and so initialised first.
// Qt's implicit sharing keeps one point buffer until a channel is changed.
CurvePreset::CurvePreset()
    : rgb(identityPair())
    , r(rgb)
    , g(rgb)
    , b(rgb)
{
}

void CurvePreset::effectToJson(QJsonObject &json, const QString &prefix) const
{
    for (const Channel &ch : kChannels) {
        QJsonArray xs, ys;
        for (const QPointF &p : this->*ch.points) {
            xs.append(p.x());
            ys.append(p.y());
        }
        const QString key = channelKey(prefix, ch);
        json.insert(key + QStringLiteral(".x"), xs);
        json.insert(key + QStringLiteral(".y"), ys);
    }
}

void CurvePreset::jsonToEffect(const QJsonObject &json, const QString &prefix)
{
    // The master channel's x array stands for the whole set. Once it is present, a channel whose
    // own keys are absent is replaced by an empty list.
    if (!json.contains(prefix + QStringLiteral("curvePreset.rgb.x")))
        return;
    for (const Channel &ch : kChannels) {
        const QString key = channelKey(prefix, ch);
        const QJsonArray xs = readArray(json, key + QStringLiteral(".x"));
        const QJsonArray ys = readArray(json, key + QStringLiteral(".y"));
        // The x array alone sets the number of points: a missing y reads as 0 and surplus y values
        // are dropped.
        const int count = cappedCount(xs.size(), key);
        QPolygonF points;
        points.reserve(count);
        for (int i = 0; i < count; ++i)
            points.append(QPointF(xs.at(i).toDouble(), i < ys.size() ? ys.at(i).toDouble() : 0.0));
        this->*ch.points = points;
    }
}

void CurvePreset::toVariantMap(QVariantMap &map, const QString &prefix) const
{
    for (const Channel &ch : kChannels) {
        const QString key = channelKey(prefix, ch);
        const QPolygonF &points = this->*ch.points;
        // The stored size governs reading, so point keys left in the map from a longer list are
        // ignored.
        map.insert(key + QStringLiteral(".size"), int(points.size()));
        for (int i = 0; i < points.size(); ++i)
            map.insert(key + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'), points[i]);
    }
}

void CurvePreset::fromVariantMap(const QVariantMap &map, const QString &prefix)
{
    if (!map.contains(prefix + QStringLiteral("curvePreset.rgb.size")))
        return;
    for (const Channel &ch : kChannels) {
        const QString key = channelKey(prefix, ch);
        // Read as 64 bits so that a huge count reaches the cap instead of wrapping to a plausible
        // int.
        const int count = cappedCount(map.value(key + QStringLiteral(".size")).toLongLong(), key);
        QPolygonF points;
        points.reserve(count);
        for (int i = 0; i < count; ++i) {
            const QString pointKey = key + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
            const auto it = map.constFind(pointKey);
            // A damaged map keeps the points it has rather than inventing (0, 0) for the rest.
            if (it == map.constEnd()) {
                qDebug().noquote() << QString::fromLatin1(LogColor::Warning) + QStringLiteral("missing ") + pointKey;
                // Points after the gap are dropped too, even if their keys exist, so the order of
                // the kept ones is unbroken.
                break;
            }
            points.append(it->toPointF());
        }
        this->*ch.points = points;
    }
}

bool CurvePreset::isEqual(const CurvePreset &o) const
{
    for (const Channel &ch : kChannels) {
        if (!channelsEqual(this->*ch.points, o.*ch.points))
            return false;
    }
    return true;
}

void CurvePreset::blend(const CurvePreset &a, const CurvePreset &b, CurvePreset &out, float t)
{
    for (const Channel &ch : kChannels) {
        const QPolygonF &pa = a.*ch.points;
        const QPolygonF &pb = b.*ch.points;
        QPolygonF &po = out.*ch.points;
        // `out` must already have its points: a default-constructed one holds two per channel, so
        // only two would be written.
        const int n = std::min({pa.size(), pb.size(), po.size()});
        for (int i = 0; i < n; ++i) {
            // All four coordinates are read before po[i] is written, so `out` may be the same
            // object as `a` or `b`. At t = 0.25 the x values 0.5 and 0.7 give 0.55.
            const float ax = float(pa[i].x()), ay = float(pa[i].y());
            const float bx = float(pb[i].x()), by = float(pb[i].y());
            const float x = (1 - t) * ax + t * bx;
            const float y = (1 - t) * ay + t * by;
            po[i] = QPointF(x, y);
        }
    }
}

void curveSpline(const QPolygonF &points, std::vector<SplineSegment> &segments)
{
    splineThrough(usablePoints(points), segments);
}

void curveToLut(const QPolygonF &points, std::vector<unsigned char> &lut, int n)
{
    n = std::max(n, 0);
    lut.resize(size_t(n));
    if (n == 0)
        return;
    const int L = n - 1;
    // Values scale with the table length and are capped to fit a byte: 16 entries run up to 15,
    // 256 entries up to 255.
    const int top = std::min(L, 255);
    const QPolygonF p = usablePoints(points);
    if (p.isEmpty()) {
        for (int i = 0; i < n; ++i)
            lut[i] = (unsigned char)std::min(i, 255);
        return;
    }
    std::vector<SplineSegment> segments;
    splineThrough(p, segments);

    const QPointF &first = p.first();
    const QPointF &last = p.last();
    const float Lf = float(L);
    for (int i = 1; i < L; ++i) {
        long double v = 0;
        bool found = false;
        for (size_t k = 0; k < segments.size(); ++k) {
            // Each segment owns its right end but not its left, so a level exactly on an inner
            // point belongs to one segment only. With L = 255 a point at x = 0.5 lies at 127.5:
            // level 127 uses the segment before it, 128 the one after.
            if (L * p[int(k)].x() < i && i <= L * p[int(k) + 1].x()) {
                const float t = float(i / Lf - p[int(k)].x());
                // Summing in single precision first would move an occasional entry by one.
                v = (long double)partialValue(segments[k], t) + (long double)segments[k].a;
                found = true;
                break;
            }
        }
        // Levels outside the points. For x from 0.25 to 0.75 and L = 255, levels 1 to 63 take the
        // first y and 192 to 254 the last.
        if (!found) {
            float flat = i <= L * first.x() ? float(first.y()) : 0.f;
            if (i >= L * last.x())
                flat = float(last.y());
            v = flat;
        }
        lut[size_t(i)] = toEntry(v * L, top);
    }
    // The two end entries bypass the spline and come straight from the end points, whatever their
    // x. A first y of 0.1 gives 25.5, stored as 25.
    lut[0] = toEntry((long double)(L * first.y()), top);
    lut[size_t(L)] = toEntry((long double)(L * last.y()), top);
}

void sampleCurve(const QPolygonF &points, QPolygonF &samples, int n)
{
    n = std::max(n, 0);
    samples.resize(n);
    if (n == 0)
        return;
    const QPolygonF p = usablePoints(points);
    if (p.isEmpty()) {
        for (int i = 0; i < n; ++i) {
            // The test on n avoids dividing by zero when a single sample is wanted.
            const double v = n > 1 ? double(i) / (n - 1) : 0.0;
            samples[i] = QPointF(v, v);
        }
        return;
    }
    std::vector<SplineSegment> segments;
    splineThrough(p, segments);

    const QPointF &first = p.first();
    const QPointF &last = p.last();
    samples[0] = first;
    // With n = 1 this overwrites the line before, leaving the last control point.
    samples[n - 1] = last;
    // Divided by n, not n − 1: the last gap up to the end point is two steps wide.
    const float step = float(last.x() - first.x()) / float(n);
    // For x from 0 to 1 and n = 5 the step is 0.2, so the inner samples lie at 0.2, 0.4 and 0.6,
    // followed by the end point at 1.
    for (int i = 1; i < n - 1; ++i) {
        const float X = float(first.x() + i * step);
        float y = X <= first.x() ? float(first.y()) : float(last.y());
        for (size_t k = 0; k < segments.size(); ++k) {
            if (p[int(k)].x() < X && X <= p[int(k) + 1].x()) {
                const float t = float(X - p[int(k)].x());
                y = partialValue(segments[k], t) + segments[k].a;
                break;
            }
        }
        // The value is not clamped, so a spline that swings outside 0 to 1 shows up in the
        // samples, whereas toEntry cuts it off in the table.
        samples[i] = QPointF(X, y);
    }
}

bool channelsEqual(const QPolygonF &a, const QPolygonF &b)
{
    const bool identityA = a.size() < 2;
    const bool identityB = b.size() < 2;
    if (identityA && identityB)
        return true;
    // Only the exact two-point pair matches a short list; three points on the diagonal do not,
    // although they describe the same line.
    if (identityA || identityB) {
        const QPolygonF &other = identityA ? b : a;
        return other.size() == 2 && PresetCompare::pointEqual(other[0], QPointF(0, 0))
            && PresetCompare::pointEqual(other[1], QPointF(1, 1));
    }
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!PresetCompare::pointEqual(a[i], b[i]))
            return false;
    }
    return true;
}
