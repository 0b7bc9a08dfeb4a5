#pragma once
// The JPEG options dialog of a save.
//
// STAND-IN, to be completed with the save options dialog: run modally it accepts at once at
// quality 90 without showing itself.

#include <QDialog>

class SaveDialog : public QDialog {
    Q_OBJECT
public:
    explicit SaveDialog(QWidget *parent = nullptr) : QDialog(parent) {}

    // Starts the file-size estimate for the current photo.
    void prepare() { prepared = true; }
    // Blocks until the size estimate has ended.
    void waitSizeCalculator() {}
    int exec() override
    {
        ++execCalls;
        return QDialog::Accepted;
    }

    int quality = 90;
    bool prepared = false;
    static inline int execCalls = 0;
};
