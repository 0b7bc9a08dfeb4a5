#pragma once
// The noise reduction's full-image passes: the settled strength is baked into the working image
// from the unprocessed file image with a Haar-wavelet denoiser, and Apply makes the result the
// photo's new base. A pass on a large photo takes seconds, so the panel runs it off the GUI thread
// (start), where it can be stopped; the result lands in the working image only while the photo,
// its file image and the strength are still those the pass started from.

#include <QImage>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

class Document;
class QThread;
class QWidget;

class Denoise : public QObject {
    Q_OBJECT
public:
    explicit Denoise(QObject *parent = nullptr) : QObject(parent) {}
    ~Denoise() override;

    // mainImg = mainFileImg denoised at the current strength (strength 0: the file image itself,
    // also as originImg), in the calling thread. True on success or with nothing to do; false when
    // the memory ran out, the working image then being left as it was.
    bool denoiseScaled();
    // The same off the GUI thread: returns at once; a pass already running is stopped and its
    // result dropped. Strength 0 and "no photo" are done at once. passDone follows every pass that
    // is not stopped or overtaken.
    void start();
    // Stops the running pass; its result is dropped and passDone is not emitted.
    void stop();
    bool isRunning() const { return bool(current); }
    // Some pass's thread, stopped or not, has not ended yet.
    bool working() const { return !threads.isEmpty(); }
    // 0..100 of the running pass.
    int progress() const;
    // Waits for the running pass with the event loop turning (behind a modal busy box, centred on
    // `over`'s window, once it takes long), so a pass still running when the tool is left is not
    // lost.
    void finish(QWidget *over = nullptr);

    // `area` of a file image denoised at `strength` (1..100), RGB888; null when stopped through
    // `cancel` or out of memory. The same pixels whether a region or the whole is asked for, so
    // the mini view shows what the full pass will give. `percent` is called from working threads.
    static QImage denoised(const QImage &fileImage, const QRect &area, int strength,
                           const std::atomic<bool> *cancel = nullptr,
                           const std::function<void(int)> &percent = std::function<void(int)>());
    // The file image's noise level, kept for the last image asked for.
    static float noiseLevel(const QImage &fileImage);

    // The working image becomes the base: originImg, mainFileImg and croppedFileImg. Always true.
    bool commit();

    // The GPU preference when the tool opened.
    bool useGpu = false;

signals:
    // A pass ended: its result is in the working image (ok), or it failed and the working image
    // is as it was.
    void passDone(bool ok);

private:
    struct Pass;
    void landed(const std::shared_ptr<Pass> &pass);
    // While a pass runs the strength is ahead of the picture: history recording pauses, and the
    // step follows the result.
    void holdHistory(bool hold);

    std::shared_ptr<Pass> current;
    QVector<QThread *> threads;
    bool historyHeld = false;
    bool historyWasEnabled = true;
};
