#pragma once
// The hook through which the program reports what the user does: a tool applied, cancelled or left
// unchanged, a view command, a search result, the first run's renderer. The events have no
// destination: every report is composed and dropped. Nothing is stored, sent or logged.

#include <QString>
#include <QStringList>

#include <functional>

class UsageTracker {
public:
    static UsageTracker *instance();

    // Event, action, then seven further values (empty where the caller has none).
    void reportEvent(const QString &event, const QString &action = QString(),
                     const QString &v1 = QString(), const QString &v2 = QString(),
                     const QString &v3 = QString(), const QString &v4 = QString(),
                     const QString &v5 = QString(), const QString &v6 = QString(),
                     const QString &v7 = QString());
    void reportAction(const QString &name, const QString &value = QString());

    // Composes the "Auto" summary of the automatic correction when it was used on this photo;
    // the flags stay as they are.
    void reportAutoCorrection();
    void resetAutoCorrection();

    void setAutoUsed(bool value) { autoUsed = value; }
    void setAutoStrengthChanged(bool value) { autoStrengthChanged = value; }
    void setAutoSettingsOpened(bool value) { autoSettingsOpened = value; }
    void setAutoResultApplied(bool value) { autoResultApplied = value; }

    bool isAutoUsed() const { return autoUsed; }
    bool isAutoStrengthChanged() const { return autoStrengthChanged; }
    bool isAutoSettingsOpened() const { return autoSettingsOpened; }
    bool isAutoResultApplied() const { return autoResultApplied; }

    // Called when the event loop has ended; there is nothing to send or close.
    void sendPending() {}
    void close() {}

    // Where composed events go: nowhere in the program. Tests set a sink to see them; a report
    // is the event's texts in order ({event, action, v1..v7} or {name, value}).
    using Sink = std::function<void(const QStringList &report)>;
    static void setSink(Sink sink);

private:
    UsageTracker() = default;
    void deliver(const QStringList &report);

    bool autoUsed = false;
    bool autoStrengthChanged = false;
    bool autoSettingsOpened = false;
    bool autoResultApplied = false;
};
