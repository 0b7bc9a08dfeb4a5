#pragma once
// The crop panel.
//
// STAND-IN, to be completed by the crop panel's own work: it carries only the signals the
// engine connects to the crop tool.

#include <QWidget>

class CropWidget : public QWidget {
    Q_OBJECT
public:
    explicit CropWidget(QWidget *parent = nullptr) : QWidget(parent) {}

signals:
    void angleChanged(float angle);
    void reset();
};
