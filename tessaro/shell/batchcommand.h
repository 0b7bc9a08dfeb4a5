// The batch command: asks for photos and an output folder, colorizes them in the batch dialog
// and offers to show the folder. It does not touch the open document.
#pragma once

class Engine;
class QWidget;

namespace BatchCommand {

// The dialogs are centred on, and parented to, `window` (may be null).
void run(Engine *engine, QWidget *window);

} // namespace BatchCommand
