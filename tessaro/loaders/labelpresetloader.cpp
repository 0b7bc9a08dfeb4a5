/*
 * Turns each readable style file into a text style and a matching preview picture. The run takes
 * the files in natural order, paints a background from the file's own keys, sizes the sample text
 * to that area and draws it on top. One style record is refilled for each file and appended to the
 * results together with its picture, so a skipped file leaves no gap and the two lists keep the
 * same indexes.
 */
#include "loaders/labelpresetloader.h"

#include "app/globals.h"
#include "app/logcolors.h"
#include "loaders/naturalorder.h"
#include "presets/preset.h"
#include "render/blur.h"
#include "render/labelpainter.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>

namespace {

// The dot is part of a flat key name such as "bgColor.r", not a path into a nested object. A
// missing or non-numeric value gives 0.
int jsonInt(const QJsonObject &json, const char *key) { return json.value(QLatin1String(key)).toInt(0); }

int randomInt()
{
    // Clearing the top bit keeps the value non-negative as an int, so the remainders taken from it
    // are never negative.
    return int(QRandomGenerator::global()->generate() & 0x7fffffff);
}

} // namespace

QImage LabelPresetLoader::previewBackground(const QJsonObject &json, const QSize &size)
{
    QImage image(size, QImage::Format_RGB888);
    if (image.isNull())
        return image;
    // The mask keeps each channel within 0 to 255, the range QColor accepts: 300 becomes 44.
    const QColor b(jsonInt(json, "bgColor.r") & 0xff, jsonInt(json, "bgColor.g") & 0xff,
                   jsonInt(json, "bgColor.b") & 0xff);
    const QString type = json.value(QStringLiteral("bgType")).toString();
    if (type == QLatin1String("Blur") || type == QLatin1String("Solid"))
        image.fill(b);
    else
        image.fill(QColor(61, 63, 69));
    if (type == QLatin1String("Blur")) {
        // The painter lives only inside this block, so it has let go of the image before the blur
        // works on it.
        QPainter painter(&image);
        const int w = size.width();
        const int h = size.height();
        // Each blob gets its own tint around the base colour. A near-grey base has no useful hue,
        // so its lightness shifts by -22, -7, 8 and 23; other colours shift their hue by -15, -5,
        // 5 and 15. Hue is clamped, not wrapped: 350 gives 335, 345, 355 and 359.
        for (int k = 1; k <= 4; ++k) {
            QColor c;
            if (b.hslSaturationF() < 0.05)
                c = QColor::fromHsl(b.hslHue(), b.hslSaturation(),
                                    qBound(0, b.lightness() + (15 * k - 37), 255));
            else
                c = QColor::fromHsl(qBound(0, b.hslHue() + (10 * k - 25), 359), b.hslSaturation(),
                                    b.lightness());
            painter.setBrush(c);
            const int eh = randomInt() % 50 + 50;
            const int ew = randomInt() % 50 + 50;
            const int top = (h > 0 ? randomInt() % h : 0) - 25;
            const int left = (w > 0 ? randomInt() % w : 0) - 25;
            painter.drawEllipse(left, top, ew, eh);
        }
    }
    blurImage(image, image, 30);
    if (image.format() != QImage::Format_RGB888)
        image = image.convertToFormat(QImage::Format_RGB888);
    return image;
}

void LabelPresetLoader::run()
{
    QElapsedTimer timer;
    timer.start();
    LabelPainter label;
    Preset preset;
    preset.labelPresets.append(LabelPreset());
    // A reference into the preset, because the painter is handed the whole preset: what is written
    // here is what gets drawn. Adding entries to the list inside the loop could leave it dangling.
    LabelPreset &record = preset.labelPresets.first();
    record.text = tr("Abc");

    QDir dir(folder);
    QStringList names = dir.entryList({QStringLiteral("*.json")}, QDir::Files);
    NaturalOrder::sort(names, QLocale());
    const int w = int(85 * dpiFactor);
    const int h = int(50 * dpiFactor);
    for (const QString &name : qAsConst(names)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << LogColor::Warning << "Can't open:" << name << file.errorString();
            continue;
        }
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        file.close();
        if (doc.isNull()) {
            qDebug().noquote() << LogColor::Warning << "Json is empty:" << name
                               << error.errorString();
            continue;
        }
        const QJsonObject json = doc.object();
        LabelPreset::jsonToEffect(json, record);

        QImage preview = previewBackground(json, QSize(w, h));
        if (preview.isNull())
            continue;

        // The text is measured at 25 pixels, then scaled by the tighter side to fill at most three
        // quarters of the preview. In 85 x 50, a 50 x 20 box allows 1.275 by width and 1.875 by
        // height, so the size becomes 31.875.
        record.size = 25;
        QFont font(record.font);
        font.setPixelSize(25);
        const QRectF tight = QFontMetricsF(font).tightBoundingRect(record.text);
        // An empty sample box (a font without these glyphs) keeps the plain size.
        if (tight.width() > 0 && tight.height() > 0)
            record.size *= float(std::min(w / tight.width() * 0.75, h / tight.height() * 0.75));

        {
            QPainter painter(&preview);
            label.draw(painter, &preset, QTransform(), QPointF(w / 2, h / 2), QRectF(), false);
        }
        previews.append(preview);
        presets.append(record);
        // Tested after both appends, so a run cut short still leaves lists of equal length.
        if (stop)
            break;
    }
    qDebug().noquote() << LogColor::Timing << "loadLabelPresets:" << timer.elapsed() << "ms";
}
