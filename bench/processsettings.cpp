// Linked into every benchmark: the process is set as the editor's main sets it
// (ProcessSettings::apply), before main and any thread. BENCH_POLICY compares the memory policy:
// "none" keeps the library's own defaults, "map1mb" is the earlier policy (every block of 1 MB and
// more a mapping of its own).

#include "program/processsettings.h"

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

[[maybe_unused]] const bool applied = [] {
    const char *asked = std::getenv("BENCH_POLICY");
    const bool none = asked && std::strcmp(asked, "none") == 0;
    const bool map1mb = asked && std::strcmp(asked, "map1mb") == 0;
    ProcessSettings::apply(!none && !map1mb);
#if defined(__GLIBC__)
    if (map1mb)
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    return true;
}();

} // namespace
