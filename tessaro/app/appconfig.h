#pragma once
// The editor's preferences: one process-wide record read by the renderers, the canvas tools and
// the main window.

#include <QColor>
#include <QString>

class QSettings;

class AppConfig {
public:
    // The one record, built with the defaults below on first use (thread-safe first use).
    static AppConfig &instance();

    bool useGpu = true;                     // preview on the GPU view rather than the CPU view
    QString style = QStringLiteral("Dark old"); // current interface style; never stored
    bool healingBrushMarkers = false;       // the healing brush draws its region markers
    bool spotRemovalMarkers = true;         // spot removal draws its region markers
    QColor background = QColor(27, 29, 31); // fill of areas that carry no photo; never stored

    // Reads the group "Preferences"; a missing key keeps the field as it is.
    void load(QSettings &settings);
    void load();
    // Writes the three switches into the group "Preferences".
    void save(QSettings &settings) const;
    void save() const;
};
