/*
 * Turns calls about what the user did into flat lists of texts and hands them to one process-wide
 * sink, or drops them while no sink is set. The flags behind the automatic correction's summary
 * outlive the report, so resetAutoCorrection() has to run before the flags of another photo are
 * collected.
 */
#include "app/usagetracker.h"

namespace {
UsageTracker::Sink &sink()
{
    // Built on first use, so setSink() also works while other files' static objects are still
    // being set up.
    static UsageTracker::Sink s;
    return s;
}
} // namespace

UsageTracker *UsageTracker::instance()
{
    static UsageTracker tracker;
    return &tracker;
}

void UsageTracker::setSink(Sink s) { sink() = std::move(s); }

void UsageTracker::deliver(const QStringList &report)
{
    if (sink())
        sink()(report);
}

void UsageTracker::reportEvent(const QString &event, const QString &action, const QString &v1,
                               const QString &v2, const QString &v3, const QString &v4,
                               const QString &v5, const QString &v6, const QString &v7)
{
    deliver({event, action, v1, v2, v3, v4, v5, v6, v7});
}

void UsageTracker::reportAction(const QString &name, const QString &value)
{
    deliver({name, value});
}

void UsageTracker::reportAutoCorrection()
{
    if (!autoUsed)
        return;
    reportEvent(QStringLiteral("Auto"),
                autoStrengthChanged ? QStringLiteral("Correction_Yes") : QStringLiteral("Correction_No"),
                autoSettingsOpened ? QStringLiteral("Settings_Yes") : QStringLiteral("Settings_No"),
                autoResultApplied ? QStringLiteral("Result_Apply") : QStringLiteral("Result_Cancel"));
}

void UsageTracker::resetAutoCorrection()
{
    autoUsed = false;
    autoStrengthChanged = false;
    autoSettingsOpened = false;
    autoResultApplied = false;
}
