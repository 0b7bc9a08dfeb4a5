// A long healing stroke seen at 100 %: the healing brush's heal against one inpainting of the
// same work area (the same G'MIC command, however many pixels there are to fill). A photo is
// enlarged (and made grey with HEAL_GREY), a white scratch is drawn on it, a stroke with the
// tool's brush is laid along the scratch and healed both ways; each heal is drawn over the
// scratched photo as the editor draws it and compared with the clean photo over the stroke:
//   mean, 99th percentile  of the absolute error (grey levels)
//   blotch                 the error's low-frequency part: its RMS after a Gaussian of 6 px
//                          (smears and patches of wrong tone, not texture)
//   detail                 the heal's gradient energy against the clean photo's, percent (below
//                          100 the heal is softer)
//   worst blotch           the largest blurred error and where it is
//   scratch left           pixels of the scratch the heal gave back as they were
// With HEAL_OUT=dir, writes <name>_strip.png (clean | scratched | heal | one piece | both errors
// magnified, the whole stroke at 100 %) and <name>_worst.png (the same at the worst blotch of either).
// Settings by environment:
//   HEAL_PHOTO=path     photo (the motorcycle of the test data)
//   LARGE_PHOTO=WxH     its size after enlarging (5120x2880)
//   HEAL_FROM=x,y HEAL_TO=x,y   the scratch and the stroke, enlarged photo's pixels
//   HEAL_PATH=x,y;x,y;...  the stroke's further points, as the mouse gave them (a line to HEAL_TO)
//   HEAL_BRUSH          brush radius (66, the tool's brush on a 5120 x 2880 photo)
//   HEAL_SCRATCH        scratch width (5); 0 for a photo scratched already (no truth then)
//   HEAL_NAME           name of the output files (heal)
//   HEAL_ONEPIECE=0     skip the one inpainting (it takes long on big strokes; with HEAL_OUT its
//                       heal is kept there and read back on the next run, time 0)

#include "benchsupport.h"
#include "wholepictureheal.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "algorithms/spotremoval/healingbrush.h"
#include "algorithms/spotremoval/sourcesearch.h"
#include "io/gmicbridge.h"
#include "presets/document.h"
#include "render/brushstamp.h"

