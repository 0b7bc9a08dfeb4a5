#pragma once
// The tuning parameter file "settings.conf": the tuning values that survive a restart.
//
// A data stream of version 7 (Qt 4.0 layout: big-endian, 4-byte floats, 8-byte doubles in point
// lists) holding the format number 4 and then every field below in declaration order, with nothing
// in between. A file whose curves and tables are empty is EmptySize bytes long.
//
// TuningFile is the file's content as a plain value: capture() gathers it from the tuning panel's
// own edit state and the process-wide values, apply() puts it back. read() checks every count
// against the bytes left and never hands out a half-read file.

#include <QPolygonF>
#include <QString>
#include <QVector>

#include "presets/preset.h"

class QIODevice;

struct TuningFile {
    static constexpr qint32 Format = 4;
    static constexpr int EmptySize = 378;
    // No tuning file comes near this; anything larger is not one.
    static constexpr qint64 MaxSize = 16 * 1024 * 1024;

    struct HueShape {
        qint32 position = 0;
        qint32 range = 0;
        qint32 smooth = 0;
    };
    struct PartShape {
        qint32 level = 0;
        qint32 saturation = 0;
        qint32 compression = 0;
    };

    // Held in the panel's own edit state.
    HueShape hue[HslPreset::Count];
    QPolygonF upCurve;
    QVector<float> up;
    QPolygonF downCurve;
    QVector<float> down;
    // Process-wide.
    float partExpRadius = 0.0f;
    // Edit state again.
    PartShape partExp[PartExpPreset::Count];
    qint32 gpuSharpness = 30;
    float vignettingS = 0.0f;
    float vignettingH = 0.0f;
    float vignettingThreshold = 0.0f;
    InpaintParams inpaint;
    // Process-wide from here on.
    qint32 autoCorrectOrder[4] = {0, 1, 2, 3};
    float tonesWhitesPower = 1.0f;
    float tonesBlacksPower = 1.0f;
    float tonesHighlightsPower = 1.0f;
    float tonesShadowsPower = 1.0f;
    qint32 tonesWhitesShift = 20;
    qint32 tonesBlacksShift = 50;
    qint32 tonesHighlightsShift = 50;
    qint32 tonesShadowsShift = 20;
    float wbTintPower = 0.5f;
    float wbTempPower = 0.5f;
    float whiteBalanceRange = 0.35f;
    float exposurePower = 0.33f;
    qint32 exposureShift = 117;
    float contrastPower = 1.0f;
    qint32 contrastShift = 230;
    bool showFrame = false;
    bool showFaceMask = false;
    bool showEyesMask = false;
    bool showLipsMask = false;
    bool showGlareMask = false;
    bool showRednessMask = false;
    qint32 skinBlurRadius = 17;
    qint32 skinBlurBlendMode = 0;
    qint32 skinToneBlendMode = 0;
    qint32 highPassRadius = 11;
    // blurEyesMask, blurBrowsMask, blurInMouthMask, blurOutMouthMask, blurFaceMask,
    // blurUnderNoseMask, scaleEyesMask, sizeBrowsMask, scaleInMouthMask, scaleOutMouthMask,
    // scaleFaceMask, scaleUnderNoseMask, faceMaskH, faceMaskL.
    static constexpr int FaceMaskValues = 14;
    qint32 faceMask[FaceMaskValues] = {18, 13, 10, 12, 15, 20, 139, 6, 100, 100, 97, 137, 30, 30};

    enum class ReadResult { Ok, WrongFormat, Corrupt };

    // The file content as `own` and the process-wide values hold it now.
    static TuningFile capture(const Preset &own);
    // Into the tuning fields of `own` (nothing else of it) and the process-wide values.
    void apply(Preset &own) const;

    // Writes the whole stream; false when the device refused some of it.
    bool write(QIODevice &device) const;
    // Reads a whole stream into `out`; on anything but Ok `out` is left as it was. A stream that
    // ends early, holds a count larger than the bytes left, or has bytes after the last field is
    // Corrupt.
    static ReadResult read(QIODevice &device, TuningFile &out);

    // Writes `path` through a temporary file that replaces it only once complete, so a failed
    // save leaves the old file whole. False with `error` set when it cannot.
    bool save(const QString &path, QString *error = nullptr) const;

    bool operator==(const TuningFile &other) const;
    bool operator!=(const TuningFile &other) const { return !(*this == other); }
};
