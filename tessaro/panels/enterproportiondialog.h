#pragma once
// The small modal dialog in which the user types a free width x height proportion for the crop
// panel's "Custom proportions" entry. It reports every value while it is open, so the crop frame
// follows the typed proportion at once, and keeps its values between showings.

#include <QDialog>

namespace Ui {
class EnterProportionDialog;
}

class EnterProportionDialog : public QDialog {
    Q_OBJECT
public:
    explicit EnterProportionDialog(QWidget *parent = nullptr);
    ~EnterProportionDialog() override;

    // Sets both boxes without reporting anything.
    void setValues(int width, int height);
    int widthValue() const;
    int heightValue() const;

signals:
    // Always the two current values, width first.
    void valueChanged(int width, int height);
    // The dialog was hidden, whatever hid it.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void on_wSpinBox_valueChanged(int arg1);
    void on_hSpinBox_valueChanged(int arg1);
    void on_completeButton_clicked();
    void on_cancelButton_clicked();

private:
    Ui::EnterProportionDialog *ui;
    // The values when the dialog was last shown; Cancel puts them back.
    int rememberedWidth = 1;
    int rememberedHeight = 1;
};
