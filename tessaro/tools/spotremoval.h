#pragma once
// The region brush tool of spot removal, the healing brush and the adjustment brush (one object
// per mode), and the base of the graduated and radial filter tools.
//
// STAND-IN, to be completed by the retouch tools' own work: it carries only the region-list
// selection the engine installs; no editing yet.

#include <QVector>

#include "tools/canvastool.h"

#include "presets/regionpreset.h"

class SpotRemoval : public CanvasTool {
    Q_OBJECT
public:
    // Selects the region list this tool edits in a document's current edit state.
    using RegionAccessor = QVector<RegionPreset> *(*)(Document *document);

    explicit SpotRemoval(QObject *parent = nullptr) : CanvasTool(parent) {}

    // Takes the panel's working values into the document's selected region.
    // STAND-IN, to be completed by the retouch tools: does nothing yet.
    virtual void takeParameters(Document *document) { Q_UNUSED(document) }
    // Removes every region of the tool's list. STAND-IN, to be completed by the retouch tools:
    // does nothing yet.
    void clearRegions() {}
    // Clears the selected region. STAND-IN, to be completed by the retouch tools.
    void deselectRegion() {}

    void setRegionAccessor(RegionAccessor accessor) { m_regionAccessor = accessor; }

signals:
    // The selected region's values for the panel; a recompute request.
    void setPreset(RegionPreset preset);
    void compute();

public:
    // The tool's region list in the document; null without a document or an accessor.
    QVector<RegionPreset> *regions(Document *document) const
    {
        return document && m_regionAccessor ? m_regionAccessor(document) : nullptr;
    }

private:
    RegionAccessor m_regionAccessor = nullptr;
};
