// Tone curves from untrusted bytes: effect JSON, and the state file's key/value map built from
// lines (the map's own stream decoding is Qt's and the state file's, not the curve reader's).
// Whatever is read must evaluate without faults and survive a write/read round trip.
#include <QByteArray>
#include <QJsonDocument>
#include <QtGlobal>
#include <QList>
#include <QRectF>
#include <QVariantMap>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "presets/curvepreset.h"

namespace {

bool allFinite(const CurvePreset &c)
{
    for (const QPolygonF *ch : {&c.rgb, &c.r, &c.g, &c.b})
        for (const QPointF &p : *ch)
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                return false;
    return true;
}

void exercise(const CurvePreset &c)
{
    std::vector<unsigned char> lut;
    QPolygonF samples;
    for (const QPolygonF *ch : {&c.rgb, &c.r, &c.g, &c.b}) {
        if (ch->size() > CurvePreset::MaxPoints)
            __builtin_trap();
        curveToLut(*ch, lut, 256);
        if (lut.size() != 256)
            __builtin_trap();
        sampleCurve(*ch, samples, 256);
        if (samples.size() != 256)
            __builtin_trap();
    }
    CurvePreset out;
    CurvePreset::blend(c, CurvePreset(), out, 0.5f);
    CurvePreset::blend(CurvePreset(), c, out, 0.25f);
    (void)c.isEqual(out);

    if (allFinite(c)) {
        QVariantMap map;
        c.toVariantMap(map, QStringLiteral("p."));
        CurvePreset back;
        back.fromVariantMap(map, QStringLiteral("p."));
        if (!back.isEqual(c))
            __builtin_trap();
        QJsonObject json;
        c.effectToJson(json);
        CurvePreset fromJson;
        fromJson.jsonToEffect(json);
        if (!fromJson.isEqual(c))
            __builtin_trap();
    }
}

// One entry per line: "key i <int>", "key d <double>", "key b <0|1>", "key p <x> <y>",
// "key r <x> <y> <w> <h>", anything else a string.
QVariantMap lineMap(const QByteArray &data)
{
    QVariantMap map;
    for (const QByteArray &line : data.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 3)
            continue;
        const QString key = QString::fromLatin1(f[0]);
        if (f[1] == "i")
            map.insert(key, f[2].toLongLong());
        else if (f[1] == "d")
            map.insert(key, f[2].toDouble());
        else if (f[1] == "b")
            map.insert(key, f[2] == "1");
        else if (f[1] == "p" && f.size() >= 4)
            map.insert(key, QPointF(f[2].toDouble(), f[3].toDouble()));
        else if (f[1] == "r" && f.size() >= 6)
            map.insert(key, QRectF(f[2].toDouble(), f[3].toDouble(), f[4].toDouble(), f[5].toDouble()));
        else
            map.insert(key, QString::fromLatin1(f[2]));
    }
    return map;
}

} // namespace

// The readers log damaged input; printing every message would drown the fuzzer.
static void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// Qt 5.15's JSON parser leaks when a key repeats and its first value is an array or object
// ({"a":[1],"a":2}); that is not the code under test. Matching the library rather than a function
// works with the fast unwinder's short stacks.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    CurvePreset c;
    switch (data[0] % 2) {
    case 0: {
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        c.jsonToEffect(doc.object());
        c.jsonToEffect(doc.object(), QStringLiteral("autoImprove.curveValue."));
        break;
    }
    default:
        c.fromVariantMap(lineMap(bytes));
        break;
    }
    exercise(c);
    return 0;
}