namespace {

QPointF pointSetting(const char *name, QPointF fallback)
{
    const QStringList v = qEnvironmentVariable(name).split(QLatin1Char(','));
    if (v.size() != 2)
        return fallback;
    return QPointF(v.at(0).toDouble(), v.at(1).toDouble());
}

int setting(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v >= 0 ? v : fallback;
}

// One inpainting of the stroke's work area, as the job runs a stroke with few pixels to fill.
QImage onePiece(const QImage &photo, const RegionPreset &stroke, const InpaintParams &params)
{
    const QRectF b = stroke.bound.boundingRect();
    const QRect r(qRound(b.x()), qRound(b.y()), qRound(b.width()), qRound(b.height()));
    return wholePictureHeal(photo, stroke, params, HealingBrush::workArea(photo.rect(), r, params));
}

// The photo with a heal drawn over it through the stroke's mask, as the editor shows it.
QImage drawn(const QImage &photo, const QImage &heal, const RegionPreset &stroke)
{
    QImage out = photo.copy().convertToFormat(QImage::Format_RGB888);
    QImage layer = heal.convertToFormat(QImage::Format_ARGB32);
    layer.setAlphaChannel(stroke.mask);
    QPainter painter(&out);
    painter.drawImage(stroke.bound.boundingRect().topLeft().toPoint(), layer);
    return out;
}

// Separable Gaussian of a float field, weighted by `w` (normalised convolution).
std::vector<float> blurred(const std::vector<float> &v, const std::vector<float> &w, int width, int height,
                           double sigma)
{
    const int radius = int(std::ceil(3 * sigma));
    std::vector<float> k(size_t(2 * radius + 1));
    for (int i = -radius; i <= radius; ++i)
        k[size_t(i + radius)] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
    auto pass = [&](const std::vector<float> &in, bool horizontal) {
        std::vector<float> out(in.size(), 0.0f);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                double s = 0;
                for (int i = -radius; i <= radius; ++i) {
                    const int xx = horizontal ? x + i : x;
                    const int yy = horizontal ? y : y + i;
                    if (xx < 0 || yy < 0 || xx >= width || yy >= height)
                        continue;
                    s += k[size_t(i + radius)] * in[size_t(yy) * size_t(width) + size_t(xx)];
                }
                out[size_t(y) * size_t(width) + size_t(x)] = float(s);
            }
        return out;
    };
    std::vector<float> vw(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        vw[i] = v[i] * w[i];
    const std::vector<float> num = pass(pass(vw, true), false);
    const std::vector<float> den = pass(pass(w, true), false);
    std::vector<float> out(v.size(), 0.0f);
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = den[i] > 1e-3f ? num[i] / den[i] : 0.0f;
    return out;
}

struct Figures {
    double mean = 0, p99 = 0, blotch = 0, detail = 0, worst = 0;
    qint64 scratchLeft = 0;
    QPoint worstAt;
};

double grey(const uchar *p)
{
    return (p[0] + p[1] + p[2]) / 3.0;
}

// Compares `result` with `truth` over the stroke's core (mask at least half on), in `rect`.
Figures compare(const QImage &result, const QImage &truth, const QImage &scratched, const QImage &mask, const QRect &rect)
{
    qint64 left = 0;
    const int w = rect.width(), h = rect.height();
    std::vector<float> err(size_t(w) * size_t(h), 0.0f), in(err.size(), 0.0f);
    std::vector<double> abs;
    double gradResult = 0, gradTruth = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (mask.constScanLine(y)[x] < 128)
                continue;
            const uchar *r = result.constScanLine(rect.top() + y) + 3 * (rect.left() + x);
            const uchar *t = truth.constScanLine(rect.top() + y) + 3 * (rect.left() + x);
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            err[i] = float(grey(r) - grey(t));
            in[i] = 1.0f;
            abs.push_back(std::abs(err[i]));
            const uchar *s = scratched.constScanLine(rect.top() + y) + 3 * (rect.left() + x);
            left += grey(s) > grey(t) + 40 && std::abs(grey(r) - grey(s)) < 3;
            if (x + 1 < w && y + 1 < h && mask.constScanLine(y)[x + 1] >= 128 && mask.constScanLine(y + 1)[x] >= 128) {
                const double rx = grey(r + 3) - grey(r), ry = grey(result.constScanLine(rect.top() + y + 1) + 3 * (rect.left() + x)) - grey(r);
                const double tx = grey(t + 3) - grey(t), ty = grey(truth.constScanLine(rect.top() + y + 1) + 3 * (rect.left() + x)) - grey(t);
                gradResult += rx * rx + ry * ry;
                gradTruth += tx * tx + ty * ty;
            }
        }
    Figures f;
    f.scratchLeft = left;
    if (abs.empty())
        return f;
    double sum = 0;
    for (double a : abs)
        sum += a;
    f.mean = sum / double(abs.size());
    std::sort(abs.begin(), abs.end());
    f.p99 = abs[std::min(abs.size() - 1, size_t(0.99 * double(abs.size())))];
    const std::vector<float> low = blurred(err, in, w, h, 6.0);
    double energy = 0;
    qint64 n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (in[i] == 0.0f)
                continue;
            energy += double(low[i]) * low[i];
            ++n;
            if (std::abs(low[i]) > f.worst) {
                f.worst = std::abs(low[i]);
                f.worstAt = rect.topLeft() + QPoint(x, y);
            }
        }
    f.blotch = std::sqrt(energy / double(n));
    f.detail = gradTruth > 0 ? 100.0 * gradResult / gradTruth : 0;
    return f;
}

