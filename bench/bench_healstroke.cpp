// The healing brush's job on its own: a straight scratch of 1,100 pixels across the middle of a
// 6000 x 4000 photo healed with a brush of 150 px (the tool's brush on such a photo), the job
// awaited as the window awaits it. Prints the time of each run, the processor time it took on all
// cores (which the machine's load changes less) and the load; with HEAL_OUT set,
// writes the photo with the heal drawn over it, cut to the stroke and its surroundings at 100 %,
// to that file. Settings by environment:
//   LARGE_PHOTO=WxH     the photo's size (6000x4000)
//   HEAL_PHOTO=path     a photo to enlarge to that size in place of the grainy test photo
//   HEAL_LENGTH, HEAL_BRUSH   the stroke's length (1100) and brush radius (150), photo pixels
//   HEAL_RUNS           runs (3)
// Goal: the stroke healed within 5 s.

#include "benchsupport.h"

#include <QGuiApplication>
#include <QPainter>

#include <sys/resource.h>

#include "algorithms/spotremoval/healingbrush.h"
#include "presets/document.h"

namespace {

// The processor time of the process so far, all threads, in ms.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

int setting(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(Bench::quiet);

    QSize size(6000, 4000);
    const QStringList asked = qEnvironmentVariable("LARGE_PHOTO").split(QLatin1Char('x'));
    if (asked.size() == 2 && asked.at(0).toInt() > 0 && asked.at(1).toInt() > 0)
        size = QSize(asked.at(0).toInt(), asked.at(1).toInt());
    QImage photo;
    if (!qEnvironmentVariableIsEmpty("HEAL_PHOTO"))
        photo = QImage(qEnvironmentVariable("HEAL_PHOTO"))
                    .convertToFormat(QImage::Format_RGB888)
                    .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (photo.isNull())
        photo = Bench::grainyPhoto(size.width(), size.height(), 777u, 8);
    const int length = setting("HEAL_LENGTH", 1100);
    const int brush = setting("HEAL_BRUSH", 150);
    const int runs = setting("HEAL_RUNS", 3);

    // A dark scratch along the stroke, three pixels wide.
    const QPointF from(size.width() / 2.0 - length / 2.0, size.height() / 2.0);
    const QPointF to(size.width() / 2.0 + length / 2.0, size.height() / 2.0);
    {
        QPainter painter(&photo);
        painter.setPen(QPen(QColor(25, 22, 20), 3));
        painter.drawLine(from, to);
    }
    Document doc;
    doc.preset.mainImg = photo;

    RegionPreset stroke;
    stroke.brushPreset.size = float(brush);
    stroke.path.moveTo(from);
    stroke.path.lineTo(to);
    stroke.updateStrokes();
    const QRect r = stroke.bound.boundingRect().toAlignedRect();
    stroke.mask = QImage(r.size(), QImage::Format_Grayscale8);
    stroke.mask.fill(0);
    {
        QPainter painter(&stroke.mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 2.0 * brush, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(from - r.topLeft(), to - r.topLeft());
    }
    std::printf("%d x %d photo, stroke %d px with brush %d (bounds %d x %d); load %s\n", size.width(),
                size.height(), length, brush, r.width(), r.height(), qPrintable(Bench::loadAverage()));

    Bench::Figure figure{"heal (job awaited)", {}};
    HealingBrush::HealResult result;
    for (int i = 0; i < runs; ++i) {
        const double cpu = cpuMs();
        figure.ms.push_back(Bench::timed(
            [&] { result = HealingBrush::heal(doc, stroke, {stroke}, HealingBrush::WaitForJob()); }));
        std::printf("  run %d: %.0f ms, processor time %.0f ms (load %s)\n", i + 1, figure.ms.back(), cpuMs() - cpu,
                    qPrintable(Bench::loadAverage()));
    }
    Bench::print(figure);
    if (result.outcome != HealingBrush::HealOutcome::Healed) {
        std::printf("not healed\n");
        return 1;
    }
    const QString out = qEnvironmentVariable("HEAL_OUT");
    if (!out.isEmpty()) {
        const QPoint at(qRound(stroke.bound.boundingRect().x()), qRound(stroke.bound.boundingRect().y()));
        QImage healed = photo.copy();
        QImage layer = result.heal.convertToFormat(QImage::Format_ARGB32);
        layer.setAlphaChannel(stroke.mask);
        {
            QPainter painter(&healed);
            painter.drawImage(at, layer);
        }
        healed.copy(r.adjusted(-60, -60, 60, 60)).save(out);
    }
    return 0;
}
