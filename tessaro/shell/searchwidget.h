#pragma once
// The function search field in the menu bar.
//
// STAND-IN, to be completed with the function search: an empty widget the main window places.

#include <QWidget>

class SearchWidget : public QWidget {
    Q_OBJECT
public:
    explicit SearchWidget(QWidget *parent = nullptr) : QWidget(parent) {}
};
