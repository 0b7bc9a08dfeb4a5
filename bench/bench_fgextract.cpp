// Foreground extraction on a generated 6000 x 4000 (24 MP) photo: the segmentation at the working
// scale (the photo scaled to fit 1024 and the watershed job, goal 300 ms), the release of a step-2
// correction stroke on the full-size mask (the stamp and its compression, goal 80 ms), and the
// step-3 extend and blur of a 4000 x 3500 cut-out. Prints the median and the fastest of a few runs.

#include "benchsupport.h"
#include "benchtools.h"

#include "algorithms/facerecognize.h"
#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "presets/toolmode.h"
#include "tools/fgextracttool.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <clocale>

namespace {

void mouse(FgExtract *tool, Document *doc, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    if (type == QEvent::MouseButtonPress)
        tool->mousePressEvent(&event, doc);
    else if (type == QEvent::MouseMove)
        tool->mouseMoveEvent(&event, doc);
    else
        tool->mouseReleaseEvent(&event, doc);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    qInstallMessageHandler(Bench::quiet);
    dpiFactor = 1.0f;
    AppConfig::instance().useGpu = false;

    Engine *engine = Engine::instance();
    auto *doc = new Document;
    engine->documents.append(doc);
    engine->currentIndex = 0;
    if (FaceRecognize *faces = engine->faceRecognize())
        faces->setFilled(true);
    const QImage photo = Bench::photoLike(6000, 4000);
    doc->preset.mainImg = photo;
    doc->preset.originImg = photo;
    engine->setMode(ToolMode::FgExtract);
    FgExtract *tool = benchTools()->fgExtract();
    QWidget view;
    tool->view = &view;
    const int runs = 5;

    Bench::Figure segmentation{"segmentation, 24 MP (scale to 1024 + watershed)", {}};
    for (int i = 0; i < runs; ++i) {
        doc->preset.mainImg = photo;
        segmentation.ms.push_back(Bench::timed([&] {
            tool->init(doc);
            QPainter painter(&doc->preset.fgExtractPreset.lines);
            painter.setPen(QPen(QColor(0, 255, 0), 12));
            painter.drawLine(200, 300, 400, 400);
            painter.setPen(QPen(QColor(255, 0, 0), 12));
            painter.drawLine(900, 100, 950, 600);
            painter.end();
            tool->extract(doc);
        }));
    }
    Bench::print(segmentation);

    // Its two parts: the working copy and the watershed job with the smoothing.
    Bench::Figure scaling{"  of which the working copy (init)", {}};
    Bench::Figure watershed{"  of which the watershed and smoothing", {}};
    for (int i = 0; i < runs; ++i) {
        doc->preset.mainImg = photo;
        scaling.ms.push_back(Bench::timed([&] { tool->init(doc); }));
        QPainter painter(&doc->preset.fgExtractPreset.lines);
        painter.setPen(QPen(QColor(0, 255, 0), 12));
        painter.drawLine(200, 300, 400, 400);
        painter.setPen(QPen(QColor(255, 0, 0), 12));
        painter.drawLine(900, 100, 950, 600);
        painter.end();
        watershed.ms.push_back(Bench::timed([&] { tool->extract(doc); }));
    }
    Bench::print(scaling);
    Bench::print(watershed);

    // The correction step: the full-size mask the user paints.
    FgExtractPreset &fg = doc->preset.fgExtractPreset;
    fg.currStep = 1;
    fg.maskPainted = QImage(6000, 4000, QImage::Format_Grayscale8);
    fg.maskPainted.fill(0);
    QPainter(&fg.maskPainted).fillRect(QRect(1000, 800, 3000, 2400), Qt::white);
    fg.s2BrushSize = 60;
    doc->mainTransform = QTransform();
    Bench::Figure release{"step-2 stroke release, 24 MP (stamp + compress)", {}};
    for (int i = 0; i < runs; ++i) {
        fg.s2BrushType = i % 2;
        const double y = 1200 + 100 * i;
        mouse(tool, doc, QEvent::MouseButtonPress, QPointF(900, y));
        release.ms.push_back(Bench::timed([&] {
            mouse(tool, doc, QEvent::MouseMove, QPointF(1100, y + 20));
            mouse(tool, doc, QEvent::MouseButtonRelease, QPointF(1100, y + 20));
        }));
    }
    Bench::print(release);

    // A cut-out of 4000 x 3500 with the margin: extend and blur at half size.
    fg.currStep = 1;
    fg.maskPainted.fill(0);
    QPainter(&fg.maskPainted).fillRect(QRect(1000, 300, 3718, 3218), Qt::white);
    fg.s3Extend = 20;
    fg.s3Blur = 10;
    tool->stepChanged(2);
    std::printf("cut-out %d x %d\n", fg.object.width(), fg.object.height());
    Bench::Figure blurExtend{"blurExtend, 4000 x 3500 cut-out", {}};
    for (int i = 0; i < runs; ++i)
        blurExtend.ms.push_back(Bench::timed([&] { tool->blurExtend(doc); }));
    Bench::print(blurExtend);

    qDeleteAll(engine->documents);
    engine->documents.clear();
    engine->currentIndex = -1;
    return 0;
}