// |a - b| times `gain`, grey.
double gain = 4;
QImage errorImage(const QImage &a, const QImage &b)
{
    QImage out(a.size(), QImage::Format_RGB888);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int v = std::min(255, int(gain * std::abs(grey(a.constScanLine(y) + 3 * x) - grey(b.constScanLine(y) + 3 * x))));
            uchar *o = out.scanLine(y) + 3 * x;
            o[0] = o[1] = o[2] = uchar(v);
        }
    return out;
}

// Panels side by side (or stacked for a wide rectangle) with a gap, 100 %.
void writePanels(const QString &file, const QVector<QImage> &panels, bool stacked)
{
    const int gap = 6;
    const QSize s = panels.first().size();
    const QSize total = stacked ? QSize(s.width(), panels.size() * (s.height() + gap) - gap)
                                : QSize(panels.size() * (s.width() + gap) - gap, s.height());
    QImage out(total, QImage::Format_RGB888);
    out.fill(QColor(255, 0, 255));
    QPainter painter(&out);
    for (int i = 0; i < panels.size(); ++i)
        painter.drawImage(stacked ? QPoint(0, i * (s.height() + gap)) : QPoint(i * (s.width() + gap), 0), panels[i]);
    painter.end();
    out.save(file);
}

void printFigures(const char *name, const Figures &f, double ms)
{
    std::printf("%-10s %8.0f ms  mean %5.2f  p99 %6.1f  blotch %5.2f  detail %5.1f %%  worst blotch %5.1f at (%d, %d)  scratch left %lld px\n",
                name, ms, f.mean, f.p99, f.blotch, f.detail, f.worst, f.worstAt.x(), f.worstAt.y(), f.scratchLeft);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(Bench::quiet);
    RegionPreset::setMaskStamp(&BrushStamp::stampRegionMask);

    QSize size(5120, 2880);
    const QStringList asked = qEnvironmentVariable("LARGE_PHOTO").split(QLatin1Char('x'));
    if (asked.size() == 2 && asked.at(0).toInt() > 0 && asked.at(1).toInt() > 0)
        size = QSize(asked.at(0).toInt(), asked.at(1).toInt());
    const QString path = qEnvironmentVariableIsEmpty("HEAL_PHOTO") ? QStringLiteral(BENCH_PHOTO_DIR "/motorcycle_left.png")
                                                                   : qEnvironmentVariable("HEAL_PHOTO");
    QImage truth = QImage(path);
    if (truth.isNull()) {
        std::printf("cannot read %s\n", qPrintable(path));
        return 1;
    }
    if (qEnvironmentVariableIsSet("HEAL_GREY"))
        truth = truth.convertToFormat(QImage::Format_Grayscale8);
    // Scaling gives RGB32 back.
    truth = truth.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
    const QPointF from = pointSetting("HEAL_FROM", QPointF(2660, 1150));
    const QPointF to = pointSetting("HEAL_TO", QPointF(2765, 2450));
    const int brush = setting("HEAL_BRUSH", 66);
    const int scratch = setting("HEAL_SCRATCH", 5);
    const QString name = qEnvironmentVariableIsEmpty("HEAL_NAME") ? QStringLiteral("heal") : qEnvironmentVariable("HEAL_NAME");

    QImage photo = truth.copy();
    if (scratch > 0) {
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, scratch, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(from, to);
    }
    Document doc;
    doc.preset.mainImg = photo;
    RegionPreset stroke;
    stroke.brushPreset.size = float(brush);
    stroke.path.moveTo(from);
    const QStringList points = qEnvironmentVariable("HEAL_PATH").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &point : points)
        stroke.path.lineTo(point.section(QLatin1Char(','), 0, 0).toDouble(), point.section(QLatin1Char(','), 1, 1).toDouble());
    if (points.isEmpty())
        stroke.path.lineTo(to);
    stroke.updateStrokes();
    stroke.renderMask();
    const QRectF b = stroke.bound.boundingRect();
    const QRect r(qRound(b.x()), qRound(b.y()), qRound(b.width()), qRound(b.height()));
    qint64 painted = 0;
    for (int y = 0; y < stroke.mask.height(); ++y)
        for (int x = 0; x < stroke.mask.width(); ++x)
            painted += stroke.mask.constScanLine(y)[x] != 0;
    std::printf("%s: %d x %d, scratch %d px from (%.0f, %.0f) to (%.0f, %.0f), brush %d, stroke %d x %d, "
                "%lld pixels painted; load %s\n",
                qPrintable(QFileInfo(path).fileName()), size.width(), size.height(), scratch, from.x(), from.y(),
                to.x(), to.y(), brush, r.width(), r.height(), painted, qPrintable(Bench::loadAverage()));

    HealingBrush::HealResult result;
    const double tiledMs = Bench::timed([&] { result = HealingBrush::heal(doc, stroke, {stroke}, HealingBrush::WaitForJob()); });
    if (result.outcome != HealingBrush::HealOutcome::Healed) {
        std::printf("not healed\n");
        return 1;
    }
    const QImage healed = drawn(photo, result.heal, stroke);
    const Figures tiled = compare(healed, truth, photo, stroke.mask, r);
    printFigures("heal", tiled, tiledMs);

    QImage whole;
    Figures one;
    if (setting("HEAL_ONEPIECE", 1)) {
        // The one inpainting does not change with the heal's road: kept beside the crops.
        const QString kept = qEnvironmentVariable("HEAL_OUT") + "/" + name + "_onepiece.png";
        QImage heal(qEnvironmentVariableIsEmpty("HEAL_OUT") ? QString() : kept);
        double ms = 0;
        if (heal.size() != r.size()) {
            ms = Bench::timed([&] { heal = onePiece(photo, stroke, doc.preset.inpaintParams); });
            if (!heal.isNull() && !qEnvironmentVariableIsEmpty("HEAL_OUT")) {
                QDir().mkpath(qEnvironmentVariable("HEAL_OUT"));
                heal.save(kept);
            }
        }
        heal = heal.convertToFormat(QImage::Format_RGB888);
        if (heal.isNull()) {
            std::printf("one piece failed\n");
            return 1;
        }
        whole = drawn(photo, heal, stroke);
        one = compare(whole, truth, photo, stroke.mask, r);
        printFigures("one piece", one, ms);
    }
    std::printf("load %s\n", qPrintable(Bench::loadAverage()));

    const QString out = qEnvironmentVariable("HEAL_OUT");
    if (!out.isEmpty()) {
        QDir().mkpath(out);
        // Errors shown so that the 99th percentile of the larger is about 200.
        gain = std::max(4.0, 200.0 / std::max({tiled.p99, one.p99, 1.0}));
        std::printf("errors shown x%.0f\n", gain);
        const bool stacked = r.width() > r.height();
        auto panels = [&](const QRect &cut) {
            QVector<QImage> p{truth.copy(cut), photo.copy(cut), healed.copy(cut)};
            if (!whole.isNull())
                p << whole.copy(cut);
            p << errorImage(healed.copy(cut), truth.copy(cut));
            if (!whole.isNull())
                p << errorImage(whole.copy(cut), truth.copy(cut));
            return p;
        };
        const QRect strip = r.adjusted(-40, -40, 40, 40) & photo.rect();
        writePanels(out + "/" + name + "_strip.png", panels(strip), stacked);
        const QPoint worst = (whole.isNull() || tiled.worst >= one.worst) ? tiled.worstAt : one.worstAt;
        QRect around(worst - QPoint(160, 160), QSize(320, 320));
        around.moveLeft(std::clamp(around.left(), 0, photo.width() - around.width()));
        around.moveTop(std::clamp(around.top(), 0, photo.height() - around.height()));
        writePanels(out + "/" + name + "_worst.png", panels(around), false);
    }
    return 0;
}
