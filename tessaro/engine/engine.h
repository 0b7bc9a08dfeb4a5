#pragma once
// The editing engine: the open photos and what is done to them. It owns the open Documents, the
// tool mode, the history, the catalogue loaders, the face recognizer and the translators. The
// main window hands it its views (`EditView`, never owned) and follows it through its signals;
// the engine knows no panel or tool.
//
// Everything here runs in the GUI thread.

#include <QImage>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QTranslator>
#include <QVector>

#include <QMetaMethod>

#include <atomic>
#include <functional>
#include <memory>

#include "engine/editview.h"
#include "presets/document.h"
#include "presets/preset.h"
#include "presets/toolmode.h"

class QKeyEvent;
class QMouseEvent;
class QResizeEvent;
class QWidget;

class CpuRenderer;

// Owned objects.
class EffectsLoader;
class FaceRecognize;
class GlamourLoader;
class ImageReader;
class LabelPresetLoader;
class LutLoader;
class PatchTool;
class ToneTexturesLoader;

// Pixel work the engine owns for its tools, views and the render thread.
class ClipartPainter;
class GeometryCorrection;
class RaysGenerator;

// What `Engine::toolRequested` asks for besides a tool mode: a tab of the correction panel, the
// resize-and-save dialog.
namespace ToolRequest {
enum : int { BasicTab = 100, ColorTab, SharpnessTab, ResizeAndSave };
}

class Engine : public QObject {
    Q_OBJECT
public:
    // The layers a bake puts into the photo's pixels.
    enum class Bake { FaceShapes, Rays };

    // The engine, built on the first call (thread-safe); it lives until the process exits.
    static Engine *instance();

    // The key of app/pathkey.h, offered on the engine as well.
    static QString pathKey(const QString &text);

    ~Engine() override;

    // The open document, or null when no photo is open (also when currentIndex is out of range).
    Document *currentDocument() const;
    Document *document() const { return currentDocument(); }

    int mode() const { return m_mode; }
    // The application-data folder, with a trailing "/".
    QString appDataPath() const { return m_appDataPath; }

    // Enters a tool mode: records it in the document's edit state, opens or closes the local
    // history (see ToolMode::traits), lets the crop tool restore its rectangle and,
    // on the CPU path, computes the geometry correction at once. The second argument is unused.
    void setMode(int mode, bool unused = false);

    // Waits, without time-out, until the CPU view's render thread is idle.
    void waitRenderer();

    // --- Opening a photo ---
    enum OpenError { OpenFailed = 0, OpenReduced = 2, OpenSuccess = 3 };
    // Why the resume store could not store a document's edit state when asked.
    enum class StoreProblem { Busy, NoSpace, CantWrite };
    Q_ENUM(StoreProblem)
    // Opens the file as the new current document. The previous document is stored (when
    // modified) and closed only once the new image is ready: after a failure it stays open and
    // current, and the metadata reader still holds its metadata. Emits no signal.
    OpenError open(QString path);
    // Readable extensions, lower case without a dot, in the open dialog's order.
    static QStringList rawExtensions();
    static QStringList imageExtensions();
    static QStringList supportedExtensions();
    // Scales the image down in place when it exceeds 78,643,200 bytes as 24-bit RGB; true when
    // it was over the limit.
    static bool limitImage(QImage &image);
    // With stop, asks the loaders and face-mask creation to end early and leaves face detection
    // running; without, waits for face detection and fills its faces in. In both cases waits for
    // the nine catalogue loaders.
    void waitAllProcess(bool stop);
    // Deletes the current document (cancelling its face detection) and empties the document
    // list; currentIndex stays.
    void closeDocument();

    // Notifications from the main window; nothing reacts to them yet.
    void imageReplacedHook() {}
    void transformBakedHook() {}

    // After the noise reduction was baked into the photo: every snapshot takes the strength of
    // the initial state, equal neighbours merge, and the position moves to the last entry.
    void compactHistory();
    // The same after the background extraction was applied, with the whole extraction record.
    void syncFgExtractHistory();
    // Drops the oldest step after entry 0 (or after the tool's mark) while the snapshots hold
    // more than the history limit and at least four entries remain; pixel buffers and LUT
    // tables shared between snapshots count once. Announces the usage (historyUsage).
    void limitHistoryMemory();
    // Pauses (false) or resumes the histogram while a tool draws.
    void setHistogramUpdates(bool on) { emit histogramUpdates(on); }
    // The history limit in MB (the tuning panel pushes its value).
    void setHistoryLimit(int megabytes) { m_historyLimitMb = megabytes; }
    int historyLimit() const { return m_historyLimitMb; }

