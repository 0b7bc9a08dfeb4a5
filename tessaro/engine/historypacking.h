#pragma once
// The large pictures of earlier history steps that nothing but the history holds are packed
// (PackedPicture), one at a time on a thread of their own, after each change of the history; the
// current step and the live state keep theirs whole, and undo and redo unpack a step's pictures
// before they restore it.

class Engine;

namespace HistoryPacking {

// Looks for the next picture to pack once the event loop turns.
void schedule(Engine *engine);
// True while a picture is being packed.
bool busy();
// Waits for a picture being packed; its result is dropped.
void finish();

} // namespace HistoryPacking
