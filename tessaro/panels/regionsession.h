#pragma once
// What the region tools' panels share (spot removal and healing brush, adjustment brush,
// graduated and radial filters): the tool's region list kept when the tool opens, the usage
// report of Apply and Cancel, and Cancel, which puts the list back and leaves the tool.

#include <QString>
#include <QVector>

#include "presets/regionpreset.h"

class Document;
class SpotRemoval;
class ToolSet;

// The region list, tool and usage tag of a region tool mode; null parts outside 12 to 16.
struct RegionTool {
    QString tag;
    QVector<RegionPreset> *regions = nullptr;
    SpotRemoval *tool = nullptr;
};
RegionTool regionTool(int mode, Document *doc, const ToolSet *tools);

class RegionSession {
public:
    // Keeps the list and the history position of the tool's opening (with a document open).
    void save(const QVector<RegionPreset> &regions);
    // As many regions as at the opening, each equal by its brush and adjustment values.
    bool isUnchanged(const QVector<RegionPreset> &regions) const;
    // Reports Apply, or that nothing changed.
    void reportApply(const RegionTool &tool) const;
    // Reports the cancel, puts the kept list back (`waitRender`: after the render thread is
    // done with it), closes the tool's local history and drops a geometry step it left.
    void cancel(Document *doc, const RegionTool &tool, bool waitRender) const;

    QVector<RegionPreset> savedRegions;
    int savedHistoryPos = -1;
};
