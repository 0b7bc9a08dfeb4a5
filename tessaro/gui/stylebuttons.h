#pragma once
// Push buttons that add nothing but their class name: the application style sheet selects them by
// it and gives each family its own pictures.

#include <QPushButton>

class AlterColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit AlterColorButton(QWidget *parent = nullptr) : QPushButton(parent) {}
};

class OpaqButton : public QPushButton {
    Q_OBJECT
public:
    explicit OpaqButton(QWidget *parent = nullptr) : QPushButton(parent) {}
};

// Left end, middle and right end of a segmented row of checkable buttons.
class LeftGroupButton : public QPushButton {
    Q_OBJECT
public:
    explicit LeftGroupButton(QWidget *parent = nullptr) : QPushButton(parent) {}
};

class MiddleGroupButton : public QPushButton {
    Q_OBJECT
public:
    explicit MiddleGroupButton(QWidget *parent = nullptr) : QPushButton(parent) {}
};

class RightGroupButton : public QPushButton {
    Q_OBJECT
public:
    explicit RightGroupButton(QWidget *parent = nullptr) : QPushButton(parent) {}
};

class ModePanelButton : public QPushButton {
    Q_OBJECT
public:
    explicit ModePanelButton(QWidget *parent = nullptr) : QPushButton(parent) {}
};

class SwitchButton : public QPushButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr) : QPushButton(parent) {}
};
