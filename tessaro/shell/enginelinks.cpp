/*
 * Wires the panels to the engine and to one another, almost wholly through Qt connections, so that
 * neither side needs to know the other's class. Engine signals are broadcast, and where a signal
 * concerns one tool the lambda compares modes before it touches its panel. Catalogue signals feed
 * items into the panels, history signals make them cancel or refresh, and the tuning panel also
 * gets plain callbacks into the engine. The last part links panels to the views and attaches event
 * filters that report when a panel shows or hides.
 */
#include "shell/enginelinks.h"

#include "engine/editview.h"
#include "engine/engine.h"
#include "panels/histogramwidget.h"
#include "loaders/effectsloader.h"
#include "loaders/lutloader.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/clipartwidget.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/coloringwidget.h"
#include "panels/curvewidget.h"
#include "panels/cropwidget.h"
#include "panels/debugwidget.h"
#include "panels/effectswidget.h"
#include "panels/faceplasticwidget.h"
#include "panels/fgextractwidget.h"
#include "panels/geometrywidget.h"
#include "panels/glamourwidget.h"
#include "panels/labelwidget.h"
#include "panels/lutwidget.h"
#include "panels/rawpresetwidget.h"
#include "panels/sunrayswidget.h"
#include "panels/tonewidget.h"
#include "shell/preview.h"

#include <QEvent>
#include <QPointer>

