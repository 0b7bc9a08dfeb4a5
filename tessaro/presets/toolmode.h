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

// What the engine, the views and the renderer do differently in a mode.
struct Traits {
    LocalHistory localHistory; // on entering the mode
    int hub;                   // the group page the mode belongs to (the mode bar's checked group); -1: none
    float fitFactor;           // the share of the view a fit fills while the tool is open; 0: the one asked for
    bool ownsView;             // the tool frames the whole photo itself: no pan or zoom, no tone texture
    bool brushOverlay;         // the CPU view repaints the brush outline on its timer
    bool cutout;               // the render shows the cut-out view of the background extraction
};

namespace Detail {
constexpr LocalHistory C = LocalHistory::Close;
constexpr LocalHistory O = LocalHistory::Open;
constexpr LocalHistory U = LocalHistory::Unchanged;
constexpr float Framing = 0.95f;

// One row per mode, in number order.
constexpr Traits Table[] = {
    // history hub          fit      ownsView brush  cutout
    {C, ColorCorrection, 0,       false, false, false}, // 0 colour correction
    {O, Composition,     Framing, true,  false, false}, // 1 crop
    {O, Composition,     Framing, true,  false, false}, // 2 geometry
    {O, EffectsMenu,     0,       false, false, false}, // 3 grain
    {O, Composition,     0,       false, false, false}, // 4 curves
    {O, Composition,     0,       false, false, false}, // 5 vignetting
    {C, Composition,     0,       false, false, false}, // 6 composition hub
    {C, Retouch,         0,       false, false, false}, // 7 retouch hub
    {O, EffectsMenu,     0,       false, false, false}, // 8 effects
    {O, Composition,     0,       false, false, false}, // 9 toning
    {C, EffectsMenu,     0,       false, false, false}, // 10 effects hub
    {C, Decor,           0,       false, false, false}, // 11 text
    {O, Retouch,         0,       false, false, false}, // 12 spot removal
    {O, Retouch,         0,       false, true,  false}, // 13 healing brush
    {O, Retouch,         0,       false, true,  false}, // 14 adjustment brush
    {O, Retouch,         0,       false, false, false}, // 15 graduated filter
    {O, Retouch,         0,       false, false, false}, // 16 radial filter
    {O, Retouch,         0,       false, false, false}, // 17 portrait retouch
    {O, Retouch,         0,       false, false, false}, // 18 red eyes
    {U, -1,              0,       false, false, false}, // 19 unassigned
    {O, Composition,     Framing, false, false, true},  // 20 background extraction
    {O, Composition,     0,       false, false, false}, // 21 noise reduction
    {O, Retouch,         0,       false, false, false}, // 22 face reshaping
    {O, Composition,     0,       false, false, false}, // 23 LUT
    {O, Composition,     0,       false, false, false}, // 24 clipart
    {O, EffectsMenu,     0,       false, false, false}, // 25 sun rays
    {U, -1,              0,       false, false, false}, // 26 extensions page
    {O, Retouch,         0,       false, false, false}, // 27 patch
    {C, Decor,           0,       false, false, false}, // 28 decor hub
    {O, Retouch,         0,       false, false, false}, // 29 colouring
};
// A row left out would shift every row after it.
static_assert(sizeof(Table) / sizeof(Table[0]) == Count, "one row per mode");
} // namespace Detail

// The row of a mode; a number outside the table gets a row that changes nothing.
constexpr Traits traits(int mode)
{
    return mode >= 0 && mode < Count ? Detail::Table[mode]
                                     : Traits{LocalHistory::Unchanged, -1, 0, false, false, false};
}

} // namespace ToolMode
