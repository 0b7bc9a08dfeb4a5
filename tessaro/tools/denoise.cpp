/*
 * Denoises the whole file image of the current document and puts the result in its working image,
 * at once in denoiseScaled or on a worker thread through start. start fills a shared Pass and
 * makes it current; when the thread ends, landed installs the result if that pass is still current
 * and the photo, file image and strength are unchanged. History recording pauses from start until
 * landed or stop. finish keeps an event loop turning until the pass is gone, and commit makes the
 * working image the new base.
 */
#include "tools/denoise.h"

#include "app/busywait.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "algorithms/haardenoise.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/loadingdialog.h"

// Shared by the worker and the object's own thread, and kept alive by the thread's copy of the
// pointer after stop lets go. cancel and percent are atomic because they cross threads during the
// work; result is read once the thread has finished.
struct Denoise::Pass {
    std::atomic<bool> cancel{false};
    std::atomic<int> percent{0};
    // Compared with the current document but never followed, as the photo may be gone by then.
    Document *doc = nullptr;
    QImage input;
    qint64 inputKey = 0;
    int strength = 0;
    QImage result;
    QElapsedTimer clock;
};

namespace {

// The noise level of the last file image asked for: the mini view asks on every slider step.
float denoiseNoiseOf(const QImage &image)
{
    static QMutex lock;
    static qint64 key = 0;
    static float level = 0.0f;
    {
        QMutexLocker locker(&lock);
        // The lock is not held while measuring, so two threads may measure the same image twice,
        // but neither waits for the other. Key 0 means nothing is kept yet.
        if (key == image.cacheKey() && key != 0)
            return level;
    }
    const float measured = HaarDenoise::noiseLevel(image);
    QMutexLocker locker(&lock);
    key = image.cacheKey();
    level = measured;
    return measured;
}

} // namespace

Denoise::~Denoise()
{
    if (current)
        current->cancel = true;
    // Stopped passes can still have threads in this list, and a QThread must have ended before it
    // is deleted.
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
}

float Denoise::noiseLevel(const QImage &fileImage)
{
    return denoiseNoiseOf(fileImage);
}

QImage Denoise::denoised(const QImage &fileImage, const QRect &area, int strength,
                         const std::atomic<bool> *cancel, const std::function<void(int)> &percent)
{
    HaarDenoise::Progress progress;
    if (percent)
        progress = [&percent](int done, int total) { percent(done * 100 / std::max(1, total)); };
    return HaarDenoise::denoise(fileImage, area, HaarDenoise::settings(strength), denoiseNoiseOf(fileImage),
                                cancel, progress);
}

bool Denoise::denoiseScaled()
{
    stop();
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
    const QImage result = denoised(preset.mainFileImg, preset.mainFileImg.rect(), strength);
    if (result.isNull())
        return false;
    preset.mainImg = result;
    qDebug().noquote() << LogColor::Timing << "denoiseScaled" << timer.elapsed();
    engine->moved(true);
    return true;
}

void Denoise::start()
{
    stop();
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc || doc->preset.denoisePreset.strength == 0 || doc->preset.mainFileImg.isNull()) {
        const bool ok = denoiseScaled();
        if (doc)
            emit passDone(ok);
        return;
    }
    auto pass = std::make_shared<Pass>();
    pass->doc = doc;
    pass->input = doc->preset.mainFileImg;
    pass->inputKey = pass->input.cacheKey();
    pass->strength = doc->preset.denoisePreset.strength;
    pass->clock.start();
    current = pass;
    holdHistory(true);

    QThread *thread = QThread::create([pass] {
        pass->result = denoised(pass->input, pass->input.rect(), pass->strength, &pass->cancel,
                                [&pass](int p) { pass->percent = p; });
    });
    threads.append(thread);
    // finished comes from the worker thread; with this object as context the lambda is queued to
    // the object's thread. Stopped passes come here too, to leave the list, and landed turns them
    // away.
    connect(thread, &QThread::finished, this, [this, thread, pass] {
        threads.removeAll(thread);
        thread->deleteLater();
        landed(pass);
    });
    thread->start(QThread::LowPriority);
}

void Denoise::landed(const std::shared_ptr<Pass> &pass)
{
    if (pass != current)
        return; // stopped or overtaken
    current.reset();
    // Recording resumes first, since addToHistory and moved below would otherwise run with it
    // paused.
    holdHistory(false);
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    // Undo, another photo or a new file image since the start: the result belongs to none of them.
    if (!doc || doc != pass->doc || doc->preset.mainFileImg.cacheKey() != pass->inputKey
        || doc->preset.denoisePreset.strength != pass->strength) {
        // A photo opened while recording was paused for the pass gets its first step now.
        if (doc && doc->history.isEmpty())
            engine->addToHistory();
        return;
    }
    if (pass->result.isNull()) {
        emit passDone(false);
        return;
    }
    engine->waitRenderer();
    doc->preset.mainImg = pass->result;
    qDebug().noquote() << LogColor::Timing << "denoiseScaled" << pass->clock.elapsed();
    engine->moved(true);
    emit passDone(true);
}

void Denoise::stop()
{
    if (current) {
        current->cancel = true;
        current.reset();
    }
    holdHistory(false);
}

void Denoise::holdHistory(bool hold)
{
    // Repeated calls must do nothing: a second hold would save the false set by the first, and
    // recording would never come back.
    if (hold == historyHeld)
        return;
    Engine *engine = Engine::instance();
    historyHeld = hold;
    if (hold) {
        historyWasEnabled = engine->historyEnabled;
        engine->historyEnabled = false;
    } else {
        engine->historyEnabled = historyWasEnabled;
    }
}

int Denoise::progress() const
{
    return current ? current->percent.load() : 0;
}

void Denoise::finish(QWidget *over)
{
    if (!current)
        return;
    const std::shared_ptr<Pass> pass = current;
    QEventLoop loop;
    // The box deletes itself on closing, and this pointer then turns null, so the close at the end
    // cannot reach a deleted box.
    QPointer<LoadingDialog> box;
    QTimer later;
    later.setSingleShot(true);
    connect(&later, &QTimer::timeout, &loop, [&] {
        box = new LoadingDialog;
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setText(tr("Please wait ... Processing is in progress."));
        box->setCancelVisible(false);
        box->setWindowModality(Qt::ApplicationModal);
        box->adjustSize();
        if (over) {
            const QPoint centre = over->window()->geometry().center();
            box->move(centre.x() - box->width() / 2, centre.y() - box->height() / 2);
        }
        box->show();
    });
    later.start(500);
    const QMetaObject::Connection done = connect(this, &Denoise::passDone, &loop, &QEventLoop::quit);
    // stop, and landed when the document no longer matches, clear current without passDone, so
    // polling every 20 ms ends a loop that would otherwise go on.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (current != pass)
            loop.quit();
    });
    poll.start(20);
    if (current == pass) {
        const BusyWait::Holding hold;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    disconnect(done);
    if (box)
        box->close();
}

// Takes the working image as it stands; a pass still running has to be waited for with finish
// first, or its result is missing from the new base.
bool Denoise::commit()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return true;
    engine->waitRenderer();
    Preset &preset = doc->preset;
    // Shared, not copied: three deep copies of a large photo held the window; an edit detaches.
    preset.originImg = preset.mainImg;
    preset.mainFileImg = preset.mainImg;
    preset.croppedFileImg = preset.mainImg;
    return true;
}
