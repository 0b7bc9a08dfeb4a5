#include "tools/denoise.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QWidget>

#include <algorithm>

#include "algorithms/spotremoval/gmicthread.h"
#include "app/globals.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/loadingdialog.h"
#include "io/gmicbridge.h"

QString Denoise::command(int strength)
{
    const float sigma = std::max(1.0f, float(strength) / 10.0f);
    const int levels = std::max(2, strength / 15);
    return QStringLiteral("-denoise_haar ") + QString::number(double(sigma), 'g', 6) + QStringLiteral(",0,")
           + QString::number(levels);
}

bool Denoise::denoiseScaled()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return true;
    engine->waitRenderer();
    Preset &preset = doc->preset;
    const int strength = preset.denoisePreset.strength;
    if (strength == 0) {
        preset.mainImg = preset.mainFileImg;
        preset.originImg = preset.mainFileImg;
        engine->moved(true);
        return true;
    }

    QElapsedTimer timer;
    timer.start();
    QImage copy = preset.mainFileImg.convertToFormat(QImage::Format_RGB888);
    copy.detach();
    const int w = copy.width();
    const int h = copy.height();
    GmicImageList list;
    if (copy.isNull() || list.append(w, h, 3) < 0) {
        qDebug().noquote() << LogColor::Warning << "GMIC error" << "can't build the image list";
        return false;
    }
    {
        float *planes[3] = {list.plane(0, 0), list.plane(0, 1), list.plane(0, 2)};
        for (int y = 0; y < h; ++y) {
            const uchar *row = copy.constScanLine(y);
            const size_t base = size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    planes[c][base + size_t(x)] = row[3 * x + c];
        }
    }

    bool ok = true;
    GmicThread thread;
    thread.setup(command(strength), &list, &ok);
    thread.start(QThread::InheritPriority);
    if (thread.isRunning()) {
        LoadingDialog dialog;
        dialog.setText(tr("Please wait ... Processing is in progress."));
        dialog.setCancelVisible(false);
        dialog.adjustSize();
        if (mainWindowInstance) {
            const QPoint centre = mainWindowInstance->geometry().center();
            dialog.move(centre.x() - 160 - dialog.width() / 2, centre.y() - dialog.height() / 2);
        }
        dialog.watchThread(&thread);
        dialog.exec();
    }
    thread.wait();

    if (!ok || list.size() < 1 || list.width(0) != w || list.height(0) != h || list.channels(0) < 3) {
        list.clear();
        return false;
    }
    const float *planes[3] = {list.plane(0, 0), list.plane(0, 1), list.plane(0, 2)};
    for (int y = 0; y < h; ++y) {
        uchar *row = copy.scanLine(y);
        const size_t base = size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = uchar(std::clamp(int(planes[c][base + size_t(x)]), 0, 255));
    }
    list.clear();
    preset.mainImg = copy;
    qDebug().noquote() << LogColor::Timing << "denoiseScaled" << timer.elapsed();
    engine->moved(true);
    return true;
}

bool Denoise::commit()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return true;
    engine->waitRenderer();
    Preset &preset = doc->preset;
    preset.originImg = preset.mainImg.copy();
    preset.mainFileImg = preset.mainImg.copy();
    preset.croppedFileImg = preset.mainImg.copy();
    return true;
}
