/*
 * Holds the images, the preset, one worker and the renderer thread, which are joined by pointers
 * to the rig's own members. The constructor connects them; a test may then adjust the preset or
 * call configure again before render, which blocks until the thread has finished.
 */
#pragma once
// One CPU render of a small image with a single colour band: what the stage tests of the render
// thread drive.

#include <QImage>
#include <QRectF>
#include <QTransform>
#include <QVector>

#include "render/cpurendererthread.h"
#include "render/fxthread.h"
#include "presets/preset.h"

struct StageRig {
    DocumentImages images;
    Preset preset;
    QImage destination;
    QVector<FxThread *> workers;
    CpuRendererThread thread;

    explicit StageRig(const QImage &source, QImage::Format destinationFormat = QImage::Format_RGB888)
    {
        images[DocumentImage::Source] = source;
        preset.sourceImg = source;
        destination = QImage(source.size(), destinationFormat);
        destination.fill(QColor(9, 8, 7));
        auto *w = new FxThread;
        w->setParameters(&preset.sourceImg, &destination, &images[3], 0, source.height(), &preset,
                         1);
        workers.append(w);
        configure(QTransform(), QRectF());
        thread.setThreads(workers);
    }
    // The workers were created with new and have no parent, so the rig must delete them.
    ~StageRig() { qDeleteAll(workers); }

    void configure(const QTransform &transform, const QRectF &visibleRect)
    {
        thread.setParameters(&images, &preset, transform, &destination,
                             images[DocumentImage::Source].width(),
                             images[DocumentImage::Source].height(), true, visibleRect);
    }

    void render()
    {
        // Must come before start, so that the thread does not read the preset while it is being
        // prepared.
        preset.prepare();
        thread.start();
        thread.wait();
    }
};