    // --- State flags ---
    bool showOriginal = false;   // the main view shows the unedited photo
    bool opening = false;        // a photo is being opened: compute and view rebuilds do nothing
    bool geometryDirty = false;  // the CPU path recomputes the geometry correction on next compute
    bool panning = false;        // Space is held: mouse and key events do not reach the tools
    bool pickingColor = false;   // a panel picks a colour from the screen: brush cursors hidden
    bool regionsBaked = false;
    bool transformBaked = false;
    float fitFactor = -1.0f;     // factor of the last fit-to-view, -1 when not fitted
    bool historyEnabled = true;  // addToHistory() does nothing while false
    bool lastOpenedRaw = false;
    bool splitView = false;      // the before view is shown beside the main view
    bool closing = false;        // the main window is closing
    // Stop flag of face-mask creation, read by its worker threads.
    std::atomic<bool> stopRequested{false};

    QString lastSuffix; // suffix of the last opened photo

    // Resize-on-save request; resizeUnit -1 = no resize, 0 pixels, 1 mm, 2 cm, 3 inches,
    // 4 percent.
    int resizeUnit = -1;
    int resizeDpi = -1;
    float resizeWidth = -1;
    float resizeHeight = -1;
    int resizeInterpolation = -1;
    int resizeSharpen = -1;

    // The open documents (at most one in practice) and the index of the current one.
    QVector<Document *> documents;
    int currentIndex = -1;

    // Once-only flags of the loader slots.
    bool toneTexturesDone = false;
    bool backgroundImagesDone = false;
    bool effectsDone = false;
    bool glamourDone = false;
    bool rawPresetsDone = false;

    // --- Owned objects ---
    ImageReader *imageReader() const { return m_imageReader.get(); }
    ToneTexturesLoader *toneTexturesLoader() const { return m_toneTexturesLoader.get(); }
    ToneTexturesLoader *backgroundImagesLoader() const { return m_backgroundImagesLoader.get(); }
    ToneTexturesLoader *stickersLoader() const { return m_stickersLoader.get(); }
    ToneTexturesLoader *clipartsLoader() const { return m_clipartsLoader.get(); }
    LabelPresetLoader *labelPresetLoader() const { return m_labelPresetLoader.get(); }
    LutLoader *lutLoader() const { return m_lutLoader.get(); }
    EffectsLoader *effectsLoader() const { return m_effectsLoader.get(); }
    EffectsLoader *rawPresetsLoader() const { return m_rawPresetsLoader.get(); }
    GlamourLoader *glamourLoader() const { return m_glamourLoader.get(); }
    FaceRecognize *faceRecognize() const { return m_faceRecognize.get(); }
    QTimer *historyTimer() { return &m_historyTimer; }

    PatchTool *patchTool() const { return m_patchTool.get(); }

    // The sun-rays layer's generator (its drag quality is set by the sun-rays tool).
    RaysGenerator *raysGenerator() const { return m_raysGenerator.get(); }
    // The document's rays layer at full size (slots 7 and 8), made aside while the window paints.
    void computeFullRays(Document *document);
    // The clipart painter with its picture cache, shared by the GUI thread and the render thread.
    ClipartPainter *clipartPainter() const { return m_clipartPainter.get(); }
    // The geometry correction of the working image, with the picture it corrects while the
    // geometry mode is open.
    GeometryCorrection *geometryCorrection() const { return m_geometryCorrection.get(); }

    QTranslator *appTranslator() { return &m_appTranslator; }
    QTranslator *qtTranslator() { return &m_qtTranslator; }

    // The photo views and the CPU renderer, all at once (a null entry: no such view). The engine
    // fills the renderer's hooks (face warp, patch, rays).
    void setViews(const EditViews &views);
    // Forgets the views when they are the ones it holds (their window goes away); false when
    // another window's views replaced them.
    bool dropViews(const EditViews &views);
    // Hands the GL view the document's edited base picture again, and with `beforeToo` the
    // "Before" view its file picture; nothing on the CPU path.
    void showBaseImage(Document *doc, bool beforeToo = false);

