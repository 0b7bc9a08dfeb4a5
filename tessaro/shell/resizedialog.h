#pragma once
// The resize-on-save dialog.
//
// STAND-IN, to be completed with the resize dialog: it keeps the image size it is given and,
// run modally, rejects at once.

#include <QDialog>

class ResizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit ResizeDialog(QWidget *parent = nullptr) : QDialog(parent) {}

    void setImageSize(int width, int height, int dpi)
    {
        imageWidth = width;
        imageHeight = height;
        imageDpi = dpi > 0 ? dpi : 300;
    }
    int exec() override
    {
        ++execCalls;
        return QDialog::Rejected;
    }

    int imageWidth = 0;
    int imageHeight = 0;
    int imageDpi = 300;
    int execCalls = 0;
    // The six values a save takes over when the dialog is accepted.
    int unit = 0;
    int dpi = 300;
    float width = 0;
    float height = 0;
    int interpolation = 0;
    int sharpen = 0;
};
