// The search map's entries and what each does: SearchWidget::fillPopup and the actions.

#include "shell/searchwidget.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDebug>
#include <QHash>
#include <QListWidget>
#include <QStandardItemModel>

#include <cfloat>
#include <cmath>

#include "app/logcolors.h"
#include "engine/appservices.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/effectswidget.h"
#include "panels/faceplasticwidget.h"
#include "gui/itemdelegates.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/cropwidget.h"
#include "panels/curvewidget.h"
#include "panels/denoisewidget.h"
#include "panels/geometrywidget.h"
#include "panels/glamourwidget.h"
#include "panels/grainwidget.h"
#include "panels/labelwidget.h"
#include "panels/sharpnesswidget.h"
#include "panels/tonewidget.h"
#include "panels/vignettingwidget.h"
#include "shell/lineediticon.h"
#include "shell/searchdummy.h"
#include "shell/searchmap.h"

namespace {

using Setter = std::function<void(Document &doc, const SearchMap::Phrase &phrase)>;

// What running one id does. A default-made IdAction is also what fillPopup gets for an id absent
// from the table: no tool is requested and no setter runs.
struct IdAction {
    int tool = -1; // the tool the entry opens, none when negative
    Setter setter; // null for plain entries
};

// N equals C when |N - C| * 10^12 <= min(|N|, |C|).
bool sameNumber(double n, double c)
{
    // The tolerance scales with the smaller number. For c = 90, a difference of 1e-11 gives 10 <=
    // 90 and matches, while 1e-7 gives 100000 and does not. With n = 0 the right side is 0, so
    // zero never matches 90.
    return std::fabs(n - c) * 1e12 <= std::min(std::fabs(n), std::fabs(c));
}

// Drops the fraction toward zero and holds the result within the int range, so 12.9 becomes 12 and
// -12.9 becomes -12.
int intOf(const SearchMap::Phrase &phrase) { return SearchMap::truncatedInt(phrase.number); }

// Quarter turns are handed to the crop panel's own rotate methods, and the stored angle is not
// touched here; without a panel they do nothing. Other numbers are added to the angle already in
// the preset, which works without a panel too.
void rotate(Document &doc, const SearchMap::Phrase &phrase)
{
    CropWidget *crop = searchLinks().panels.crop;
    const double n = phrase.number;
    if (sameNumber(n, 90.0)) {
        if (crop) {
            crop->rotateRight();
            crop->highlightRotateRight();
        }
        return;
    }
    if (sameNumber(n, -90.0)) {
        if (crop) {
            crop->rotateLeft();
            crop->highlightRotateLeft();
        }
        return;
    }
    // The phrase turns the picture further rather than setting an angle. A stored 170 with a
    // phrase of 30 gives 200, which becomes -160; a stored -170 with -30 gives -200, which becomes
    // 160. Exactly 180 or -180 stays as it is.
    float angle = float(n + double(doc.preset.cropPreset.angle));
    if (angle > 180.0f)
        angle -= 360.0f;
    if (angle < -180.0f)
        angle += 360.0f;
    doc.preset.cropPreset.angle = angle;
    if (crop) {
        // Raised here on the panel's behalf, because the preset was changed directly. It comes
        // after the store, so a slot called at once finds the new angle already in the preset.
        emit crop->angleChanged(angle);
        crop->highlightRotate();
    }
}

// A basic-correction value and the row the attention outline goes around.
Setter basic(std::function<int &(Preset &)> field, void (BasicCorrectionWidget::*highlight)())
{
    // Both parameters are captured by value, since the setter is kept in the static table long
    // after this call has returned. The panel is looked up when the setter runs, so a missing
    // panel costs only the outline and the value is still stored.
    return [field, highlight](Document &doc, const SearchMap::Phrase &phrase) {
        // An empty field is allowed: the entry then only points the user to a row, as the white
        // balance entry does.
        if (field)
            field(doc.preset) = intOf(phrase);
        if (BasicCorrectionWidget *panel = searchLinks().panels.basicCorrection)
            (panel->*highlight)();
    };
}

// Same pattern as basic, but the change is a function instead of a reference to an int, because
// flips toggle a flag and ignore the number while distortion and aspect store it. Left out, the
// entry only highlights.
Setter geometry(void (GeometryWidget::*highlight)(), std::function<void(GeometryPreset &, int)> change = nullptr)
{
    return [highlight, change](Document &doc, const SearchMap::Phrase &phrase) {
        if (change)
            change(doc.preset.geometryPreset, intOf(phrase));
        if (GeometryWidget *panel = searchLinks().panels.geometry)
            (panel->*highlight)();
    };
}

// Built once, on the first call, and constant afterwards, so the returned reference stays valid.
// The keys must match the names in SearchMap::ids() letter for letter, because fillPopup looks
// actions up by that name; a misspelt key leaves its entry without tool and setter.
const QHash<QString, IdAction> &idActions()
{
    static const QHash<QString, IdAction> table = [] {
        QHash<QString, IdAction> t;
        // For ids that need nothing beyond opening a tool. fillPopup's action returns before the
        // setter for ids of Kind::Plain, so a null setter is enough.
        const auto plain = [&t](const char *id, int tool) { t.insert(QLatin1String(id), {tool, nullptr}); };
        plain("modeCropActivate", ToolMode::Crop);
        plain("modeFgExtract", ToolMode::FgExtract);
        plain("modeGeometryActivate", ToolMode::Geometry);
        plain("modeVignettingActivate", ToolMode::Vignetting);
        plain("modeCompositionActivate", ToolMode::Composition);
        plain("modeRetouchActivate", ToolMode::Retouch);
        plain("modeToneActivate", ToolMode::Tone);
        plain("modeSpotRemovalActivate", ToolMode::SpotRemoval);
        plain("modePatchActivate", ToolMode::Patch);
        plain("modeHealingBrushActivate", ToolMode::HealingBrush);
        plain("modeAdjustmentBrushActivate", ToolMode::AdjustmentBrush);
        plain("modeGraduatedFilterActivate", ToolMode::GraduatedFilter);
        plain("modeRedEyesActivate", ToolMode::RedEyes);
        plain("modeRadialFilterActivate", ToolMode::RadialFilter);
        plain("modeCurveActivate", ToolMode::Curve);
        plain("modeGrainActivate", ToolMode::Grain);
        // ToolRequest numbers travel through the same toolRequested signal as ToolMode numbers, so
        // both kinds can stand in the tool column.
        plain("modeCCBasicActivate", ToolRequest::BasicTab);
        plain("modeCCColorActivate", ToolRequest::ColorTab);
        plain("modeResizeAndSaveActivate", ToolRequest::ResizeAndSave);
        plain("modeLutActivate", ToolMode::Lut);
        plain("modeColoringActivate", ToolMode::Coloring);
        plain("modeClipartActivate", ToolMode::Clipart);
        plain("modeSunraysActivate", ToolMode::Sunrays);
        plain("modeFacePlasticActivate", ToolMode::FacePlastic);

        // A setter given here runs only if SearchMap::ids() lists the id as Value or Category.
        // That is why ids without any number, such as modeLabelActivate, are still marked as Value
        // there.
        const auto value = [&t](const char *id, int tool, Setter setter) {
            t.insert(QLatin1String(id), {tool, std::move(setter)});
        };
        value("modeCropActivate.rotate", ToolMode::Crop, rotate);
        // Each run inverts the flag, so choosing the entry twice restores the first state,
        // whatever number the phrase carries.
        value("modeGeometryActivate.flipHorizontal", ToolMode::Geometry,
              geometry(&GeometryWidget::highlightFlipHorizontal,
                       [](GeometryPreset &g, int) { g.flipHorizontal = !g.flipHorizontal; }));
        value("modeGeometryActivate.flipVertical", ToolMode::Geometry,
              geometry(&GeometryWidget::highlightFlipVertical,
                       [](GeometryPreset &g, int) { g.flipVertical = !g.flipVertical; }));
        // Changes nothing in the preset: with no direction named, it only draws attention to the
        // flip controls.
        value("modeGeometryActivate.flip", ToolMode::Geometry, geometry(&GeometryWidget::highlightFlip));
        value("modeGeometryActivate.distortion", ToolMode::Geometry,
              geometry(&GeometryWidget::highlightDistortion, [](GeometryPreset &g, int n) { g.distortion = n; }));
        value("modeGeometryActivate.aspect", ToolMode::Geometry,
              geometry(&GeometryWidget::highlightAspect, [](GeometryPreset &g, int n) { g.aspect = n; }));
        value("modeGeometryActivate.perspective", ToolMode::Geometry,
              geometry(&GeometryWidget::highlightPerspective));

        const int cc = ToolRequest::BasicTab;
        using B = BasicCorrectionWidget;
        value("modeCCBasicActivate.saturation", cc,
              basic([](Preset &p) -> int & { return p.saturation.value; }, &B::highlightSaturation));
        value("modeCCBasicActivate.clarity", cc,
              basic([](Preset &p) -> int & { return p.clarityPreset.value; }, &B::highlightClarity));
        value("modeCCBasicActivate.wb", cc, basic(nullptr, &B::highlightWhiteBalance));
        value("modeCCBasicActivate.temp", cc, basic([](Preset &p) -> int & { return p.temp.value; }, &B::highlightTemp));
        value("modeCCBasicActivate.tint", cc,
              basic([](Preset &p) -> int & { return p.tintPreset.value; }, &B::highlightTint));
        // The four tonal rows share the partExp array, with highlights at 0, shadows at 1, whites
        // at 2 and blacks at 3. Index and highlight method must be changed together, or the
        // outline would mark a different row from the one that changed.
        value("modeCCBasicActivate.blacks", cc,
              basic([](Preset &p) -> int & { return p.partExp[3].value; }, &B::highlightBlacks));
        value("modeCCBasicActivate.whites", cc,
              basic([](Preset &p) -> int & { return p.partExp[2].value; }, &B::highlightWhites));
        value("modeCCBasicActivate.shadows", cc,
              basic([](Preset &p) -> int & { return p.partExp[1].value; }, &B::highlightShadows));
        value("modeCCBasicActivate.highlights", cc,
              basic([](Preset &p) -> int & { return p.partExp[0].value; }, &B::highlightHighlights));
        value("modeCCBasicActivate.contrast", cc,
              basic([](Preset &p) -> int & { return p.contrast.value; }, &B::highlightContrast));
        value("modeCCBasicActivate.exposure", cc,
              basic([](Preset &p) -> int & { return p.exposure.value; }, &B::highlightExposure));

        value("modeVignettingActivate.amount", ToolMode::Vignetting,
              [](Document &doc, const SearchMap::Phrase &phrase) {
                  doc.preset.vignettingPreset.amount = intOf(phrase);
                  if (VignettingWidget *panel = searchLinks().panels.vignetting)
                      panel->highlightAmount();
              });
        value("modeGrainActivate.strength", ToolMode::Grain,
              [](Document &doc, const SearchMap::Phrase &phrase) {
                  doc.preset.grainPreset.value = intOf(phrase);
                  if (GrainWidget *panel = searchLinks().panels.grain)
                      panel->highlightStrength();
              });
        value("modeCCSharpnessActivate.sharp", ToolRequest::SharpnessTab,
              [](Document &doc, const SearchMap::Phrase &phrase) {
                  // A float field: the number as it is, only kept within the float range.
                  doc.preset.unsharpMask.amount = float(qBound(double(-FLT_MAX), phrase.number, double(FLT_MAX)));
                  if (SharpnessWidget *panel = searchLinks().panels.sharpness)
                      panel->highlightSharpness();
              });
        value("modeCCSharpnessActivate.blur", ToolRequest::SharpnessTab,
              [](Document &doc, const SearchMap::Phrase &phrase) {
                  doc.preset.blur.value = intOf(phrase);
                  if (SharpnessWidget *panel = searchLinks().panels.sharpness)
                      panel->highlightBlur();
              });
        value("modeDenoise.value", ToolMode::Denoise,
              [](Document &doc, const SearchMap::Phrase &phrase) {
                  // Taken once, so the stored value and the test below agree. A phrase of 0.7
                  // truncates to 0: the zero is stored, but no outline is drawn.
                  const int strength = intOf(phrase);
                  doc.preset.denoisePreset.strength = strength;
                  if (strength != 0)
                      if (DenoiseWidget *panel = searchLinks().panels.denoise)
                          panel->highlightStrength();
              });
        // Leaves the document argument alone and lets the panel apply the numbered preset. The
        // tool is requested here as well, although the popup action has already requested it, so
        // the request directly precedes selectPreset.
        value("modeCurveActivate.preset", ToolMode::Curve,
              [](Document &, const SearchMap::Phrase &phrase) {
                  emit Engine::instance()->toolRequested(ToolMode::Curve);
                  if (CurveWidget *panel = searchLinks().panels.curve)
                      panel->selectPreset(intOf(phrase));
              });
        value("modeCCBasicActivate.auto", cc, [](Document &, const SearchMap::Phrase &) {
            if (ColorCorrectionWidget *panel = searchLinks().panels.colorCorrection)
                panel->highlightAutoCorrection();
        });

        // Makes setters from ToneWidget methods. The returned lambda copies the method pointer, so
        // it does not depend on this helper, which is gone once the table is built.
        const auto tone = [](void (ToneWidget::*op)()) {
            return [op](Document &, const SearchMap::Phrase &) {
                if (ToneWidget *panel = searchLinks().panels.tone)
                    (panel->*op)();
            };
        };
        value("modeToneActivate.color", ToolMode::Tone, tone(&ToneWidget::selectColorMode));
        value("modeToneActivate.texture", ToolMode::Tone, tone(&ToneWidget::selectTextureMode));
        // Text and stickers open the same Label tool; what sets them apart is the panel call made
        // afterwards.
        value("modeLabelActivate", ToolMode::Label, [](Document &, const SearchMap::Phrase &) {
            if (LabelWidget *panel = searchLinks().panels.label) {
                panel->addText();
                panel->highlightTextField();
            }
        });
        value("modeStickerActivate", ToolMode::Label,
              [](Document &, const SearchMap::Phrase &) {
                  if (LabelWidget *panel = searchLinks().panels.label)
                      panel->addStickerButton();
              });

        const int plastic = ToolMode::FacePlastic;
        // Like tone, but for the face panel: these entries only move the focus to a control, and
        // the number in the phrase is not used.
        const auto focus = [](void (FacePlasticWidget::*op)()) {
            return [op](Document &, const SearchMap::Phrase &) {
                if (FacePlasticWidget *panel = searchLinks().panels.facePlastic)
                    (panel->*op)();
            };
        };
        using F = FacePlasticWidget;
        value("modeFacePlasticActivate.eyes", plastic, focus(&F::focusEyes));
        value("modeFacePlasticActivate.face", plastic, focus(&F::focusFace));
        value("modeFacePlasticActivate.noseWidth", plastic, focus(&F::focusNoseWidth));
        value("modeFacePlasticActivate.noseHeight", plastic, focus(&F::focusNoseHeight));
        value("modeFacePlasticActivate.lipsSize", plastic, focus(&F::focusLipsSize));
        value("modeFacePlasticActivate.lipsWidth", plastic, focus(&F::focusLipsWidth));
        value("modeFacePlasticActivate.lipsSmile", plastic, focus(&F::focusLipsSmile));
        value("modeFacePlasticActivate.browsHeight", plastic, focus(&F::focusBrowsHeight));
        value("modeFacePlasticActivate.browsDistance", plastic, focus(&F::focusBrowsDistance));
        value("modeFacePlasticActivate.browsCurve", plastic, focus(&F::focusBrowsCurve));
        value("modeFacePlasticActivate.browsWidth", plastic, focus(&F::focusBrowsWidth));

        const int glamour = ToolMode::Glamour;
        // The manual tab is shown before the group method runs, so the focus call comes after the
        // tab switch and is not followed by it.
        const auto manual = [](void (GlamourWidget::*group)()) {
            return [group](Document &, const SearchMap::Phrase &) {
                if (GlamourWidget *panel = searchLinks().panels.glamour) {
                    panel->showManualTab();
                    (panel->*group)();
                }
            };
        };
        using G = GlamourWidget;
        // The id without a suffix leads to the presets tab, whereas the ids with one go to a group
        // on the manual tab. It has to be a Value id for this setter to run.
        value("modeGlamourActivate", glamour, [](Document &, const SearchMap::Phrase &) {
            if (GlamourWidget *panel = searchLinks().panels.glamour)
                panel->showPresetsTab();
        });
        value("modeGlamourActivate.face", glamour, manual(&G::focusFaceGroup));
        value("modeGlamourActivate.teeth", glamour, manual(&G::focusTeethGroup));
        value("modeGlamourActivate.skin", glamour, manual(&G::focusSkinGroup));
        value("modeGlamourActivate.eyes", glamour, manual(&G::focusEyesGroup));
        value("modeGlamourActivate.lips", glamour, manual(&G::focusLipsGroup));
        value("modeGlamourActivate.brows", glamour, manual(&G::focusBrowsGroup));

        // The one entry that uses the text in the brackets instead of a number. A phrase like
        // "Effects [Retro]" passes "Retro" through trName before it reaches setCategory.
        value("modeEffectsActivate", ToolMode::Effects,
              [](Document &, const SearchMap::Phrase &phrase) {
                  if (EffectsWidget *panel = searchLinks().panels.effects)
                      panel->setCategory(EffectsWidget::trName(phrase.argument));
              });
        return t;
    }();
    return table;
}

} // namespace