    // --- Catalogue loading and previews (enginecatalogue.cpp) ---
    // Starts the toning-texture loader.
    void startToneTexturesLoader();
    // With the text panel registered: starts the sticker loader on "stickers/", square tiles.
    void startStickersLoader();
    // With the clipart panel registered: points the clipart loader at "cliparts/" (square tiles
    // of 144); it is not started here.
    void prepareClipartsLoader();
    // With the text panel registered: starts the text-style loader.
    void startLabelPresetLoader();
    void waitStickersLoader();
    // Sets the LUT loader's stop flag, waits for it and clears the flag.
    void waitLutLoader(bool stop);
    // Called at the end of the main window's construction.
    void startupDoneHook() {}
    // Restart the effects, LUT and RAW-preset loaders on a preview-size copy of the current photo
    // and its edit state; nothing without a document.
    void prepareEffectPreviews();
    void prepareLutPreviews();
    void loadRawPresets();
    // Draws the item's name in a band at the bottom of its preview and its further pictures and
    // records whether the name had to be shortened. Called from loader threads; one lock
    // serialises all captions. Nothing is drawn until the window gives the names' translation.
    void drawEffectCaption(Effect &item);
    // The translation of the effects' names on their captions (set once, before the loaders run).
    void setEffectNames(std::function<QString(const QString &)> translate) { m_effectNames = std::move(translate); }
    // Loads the toning texture the current edit state names into image slot 4 (a null image when
    // it names none; an unreadable file keeps the previous one), hands it to the GPU view and
    // refreshes the histogram; with redraw the view is rebuilt.
    void toneTextureUpdate(bool redraw);

    // --- Application services (engineservices.cpp) ---
    // Adds every file of "Fonts/" (working folder) as an application font.
    void loadFonts();
    // Installs the program's and the toolkit's translations from "lang/" for uiLanguage().
    void loadTranslators();
    // Rewrites the per-user open-with entry for every readable extension.
    void registerFileAssociations();
    // The campaign tag the help links append: "&utm_campaign=" and "raw" or the last suffix.
    QString utmCampaign() const;


signals:
    // Every tool panel writes its controls into the given edit state.
    void readPreset(Preset &preset);
    // Every tool panel shows the given edit state with its signals blocked.
    void setPreset(Preset preset);

    // What the canvas tools hear of the engine (the window's tool set and router listen).
    // A mode was set; its local history is open when its traits say so.
    void modeEntered(int mode);
    // Before a render: the label, region and patch tools copy their pending edit in.
    void aboutToCompute(Document *document);
    // The edit state goes back to the photo: the tools drop their regions and selections...
    void toolsReset(Preset &preset);
    // ...and the state's base is the photo again.
    void baseReset();
    // A history step is about to be set as the state, then has been set (`loadBackground`: the
    // step shows a cut-out over a background picture the document does not hold yet).
    void historyRestoring(const Preset &preset);
    void historyRestored(Document *document, bool loadBackground);
    // The face edits were baked into the photo: the face choice is void.
    void facesBaked();
    // Face detection applied the automatic portrait correction to the state shown next.
    void autoPortraitApplied(const Preset &preset);
    void zoomChanged();
    void startCompute();
    // The undo and redo buttons must be refreshed.
    void checkHistoryButtons();
    // Declared for the panels; nothing emits it.
    void documentChanged();

    // What the window's panels hear of the engine (shell/enginelinks.cpp connects them).
    // A history step taken in another tool leaves this one: its panel drops what it holds.
    void historyLeavingTool(int mode);
    // A layer went into the photo's pixels: its panel shows the neutral values.
    void baked(Engine::Bake layer);
    // The catalogues a loader has read. The tone-texture, background-picture and portrait
    // catalogues come once per run of the program, the RAW presets once per preparation, the
    // others on every run. Without a receiver the loader keeps its items.
    void toneTexturesReady(const QVector<Effect> &items);
    void backgroundPicturesReady(const QVector<Effect> &items);
    void stickersReady(const QVector<Effect> &items);
    void clipartsReady(const QVector<Effect> &items);
    void textStylesReady(const QVector<QImage> &previews, const QVector<LabelPreset> &styles);
    void rawPresetsReady(const QVector<Effect> &presets);
    void portraitPresetsReady(const QVector<Effect> &presets);
    // The effect or LUT previews start again: the lists empty until the new ones arrive.
    void effectPreviewsRestarted();
    void lutPreviewsRestarted();
    // The histogram's picture (null images: none yet), its counting of an edit state (`force`:
    // also when nothing changed) and its pause while a tool draws.
    void histogramSource(const QImage &image, const QImage &toneTexture);
    void histogramCompute(Preset &preset, bool force);
    void histogramUpdates(bool on);
    // The opened file's metadata, before "Resolution" joins it.
    void metadataRead(const QMap<QString, QString> &metadata);
    // The history's size after trimming and the time the trim took.
    void historyUsage(int megabytes, int milliseconds);
    // The resume store now holds the edit state of the photo of that file name.
    void documentStored(const QString &fileName);
    // The resume store could not store the edit state of the photo of that file name: it is kept
    // aside until the store can take it (`kept`), or it could not be kept anywhere. `folder` is
    // the store's folder.
    void storeTrouble(const QString &fileName, bool kept, Engine::StoreProblem problem,
                      const QString &folder);
    // A picture from the clipboard was stored at `path` for the clipart tool.
    void imagePasted(const QString &path);
    // The full-resolution render started by startRenderFinal is in: takeFinalRender gives it.
    void finalRenderDone();
    // The view was resized while a tool that places a control over it is open.
    void viewResized(int mode);

