// Writes the catalogues that ship with the editor into the given folder (the executable's):
// "lut/" (six 3D tables from our own colour formulas, as Cube text and converted to binary
// tables by the editor's own converter), "Textures/" (ten procedural pictures), "effects/"
// (thirteen looks written with the editor's own effect codec) and "rawPresets/" (the six RAW
// profiles, in the same format).
//
//     makecatalogues <output folder>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "loaders/lutloader.h"
#include "presets/preset.h"

namespace {

// Generates the picture, table and settings files from formulas and literal lists held in the
// code. main makes the output folder the current directory first, since the writers after it use
// relative paths, then runs the four writers until one returns false. The table writer samples
// each colour formula on a grid and leaves the binary form to LutLoader; the two effect writers
// share one helper that turns edited Preset objects into JSON. Some effects name a table or
// texture by path, so names in the one list must agree with those in the others.
constexpr int LutSize = 33;

// Channels are meant for 0 to 1, but a formula may return values outside that range; writeLuts
// clamps them when it prints.
struct Rgb {
    double r, g, b;
};

double clamp01(double v)
{
    return std::min(1.0, std::max(0.0, v));
}

// The weights add up to 1, so a grey keeps its value: 0.5 in all three channels gives 0.5, while
// pure red gives 0.299.
double luma(const Rgb &c)
{
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

double sCurve(double v)
{
    const double s = v < 0.5 ? 2.0 * v * v : 1.0 - 2.0 * (1.0 - v) * (1.0 - v);
    return 0.35 * v + 0.65 * s;
}

// The name becomes both the title inside the table and its file name, so order.dat and the "Warm
// look" effect depend on its spelling.
struct Look {
    const char *name;
    std::function<Rgb(const Rgb &)> map;
};

const Look Looks[] = {
    {"Warm", [](const Rgb &c) {
         // White leaves here as 1.02, 0.99, 0.86, so red counts on the later clamp to 1.
         return Rgb{std::pow(c.r, 0.9) + 0.02, c.g * 0.98 + 0.01, c.b * 0.86};
     }},
    {"Cool", [](const Rgb &c) {
         return Rgb{c.r * 0.88, c.g * 0.98 + 0.01, std::pow(c.b, 0.9) + 0.03};
     }},
    {"Faded", [](const Rgb &c) {
         const double y = luma(c);
         // Mixes a fifth of the luma into the channel to mute the colour, then squeezes the result
         // into 0.12 to 0.86, so black turns dark grey and white loses its brilliance.
         auto f = [y](double v) { return 0.12 + 0.74 * (0.8 * v + 0.2 * y); };
         return Rgb{f(c.r), f(c.g), f(c.b) + 0.02};
     }},
    {"Sepia", [](const Rgb &c) {
         // The first two rows add up to more than 1 (1.351 and 1.203), so bright greys reach the
         // clamp in red and green while blue ends at 0.937 for white; that difference keeps
         // highlights cream.
         return Rgb{0.393 * c.r + 0.769 * c.g + 0.189 * c.b,
                    0.349 * c.r + 0.686 * c.g + 0.168 * c.b,
                    0.272 * c.r + 0.534 * c.g + 0.131 * c.b};
     }},
    {"Mono", [](const Rgb &c) {
         const double y = sCurve(luma(c));
         return Rgb{y, y, y};
     }},
    {"Contrast", [](const Rgb &c) { return Rgb{sCurve(c.r), sCurve(c.g), sCurve(c.b)}; }},
};

// QSaveFile writes to a temporary file and puts it in place only on commit, so a failed or short
// write leaves an existing target as it was. The folder must already exist; callers create it.
bool writeText(const QString &path, const QByteArray &text)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

bool writeLuts()
{
    if (!QDir().mkpath(QStringLiteral("lut")))
        return false;
    // The text tables must be on disk before the conversion below, so this loop finishes for all
    // looks first.
    for (const Look &look : Looks) {
        QByteArray text;
        text += "TITLE \"" + QByteArray(look.name) + "\"\n";
        text += "LUT_3D_SIZE " + QByteArray::number(LutSize) + "\n";
        // Red varies fastest.
        for (int b = 0; b < LutSize; ++b)
            for (int g = 0; g < LutSize; ++g)
                for (int r = 0; r < LutSize; ++r) {
                    // 33 points span 32 steps, so dividing by 32 makes the first point exactly 0
                    // and the last exactly 1; r = 16 gives 0.5.
                    const double n = LutSize - 1;
                    const Rgb out = look.map(Rgb{r / n, g / n, b / n});
                    // QByteArray::number prints a decimal point whatever the system's locale,
                    // which a text table needs.
                    text += QByteArray::number(clamp01(out.r), 'f', 6) + ' '
                        + QByteArray::number(clamp01(out.g), 'f', 6) + ' '
                        + QByteArray::number(clamp01(out.b), 'f', 6) + '\n';
                }
        if (!writeText(QStringLiteral("lut/%1.cube").arg(QLatin1String(look.name)), text))
            return false;
    }
    // No result is used here; the loop below judges success by looking for a .cube.bin beside each
    // name.
    LutLoader::convert();
    for (const Look &look : Looks)
        if (!QFile::exists(QStringLiteral("lut/%1.cube.bin").arg(QLatin1String(look.name))))
            return false;
    return writeText(QStringLiteral("lut/order.dat"), "Sepia.cube.bin\nFaded.cube.bin\n");
}

// A soft-noise picture: a few random colour blobs over a base tone, then grain.
QImage texture(QRandomGenerator &random, const QColor &base, const QColor &accent, bool light)
{
    // The blob positions and the glow below are written for 600 by 400, so a new size means
    // changing those numbers too.
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(base);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 24; ++i) {
        QColor c = accent;
        // Alpha runs from 20 to 69 of 255, so single blobs stay faint and the tone builds up where
        // they overlap.
        c.setAlpha(20 + random.bounded(50));
        QRadialGradient gradient(random.bounded(600), random.bounded(400), 40 + random.bounded(200));
        gradient.setColorAt(0, c);
        // The outer stop keeps the accent's red, green and blue and drops only the alpha, so the
        // blob fades out without shifting in hue. Beyond the radius this clear stop continues,
        // which is why filling the whole picture leaves the rest unchanged.
        gradient.setColorAt(1, QColor(c.red(), c.green(), c.blue(), 0));
        painter.setBrush(gradient);
        painter.drawRect(picture.rect());
    }
    if (light) {
        // Centred on the picture. The corners lie about 361 pixels away, outside the radius of
        // 320, so they get no glow.
        QRadialGradient glow(300, 200, 320);
        glow.setColorAt(0, QColor(255, 255, 240, 150));
        glow.setColorAt(1, QColor(255, 255, 240, 0));
        painter.setBrush(glow);
        painter.drawRect(picture.rect());
    }
    // The painter has to let go of the picture before its pixels are changed directly through
    // scanLine.
    painter.end();
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // Gives -8 to 8. One value serves all three channels, so the grain changes brightness
            // rather than hue; the clamp stops a channel of 250 plus 8 from wrapping round.
            const int n = random.bounded(17) - 8;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return picture;
}

bool writeTextures()
{
    struct Entry {
        const char *category;
        QColor base;
        QColor accent;
        bool light;
    };
    const Entry entries[] = {
        {"Classic", QColor(200, 190, 170), QColor(120, 100, 80), false},
        {"Classic", QColor(150, 150, 150), QColor(60, 60, 60), false},
        {"Colored", QColor(90, 140, 200), QColor(240, 120, 60), false},
        {"Colored", QColor(200, 80, 140), QColor(60, 200, 180), false},
        {"Highlight", QColor(40, 40, 50), QColor(255, 220, 150), true},
        {"Highlight", QColor(20, 30, 60), QColor(150, 200, 255), true},
        {"Vintage", QColor(210, 180, 130), QColor(110, 70, 30), false},
        {"Vintage", QColor(180, 160, 120), QColor(70, 50, 40), false},
        {"Other", QColor(60, 90, 60), QColor(200, 220, 120), false},
        {"Other", QColor(230, 230, 225), QColor(180, 150, 190), false},
    };
    // The seed is fixed so that runs repeat the same sequence. One generator serves all pictures
    // in turn, so inserting or moving an entry changes the noise of those after it.
    QRandomGenerator random(20261214);
    int index = 0;
    for (const Entry &e : entries) {
        const QString dir = QStringLiteral("Textures/%1").arg(QLatin1String(e.category));
        if (!QDir().mkpath(dir))
            return false;
        // Numbers the files 1 and 2 within a category, which works because each category has
        // exactly two neighbouring entries: indexes 4 and 5 become Highlight/1.jpg and
        // Highlight/2.jpg. An odd number of entries in one category would upset the numbering of
        // the next.
        const QString path = QStringLiteral("%1/%2.jpg").arg(dir).arg(index % 2 + 1);
        if (!texture(random, e.base, e.accent, e.light).save(path, "JPG", 90))
            return false;
        ++index;
    }
    return true;
}

// The file path is relative to the folder handed to writeEffectFiles and may hold a subfolder. The
// edit function fills the Preset, or puts raw keys into the JSON object where a look is given by
// key instead.
struct EffectFile {
    const char *file;
    const char *name;
    std::function<void(Preset &, QJsonObject &)> edit;
};

// Each file: "name" and the edit-state keys of the effect codec, region coordinates relative to `size`.
template <size_t N>
bool writeEffectFiles(const QString &folder, const EffectFile (&files)[N], const QSize &size)
{
    for (const EffectFile &f : files) {
        // A fresh Preset for each file keeps one look's settings from leaking into the next.
        Preset preset;
        QJsonObject extra;
        f.edit(preset, extra);
        QJsonObject json;
        json.insert(QStringLiteral("name"), QLatin1String(f.name));
        preset.effectToJson(json, size);
        // Raw keys go in after the codec's, so they replace a key of the same name.
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            json.insert(it.key(), it.value());
        const QString path = folder + QLatin1String(f.file);
        // Makes the file's own parent folder, such as effects/Popular, since writeText creates
        // none.
        if (!QDir().mkpath(QFileInfo(path).path())
            || !writeText(path, QJsonDocument(json).toJson(QJsonDocument::Indented)))
            return false;
    }
    return true;
}

bool writeEffects()
{
    const QSize size(3000, 2000);
    const EffectFile files[] = {
        {"Popular/01.json", "Warm look", [](Preset &, QJsonObject &json) {
             // This path must match the file that writeLuts gets from the look named "Warm".
             json.insert(QStringLiteral("lutPreset.name"), QStringLiteral("lut/Warm.cube.bin"));
             json.insert(QStringLiteral("lutPreset.opacity"), 80);
         }},
        {"Popular/02.json", "Auto boost", [](Preset &p, QJsonObject &) {
             p.autoImprove.value = 70;
             p.vibrance.value = 15;
         }},
        {"Popular/03.json", "Vivid", [](Preset &p, QJsonObject &) {
             p.saturation.value = 25;
             p.contrast.value = 15;
             p.clarityPreset.value = 20;
         }},
        {"Vintage/01.json", "Old paper", [](Preset &p, QJsonObject &) {
             p.tonePreset.mode = 1;
             // Points to the first of the two Vintage pictures that writeTextures saves.
             p.tonePreset.imgName = QStringLiteral("Textures/Vintage/1.jpg");
             p.tonePreset.opacity = 45;
             p.tonePreset.blend = 15;
             p.saturation.value = -30;
         }},
        {"Vintage/02.json", "Film grain", [](Preset &p, QJsonObject &) {
             p.grainPreset.value = 45;
             p.vignettingPreset.amount = -40;
             p.contrast.value = 10;
         }},
        {"Vintage/03.json", "Faded memories", [](Preset &p, QJsonObject &) {
             // Lifts black to 0.12 and lowers white to 0.9, for a washed-out print without deep
             // shadows or full highlights.
             p.curvePreset.rgb = QPolygonF(QVector<QPointF>{{0, 0.12}, {0.5, 0.52}, {1, 0.9}});
             p.saturation.value = -25;
         }},
        {"Toning/01.json", "Silver", [](Preset &p, QJsonObject &) {
             p.state = 1;
             // Pulls 0.3 down and 0.7 up, so the middle stretch climbs 0.58 over 0.4 and mid-tones
             // gain contrast while black and white stay put.
             p.curvePreset.rgb = QPolygonF(QVector<QPointF>{{0, 0}, {0.3, 0.22}, {0.7, 0.8}, {1, 1}});
             p.contrast.value = 12;
         }},
        {"Toning/02.json", "Sepia tone", [](Preset &p, QJsonObject &) {
             // Mode 0 is paired with a colour, where "Old paper" pairs mode 1 with a picture.
             p.tonePreset.mode = 0;
             p.tonePreset.color = rgb8{160, 110, 60};
             p.tonePreset.opacity = 40;
             p.saturation.value = -60;
         }},
        {"Toning/03.json", "Cold blue", [](Preset &p, QJsonObject &) {
             p.colorBalancePreset.light = rgb8{225, 240, 255};
             p.colorBalancePreset.dark = rgb8{0, 10, 30};
         }},
        {"Light/01.json", "Bright", [](Preset &p, QJsonObject &) {
             p.partExp[1].value = 30;
             p.partExp[2].value = 15;
         }},
        {"Light/02.json", "Soft light", [](Preset &p, QJsonObject &) {
             p.partExp[0].value = -30;
             p.contrast.value = -15;
             p.blur.value = 10;
             p.blur.blend = 30;
         }},
        {"Light/03.json", "Low key", [](Preset &p, QJsonObject &) {
             p.partExp[3].value = -25;
             p.partExp[1].value = -20;
             p.vignettingPreset.amount = -25;
         }},
        {"clarity.json", "Clarity", [](Preset &p, QJsonObject &) {
             p.clarityPreset.value = 40;
             p.unsharpMask.amount = 0.6f;
         }},
    };
    // The order file comes second because the helper creates effects/ on the way. It lists the
    // four category folders; clarity.json lies beside them and is not named in it.
    return writeEffectFiles(QStringLiteral("effects/"), files, size)
        && writeText(QStringLiteral("effects/order.dat"), "Popular\nVintage\nToning\nLight");
}

// The RAW profiles offered after a camera RAW file was opened: edit states for a freshly developed,
// flat RAW picture. They lie in the folder itself (no categories), numbered in the order the dialog
// shows them; the first is the one "Apply" takes without a choice.
bool writeRawPresets()
{
    const QSize size(3000, 2000);
    const EffectFile files[] = {
        {"01.json", "Neutral", [](Preset &p, QJsonObject &) {
             p.contrast.value = 8;
             p.vibrance.value = 5;
         }},
        {"02.json", "Vivid", [](Preset &p, QJsonObject &) {
             p.contrast.value = 20;
             p.saturation.value = 25;
             p.vibrance.value = 20;
             p.clarityPreset.value = 15;
         }},
        {"03.json", "Portrait", [](Preset &p, QJsonObject &) {
             p.contrast.value = 5;
             p.saturation.value = -5;
             p.vibrance.value = 10;
             p.partExp[0].value = -10;
             p.partExp[1].value = 15;
         }},
        {"04.json", "Landscape", [](Preset &p, QJsonObject &) {
             p.contrast.value = 15;
             p.vibrance.value = 30;
             p.clarityPreset.value = 25;
             p.partExp[0].value = -20;
             p.partExp[1].value = 10;
         }},
        {"05.json", "Black and white", [](Preset &p, QJsonObject &) {
             p.state = 1;
             p.contrast.value = 15;
         }},
        {"06.json", "Warm", [](Preset &p, QJsonObject &) {
             p.colorBalancePreset.light = rgb8{238, 248, 255};
             p.colorBalancePreset.dark = rgb8{0, 0, 22};
             p.vibrance.value = 10;
         }},
    };
    // These names have no subfolder, so the helper creates rawPresets/ itself, and no order file
    // is written: the numbers in the names carry the order.
    return writeEffectFiles(QStringLiteral("rawPresets/"), files, size);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makecatalogues <output folder>\n");
        return 2;
    }
    // Has to succeed before any writer runs, or the relative paths would land in the caller's
    // directory.
    if (!QDir().mkpath(QString::fromLocal8Bit(argv[1]))
        || !QDir::setCurrent(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "makecatalogues: can't enter %s\n", argv[1]);
        return 1;
    }
    // Stops at the first failure; files already written stay in the folder.
    if (!writeLuts() || !writeTextures() || !writeEffects() || !writeRawPresets()) {
        std::fprintf(stderr, "makecatalogues: writing the catalogues failed\n");
        return 1;
    }
    return 0;
}
