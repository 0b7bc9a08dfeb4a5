#pragma once
// The tool modes: one number per tool, kept by the engine and in the `mode` field of a Preset.
// The numbers are stored in edit-state files and history snapshots: never renumber them.

namespace ToolMode {

enum : int {
    ColorCorrection = 0, // basic, colours and sharpness tabs
    Crop = 1,
    Geometry = 2,
    Grain = 3,
    Curve = 4,
    Vignetting = 5,
    Composition = 6,     // hub
    Retouch = 7,         // hub
    Effects = 8,
    Tone = 9,
    EffectsMenu = 10,    // hub
    Label = 11,          // text
    SpotRemoval = 12,
    HealingBrush = 13,
    AdjustmentBrush = 14,
    GraduatedFilter = 15,
    RadialFilter = 16,
    Glamour = 17,        // portrait retouch
    RedEyes = 18,
    Unassigned = 19,
    FgExtract = 20,      // background extraction
    Denoise = 21,
    FacePlastic = 22,    // face reshaping
    Lut = 23,
    Clipart = 24,
    Sunrays = 25,
    Extensions = 26,     // extensions page
    Patch = 27,
    Decor = 28,          // hub
    Coloring = 29,       // manual colouring
    Count = 30
};

// What entering a mode does to the local history: the hubs and the text tool collapse the steps
// made inside the tool left behind into one undo step; every tool opens a new local history;
// the unassigned mode, the extensions page and numbers outside the table leave it alone.
enum class LocalHistory { Close, Open, Unchanged };

constexpr LocalHistory localHistoryOnEnter(int mode)
{
    switch (mode) {
    case ColorCorrection:
    case Composition:
    case Retouch:
    case EffectsMenu:
    case Label:
    case Decor:
        return LocalHistory::Close;
    case Unassigned:
    case Extensions:
        return LocalHistory::Unchanged;
    default:
        return mode > 0 && mode < Count ? LocalHistory::Open : LocalHistory::Unchanged;
    }
}

} // namespace ToolMode
