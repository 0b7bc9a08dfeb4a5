#pragma once
// Offers what to do with the clipboard's image: open it as a new photo, or paste it into the
// current photo as a clipart layer. No command shows it; the engine does the clipboard work.

#include <QDialog>
#include <QImage>

class CommandLinkButton;
class DrawWidget;

class PasteDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasteDialog(QWidget *parent = nullptr);

    CommandLinkButton *openButton = nullptr;
    CommandLinkButton *pasteButton = nullptr;

public slots:
    void on_openButton_clicked();
    void on_pasteButton_clicked();

private:
    QImage question;
    DrawWidget *widget = nullptr;
};
