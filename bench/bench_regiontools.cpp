// The brushed region tools: a healing-brush stroke on 2 MP and 12 MP photos (whole photo and a
// 200-pixel neighbourhood), the overlay with 100 regions on a 1550 × 900 view (goal: 5 ms), and
// one drag frame of an adjustment-brush region over a 24 MP photo on the CPU view, the move and
// the recompute it triggers (goal: 50 ms).

#include "benchsupport.h"
#include "benchtools.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "presets/toolmode.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "tools/spotremoval.h"

namespace {

// Drives the region tools through the engine singleton, the way the editor would, with a CPU
// renderer and an offscreen view. Each benchmark opens a generated photo, sets the tool mode, adds
// strokes through the tool, times the work and closes the photo again. The small widget paints
// nothing but the tool's overlay, so that drawing can be timed without the photo underneath.
// Documents and regions are reached by plain pointers, which are no longer valid once the photo is
// closed.
class Canvas : public QWidget {
public:
    SpotRemoval *tool = nullptr;
    Document *document = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (tool)
            tool->drawUi(this, document);
    }
};

// Each size is generated and saved once in the temporary directory, so the second healing run at
// the same size reuses the file. Returns null if saving or opening fails, and the callers then
// skip their benchmark.
Document *openPhoto(QTemporaryDir &dir, int width, int height)
{
    const QString path = dir.filePath(QStringLiteral("photo_%1x%2.bmp").arg(width).arg(height));
    if (!QFile::exists(path) && !Bench::photoLike(width, height).save(path))
        return nullptr;
    Engine *engine = Engine::instance();
    if (engine->open(path) != Engine::OpenSuccess)
        return nullptr;
    return engine->currentDocument();
}

void closePhoto()
{
    Engine *engine = Engine::instance();
    engine->setMode(ToolMode::ColorCorrection);
    // Waiting comes before the deletion so that no render is still reading a document while it is
    // destroyed.
    engine->waitRenderer();
    qDeleteAll(engine->documents);
    engine->documents.clear();
    engine->currentIndex = -1;
}

// Adds a straight stroke by way of the tool. The brush size is set on the current region before
// addRegion, as the new region is never given one directly. The copy path lies 3 * size away on
// both axes, so size 12 shifts it by 36 pixels. Strokes and mask follow last, once the path is in
// place.
RegionPreset *addStroke(SpotRemoval *tool, QPointF from, QPointF to, float size)
{
    Document *doc = Engine::instance()->currentDocument();
    doc->preset.currentRegion.brushPreset.size = size;
    RegionPreset *r = tool->addRegion();
    r->path = QPainterPath(from);
    r->path.lineTo(to);
    r->pathCopy = r->path.translated(3 * size, 3 * size);
    r->updateStrokes();
    r->renderMask();
    return r;
}

