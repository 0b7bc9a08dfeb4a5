#pragma once
// The histogram of the main window's right-hand panel, with a line of photo information (ISO,
// focal length and aperture, exposure time) under it.
//
// It always describes the edited result: a reduced copy of the photo (longer side at most 512
// pixels) is rendered on the CPU with a copy of the edit state, counted in a background thread
// and drawn there. Requests that arrive during a computation collapse into one follow-up with the
// latest edit state.

#include <QImage>
#include <QMap>
#include <QString>
#include <QTransform>
#include <QVector>
#include <QWidget>

#include "presets/document.h"
#include "presets/preset.h"
#include "render/histogramthread.h"

class FxThread;

namespace Ui {
class HistogramWidget;
}

class HistogramWidget : public QWidget {
    Q_OBJECT
public:
    // While false, compute does nothing (cleared while a canvas tool drags).
    bool computeEnabled = true;

    explicit HistogramWidget(QWidget *parent = nullptr);
    ~HistogramWidget() override;

    // Replaces the reduced source: the photo with its patch regions, scaled so that its longer
    // side is at most 512 pixels. `second` (the toning texture) is kept at the same size.
    void setSourceImage(const QImage &image, const QImage &second);
    // Requests a histogram of the source rendered with the edit state. Unless forced, nothing
    // happens when it equals the last one (mode not compared, images compared).
    void compute(Preset &preset, bool force);
    // Drops both pictures and shows the empty background.
    void clear();
    // Fills the information line from the photo's metadata; hidden without any of its keys.
    void setExifInfo(const QMap<QString, QString> &metadata);

    // The reduced size of an image of `size`: never enlarged, factor 512 / longer side.
    static QSize reducedSize(const QSize &size);

    bool isComputing() const { return !threadIdle; }
    const QImage *shownImage() const { return frontImage; }
    // Waits for a running computation and delivers its picture (tests and benchmarks).
    void waitForIdle();

    QImage sourceImage;
    QImage renderImage;
    // The edit state of the last accepted request.
    Preset preset;
    DocumentImages images;
    QTransform overlayTransform;
    float scale = 1.0f;
    // Computations started since construction.
    int computations = 0;

public slots:
    void draw();

private slots:
    void on_comboBox_currentIndexChanged(int);

private:
    void startCompute();
    void threadFinished();
    void setInfoVisible(bool visible);
    QSize pictureSize() const;

    Ui::HistogramWidget *ui;
    Preset *workPreset = nullptr;
    bool recomputePending = false;
    bool threadIdle = true;
    // A computation that clear() waited for: its late finish must not show its picture.
    bool discardFinished = false;
    QImage *frontImage = nullptr;
    QImage *backImage = nullptr;
    HistogramThread histogramThread;
    QVector<FxThread *> fxThreads;
    // The pictures sourceImage and images[5] were reduced from (cache keys), 0 when unknown.
    qint64 reducedFrom = 0;
    qint64 reducedSecondFrom = 0;
};
