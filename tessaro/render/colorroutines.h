#pragma once
// Per-pixel colour routines shared by the CPU renderer and the face tools.
//
// Pixels are three bytes R, G, B. All arithmetic is single precision and every float that becomes
// an integer is truncated toward zero, so the CPU results are the same on every machine.

#include <QtGlobal>

// Weight (0..1) of `hue` inside the feathered hue range start..end; ranges may cross 360.
float hueRangeWeight(int start, int end, int smooth, int hue);

// 8-bit RGB to integer HSL: h in whole degrees 0..360, s and l in 0..255.
void rgbToHsl(const uchar *rgb, int &h, int &s, int &l);
// Integer HSL back to 8-bit RGB. Callers bring h into 0..360 and s, l into 0..255 first.
void hslToRgb(int h, int s, int l, uchar *rgb);

// 8-bit sRGB to CIE XYZ (D65, Y of white = 100).
void rgbToXyz(const uchar *rgb, float &x, float &y, float &z);
// CIE XYZ to CIE Lab with the D65 white 95.047, 100, 108.883.
void xyzToLab(float x, float y, float z, float &l, float &a, float &b);

// The highlights, shadows, whites and blacks stage: moves a pixel's tone by comparing it with the
// same pixel of a blurred copy of the image. One object per worker thread: apply() keeps its
// working values in the object.
class PartialExposure {
public:
    enum Range { Highlights = 0, Shadows = 1, Whites = 2, Blacks = 3 };

    PartialExposure();

    // Parameters of one tonal range (the user value and the three tuning values).
    void setRange(Range range, int value, int level, int saturation, int amplitude);
    // Takes the four ranges from any indexable list of records with the members value, level,
    // saturation and amplitude, in the order highlights, shadows, whites, blacks, then rebuilds
    // the blacks table.
    template <class Records>
    void setParameters(const Records &records)
    {
        for (int i = 0; i < 4; ++i)
            setRange(Range(i), records[i].value, records[i].level, records[i].saturation,
                     records[i].amplitude);
        prepare();
    }
    // Rebuilds the blacks table from the blacks value. Call after the last setRange().
    void prepare();

    // True when any of the four values is not 0 (otherwise apply() changes nothing).
    bool isActive() const;

    // Changes the pixel in place; `blurred` is the same pixel of the blurred copy.
    void apply(uchar *pixel, const uchar *blurred);
    // apply() on `width` pixels of a row, with the same bytes; vectorised over the pixels.
    void applyRow(uchar *pixels, const uchar *blurred, int width) const;

    const uchar *blacksTable() const { return m_blacksTable; }

private:
    struct Params {
        int value = 0;
        float amount = 0; // value / 100
        float level = 0;  // level / 100
        float amplitude = 0; // amplitude / 10
        float saturation = 0; // saturation / 100
    };
    Params m_range[4];
    uchar m_blacksTable[256];
    float m_blacksLevels[256]; // the table as floats, for applyRow()

    // Working values of the last pixel.
    float m_vf = 0, m_vfo = 0, m_vfo2 = 0;
    float m_color[3] = {0, 0, 0};
    float m_rs[3] = {0, 0, 0};
};

// Von Kries adaptation of a reference colour (taken as the scene white) to the D65 white, as one
// matrix over the gamma-encoded RGB values in 0..1. Built once per pass from the reference colour.
struct WhiteBalanceAdaptation {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // False when the reference colour has no chromaticity (X + Y + Z or Y is 0): the stage is
    // skipped rather than writing NaN into the pixels.
    bool valid = false;
};

WhiteBalanceAdaptation whiteBalanceAdaptation(const uchar *reference);
// Adapts one pixel with a prepared matrix; black pixels and an invalid matrix leave it unchanged.
void adaptWhiteBalancePixel(const WhiteBalanceAdaptation &adaptation, uchar *pixel);
// The temperature white balance of one pixel: `value` is the temperature value (0 = off) and
// `reference` the three bytes of its reference colour. Builds the matrix on every call.
void adaptWhiteBalancePixel(int value, const uchar *reference, uchar *pixel);

// With on, PartialExposure::applyRow uses only the instructions every x86-64 processor has, as it
// does on one without AVX2 (the bytes are the same either way). For tests.
void setColorRoutinesBaselineOnly(bool on);
