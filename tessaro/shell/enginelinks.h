// How the window's panels follow the engine: each function connects one panel to the engine
// signals it answers, with the panel as the receiver (the links go with the panel). The main
// window calls every one of them once; tests call the ones of the panels they build.
#pragma once

#include <functional>

class ClipartWidget;
class ColoringWidget;
class ColorCorrectionWidget;
class CurveWidget;
class BasicCorrectionWidget;
class CropWidget;
class DebugWidget;
struct EditViews;
class QWidget;
class EffectsWidget;
class Engine;
class FacePlasticWidget;
class FgExtractWidget;
class GeometryWidget;
class GlamourWidget;
class HistogramWidget;
class LabelWidget;
class LutWidget;
class Preview;
class RawPresetWidget;
class SunraysWidget;
class ToneWidget;

namespace EngineLinks {

// The toning textures' catalogue.
void tone(Engine *engine, ToneWidget *panel);
// The background pictures' catalogue.
void fgExtract(Engine *engine, FgExtractWidget *panel);
// The stickers' and text styles' catalogues.
void label(Engine *engine, LabelWidget *panel);
// The clipart catalogue and the pictures pasted for the clipart tool.
void clipart(Engine *engine, ClipartWidget *panel);
void rawPresets(Engine *engine, RawPresetWidget *panel);
// The portrait presets' catalogue.
void glamour(Engine *engine, GlamourWidget *panel);
// The effect previews (the loader's items, the restart), the strength slider on a history step
// and a resized view, and the effect names on the previews' captions.
void effects(Engine *engine, EffectsWidget *panel);
// The LUT previews and the opacity slider on a resized view.
void lut(Engine *engine, LutWidget *panel);
// A history step in another tool cancels the crop, the geometry and the face reshaping.
void crop(Engine *engine, CropWidget *panel);
void geometry(Engine *engine, GeometryWidget *panel);
// ...and the face reshaping also shows neutral values once baked.
void facePlastic(Engine *engine, FacePlasticWidget *panel);
// The rays baked: the panel shows the photo's own rays values.
void sunrays(Engine *engine, SunraysWidget *panel);
// A restored history step gets the colouring brush back.
void coloring(Engine *engine, ColoringWidget *panel);
// A restored history step hides the automatic-correction controls.
void basicCorrection(Engine *engine, BasicCorrectionWidget *panel);
// The histogram's picture, its counting, its pauses and the file's metadata.
void histogram(Engine *engine, HistogramWidget *panel);
// The strip badges the photos whose edit state was stored.
void strip(Engine *engine, Preview *panel);
// The tuning panel: the history limit it pushes, the usage it shows, the photo it edits.
void tuning(Engine *engine, DebugWidget *panel);

} // namespace EngineLinks

namespace PanelLinks {

// The automatic improvement of the basic tab and the panels it changes or that end it: the
// curves and the portrait values.
void corrections(ColorCorrectionWidget *colors, CurveWidget *curves, GlamourWidget *portrait);
// The views the crop and colouring panels repaint, and the brush the colouring panel shows again.
void views(const EditViews &views, CropWidget *crop, ColoringWidget *coloring);
// The histogram gives way while the panel shows.
void hidesHistogram(QWidget *panel, std::function<void(bool)> showHistogram);
// Ends every such link of the panels below `window`: the window going away hides its panels,
// which must not reach back into it.
void endHistogramLinks(QWidget *window);

} // namespace PanelLinks
