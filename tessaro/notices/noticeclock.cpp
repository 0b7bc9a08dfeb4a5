/*
 * Gives the current time from one replaceable function in a function-local static, or from the
 * system clock while that is empty.
 */
#include "notices/noticeclock.h"

namespace NoticeClock {
namespace {
std::function<QDateTime()> &override()
{
    static std::function<QDateTime()> clock;
    return clock;
}
} // namespace

QDateTime now()
{
    const auto &clock = override();
    return clock ? clock() : QDateTime::currentDateTime();
}

void setNow(std::function<QDateTime()> clock) { override() = std::move(clock); }

} // namespace NoticeClock
