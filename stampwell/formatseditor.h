#pragma once
// The paper formats editor: add, rename, resize and delete the formats of one group and save
// them to the user's own "PrintFormats.ini".

#include "pageformats.h"

#include <QDialog>

class QComboBox;
class QFrame;
class QLineEdit;
class QListWidget;
class QPushButton;
class TsTolvDecimalSpinEdit;

class TFormFormatsEditor : public QDialog
{
    Q_OBJECT
public:
    // Modal results: saved, closed by the window's close button, closed by the Cancel button.
    enum Result { mrCancel = QDialog::Rejected, mrOk = QDialog::Accepted, mrClose = 8 };

    explicit TFormFormatsEditor(QWidget *owner = nullptr);

    void LoadFromPageFormats(int PageFormatIndex, int PageFormatsGroup, const QString &LoadFileName,
                             const QString &SaveFileName);

    void ShowSelectedFormat();
    void SetUnitLimits(int unit);
    void UpdatePreviewShape();

    void ListFormatsClick();
    void EditNameChange();
    void ComboBoxUnits2Change();
    void ButtonAddClick();
    void ButtonDelClick();
    void ButtonSaveClick();

    int selectedIndex() const;

    bool UpdatingComponents = false;
    bool Modify = false;
    int PageFormatsGroup = 6;
    QString PageFormatsManagerFileName;
    TPageFormatsManager PageFormatsManager;

    QListWidget *ListFormats;
    QLineEdit *EditName;
    TsTolvDecimalSpinEdit *EditW;
    TsTolvDecimalSpinEdit *EditH;
    QComboBox *ComboBoxUnits1;
    QComboBox *ComboBoxUnits2;
    QFrame *PreviewPanel;
    QFrame *ShapePreview;
    QPushButton *ButtonAdd;
    QPushButton *ButtonDel;
    QPushButton *ButtonSave;
    QPushButton *ButtonCancel;

public slots:
    // Closing asks about unsaved changes unless it is a save or the Cancel button.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool save();
};
