/*
 * Lists a folder's binary tables in display order, announces them all at once as dummies, then
 * renders the photo through one table after another and emits each finished item. The preset and
 * images are prepared once; between tables only the loaded table and the render base are renewed.
 * A separate static conversion writes the binary files that the listing looks for.
 */
#include "loaders/lutloader.h"

#include <QCollator>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

#include <algorithm>

#include "app/logcolors.h"
#include "loaders/naturalorder.h"
#include "loaders/previewrender.h"
#include "presets/lutpreset.h"

namespace {
constexpr const char *ThreadsFailed = "\033[48;5;166m\033[38;5;15m";
}

LutLoader::LutLoader() : CatalogueLoader(QStringLiteral("lut")) {}

LutLoader::~LutLoader()
{
    // This has to happen in this destructor: once the base destructor runs, the derived part that
    // run() belongs to is already gone.
    halt();
}

QStringList LutLoader::catalogueNames(const QString &folder)
{
    QStringList listing =
        QDir(folder + QLatin1Char('/')).entryList(QStringList{QStringLiteral("*.cube.bin")});
    NaturalOrder::sort(listing, QLocale());

    QFile order(folder + QStringLiteral("/order.dat"));
    // Text mode turns "\r\n" into "\n", so lines written on Windows still match the file names
    // exactly.
    if (!order.open(QIODevice::ReadOnly | QIODevice::Text))
        return listing;
    const QStringList lines = QString::fromUtf8(order.readAll()).split(QLatin1Char('\n'));
    QStringList names;
    for (const QString &line : lines) {
        // Removing the name both checks that the file exists and prevents a second entry, so
        // unknown, blank and repeated lines drop out. With files 1, 2 and 10 and only 10 listed,
        // the result is 10, 1, 2.
        if (listing.removeOne(line))
            names << line;
    }
    return names + listing;
}

QString LutLoader::displayName(const QString &fileName)
{
    return fileName.section(QLatin1Char('.'), 0, 0);
}

void LutLoader::run()
{
    QElapsedTimer timer;
    timer.start();
    effects.clear();

    const QStringList names = catalogueNames(folder);
    QStringList paths;
    EffectList dummies;
    for (const QString &name : names) {
        Effect item;
        item.path = folder + QLatin1Char('/') + name;
        item.name = catalogueName(displayName(name));
        paths << item.path;
        dummies << item;
    }
    emit prepareDummy(dummies, QSize(previewWidth, previewHeight));

    CataloguePreview::Workers workers(CataloguePreview::workerCount(QThread::idealThreadCount()));
    for (int i = 0; i < workers.failed(); ++i)
        qDebug().noquote() << ThreadsFailed << "can't init threads";

    // References, not copies: changes made by the preparation steps reach the render calls, which
    // receive the same images and preset.
    QImage &source = images[2];
    Preset &preset = basePreset;
    const bool canRender = !paths.isEmpty() && !workers.list().isEmpty() && previewWidth >= 1
        && previewHeight >= 1 && !source.isNull();
    if (canRender) {
        CataloguePreview::prepareForPreview(preset, images, source, previewScale, previewWidth,
                                            previewHeight);
        improve(preset, secondPreset, source);
        preset.prepare();
        // Kept aside because each render puts its own working copy into the preset; the loop
        // restores this base so that no table starts from the previous result.
        const QImage base = preset.sourceImg;
        for (int i = 0; i < paths.size() && canRender; ++i) {
            // A stop takes effect between tables; a render already started is finished first.
            if (stop)
                break;
            const QString &path = paths.at(i);
            // A table that fails to load must not show the previous one under this name.
            if (!preset.lutPreset.load(path)) {
                qDebug().noquote() << LogColor::Warning << "LutLoader: preview without table"
                                   << path;
                preset.lutPreset.clear();
            }
            Effect item;
            item.path = path;
            item.name = dummies.at(i).name;
            // A deep copy, since the render writes into the preview and the source must stay
            // unchanged for the next table.
            item.preview = source.copy();
            preset.sourceImg = base;
            CataloguePreview::render(workers, images, preset, item.preview, previewScale,
                                     previewWidth, previewHeight);
            caption(item);
            emit lutLoaded(item);
            msleep(1);
        }
        // Releases the render base, which the member preset would otherwise hold after the run.
        preset.sourceImg = QImage();
    }
    qDebug().noquote() << LogColor::Timing << "LutLoader:" << timer.elapsed() << "ms";
}

void LutLoader::convert()
{
    QElapsedTimer timer;
    timer.start();
    const QString dir = QStringLiteral("lut/");
    const QStringList names = QDir(dir).entryList(QStringList{QStringLiteral("*.cube")});
    for (const QString &name : names) {
        LutPreset lut;
        // "Warm.cube" becomes "Warm.cube.bin", the ending catalogueNames() filters on. A table
        // that fails to load writes nothing.
        if (lut.load(dir + name))
            lut.save(dir + name + QStringLiteral(".bin"));
    }
    qDebug().noquote() << LogColor::Timing << "LutLoader convert:" << timer.elapsed() << "ms";
}
