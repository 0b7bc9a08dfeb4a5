#pragma once
// Shared bits of the header-only panel stand-ins: the backup copy of the edit state a tool panel
// takes when its tool opens.

#include "presets/document.h"
#include "engine/engine.h"
#include "presets/preset.h"

namespace StandIn {

// The current edit state of the open photo, or a default one without a photo.
inline Preset currentPreset()
{
    Document *doc = Engine::instance()->currentDocument();
    return doc ? doc->preset : Preset();
}

} // namespace StandIn
