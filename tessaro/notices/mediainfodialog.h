#pragma once
// The how-to dialog a tool shows on entry until the user asks not to see it again.
//
// STAND-IN, to be completed with the how-to dialogs: run modally it rejects at once and shows
// nothing.

#include <QDialog>

class MediaInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit MediaInfoDialog(QWidget *parent = nullptr) : QDialog(parent) {}

    int exec() override
    {
        ++runs;
        return QDialog::Rejected;
    }
    static inline int runs = 0;
};