namespace EngineLinks {

namespace {

// The panel's answer when a history step leaves its tool.
template <typename Panel>
void onLeaving(Engine *engine, Panel *panel, int mode, void (Panel::*cancel)())
{
    // Every panel linked this way hears each history step, so the mode comparison picks the one
    // whose tool is being left. With the panel as context object, the connection ends when the
    // panel is destroyed and the captured pointer is not used afterwards.
    QObject::connect(engine, &Engine::historyLeavingTool, panel, [panel, mode, cancel](int left) {
        if (left == mode)
            (panel->*cancel)();
    });
}

} // namespace

void tone(Engine *engine, ToneWidget *panel)
{
    QObject::connect(engine, &Engine::toneTexturesReady, panel, [panel](const QVector<Effect> &items) {
        for (const Effect &item : items)
            panel->addTexture(item);
        // Called once after the loop, so the textures just added are already in the panel when the
        // category is moved.
        panel->moveOtherCategoryLast();
    });
}

void fgExtract(Engine *engine, FgExtractWidget *panel)
{
    QObject::connect(engine, &Engine::backgroundPicturesReady, panel, [panel](const QVector<Effect> &items) {
        for (const Effect &item : items)
            panel->addBackgroundItem(item);
    });
}

void label(Engine *engine, LabelWidget *panel)
{
    QObject::connect(engine, &Engine::stickersReady, panel, [panel](const QVector<Effect> &items) {
        for (const Effect &item : items)
            panel->addStickerPreset(item.preview, item.path);
    });
    QObject::connect(engine, &Engine::textStylesReady, panel,
                     [panel](const QVector<QImage> &previews, const QVector<LabelPreset> &styles) {
                         // Previews and styles are paired by index, and the shorter list sets the
                         // limit: 5 previews with 3 styles add 3 presets. Without it, at() would
                         // be called out of range.
                         const int count = qMin(previews.size(), styles.size());
                         for (int i = 0; i < count; ++i)
                             panel->addPreset(previews.at(i), styles.at(i));
                     });
}

void clipart(Engine *engine, ClipartWidget *panel)
{
    QObject::connect(engine, &Engine::clipartsReady, panel, [panel](const QVector<Effect> &items) {
        for (const Effect &item : items)
            panel->addPreview(item.preview, item.path, item.category);
    });
    QObject::connect(engine, &Engine::imagePasted, panel, &ClipartWidget::addImage);
}

void rawPresets(Engine *engine, RawPresetWidget *panel)
{
    QObject::connect(engine, &Engine::rawPresetsReady, panel, &RawPresetWidget::setPresets);
}

void glamour(Engine *engine, GlamourWidget *panel)
{
    QObject::connect(engine, &Engine::portraitPresetsReady, panel, &GlamourWidget::setPresets);
    onLeaving(engine, panel, ToolMode::Glamour, &GlamourWidget::restoreSaved);
}

void effects(Engine *engine, EffectsWidget *panel)
{
    // Set outside the loader check below, so the engine has the names even when there is no
    // effects loader.
    engine->setEffectNames(&EffectsWidget::trName);
    if (EffectsLoader *loader = engine->effectsLoader()) {
        // Queued across the loader thread: Effect and EffectList are registered meta-types.
        QObject::connect(loader, &EffectsLoader::effectLoaded, panel, &EffectsWidget::addEffect);
        QObject::connect(loader, &EffectsLoader::prepareDummy, panel, &EffectsWidget::prepareDummy);
    }
    QObject::connect(engine, &Engine::effectPreviewsRestarted, panel, [panel] { panel->setEffects({}); });
    // The mode is read from the engine when the signal arrives, not when the link is made. The
    // connection ends with either object, so the captured engine pointer is still valid whenever
    // this runs.
    QObject::connect(engine, &Engine::historyRestoring, panel, [engine, panel] {
        if (engine->mode() != ToolMode::Effects)
            return;
        panel->hideStrengthSlider();
        panel->placeStrengthSlider();
    });
    QObject::connect(engine, &Engine::viewResized, panel, [panel](int mode) {
        if (mode == ToolMode::Effects)
            panel->updateStrengthSlider();
    });
}

void lut(Engine *engine, LutWidget *panel)
{
    // Without a loader only the loader's links are left out; the two engine links below are made
    // in either case.
    if (LutLoader *loader = engine->lutLoader()) {
        QObject::connect(loader, &LutLoader::lutLoaded, panel, &LutWidget::addEffect);
        QObject::connect(loader, &LutLoader::prepareDummy, panel, &LutWidget::prepareDummy);
        QObject::connect(loader, &LutLoader::refresh, panel, &LutWidget::refresh);
    }
    QObject::connect(engine, &Engine::lutPreviewsRestarted, panel, &LutWidget::clearList);
    QObject::connect(engine, &Engine::viewResized, panel, [panel](int mode) {
        if (mode == ToolMode::Lut)
            panel->updateOpacitySlider();
    });
}

void crop(Engine *engine, CropWidget *panel)
{
    onLeaving(engine, panel, ToolMode::Crop, &CropWidget::cancelOnHistoryRestore);
}

void geometry(Engine *engine, GeometryWidget *panel)
{
    onLeaving(engine, panel, ToolMode::Geometry, &GeometryWidget::cancelOnHistoryRestore);
}

void facePlastic(Engine *engine, FacePlasticWidget *panel)
{
    onLeaving(engine, panel, ToolMode::FacePlastic, &FacePlasticWidget::restoreSaved);
    // The signal reports every baked layer, so the other layers must be filtered out here. A
    // default-constructed preset supplies the neutral values.
    QObject::connect(engine, &Engine::baked, panel, [panel](Engine::Bake layer) {
        if (layer == Engine::Bake::FaceShapes)
            panel->setValues(GlamourPreset());
    });
}

void sunrays(Engine *engine, SunraysWidget *panel)
{
    QObject::connect(engine, &Engine::baked, panel, [engine, panel](Engine::Bake layer) {
        if (layer != Engine::Bake::Rays)
            return;
        // Takes the values from initialPreset, not from the preset being edited. With no document
        // open the panel keeps what it shows.
        if (const Document *doc = engine->currentDocument())
            panel->setPreset(doc->initialPreset);
    });
}

void coloring(Engine *engine, ColoringWidget *panel)
{
    // The restored state's working region has no brush: the panel puts it back.
    QObject::connect(engine, &Engine::historyRestored, panel, [engine, panel] {
        if (engine->mode() == ToolMode::Coloring)
            panel->doInnerValueChanged();
    });
}

void basicCorrection(Engine *engine, BasicCorrectionWidget *panel)
{
    QObject::connect(engine, &Engine::historyRestored, panel, [panel] { panel->hideAutoControls(); });
}

void histogram(Engine *engine, HistogramWidget *panel)
{
    QObject::connect(engine, &Engine::histogramSource, panel, &HistogramWidget::setSourceImage);
    QObject::connect(engine, &Engine::histogramCompute, panel, &HistogramWidget::compute);
    QObject::connect(engine, &Engine::histogramUpdates, panel, [panel](bool on) { panel->computeEnabled = on; });
    QObject::connect(engine, &Engine::metadataRead, panel, &HistogramWidget::setExifInfo);
}

void strip(Engine *engine, Preview *panel)
{
    // Only ever sets the mark; nothing in this link clears it again.
    QObject::connect(engine, &Engine::documentStored, panel,
                     [panel](const QString &fileName) { panel->setEditedMark(fileName, true); });
}

void tuning(Engine *engine, DebugWidget *panel)
{
    // Connecting transmits no current value, so the panel's limit is handed over once here and the
    // signal below carries only later changes.
    engine->setHistoryLimit(panel->historyLimit());
    QObject::connect(panel, &DebugWidget::historyLimitChanged, engine, &Engine::setHistoryLimit);
    QObject::connect(engine, &Engine::historyUsage, panel, [panel](int megabytes, int milliseconds) {
        panel->setHistoryUsage(megabytes);
        panel->setHistoryComputeTime(milliseconds);
    });
    // The panel reaches the open photo through these.
    DebugWidgetLinks &links = debugWidgetLinks();
    // The document is looked up on each call, so the callback follows a change of photo and gives
    // null when none is open. The pointer leads into the document's own preset: writing through it
    // edits the photo. Unlike connections, these callbacks do not end with the engine or the
    // panel, so they may be called only while the engine lives.
    links.currentPreset = [engine]() -> Preset * {
        Document *doc = engine->currentDocument();
        return doc ? &doc->preset : nullptr;
    };
    links.moved = [engine](bool needUpdate) { engine->moved(needUpdate); };
    links.precompute = [engine](bool read) { engine->precompute(read); };
}

} // namespace EngineLinks

