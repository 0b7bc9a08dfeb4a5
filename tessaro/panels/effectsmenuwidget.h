#pragma once
// The Effects group page: toning, film grain and sun rays.
//
// STAND-IN, to be completed by the effects group page: no buttons yet, only the signals the main
// window connects.

#include <QWidget>

class EffectsMenuWidget : public QWidget {
    Q_OBJECT
public:
    explicit EffectsMenuWidget(QWidget *parent = nullptr) : QWidget(parent) {}

signals:
    void effectsButtonClicked();
    void toneButtonClicked();
    void grainButtonClicked();
    void sunraysButtonClicked();
};