    // Asks the main window to open a tool: a `ToolMode`, or one of `ToolRequest`'s pages that are
    // no mode of their own.
    void toolRequested(int mode);

public slots:
    // Rendering (enginecompute.cpp).
    void precompute(bool read);
    void precompute();
    // As precompute(read), but the histogram is left without a picture until the caller's
    // updateHistogram(): the open road shows the first frame before reducing the photo for it.
    void precomputeWithoutHistogram(bool read);
    void compute();
    void computeOnly();

    // Catalogue loader results (enginecatalogue.cpp): each waits for its loader and hands the
    // items to the panel that shows them. The tone-texture, background-picture and portrait slots
    // hand over once per run of the program, the effects and RAW-preset slots once per
    // preparation, the others on every call. Without its panel a slot leaves the items where
    // they are.
    void toneTexturesSet();
    void stickersSet();
    void clipartsSet();
    void fgExtractImagesSet();
    void effectsSet();
    void lutsSet();
    void glamourPresetSet();
    void rawPresetsWait();
    void labelPresetSet();
    // Faces were found in `searched`: the portrait presets are rendered again for them (the
    // portrait loader restarts on `preset`), unless the engine is stopping.
    void renderPortraitPresets(const Preset &preset, const QImage &searched);

    // The metadata reader has read the opened file: shows the camera data and records the
    // image size as "Resolution".
    void fillMeta();

    // Whether the resume store's folder for the path holds a state file (the index is not read,
    // so a stale entry whose files remain still counts).
    bool checkFileEdited(QString path);

public:
    // --- Compute orchestration (enginecompute.cpp) ---
    // The render path: the GPU view when the useGpu preference is on and that view works.
    bool usesGpu() const;
    void updateHistogram();
    void resetTools();
    bool hasRegionEdits() const;
    // Face reshaping over `image`. From the GUI thread it first fills in the faces a finished
    // detection found, and warps nothing while one runs; from a render thread it only warps.
    void warpFaces(QImage &image, Preset &preset);
    void applyPatch(QImage &image, Preset &preset);
    // Whether the next picture of the patch mode commits a dropped copy (its image work is long
    // on a large photo).
    bool commitsPatch(const Preset &preset) const;
    // The document's working image copied, with the faces and the regions over it, made on a
    // worker while the window keeps painting; a dropped copy of the patch mode it commits joins
    // the document's list afterwards (a selection drawn or dragged it leaves to the window). With `halves`, the picture's halved copies are made ahead too. Null when the
    // document went away meanwhile.
    QImage patchedAside(Document *doc, bool faces, bool halves);
    // `photo` with the edit state's patch regions applied (applyPatch on a copy); the view's own
    // picture when it has just drawn the same healed strokes over the same photo.
    QImage patchedPicture(const QImage &photo, Preset &preset);

    // --- Baking and image analysis (enginebake.cpp) ---
    void applyFacePlastic();
    void applySunrays();
    // False, with the edit state and the photo unchanged, when the full render failed. The
    // window keeps painting while the full render runs (see renderFinal).
    bool rasterize();
    void rasterizeRegions();
    void rasterizeTransform();
    void autoCorrect(bool whiteBalance, bool contrast, bool exposure, bool tones, bool curves,
                     Preset *target, QSize size, const QImage *image);
    // Analyses the source (null or a null image: the edit state's mainImg) scaled to `size` and
    // stores the proposed values in the edit state's automatic-improvement record only. No lock:
    // callers on other threads pass their own edit states.
    static void computeAutoImprove(Preset &preset, QSize size, QImage &image);
    static void computeAutoImprove(Preset *target, QSize size, const QImage *source);
    static QImage colorize(QImage &image, bool useNew);

