#pragma once
// The hook through which the program reports what the user does. Reports go nowhere: the
// operations are the seam for a destination. It keeps four flags about the automatic
// improvement of the current photo.
//
// STAND-IN, to be completed by the application shell's work: only the reports and flags the
// correction panels use, and a sink for tests.

#include <QString>
#include <QStringList>

#include <functional>

class UsageTracker {
public:
    static UsageTracker *instance();

    // An action and its value, such as a released slider and its position.
    void reportAction(const QString &name, const QString &value);

    void setAutoUsed(bool on) { autoUsed = on; }
    void setAutoStrengthChanged(bool on) { autoStrengthChanged = on; }
    void setAutoSettingsOpened(bool on) { autoSettingsOpened = on; }
    void setAutoResultApplied(bool on) { autoResultApplied = on; }

    bool autoUsed = false;
    bool autoStrengthChanged = false;
    bool autoSettingsOpened = false;
    bool autoResultApplied = false;

    // Tests only: receives every report as its texts. Unset in the program.
    std::function<void(const QStringList &)> sink;

private:
    UsageTracker() = default;
};
