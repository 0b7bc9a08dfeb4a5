#pragma once
// The bar under the photo: undo and redo, reset, view source and comparison, the previous / folder
// strip / next buttons, fit, 100 % and the zoom box. Everything but the engine's own commands
// leaves the bar as a signal the main window connects to its slots of the same names.

#include <QWidget>

namespace Ui {
class ViewControlPanel;
}

class ViewControlPanel : public QWidget {
    Q_OBJECT
public:
    explicit ViewControlPanel(QWidget *parent = nullptr);
    ~ViewControlPanel() override;

    // Checks the folder-strip button without a signal and names what a click will do.
    void setFileButtonChecked(bool checked);

    Ui::ViewControlPanel *form() const { return ui; }

signals:
    void reset();
    void normalViewButtonPressed();
    void normalViewButtonReleased();
    void splitViewButtonToggled(bool checked);
    void fileButtonPressed(bool checked);
    void fileLeftButtonPressed();
    void fileRightButtonPressed();

private slots:
    // STAND-IN, completed with the view bar: zoom requests, usage reports and the file buttons'
    // signals come with it.
    void on_zoomSlider_valueChanged(int) {}
    void on_zoomSpinBox_valueChanged(double) {}
    void on_zoomOutButton_clicked() {}
    void on_zoomInButton_clicked() {}
    void on_normalViewButton_clicked() {}
    void on_splitViewButton_toggled(bool) {}
    void on_fitInViewButton_clicked() {}
    void on_view100Button_clicked() {}
    void on_leftFileButton_clicked() {}
    void on_rightFileButton_clicked() {}
    void on_fileButton_toggled(bool) {}

private:
    Ui::ViewControlPanel *ui;
};
