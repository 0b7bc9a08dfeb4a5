#pragma once
// The tutorial tip shown beside the first tools.
//
// STAND-IN, to be completed with the tutorial tip: a plain widget with the flag of its
// open-folder form.

#include <QWidget>

class TutorialWidget : public QWidget {
    Q_OBJECT
public:
    explicit TutorialWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // True while the tip shows its open-folder form.
    bool folderTip = false;
};
