/*
 * Turns a folder of JSON effect files into rendered previews on a background thread. run() lists
 * the files, sends one placeholder for each path in a single signal, then loads, renders and
 * reports the files one after another. The items share the working images of the base class, so
 * they cannot be processed in parallel. A file that cannot be opened, parsed or named is logged
 * and skipped, so fewer effectLoaded signals than placeholders may arrive.
 */
#include "loaders/effectsloader.h"

#include <QCollator>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>

#include <algorithm>

#include "app/logcolors.h"
#include "loaders/naturalorder.h"
#include "loaders/previewrender.h"

const QString MyEffectsKey = QStringLiteral("My effects");

namespace {

QStringList jsonFiles(const QString &dir)
{
    return QDir(dir).entryList(QStringList{QStringLiteral("*.json")}, QDir::Files);
}

void sortNumeric(QStringList &names)
{
    NaturalOrder::sort(names, QLocale());
}

// Placeholder cut from the middle of the catalogue's dummy picture; parts outside are zero.
QImage placeholder(int width, int height)
{
    const QImage dummy(QStringLiteral("://resources/dummyEffects.png"));
    // A preview size the owner has not set is still -1 and ends here as a null image.
    if (dummy.isNull() || width < 1 || height < 1)
        return QImage();
    return dummy.copy((dummy.width() - width) / 2, (dummy.height() - height) / 2, width, height);
}

} // namespace

EffectsLoader::EffectsLoader() : CatalogueLoader(QStringLiteral("effects")) {}

EffectsLoader::~EffectsLoader()
{
    halt();
}

QString EffectsLoader::userFolder() const
{
    // Without this check the result would be the relative path "effects/", which is the
    // catalogue's own folder, and its top-level files would be listed twice.
    if (dataFolder.isEmpty())
        return QString();
    return dataFolder + folder + QLatin1Char('/');
}

void EffectsLoader::listFiles(const QString &folder, const QString &userFolder, QStringList &paths,
                              QStringList &categories)
{
    QStringList found;
    QStringList foundCategories;
    const QString root = folder + QLatin1Char('/');
    // Only one level of subfolders is searched. Their order does not matter, because the map below
    // sorts the categories by key.
    const QStringList subFolders = QDir(root).entryList(
        QStringList{QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &sub : subFolders) {
        QStringList names = jsonFiles(root + sub);
        sortNumeric(names);
        for (const QString &name : qAsConst(names)) {
            found << root + sub + QLatin1Char('/') + name;
            foundCategories << sub;
        }
    }
    QStringList top = jsonFiles(root);
    sortNumeric(top);
    for (const QString &name : qAsConst(top)) {
        found << root + name;
        // Files outside a subfolder get the empty key, which sorts before the others, so they lead
        // each pass below.
        foundCategories << QString();
    }
    if (!userFolder.isEmpty()) {
        // Plain character order here: the user's names are shown as written.
        QStringList own = QDir(userFolder).entryList(QStringList{QStringLiteral("*.json")},
                                                     QDir::Files, QDir::Name);
        for (const QString &name : qAsConst(own)) {
            // userFolder already ends in a slash, unlike folder.
            found << userFolder + name;
            foundCategories << MyEffectsKey;
        }
    }

    QMap<QString, QStringList> byCategory;
    for (int i = 0; i < found.size(); ++i)
        byCategory[foundCategories.at(i)] << found.at(i);
    // Each pass takes one file from every category that still has one. With a1, a2, a3 in A and b1
    // in B, the passes give a1 b1, then a2, then a3; the fourth finds nothing and ends the loop.
    for (int pass = 0; pass < found.size(); ++pass) {
        bool took = false;
        for (auto it = byCategory.cbegin(); it != byCategory.cend(); ++it) {
            if (it.value().size() > pass) {
                paths << it.value().at(pass);
                categories << it.key();
                took = true;
            }
        }
        if (!took)
            break;
    }
}

void EffectsLoader::run()
{
    QElapsedTimer timer;
    timer.start();
    effects.clear();

    QStringList paths;
    QStringList categories;
    listFiles(folder, userFolder(), paths, categories);

    const QImage dummy = placeholder(previewWidth, previewHeight);
    EffectList dummies;
    dummies.reserve(paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        Effect item;
        item.preview = dummy;
        item.path = paths.at(i);
        item.category = categories.at(i);
        dummies << item;
    }
    emit prepareDummy(dummies, QSize(previewWidth, previewHeight));

    {
        CataloguePreview::Workers workers(
            CataloguePreview::workerCount(QThread::idealThreadCount()));
        for (int i = 0; i < workers.failed(); ++i)
            qCritical("can't init threads");
        // Without any worker the placeholders stay.
        const bool canRender = !workers.list().isEmpty() && workers.renderer();
        // The flag is read between files, so a halt waits for the file in progress. run() does not
        // lower it: it must be false again before a restart, or the run ends after the
        // placeholders.
        for (int i = 0; canRender && i < paths.size(); ++i) {
            if (stop)
                break;
            loadEffectFile(paths.at(i), categories.at(i), workers);
        }
    }
    qDebug().noquote() << LogColor::Timing << "loadEffects from" << folder << timer.elapsed()
                       << "ms";
}

void EffectsLoader::loadEffectFile(const QString &path, const QString &category,
                                   CataloguePreview::Workers &workers)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << LogColor::Warning << tr("Can't open:") << path << file.errorString();
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (document.isNull()) {
        qDebug().noquote() << LogColor::Warning << tr("Json is empty:") << path
                           << error.errorString();
        return;
    }
    // A valid file whose top level is an array gives an empty object here and is turned away by
    // the name check.
    const QJsonObject json = document.object();
    if (!json.contains(QLatin1String("name"))) {
        qDebug().noquote() << LogColor::Warning << tr("Json: missed name:") << path;
        return;
    }

    Effect item;
    item.path = path;
    item.name = json.value(QLatin1String("name")).toString();
    item.category = category;
    // A fresh copy for each file, so settings from one effect do not carry over into the next.
    item.preset = secondPreset;
    item.preset.jsonToEffect(json, sourceSize);

    Preset &preset = item.preset;
    QImage &source = images[2];
    CataloguePreview::prepareForPreview(preset, images, source, previewScale, previewWidth,
                                        previewHeight);
    // A deep copy: rendering into the preview must not touch the working picture in images[2].
    item.preview = source.copy();

    // The improvement changes the preset's values, so it comes before prepare().
    improve(preset, basePreset, source);
    preset.prepare();
    // The warp works on the preset's render base, so it has to happen before render() runs.
    if (hooks.warpFaces)
        hooks.warpFaces(preset.sourceImg, preset);

    CataloguePreview::render(workers, images, preset, item.preview, previewScale, previewWidth,
                             previewHeight);
    caption(item);
    // The render base is a working image; the catalogue keeps only the preview.
    preset.sourceImg = QImage();

    // Only finished items are appended, so an index here can differ from the index of the same
    // file among the placeholders.
    effects.append(item);
    emit effectLoaded(item);
    msleep(1);
}
