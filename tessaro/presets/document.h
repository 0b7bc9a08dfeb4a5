#pragma once
// One open photo: its file, its three edit states, its working images, its view geometry and
// its undo history. Owned by the engine, which creates one per opened photo.

#include <QDateTime>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVector>

#include <array>

#include "presets/preset.h"

// Ten working images of a document (the catalogue loaders keep a set of their own for their
// previews). Built null in index order, destroyed in reverse order.
using DocumentImages = std::array<QImage, 10>;

// Roles of the slots of a document's DocumentImages.
namespace DocumentImage {
enum : int {
    Source = 0,      // the photo as opened: RGB888, size-limited and oriented
    BeforeView = 1,  // CPU before-view buffer (RGB888, visible size)
    MainView = 2,    // CPU main-view buffer (RGB888, visible size)
    // 3 is not used
    ToneTexture = 4, // toning texture in image coordinates
    ToneView = 5,    // slot 4 laid out in main-view pixels
    StrokeMask = 6,  // stroke mask of the brush tools while a stroke is drawn
    Rays = 7,        // sun-rays layer in image coordinates
    RaysView = 8,    // slot 7 laid out in main-view pixels
    // 9 is not used
    Count = 10
};
} // namespace DocumentImage

class Document {
public:
    QString path;
    // The file's modification time when it was opened.
    QDateTime fileModified;
    // When the state the resume store held for the photo at its opening was stored (invalid:
    // none). A close without an edit forgets only that state, never one stored since.
    QDateTime resumeSaved;

    // The current edit state: the panels write it, the renderers draw it, history copies it.
    Preset preset;
    // What the GPU before view draws; refreshed from initialPreset by the view rebuild.
    Preset beforePreset;
    // The state at opening: Reset returns to it and the document counts as modified while
    // `preset` differs from it.
    Preset initialPreset;

    DocumentImages images;

    // View geometry: zoom, pan and the mappings from image pixels to view device pixels.
    float viewScale = 1.0f;
    QPointF viewPos{0, 0};
    QPointF mainImageOrigin{0, 0};
    QRectF mainVisibleRect{0, 0, 0, 0};
    QTransform mainTransform;
    QPointF beforeViewPos{0, 0};
    QRectF beforeVisibleRect{0, 0, 0, 0};
    QTransform beforeTransform;

    // Undo history, oldest first. historyPos is the entry equal to the current state (-1 while
    // the history is empty); localHistoryStart is historyPos when the current tool opened its
    // local history (-1 when none is open).
    QVector<Preset> history;
    int historyPos = -1;
    int localHistoryStart = -1;
};
