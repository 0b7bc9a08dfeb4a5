#pragma once
// Paints clipart layers with their shadows onto a view or an image, from a cache of the layers'
// pictures.
//
// One painter serves the GUI thread (tool, GL overlay, panel) and the CPU render thread; the
// picture cache is therefore locked around every update and lookup.

#include <QImage>
#include <QMap>
#include <QMutex>
#include <QPointF>
#include <QString>
#include <QVector>

#include "presets/clipartpreset.h"

class Document;
class QPainter;
class QRectF;
class QSize;
class QTransform;

class ClipartPainter {
public:
    // Rebuilds the cache for `presets` and sizes every layer still at (0, 0) from its picture
    // (a tenth of the photo's width plus height on its longer side).
    void updateCliparts(const QSize &imageSize, QVector<ClipartPreset> &presets);
    void refreshPictures(Document *document, QVector<ClipartPreset> &presets);
    // Forgets every picture.
    void clear();
    // Draws the layers first to last, each with its shadow. Unless the list is empty the painter
    // is ended and begun again, losing its state.
    void draw(QPainter *painter, const QVector<ClipartPreset> &presets, const QTransform &transform,
              const QSize &imageSize, const QPointF &offset, const QRectF &clip, bool onScreen);
    // One layer with its shadow on the layer painter: `s` is the view scale, `t` the layer's
    // centre in device pixels. A picture larger than its shown size is resized first, a smaller
    // one scaled by the painter.
    static void paintLayer(QPainter &p, QImage picture, const ClipartPreset &layer, float s,
                           const QPointF &t);
    // A copy of the cache (tests and diagnostics).
    QMap<QString, QImage> cachedPictures() const;

private:
    void updateLocked(const QSize &imageSize, QVector<ClipartPreset> &presets);

    mutable QMutex picturesLock;
    QMap<QString, QImage> pictures;
};
