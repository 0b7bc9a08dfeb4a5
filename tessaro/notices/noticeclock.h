#pragma once
// The clock the notices read: the A/B minute of the news and the day counts of the schedules.
// Tests replace it to stand at a chosen moment.

#include <QDateTime>
#include <functional>

namespace NoticeClock {

QDateTime now();
inline QDate today() { return now().date(); }

// An empty function restores the system clock.
void setNow(std::function<QDateTime()> clock);

} // namespace NoticeClock
