#pragma once
// Asks the user for a name, optionally with a category chosen from a list (and "+" to add one).

#include <QDialog>

namespace Ui {
class EnterStrDialog;
}

class EnterStrDialog : public QDialog {
    Q_OBJECT
public:
    explicit EnterStrDialog(QWidget *parent = nullptr);
    ~EnterStrDialog() override;

    void setLabelText(const QString &text);
    void setSaveText(const QString &text);
    // Appends the categories, in order, to the category box.
    void setCategories(const QStringList &categories);
    // Shows or hides the category row, then makes the dialog 100 px high.
    void setCategoryVisible(bool visible);
    void setAlterSaveVisible(bool visible);
    QString text() const;
    QString category() const;

    // Read after exec. `accepted` hides QDialog's signal of the same name: connect to that one
    // through &QDialog::accepted.
    bool accepted = false;
    bool alternativeChosen = false;

public slots:
    void on_saveButton_clicked();
    void on_cancelButton_clicked();
    void on_addButton_clicked();
    void on_alterSaveButton_clicked();

private:
    Ui::EnterStrDialog *ui;
};
