#pragma once
// The Retouch group page: one button per retouch tool.
//
// STAND-IN, to be completed by the retouch group page: no buttons yet, only the signals the main
// window connects.

#include <QWidget>

class RetouchWidget : public QWidget {
    Q_OBJECT
public:
    explicit RetouchWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // The button area, in this page's coordinates.
    QRect mappedChildrenRect() const { return childrenRect(); }

signals:
    void spotRemovalButtonClicked();
    void adjustmentBrushButtonClicked();
    void graduatedFilterButtonClicked();
    void healingBrushButtonClicked();
    void radialBrushButtonClicked();
    void glamourButtonClicked();
    void redEyesButtonClicked();
    void facePlasticButtonClicked();
    void patchButtonClicked();
    void coloringButtonClicked();
};
