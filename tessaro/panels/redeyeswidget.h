#pragma once
// The red-eye correction panel.
//
// STAND-IN, to be completed by the red-eye panel: only the brush size the view's wheel changes.

#include <QWidget>

class RedEyesWidget : public QWidget {
    Q_OBJECT
public:
    explicit RedEyesWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // Changes the brush size by the step.
    void changeSize(int step) { brushSize += step; }

    int brushSize = 20;
};
