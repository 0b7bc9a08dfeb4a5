#pragma once
// The JPEG options of a save: quality with a live estimate of the file size, and the metadata
// options the image writer applies.

#include <QDialog>

#include "shell/imagesizecalculator.h"

class QGraphicsOpacityEffect;

namespace Ui {
class SaveDialog;
}

class SaveDialog : public QDialog {
    Q_OBJECT
public:
    explicit SaveDialog(QWidget *parent = nullptr);
    ~SaveDialog() override;

    // Renders the photo at full resolution, makes the picture the save writes and starts the
    // first estimate.
    void prepare();
    // The same without waiting: the render runs while the dialog is already usable (or before it
    // shows); the picture follows when it ends, or at once when Save is pressed first, and the
    // first estimate once both the picture is in and the dialog shows.
    void startPreparing();
    // Waits for the render startPreparing began and takes its picture, starting no estimate.
    void finishPreparing();
    // The render or an estimate is still under way (the size shown is not final yet).
    bool isEstimating() const { return renderPending || !calculatorIdle || calculationPending; }
    // The picture a save of the current edit state writes, as prepare() made it (null before,
    // or when the render failed).
    const QImage &savedImage() const { return saved; }
    // Writes savedImage() as the engine's save would write a new render of the same state (with
    // the resolution of a resize request), without rendering again. False without a picture or
    // when the write fails.
    bool writeSaved(const QString &path, int flags) const;
    // The image the save writes from a full-resolution render: resized and sharpened as the
    // engine's resize request says (the "Resize and save" command), else the render itself. Null
    // when the resize cannot be made.
    static QImage asSaved(const QImage &rendered);
    // Blocks until the render (see startPreparing) and the estimator have ended.
    void waitSizeCalculator();
    // Starts an estimate for the slider's quality, or queues one behind the running estimate.
    void calculateSize();

    Ui::SaveDialog *form() const { return ui; }
    const ImageSizeCalculator &sizeCalculator() const { return calculator; }

    // The JPEG quality the save uses; set on "Save".
    int quality = 90;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void on_completeButton_clicked();
    void on_cancelButton_clicked();
    void on_qualitySlider_actionTriggered(int action);
    void imageSizeCalculatorFinish();
    void on_EXIFcheckBox_toggled(bool checked);

private:
    // Takes the full render's result as the saved picture; with `estimate`, starts its estimate.
    void takeRender(bool estimate);

    Ui::SaveDialog *ui;
    // The photo the picture was rendered from: the write refuses once another one is open.
    const void *document = nullptr;
    ImageSizeCalculator calculator;
    QImage saved;
    bool renderPending = false;
    bool calculatorIdle = true;
    bool calculationPending = false;
    // An estimate of the picture has been started (the first one may wait for the dialog to show).
    bool estimateStarted = false;
    QGraphicsOpacityEffect *authorOpacity = nullptr;
    QGraphicsOpacityEffect *commentOpacity = nullptr;
};
