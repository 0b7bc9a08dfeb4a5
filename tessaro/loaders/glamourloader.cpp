/*
 * Renders every portrait preset as one close-up per face plus a preview. run() first renders the
 * base preset over the whole photo, then applies each preset file's face retouch to small crops of
 * that result. The face rectangles, given as fractions of the photo, decide the crops. Finished
 * items collect in presets, without a signal for each. A run overwrites sourceImage and alters
 * basePreset, so both must be set again before another run, or the base look would be applied
 * twice.
 */
#include "loaders/glamourloader.h"

#include <QCollator>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTransform>

#include <algorithm>
#include <memory>

#include "app/logcolors.h"
#include "presets/document.h"
#include "render/cpurendererthread.h"
#include "render/fxthread.h"
#include "io/guardedimage.h"

namespace {

// Clips a rectangle in fractions to the photo and converts it to pixels.
QRect toPixels(QRectF r, const QSize &photo)
{
    // Cuts off the part left of the photo while keeping the right edge in place: x -0.1 with width
    // 0.5 becomes x 0 with width 0.4. The width must be corrected first, since moveLeft()
    // overwrites the x it depends on.
    if (r.x() < 0) {
        r.setWidth(r.width() + r.x());
        r.moveLeft(0);
    }
    if (r.y() < 0) {
        r.setHeight(r.height() + r.y());
        r.moveTop(0);
    }
    // A rectangle wholly beyond the edge gets a negative width here (x 1.2 gives -0.2), which the
    // qMax() at the end turns into an empty result.
    if (r.x() + r.width() > 1)
        r.setWidth(1 - r.x());
    if (r.y() + r.height() > 1)
        r.setHeight(1 - r.y());
    const double wp = photo.width(), hp = photo.height();
    const int left = qRound(wp * r.x());
    const int top = qRound(hp * r.y());
    const int width = qRound(wp * (r.x() + r.width()) - wp * r.x());
    const int height = qRound(hp * (r.y() + r.height()) - hp * r.y());
    return QRect(left, top, qMax(0, width), qMax(0, height));
}

} // namespace

GlamourLoader::~GlamourLoader()
{
    // The run uses members of this class, so it must be over before they are destroyed. The flag
    // is only read after a finished preset, so the wait can include the whole base render.
    stop = true;
    wait();
}

QRect GlamourLoader::faceCrop(const QRectF &rect, const QSize &photo)
{
    if (photo.isEmpty())
        return QRect();
    const float aspect = float(photo.width()) / float(photo.height());
    // The margin is a fifth of the face width on all four sides: a face 0.2 wide gets 0.04 on each
    // side, so W2 is 0.28. The centre stays that of the face.
    const float pad = 0.2f * float(rect.width());
    const double W2 = rect.width() + 2 * pad;
    const double H2 = rect.height() + 2 * pad;
    const double cx = rect.x() - pad + W2 / 2;
    const double cy = rect.y() - pad + H2 / 2;
    QSizeF size = W2 * aspect > H2 ? QSizeF(W2, W2 * aspect) : QSizeF(H2, H2);
    const QRectF crop(cx - size.width() / 2, cy - size.height() / 2, size.width(), size.height());
    return toPixels(crop, photo);
}

QRect GlamourLoader::groupCrop(const QVector<GlamourPreset> &faces, const QSize &photo)
{
    if (faces.isEmpty() || photo.isEmpty())
        return QRect();
    QRectF united = faces.first().face.rect;
    for (const GlamourPreset &g : faces)
        united = united.united(g.face.rect);
    // The first face alone sets the margins. With a width of 0.1, k is 0.15, and the group grows
    // by 0.075 to each side, 0.15 above and 0.225 below before toPixels() clips it.
    const float k = 1.5f * float(faces.first().face.rect.width());
    united.adjust(-k / 2, -k, k / 2, 1.5 * k);
    return toPixels(united, photo);
}

