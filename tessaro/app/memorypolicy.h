#pragma once
// How the C library hands out memory to the editor. A photo's pictures are tens of megabytes and
// come and go with every bake, crop and undo step; the library's sliding threshold otherwise soon
// serves blocks of up to 32 MB from its heaps, where freed space stays with the process (a 24 MP
// session kept some 300 MB it no longer used).

namespace MemoryPolicy {

// Blocks of a megabyte and more get mappings of their own, returned to the system when freed.
// Call once at start, before the threads start.
void apply();

} // namespace MemoryPolicy