// Reads the map for the interface language, turns each phrase into a popup entry with its own
// action, and puts a new completer on the search field. If the map can't be read, it returns
// before touching anything, so earlier entries and the earlier completer stay in use.
void SearchWidget::fillPopup()
{
    const QString path = SearchMap::mapPath(uiLanguage());
    QVector<SearchMap::Entry> entries;
    QString error;
    switch (SearchMap::read(path, entries, &error)) {
    case SearchMap::ReadResult::CantOpen:
        qDebug().noquote() << LogColor::Warning + tr("Can't open search map") + QLatin1Char(' ') + error;
        return;
    case SearchMap::ReadResult::BadJson:
        qDebug().noquote() << LogColor::Warning + tr("Json is empty (search map)") + QLatin1Char(' ') + error;
        return;
    case SearchMap::ReadResult::Ok:
        break;
    }

    // The list owns its items, so they are deleted before their pointers are dropped. This waits
    // until the map has been read successfully.
    qDeleteAll(entryItems);
    entryItems.clear();
    entryActions.clear();
    model = new QStandardItemModel(0, 1, this);
    const QVector<SearchMap::Id> &ids = SearchMap::ids();
    QHash<int, QIcon> icons;
    for (const SearchMap::Entry &entry : entries) {
        // The index needs no check: parse fills entry.id from positions in this same table.
        const SearchMap::Id &id = ids[entry.id];
        // One id may have many phrases; the icon is made for the first and shared by the rest.
        if (!icons.contains(entry.id))
            icons.insert(entry.id, QIcon(QLatin1String(id.icon)));
        const IdAction how = idActions().value(QLatin1String(id.name));
        const SearchMap::Phrase phrase = entry.phrase;
        const bool plain = id.kind == SearchMap::Kind::Plain;
        // The action outlives this method and its local entries, so the tool, phrase and kind are
        // copied into it. The steps run in a fixed order: close the current mode, open the tool,
        // record the search, then change the document.
        addEntry(phrase.display, icons.value(entry.id), [how, phrase, plain] {
            // When the current mode does not close, the choice is dropped entirely: no tool opens
            // and nothing is added to the recent searches.
            if (!searchLinks().closeCurrMode())
                return;
            Engine *engine = Engine::instance();
            // Requested ahead of the setter, so the panel calls in the setter come after the
            // request for their tool.
            if (how.tool >= 0)
                emit engine->toolRequested(how.tool);
            // Records the text without its bracket, so "Rotate [90]" is remembered as "Rotate". It
            // comes before the document check, so a search counts even when no document is open.
            addLastSearch(phrase.display);
            if (plain)
                return;
            // Setters take the document by reference, so without one the action ends here, with
            // the tool already requested.
            Document *doc = engine->currentDocument();
            if (!doc)
                return;
            if (how.setter)
                how.setter(*doc, phrase);
            // The setter edits the preset in place; this passes the whole preset on. It is sent
            // even after a setter that only highlights, in which case its values may be unchanged.
            emit engine->setPreset(doc->preset);
            engine->moved(true);
        });
    }

    m_completer = new QCompleter(model, this);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    // Matches anywhere in the text, so typing "tur" finds "Saturation".
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    // The entries follow the order of the id table, not the alphabet. Declaring the model sorted
    // would let the completer use a search that relies on sorted rows and miss matches.
    m_completer->setModelSorting(QCompleter::UnsortedModel);
    m_completer->popup()->setObjectName(QStringLiteral("searchPopupView"));
    // A view does not take ownership of its delegate, so the delegate gets the popup as its parent
    // and is deleted with it.
    m_completer->popup()->setItemDelegate(new ComboBoxPopupItemDelegate(m_completer->popup()));
    if (recentPopup)
        recentPopup->listWidget()->setItemDelegate(new ComboBoxPopupItemDelegate(recentPopup));
    searchLineEdit->setCompleter(m_completer);
    // QCompleter has two activated signals, one with the text and one with a model index; the
    // overload picks the text.
    connect(m_completer, QOverload<const QString &>::of(&QCompleter::activated), this, &SearchWidget::activated);
    m_completer->installEventFilter(this);
}