QStringList GlamourLoader::presetFiles(const QString &folder)
{
    QStringList names = QDir(folder + QLatin1Char('/')).entryList({QStringLiteral("*.json")});
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    // Numeric mode needs ICU, which the C locale lacks: leading numbers are compared as numbers
    // first, so 2.json comes before 10.json everywhere.
    const auto leadingNumber = [](const QString &name) {
        int digits = 0;
        while (digits < name.size() && name.at(digits).isDigit())
            ++digits;
        // A name without a leading number gets the largest value and so sorts after the numbered
        // ones.
        return digits ? name.leftRef(digits).toULongLong() : ~0ull;
    };
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const qulonglong na = leadingNumber(a), nb = leadingNumber(b);
        if (na != nb)
            return na < nb;
        return collator.compare(a, b) < 0;
    });
    QStringList paths;
    for (const QString &name : names)
        paths << folder + QLatin1Char('/') + name;
    return paths;
}

void GlamourLoader::run()
{
    QElapsedTimer timer;
    timer.start();
    // Cleared before the early return, so a run without faces leaves an empty list, not the
    // previous results.
    presets.clear();
    const QStringList files = presetFiles(folder);
    // No faces, no portrait presets: every preset image is cut around a face.
    if (faces.isEmpty() || sourceImage.isNull()) {
        qDebug().noquote() << LogColor::Timing + QStringLiteral("GlamourLoader:") << timer.elapsed() << "ms";
        return;
    }

    DocumentImages images;
    std::vector<std::unique_ptr<FxThread>> owned;
    QVector<FxThread *> workers;
    const int n = qMax(1, QThread::idealThreadCount());
    for (int i = 0; i < n; ++i) {
        // A failed allocation gives null instead of throwing, and the run goes on with fewer
        // workers. owned keeps the threads alive; workers only lends their pointers to the
        // renderer.
        std::unique_ptr<FxThread> worker(new (std::nothrow) FxThread);
        if (!worker) {
            qCritical("can't init threads");
            continue;
        }
        workers.append(worker.get());
        owned.push_back(std::move(worker));
    }
    // Declared after owned and therefore destroyed before the threads it points to.
    CpuRendererThread renderer;
    const QSize photo = sourceImage.size();
    sourceImage = sourceImage.convertToFormat(QImage::Format_RGB888);

    // The base image: the photo as the base state renders it.
    basePreset.sourceImg = sourceImage;
    images[DocumentImage::Source] = sourceImage;
    // This slot must be filled before computeMean() and the improvement hook, which both take
    // their picture from it.
    images[DocumentImage::MainView] = sourceImage;
    basePreset.grainPreset.prepare(1.0f, photo.width(), photo.height());
    basePreset.vignettingPreset.setFrame(QRectF(QPointF(0, 0), QSizeF(photo)), QTransform(), photo);
    basePreset.contrast.computeMean(images[DocumentImage::MainView]);
    if (basePreset.autoImprove.value != 0) {
        if (hooks.autoImprove)
            hooks.autoImprove(basePreset, photo, images[DocumentImage::MainView]);
        // The improved values stay in basePreset, so every effect copied from it below starts with
        // them.
        basePreset.autoImprove.saveCurrent(Preset(referencePreset));
        basePreset.autoImprove.applyTo(basePreset);
    }
    if (basePreset.tonePreset.mode == 1) {
        // The texture is stretched to exactly the photo's size, whatever its proportions. If
        // loading fails, both slots stay as they are.
        const QImage texture = GuardedImage::load(basePreset.tonePreset.imgName, photo);
        if (!texture.isNull())
            images[DocumentImage::ToneTexture] = images[DocumentImage::ToneView] =
                texture.scaled(photo, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    basePreset.prepare();
    // Without a worker the base render is skipped and the presets are cut from the plain photo.
    if (!workers.isEmpty()) {
        QImage rendered(photo, QImage::Format_RGB888);
        const int band = photo.height() / workers.size();
        for (int i = 0; i < workers.size(); ++i) {
            // The last worker also takes the rows left by the integer division: 1000 rows on 3
            // workers give 0-333, 333-666 and 666-1000. With fewer rows than workers the band is 0
            // and the last one takes them all.
            const int last = i == workers.size() - 1 ? photo.height() : (i + 1) * band;
            workers[i]->setParameters(&basePreset.sourceImg, &rendered, &images[3], i * band, last,
                                      &basePreset, workers.size());
        }
        renderer.setParameters(&images, &basePreset, QTransform(), &rendered, photo.width(), photo.height(),
                               false, QRectF());
        renderer.setThreads(workers);
        // Graduated and radial filters, face retouch, sharpening, colour with toning, blur.
        renderer.setStages(false, false, false, true, true, true, false, false, true, true, true);
        renderer.start(QThread::InheritPriority);
        // The renderer holds pointers to local objects, and rendered is complete only after this
        // wait.
        renderer.wait();
        sourceImage = rendered;
    }

    const int iconSize = previewIconSize();
    // Renders the face retouch of `preset` on the part `crop` of the base image into `target`.
    const auto renderCrop = [&](Preset &preset, const QRect &crop, QImage &target) {
        // Also keeps a zero crop width out of the division below.
        if (crop.isEmpty()) {
            target = QImage();
            return;
        }
        const float s = float(iconSize) / float(crop.width());
        // The crop replaces the picture in the shared main view slot, so crops have to be rendered
        // one at a time.
        QImage &cropImage = images[DocumentImage::MainView];
        cropImage = sourceImage.copy(crop)
                        .scaled(iconSize, int(iconSize * float(crop.height()) / float(crop.width())),
                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB888);
        target = cropImage;
        preset.sourceImg = cropImage;
        // Qt applies the step added last first: a point is shifted by the crop's corner, then
        // scaled. For a crop 540 wide at x 800 and an icon of 135, s is 0.25 and x 1340 lands on
        // 135.
        QTransform transform;
        transform.scale(s, s);
        transform.translate(-crop.left(), -crop.top());
        CpuRendererThread faceRenderer;
        faceRenderer.setParameters(&images, &preset, transform, &target, qRound(photo.width() / s),
                                   qRound(photo.height() / s), false, QRectF());
        faceRenderer.setStages(false, false, false, false, false, true, false, false, false, false, false);
        faceRenderer.start(QThread::InheritPriority);
        faceRenderer.wait();
        // The result is taken from preset.sourceImg, replacing the image handed over as target.
        target = preset.sourceImg;
    };

    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << LogColor::Warning + tr("Can't open:") << path << file.errorString();
            continue;
        }
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        file.close();
        if (doc.isNull()) {
            qDebug().noquote() << LogColor::Warning + tr("Json is empty:") << path << parseError.errorString();
            continue;
        }
        const QJsonObject json = doc.object();
        if (!json.contains(QStringLiteral("name"))) {
            qDebug().noquote() << LogColor::Warning + tr("Json: missed name:") << path;
            continue;
        }
        Effect effect;
        effect.path = path;
        effect.name = json.value(QStringLiteral("name")).toString();
        // The base look is already in the pixels of sourceImage, and renderCrop() switches on only
        // the face stage, so it is not rendered a second time.
        effect.preset = basePreset;
        effect.preset.glamourPresets = faces;
        effect.preset.jsonToEffect(json, photo);
        effect.preset.prepare();
        effect.images.resize(faces.size());
        // images[j] belongs to faces[j]; a face with an empty crop keeps its place with a null
        // image.
        for (int j = 0; j < faces.size(); ++j)
            renderCrop(effect.preset, faceCrop(faces.at(j).face.rect, photo), effect.images[j]);
        // With a single face the close-up doubles as the preview, which saves a render. The list
        // cannot be empty here, as run() returned early in that case.
        if (faces.size() == 1)
            effect.preview = effect.images.first();
        else
            renderCrop(effect.preset, groupCrop(faces, photo), effect.preview);
        if (hooks.drawCaption)
            hooks.drawCaption(effect);
        presets.append(effect);
        // Checked after the append, so a preset already rendered is kept; skipped files do not
        // reach this check.
        if (stop)
            break;
    }
    qDebug().noquote() << LogColor::Timing + QStringLiteral("GlamourLoader:") << timer.elapsed() << "ms";
}