void PanelLinks::corrections(ColorCorrectionWidget *colors, CurveWidget *curves, GlamourWidget *portrait)
{
    BasicCorrectionWidget *basic = colors->basicCorrectionWidget();
    // The link runs both ways: the basic tab learns of the curves and the portrait panel here, and
    // each of those gets the basic tab below.
    basic->setSiblings(curves, portrait);
    QObject::connect(curves, &CurveWidget::colorAutoCorrectionEnded, colors,
                     [colors] { colors->showColorAutoCorrection(false); });
    curves->setBasicTab(basic);
    portrait->setBasicTab(basic);
}

void PanelLinks::views(const EditViews &views, CropWidget *crop, ColoringWidget *coloring)
{
    // The lambda outlives this call, so it needs its own copy instead of the caller's reference.
    // The active view is asked for at each repaint, which lets the link follow a switch of views.
    const EditViews held = views;
    QObject::connect(crop, &CropWidget::viewRepaintRequested, crop, [held] {
        if (QWidget *view = held.activeWidget())
            view->update();
    });
    // The colouring brush paints on the CPU view only.
    QWidget *cpu = views.cpu ? views.cpu->widget() : nullptr;
    // Without a CPU view the colouring links are skipped, while the crop link above stays in
    // place.
    if (!cpu)
        return;
    // The connections below have the colouring panel as context, not the view, so they can outlast
    // the view. QPointer turns null when the widget is destroyed, and the lambdas check it.
    QPointer<QWidget> cpuView = cpu;
    QObject::connect(coloring, &ColoringWidget::viewRepaintRequested, coloring, [cpuView] {
        if (cpuView)
            cpuView->update();
    });
    QObject::connect(coloring, &ColoringWidget::brushCursorShown, coloring, [cpuView] {
        if (cpuView)
            cpuView->setCursor(Qt::BlankCursor);
    });
}

namespace {

// Hides the histogram as its panel shows and shows it again as the panel hides; a window
// minimised or restored changes nothing.
class HistogramYield : public QObject {
public:
    // The panel becomes the parent and so owns the filter: both go together and nobody has to keep
    // the pointer.
    HistogramYield(QWidget *panel, std::function<void(bool)> showHistogram)
        : QObject(panel)
        , m_showHistogram(std::move(showHistogram))
    {
        // endHistogramLinks() finds the filters by this name alone, so the two strings have to
        // change together.
        setObjectName(QStringLiteral("histogramYield"));
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Spontaneous events come from the window system, as on minimising; those caused by show()
        // and hide() are not spontaneous and pass on to the checks below.
        if (event->spontaneous())
            return false;
        if (event->type() == QEvent::Show)
            m_showHistogram(false);
        else if (event->type() == QEvent::Hide)
            m_showHistogram(true);
        // Returning false lets the panel receive the event as usual; the filter only watches.
        return false;
    }

private:
    std::function<void(bool)> m_showHistogram;
};

} // namespace

void PanelLinks::hidesHistogram(QWidget *panel, std::function<void(bool)> showHistogram)
{
    // An empty std::function would throw when called, so it is refused here. Nothing is reported
    // at this point: a panel already visible first calls back when it hides.
    if (panel && showHistogram)
        new HistogramYield(panel, std::move(showHistogram));
}

void PanelLinks::endHistogramLinks(QWidget *window)
{
    // The search is recursive, so filters are found on panels at any depth below the window.
    // Deleting a filter also removes it from its panel, so this has to run before the window's
    // teardown hides the panels.
    if (window)
        qDeleteAll(window->findChildren<QObject *>(QStringLiteral("histogramYield")));
}
