#pragma once
// The options popup of the automatic improvement: seven switches choosing which analysed results
// are applied to the current photo. A frameless child laid over the main window, dragged by its
// title strip and hidden by a click anywhere outside it. Every toggle re-applies the improvement
// at the current strength and recomputes; the analysis does not run again.

#include <QDialog>
#include <QPointer>
#include <QPoint>

#include <functional>

class AutoImprovePreset;
class Preset;

namespace Ui {
class AutoWidget;
}

class BasicCorrectionWidget;

class AutoWidget : public QDialog {
    Q_OBJECT
public:
    explicit AutoWidget(QWidget *parent = nullptr);
    ~AutoWidget() override;

    // The seven box states into the edit state's improvement switches.
    void readPreset(Preset &preset);
    // Shows the seven switches; no toggle handler runs.
    void setPreset(Preset &preset);
    // The Basic tab's default hook; the boxes keep their states.
    void setDefault(Preset &preset);
    // The Basic tab whose values the switches refresh (its owner hands itself in).
    void setBasicTab(BasicCorrectionWidget *basic) { m_basic = basic; }

    // Watches every event of the application: a release outside the shown popup hides it on the
    // next turn of the event loop. Never consumes the event.
    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private slots:
    void on_exposureCheckBox_toggled(bool checked);
    void on_contrastCheckBox_toggled(bool checked);
    void on_hdrCheckBox_toggled(bool checked);
    void on_skyCheckBox_toggled(bool checked);
    void on_portraitCheckBox_toggled(bool checked);
    void on_curvesCheckBox_toggled(bool checked);
    void on_vibranceCheckBox_toggled(bool checked);

private:
    // Sets the switch of the current edit state, re-applies the improvement, lets `refresh`
    // update the panel that shows the part, and recomputes.
    void toggle(bool AutoImprovePreset::*flag, bool checked,
                const std::function<void(Preset &)> &refresh);

    Ui::AutoWidget *ui;
    // Press position (global) minus the popup's position while dragging; (0, 0) otherwise.
    QPoint dragOffset;
    QPointer<BasicCorrectionWidget> m_basic;
};
