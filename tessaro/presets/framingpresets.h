#pragma once
// Framing of an edit state: the crop with its straightening angle, and the geometry corrections.
// Plain values without JSON codecs: applying an effect never changes the framing.

#include <QRectF>

class CropPreset {
public:
    // Crop rectangle in pixels of the straightened image; empty means no crop.
    QRectF rect{0, 0, 0, 0};
    // Straightening angle, degrees.
    float angle = 0.0f;
    // The crop panel's proportion choice (kept in memory only).
    int ratioIndex = 0;
    bool verticalProportion = false;
    int customWidth = 0;
    int customHeight = 0;

    // True when a crop rectangle is set.
    bool isValid() const { return rect.width() > 0 && rect.height() > 0; }
    // The rectangle compared relatively per coordinate, the angle within 0.15; the proportion
    // choice does not take part.
    bool isEqual(const CropPreset &other) const;
};

class GeometryPreset {
public:
    int distortion = 0;
    int vertical = 0;
    int horizontal = 0;
    int aspect = 0;
    // Fine rotation, degrees.
    float angle = 0.0f;
    bool flipHorizontal = false;
    bool flipVertical = false;
    // Cut the corrected image down to its inner rectangle.
    bool constrainCrop = true;
    bool showGrid = false;

    // Every member exact, the angle within 0.15. With `verbose`, the first difference is named
    // in the log.
    bool isEqual(const GeometryPreset &other, bool verbose = false) const;
};