    // --- Saving (enginesave.cpp) ---
    // Renders the current edit state at full resolution and waits for the result. On the GUI
    // thread the event loop turns meanwhile (paints and timers; user input is held back until
    // the render is in), so a large photo does not freeze the window.
    void renderFinal();
    // The same without waiting: the CPU renderer emits fullRenderDone() when the result is in.
    // False when there is nothing to render (no document or no CPU renderer).
    bool startRenderFinal();
    // The full-resolution result of the last render above, waited for and taken from the
    // renderer (which keeps nothing); null, logged for `user`, when the render failed or there
    // is no renderer.
    QImage takeFinalRender(const char *user);
    bool save(QString &path, int flags);

    // Resume store. Stores the document's edit state when it is modified and forgets it when
    // not; true only when the state and the index were both written.
    bool saveDocument(Document *document);
    // Prunes stale entries (in memory) and answers whether a usable one for the path remains.
    bool canRestored(const QString &path);
    // Prunes stale entries, writes the index back and loads the document's stored state, if any.
    void restoreDocument(Document *document);
    // The time the resume store judges expiry against; invalid means the current time.
    QDateTime resumeNow;
    // Stores the states kept aside while another editor held the resume store; true when none
    // is left. Never waits for the lock.
    bool storePendingStates();

public slots:

    // View navigation and input routing (engineview.cpp). In crop and geometry mode the tool
    // owns the view: view100, setScale, the zooms, addPos and setPos do nothing there.
    void fitRectInView(QRectF rect);
    void fitInView(float mul);
    void fitInView();
    void fitInViewUpd(float mul, bool needUpdate);
    void view100();
    void zoomIn();
    void zoomOut();
    void zoomInShift(QPointF shift);
    void zoomOutShift(QPointF shift);
    void setScale(float scale);
    void moved(bool needUpdate);
    void moved();
    void addPos(QPointF pos, bool needUpdate);
    void addPos(QPointF pos);
    void setPos(QPointF pos, bool needUpdate);
    void setPos(QPointF pos);
    void resizeEvent(QResizeEvent *event);

    // Edit history: every entry is a whole copy of the document's edit state (images shared).
    // A pending queued snapshot is dropped, taken now, or requested ms after the last request.
    void discardQueueHistory();
    void flushQueueHistory();
    void addToQueueHistory(int ms);
    // A user gesture of the widget kit ended: one undo step now, or `delayMs` later.
    void gestureEnded(int delayMs);
    // Appends the current state unless it equals the entry at the position; drops the redo tail
    // first and trims to the memory limit afterwards.
    void addToHistory();
    // Makes the snapshot the current state: leaves a tool of another mode, rebuilds masks and
    // hands the state to the panels (setPreset); no snapshot is taken meanwhile.
    void restoreFromHistory(Preset preset);
    void resetHistory();
    // Both take a queued snapshot first.
    void undo();
    void redo();
    // Marks the current history position: the steps of the tool now opened collapse later.
    void localHistoryOpen();
    // Collapses the steps made since the mark into one history entry (none when nothing
    // changed) and clears the mark.
    void localHistoryClose();

    // Clipboard and cache (engineservices.cpp). A clipboard without a picture is logged and
    // changes nothing.
    // Stores the picture in the cache and hands it to the clipart tool as a new layer.
    void pasteImageFromClipboard();
    // Stores the picture in the cache and opens it as the new photo.
    void openImageFromClipboard();
    // Puts the full-resolution result on the clipboard; a failed render leaves it alone.
    void copyImageToClipboard();
    // Writes the picture as "cache/clipboard_<ms>.png" and returns that path (also when the
    // write failed).
    QString saveImageToCache(QImage img);
    // Keeps the newest cached pictures that together stay within 512 MiB and removes the rest.
    void clearCache();

private:
    Engine();
    Q_DISABLE_COPY(Engine)

    // Schedules storePendingStates from the event loop until nothing is kept aside.
    void retryPendingStates(int delayMs = 0);
    // When the resume store holds a state of the photo (states kept aside counted), the time it
    // was stored; invalid when it holds none. Reads only.
    QDateTime storedStateTime(const QString &path) const;

    // Whether anything listens to the signal (a catalogue nobody shows stays with its loader).
    template <typename Signal>
    bool heard(Signal signal) const
    {
        return isSignalConnected(QMetaMethod::fromSignal(signal));
    }

