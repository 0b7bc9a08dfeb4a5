// Linked into every benchmark: the C library's memory is set as the editor sets it at start, before
// main and any thread. BENCH_POLICY compares it: "none" keeps the library's own defaults, "map1mb"
// is the earlier policy (every block of 1 MB and more a mapping of its own).

#include "app/memorypolicy.h"

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

[[maybe_unused]] const bool applied = [] {
    const char *asked = std::getenv("BENCH_POLICY");
    if (asked && std::strcmp(asked, "none") == 0)
        return false;
#if defined(__GLIBC__)
    if (asked && std::strcmp(asked, "map1mb") == 0)
        return mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1;
#endif
    MemoryPolicy::apply();
    return true;
}();

} // namespace
