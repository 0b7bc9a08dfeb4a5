#pragma once
// Everything the foreground extraction tool knows about one photo. A plain value member of the
// edit state, so every undo step copies it; the five large images also exist in compressed form
// (Rle::compress32), and history entries keep only the compressed forms. Nothing here is stored
// in effect files or the document state file.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>

#include "presets/rgb8.h"

class FgExtractPreset {
public:
    QImage mask;         // segmentation at working size, Grayscale8: 255 object, 0 background
    QImage maskSmoothed; // mask after edge smoothing, Grayscale8, working size
    QImage maskPainted;  // the step-2 mask the user corrects, Grayscale8, full photo size
    QImage maskObject;   // alpha of the cut-out object, Grayscale8, the size of object
    QImage lines;        // step-1 strokes, ARGB32, working size, transparent where unpainted
    QByteArray cMask;
    QByteArray cMaskSmoothed;
    QByteArray cMaskPainted;
    QByteArray cMaskObject;
    QByteArray cLines;
    QImage object;       // full-resolution cut-out, ARGB32, alpha = maskObject
    int currStep = 0;    // 0 strokes, 1 border correction, 2 new background
    QRect rect;          // bounding box of maskPainted's non-zero pixels, full-photo pixels
    QRectF currRect = QRectF(0, 0, 0, 0); // where the object sits on the background image
    float angle = 0;     // rotation of the placed object in degrees about currRect's centre
    int s1BrushSize = 40;
    int s1EdgeSmooth = 30;
    int s1BrushType = 0; // 0 object, 1 background, 2 eraser
    int s2BrushSize = 30;
    int s2BrushSmooth = 30;
    int s2BrushType = 0; // 0 object (adds), 1 background (removes)
    int s3Blur = 10;
    int s3Extend = 0;
    int s3Tone = 0;
    rgb8 bgColor{255, 255, 255};
    rgb8 toneColor;    // set before it is ever shown; black until then
    int toneMode = 0;    // 0 plain colour bgColor, otherwise the picture at bgPath
    QString bgPath;
    QString loadedBgPath; // picture currently in the edit state's main image
    bool transparentRender = false;

    // Compares what makes an undo step: compressed masks, step, placement, colours, object and
    // step-3 values. Brush settings, the uncompressed images, loadedBgPath and transparentRender
    // take no part. With verbose, logs the first difference.
    bool isEqual(const FgExtractPreset &preset, bool verbose) const;

    // Each recompresses its image; a null image leaves the compressed form as it was.
    void compressMask();
    void compressMaskSmoothed();
    void compressMaskPainted();
    void compressMaskObject();
    void compressLines();
    void compressAll();

    // Rebuilds each image whose compressed form is not null (masks Grayscale8, lines ARGB32).
    void decompressMasks();
    // Replaces the five images by null images; the compressed forms and object stay.
    void dropMaskImages();
};
