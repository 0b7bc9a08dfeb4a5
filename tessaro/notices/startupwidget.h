#pragma once
// The start screen the view area shows while no photo is open.
//
// STAND-IN, to be completed with the start screen: no pictures and no buttons yet, only the
// signals the main window connects.

#include "gui/drawwidget.h"

#include <QPoint>

class StartupWidget : public DrawWidget {
    Q_OBJECT
public:
    explicit StartupWidget(QWidget *parent = nullptr) : DrawWidget(parent) {}

signals:
    void openButtonClicked();
    void tutorialButtonClicked();
    // The global position under the recent button.
    void recentButtonClicked(QPoint pos);
};
