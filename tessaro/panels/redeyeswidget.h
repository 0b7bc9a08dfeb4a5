#pragma once
// The red-eye panel: the brush size, "Reset all", Apply and Cancel. When the tool opens it sizes
// the brush from the detected eyes and zooms the view onto them; regions come only from clicks.

#include <QWidget>

#include "presets/redeyespreset.h"

namespace Ui {
class RedEyesWidget;
}

class Preset;

class RedEyesWidget : public QWidget {
    Q_OBJECT
public:
    explicit RedEyesWidget(QWidget *parent = nullptr);
    ~RedEyesWidget() override;

    void readPreset(Preset &preset);
    void setPreset(const RedEyesPreset &preset);
    void setPreset(const Preset &preset);
    void setDefaultPreset(const Preset &preset);
    // Moves the size slider by delta (clamped to its range) and emits valueChanged.
    void changeSize(int delta);
    // Keeps the document's red-eye state for Cancel and the view scale for the way back.
    void activate();
    // Waits for face detection, sizes the brush from the first face's eye and fits the eyes of
    // every face into the view. Without faces nothing changes.
    void zoomToEyes();

    int size() const;

    // The state at opening: Cancel restores it, the usage report compares against it.
    RedEyesPreset savedPreset;
    float scaleBeforeZoom = -1;
    float scaleAfterZoom = -1;
    // Both view scroll bars were hidden when the tool opened.
    bool scrollBarsHidden = false;

public slots:
    void reset();
    void cancel();
    void on_completeButton_clicked();
    void on_cancelButton_clicked();

signals:
    void completeButtonClicked();
    void valueChanged();
    void setQuestionLink(QString link);

private:
    Ui::RedEyesWidget *ui;
};
