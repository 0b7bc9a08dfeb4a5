#pragma once
// The geometry panel: lens distortion, vertical and horizontal perspective, aspect, a small
// rotation, the flips, the cut to the inner rectangle and the alignment grid of the current
// edit state. Every edit emits valueChanged (the engine recomputes); Apply, Cancel and the
// header's arrow close the tool.

#include <QWidget>

#include "presets/preset.h"

namespace Ui {
class GeometryWidget;
}

class GeometryWidget : public QWidget {
    Q_OBJECT
public:
    explicit GeometryWidget(QWidget *parent = nullptr);
    ~GeometryWidget() override;

    void readPreset(Preset &preset);
    // Shows the state without emitting anything.
    void setPreset(const Preset &preset);
    // The sliders' double-click values.
    void setDefault(const Preset &preset);
    void backupPreset();
    const Preset &backup() const { return m_backup; }
    // The copy of the tool's opening, to let go of its pictures once the tool is left.
    Preset &backupToRelease() { return m_backup; }
    // Leaves the tool as Cancel does (a history state of another mode was restored).
    void cancelOnHistoryRestore();

    void highlightDistortion();
    void highlightPerspective();
    void highlightAspect();
    void highlightFlip();
    void highlightFlipHorizontal();
    void highlightFlipVertical();

signals:
    void valueChanged();
    void completeButtonClicked();
    void setQuestionLink(QString link);

public slots:
    void cancel();
    void reset();

private slots:
    void on_rotateSlider_valueChanged(int value);
    void on_rotateSpinBox_valueChanged(double arg1);
    void on_completeButton_clicked();
    void on_cancelButton_clicked();

private:
    void highlight(QWidget *from, QWidget *to);

    Preset m_backup;
    Ui::GeometryWidget *ui;
};
