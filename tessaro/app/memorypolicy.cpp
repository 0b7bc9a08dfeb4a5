#include "app/memorypolicy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryPolicy {

void apply()
{
#if defined(__GLIBC__)
    // A fixed threshold also stops the library from raising it after each large block is freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

} // namespace MemoryPolicy