void benchHealing(QTemporaryDir &dir, int width, int height, int radius, const char *name)
{
    Document *doc = openPhoto(dir, width, height);
    if (!doc)
        return;
    Engine *engine = Engine::instance();
    engine->setMode(ToolMode::HealingBrush);
    SpotRemoval *tool = benchTools()->healingBrush();
    doc->preset.inpaintParams.radius = radius;
    Bench::Figure f{name, {}};
    for (int run = 0; run < 3; ++run) {
        // Emptying the list makes every run start with a single stroke; the pointer from the
        // previous run must not be used after this. Building the new stroke is not timed.
        doc->preset.healingBrushPreset.clear();
        RegionPreset *r = addStroke(tool, QPointF(width * 0.4, height * 0.5), QPointF(width * 0.45, height * 0.52), 12);
        f.ms.push_back(Bench::timed([&] { tool->healingBrush(r, doc); }));
    }
    Bench::print(f);
    closePhoto();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(Bench::quiet);
    dpiFactor = 1.0f;
    AppConfig::instance().useGpu = false;
    QTemporaryDir dir;
    // Files written with a relative path now land in the temporary directory, which is removed at
    // the end.
    QDir::setCurrent(dir.path());

    CpuRenderer renderer;
    CpuView view;
    view.setRenderer(&renderer);
    view.resize(1550, 900);
    view.show();
    Engine *engine = Engine::instance();
    { EditViews views; views.renderer = &renderer; views.cpu = &view; engine->setViews(views); }

    // A radius of 99999 exceeds both sides of either photo size, so it covers the whole picture.
    benchHealing(dir, 1732, 1155, 99999, "healing stroke 2 MP, whole photo");
    benchHealing(dir, 1732, 1155, 200, "healing stroke 2 MP, radius 200");
    benchHealing(dir, 4240, 2830, 99999, "healing stroke 12 MP, whole photo");
    benchHealing(dir, 4240, 2830, 200, "healing stroke 12 MP, radius 200");

    // Overlay of 100 regions, adjustment brush (markers on), one selected.
    if (Document *doc = openPhoto(dir, 3000, 2000)) {
        engine->setMode(ToolMode::AdjustmentBrush);
        SpotRemoval *tool = benchTools()->adjustmentBrush();
        for (int i = 0; i < 100; ++i) {
            // A grid of 10 by 10 strokes; the last starts at (2620, 1720) and ends at (2740,
            // 1760), still inside the 3000 x 2000 photo.
            const QPointF at(100 + (i % 10) * 280, 100 + (i / 10) * 180);
            addStroke(tool, at, at + QPointF(120, 40), 20);
        }
        // The address is taken only after all the strokes are added, since a growing list may move
        // its elements.
        tool->selectRegion(&doc->preset.spotAdjustmentPreset[50]);
        Canvas canvas;
        canvas.tool = tool;
        canvas.document = doc;
        canvas.resize(1550, 900);
        QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        Bench::Figure f{"overlay drawUi, 100 regions (goal 5 ms)", {}};
        for (int run = 0; run < 20; ++run)
            f.ms.push_back(Bench::timed([&] { canvas.render(&target); }));
        Bench::print(f);
        closePhoto();
    }

    // One drag frame: the move of a selected adjustment-brush region and the CPU recompute.
    if (Document *doc = openPhoto(dir, 6000, 4000)) {
        engine->setMode(ToolMode::AdjustmentBrush);
        engine->fitInView();
        // The fit has to settle first, because the press position below is mapped through the
        // document's transform.
        engine->waitRenderer();
        SpotRemoval *tool = benchTools()->adjustmentBrush();
        // Connects the tool's signal to the engine, so that moving the region leads to a
        // recompute; qOverload<> selects the version without arguments.
        QObject::connect(tool, &SpotRemoval::compute, engine, qOverload<>(&Engine::compute));
        doc->preset.currentRegion.exposure.value = 40;
        RegionPreset *r = addStroke(tool, QPointF(2000, 2000), QPointF(3000, 2200), 150);
        r->exposure.value = 40;
        tool->selectRegion(r);
        view.repaint();
        // The middle of the stroke, (2500, 2100) in the photo, is mapped to view coordinates so
        // that the press lands on the selected region.
        QPoint at = doc->mainTransform.map(r->path.pointAtPercent(0.5)).toPoint();
        QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        benchRouter()->mousePressEvent(&press);
        Bench::Figure f{"drag frame 1550 x 900 over 24 MP, CPU (goal 50 ms)", {}};
        for (int run = 0; run < 15; ++run) {
            // Every frame moves on by a further (3, 1), so no move event repeats the previous
            // position.
            at += QPoint(3, 1);
            QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            f.ms.push_back(Bench::timed([&] {
                benchRouter()->mouseMoveEvent(&move);
                engine->waitRenderer();
                // Handles events queued by the move, which may start another render; the second
                // wait includes that in the frame's time.
                QCoreApplication::processEvents();
                engine->waitRenderer();
            }));
        }
        QMouseEvent release(QEvent::MouseButtonRelease, at, view.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        benchRouter()->mouseReleaseEvent(&release);
        Bench::print(f);
        closePhoto();
    }
    // The renderer and view are locals of this function, so the engine's pointers to them are
    // replaced before they are destroyed.
    engine->setViews(EditViews());
    return 0;
}
