#pragma once
// The tutorial tip beside the panels.
//
// STAND-IN, to be completed with the tips: a hidden frame with the flag of its open-folder form.

#include <QFrame>

class TutorialWidget : public QFrame {
    Q_OBJECT
public:
    explicit TutorialWidget(QWidget *parent = nullptr) : QFrame(parent) {}

    // True while the tip shows its open-folder form.
    bool folderTip = false;
};
