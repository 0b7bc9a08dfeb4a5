#pragma once
// The image work of the patch tool: selection spans, the drag preview and the blended patch.
//
// STAND-IN, to be completed by the patch algorithms' own work: no behaviour yet.

#include <QObject>
#include <QPolygonF>

class QImage;

class PatchTool : public QObject {
    Q_OBJECT
public:
    explicit PatchTool(QObject *parent = nullptr) : QObject(parent) {}

    // STAND-INS, to be completed by the patch algorithms: they leave the images unchanged.
    // Analyses the selection outline on the working image (spans and border band).
    void polygonSelected(const QImage *image, const QPolygonF &selection)
    {
        Q_UNUSED(image) Q_UNUSED(selection)
    }
    // Drag preview: the pixels under the source outline shown inside the target outline.
    void copySpans(const QImage *source, QImage *destination, const QPolygonF &target,
                   const QPolygonF &sourceOutline)
    {
        Q_UNUSED(source) Q_UNUSED(destination) Q_UNUSED(target) Q_UNUSED(sourceOutline)
    }
    // The finished patch: the source outline's pixels blended into the target outline.
    void applyMy(const QImage *source, QImage *destination, const QPolygonF &target,
                 const QPolygonF &sourceOutline)
    {
        Q_UNUSED(source) Q_UNUSED(destination) Q_UNUSED(target) Q_UNUSED(sourceOutline)
    }
};
