#pragma once
// The settings of the process the editor runs in, made once at its start, before any thread: the
// editor's main and every benchmark take them from here, so that a benchmark measures what the
// editor does. The source is compiled into each of those executables, never into the library the
// tests link: its getenv must be the executable's own (processsettings.cpp).

namespace ProcessSettings {

// OpenMP's threads wait passively, here and in the processes started from here, and local times
// are converted without a look at /etc/localtime each: values the caller set win. With
// `memoryPolicy`, MemoryPolicy::apply too.
void apply(bool memoryPolicy = true);

} // namespace ProcessSettings
