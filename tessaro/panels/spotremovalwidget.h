#pragma once
// The spot removal and healing brush panel.
//
// STAND-IN, to be completed by the retouch panels: only the brush size the view's wheel changes.

#include <QWidget>

class SpotRemovalWidget : public QWidget {
    Q_OBJECT
public:
    explicit SpotRemovalWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // Changes the brush size by the step.
    void changeSize(int step) { brushSize += step; }

    int brushSize = 50;
};
