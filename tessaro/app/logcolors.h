#pragma once
// ANSI 256-colour prefixes for log messages, chosen by topic.

namespace LogColor {
constexpr const char *Warning = "\033[38;5;208m"; // orange: warnings and errors
constexpr const char *Timing = "\033[38;5;11m";   // yellow: timings
constexpr const char *Value = "\033[38;5;10m";    // green: values
constexpr const char *Compare = "\033[38;5;14m"; // cyan: comparison traces
constexpr const char *Reset = "\033[0m";
} // namespace LogColor
