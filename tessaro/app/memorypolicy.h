#pragma once
// How the C library hands out memory to the editor. A photo's pictures are tens of megabytes and
// come and go with every bake, crop and undo step. A fresh mapping per block returns it at once but
// costs a page fault per 4 KB page on every allocation (6 MB: 5 ms instead of 0.2 ms); the library's
// sliding threshold serves blocks of up to 32 MB from its heaps, where freed space stays with the
// process (a 24 MP session kept some 300 MB it no longer used). So the heaps serve the blocks, and
// what they hold unused goes back to the system at the moments much was freed.

namespace MemoryPolicy {

// Blocks up to 32 MB come from the heaps, larger ones get mappings of their own; the heaps keep up
// to 64 MB free at their top; all threads share two heaps. Call once at start, before the threads
// start.
void apply();

// Gives the unused memory of every heap back to the system: some milliseconds for each hundred
// megabytes, more on a loaded machine.
void release();

// The same on a thread of the pool, a second after a call of the GUI thread (calls meanwhile join
// it; off the GUI thread it releases at once): for where much was just freed, a photo closed or
// a long job or a full render ended.
void releaseSoon();

} // namespace MemoryPolicy
