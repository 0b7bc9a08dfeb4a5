#pragma once
// The bar under the photo: undo and redo, reset, view source and comparison, the previous / folder
// strip / next buttons, fit, 100 % and the zoom box. Everything but the engine's own commands
// leaves the bar as a signal the main window connects to its slots of the same names.

#include <QMap>
#include <QRect>
#include <QResizeEvent>
#include <QString>
#include <QWidget>

namespace Ui {
class ViewControlPanel;
}

class ViewControlPanel : public QWidget {
    Q_OBJECT
public:
    explicit ViewControlPanel(QWidget *parent = nullptr);
    ~ViewControlPanel() override;

    // Plain setters: none emits a signal.
    void setUndoEnabled(bool enabled);
    void setRedoEnabled(bool enabled);
    void setResetEnabled(bool enabled);
    void setSplitViewChecked(bool checked);
    void setFileButtonsEnabled(bool enabled);
    void setNextFileEnabled(bool enabled);
    void setPreviousFileEnabled(bool enabled);
    // Checks the folder-strip button without a signal and names what a click will do.
    void setFileButtonChecked(bool checked);
    // The scale the open command fitted the photo to; only kept.
    void setFitScale(float scale) { fitScale = scale; }
    float fitScaleValue() const { return fitScale; }

    // For the guided tour's arrows, in the bar's coordinates.
    QRect normalViewButtonGeometry() const;
    QRect historyButtonsGeometry() const;
    QRect zoomButtonsGeometry() const;

    Ui::ViewControlPanel *form() const { return ui; }

signals:
    void reset();
    void normalViewButtonPressed();
    void normalViewButtonReleased();
    void splitViewButtonToggled(bool checked);
    void fileButtonPressed(bool checked);
    void fileLeftButtonPressed();
    void fileRightButtonPressed();

public slots:
    // Follows the engine's zoom without asking for a zoom in return.
    void zoomChanged();
    void on_zoomSlider_valueChanged(int value);
    void on_zoomSpinBox_valueChanged(double arg1);
    void resizeEvent(QResizeEvent *e) override;
    void on_zoomOutButton_clicked();
    void on_zoomInButton_clicked();
    void on_normalViewButton_clicked();
    void on_splitViewButton_toggled(bool checked);
    void on_fitInViewButton_clicked();
    void on_view100Button_clicked();
    void on_leftFileButton_clicked();
    void on_rightFileButton_clicked();
    void on_fileButton_toggled(bool checked);

protected:
    // Lets a focused control keep the arrow keys that are the file buttons' shortcuts.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::ViewControlPanel *ui;
    int compactWidth = 0;
    QMap<QWidget *, QString> buttonTexts;
    float fitScale = 1.0f;
};
