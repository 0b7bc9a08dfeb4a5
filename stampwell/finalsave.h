#pragma once
// Shown after a finished save: open the file, or show it in its folder.

#include <QDialog>

class QPushButton;

class TFormFinalSave : public QDialog
{
    Q_OBJECT
public:
    explicit TFormFinalSave(QWidget *owner = nullptr);

    QString FileName;
    QPushButton *openFileButton() const { return m_openFile; }
    QPushButton *openFolderButton() const { return m_openFolder; }

private:
    QPushButton *m_openFile;
    QPushButton *m_openFolder;
};