    // Fills in the faces a finished detection found (GUI thread); false while one still runs.
    bool fillFoundFaces();
    // applyPatch's work; the gesture steps of the patch mode with `gesture`. True when a dropped
    // copy was committed into the state's patch list.
    static bool paintRegions(QImage &image, Preset &preset, PatchTool *gesture);
    // The CPU renderer's full-resolution result after renderFinal, or null (logged for `user`,
    // any result released) when the render failed.
    QImage *finalRenderResult(const char *user);
    // Hands the document's working image, and its toning texture when it tones by texture, to
    // the GPU view; only on the GPU path.
    void uploadGpuImage(Document *doc);
    // precompute's work on the working images, without the histogram.
    void precomputeImages(bool read);

    int m_mode = ToolMode::ColorCorrection;
    QString m_appDataPath;

    // Created when the metadata reader joins the engine; null until then.
    std::unique_ptr<ImageReader> m_imageReader;

    std::unique_ptr<ToneTexturesLoader> m_toneTexturesLoader;
    std::unique_ptr<ToneTexturesLoader> m_backgroundImagesLoader;
    std::unique_ptr<ToneTexturesLoader> m_stickersLoader;
    std::unique_ptr<ToneTexturesLoader> m_clipartsLoader;
    std::unique_ptr<LabelPresetLoader> m_labelPresetLoader;
    std::unique_ptr<LutLoader> m_lutLoader;
    std::unique_ptr<EffectsLoader> m_effectsLoader;
    std::unique_ptr<EffectsLoader> m_rawPresetsLoader;
    std::unique_ptr<GlamourLoader> m_glamourLoader;
    std::unique_ptr<FaceRecognize> m_faceRecognize;

    QTimer m_historyTimer;
    bool m_resumeRetrying = false; // a retry of the states kept aside is scheduled
    std::function<QString(const QString &)> m_effectNames;
    int m_historyLimitMb = 800;

    EditViews m_views;

    std::unique_ptr<PatchTool> m_patchTool;
    // Set while patchedAside's worker runs: the PatchTool and the commit are its.
    bool m_patchAside = false;
    // A view rebuild asked for meanwhile, done once the picture is in.
    struct {
        bool wanted = false;
        float scale = 1;
        bool needUpdate = false;
    } m_rebuildAfterAside;

    std::unique_ptr<RaysGenerator> m_raysGenerator;
    std::unique_ptr<ClipartPainter> m_clipartPainter;
    std::unique_ptr<GeometryCorrection> m_geometryCorrection;

    QTranslator m_appTranslator;
    QTranslator m_qtTranslator;

    // --- View navigation and input routing (engineview.cpp) ---
public:
    // Rebuilds the view geometry at the scale (clamped to 0.005 to 32) and, on the CPU path, the
    // view buffers; emits zoomChanged and, with needUpdate, re-renders. Does nothing while
    // `opening` is set or without a document or an active view.
    void updateView(float scale, bool needUpdate);
    // One dab of the manual-colouring brush at a point of the view.
    void paintColoring(QPoint point);
    // True when the current edit state crops, straightens, flips or corrects geometry.
    bool isCropOrGeometryChanged() const;

private:
    // The smoothly pre-scaled copy a view draws below scale 0.5, kept while its source and
    // size stay, so panning at one scale does not scale the whole photo again; zoom steps start
    // from the nearest of the source's halved copies, made once per source.
    struct ScaledCopy {
        qint64 sourceKey = 0;
        QVector<QImage> halves;
        QSize size;
        QImage image;
        // The halves of the picture shown before, for an undo back to it.
        qint64 previousKey = 0;
        QVector<QImage> previousHalves;
    };
    const QImage &scaledCopy(ScaledCopy &cache, const QImage &source, const QSize &size);
    ScaledCopy m_scaledMain;
    ScaledCopy m_scaledBefore;

    // Set while a preview preparation runs: it processes events while waiting for its loader,
    // which could start the same preparation again.
    bool m_preparingEffects = false;
    bool m_preparingLuts = false;
    bool m_preparingRawPresets = false;
};

// Width of a RAW-preset preview: 240 x dpiFactor for a landscape or square photo, 180 x
// dpiFactor for a portrait one or without a document, truncated.
int rawPresetPreviewWidth();

// The interface language code of the build (engine/appservices.h holds its neighbours).
QString uiLanguage();
