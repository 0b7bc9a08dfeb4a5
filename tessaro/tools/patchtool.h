#pragma once
// The image work of the patch tool: selection spans, the drag preview and the blended patch.
//
// STAND-IN, to be completed by the patch algorithms' own work: no behaviour yet.

#include <QObject>

class PatchTool : public QObject {
    Q_OBJECT
public:
    explicit PatchTool(QObject *parent = nullptr) : QObject(parent) {}
};
