#pragma once
// The Sharpness tab of the colour-correction panel: an unsharp mask (amount, radius, threshold),
// a soft blur (amount, opacity) and a 1:1 mini view to judge them. It keeps its values in its
// controls; the colour-correction panel hands it edit states to show and to fill.

#include <QWidget>

class MiniView;
class Preset;

namespace Ui {
class SharpnessWidget;
}

class SharpnessWidget : public QWidget {
    Q_OBJECT
public:
    explicit SharpnessWidget(QWidget *parent = nullptr);
    ~SharpnessWidget() override;

    void readPreset(Preset &preset);
    // Shows the values without valueChanged; the spin boxes follow their sliders.
    void setPreset(const Preset &preset);
    void setDefault(const Preset &preset);

    MiniView *miniView() const;

public slots:
    void highlightSharpness();
    void highlightBlur();

signals:
    void valueChanged();
    // The search outlines a row: the tab scrolls it into view.
    void scrollRequested(int y);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void on_sharpRadiusSlider_valueChanged(int value);
    void on_sharpRadiusSpinBox_valueChanged(double arg1);
    void on_minizoomButton_clicked();

private:
    Ui::SharpnessWidget *ui;
};
