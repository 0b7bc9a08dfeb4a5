#pragma once
// The resize-on-save dialog.
//
// STAND-IN, to be completed with the resize dialog: an empty dialog the main window creates once.

#include <QDialog>

class ResizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit ResizeDialog(QWidget *parent = nullptr) : QDialog(parent) {}
};
