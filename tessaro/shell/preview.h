#pragma once
// The folder strip under the view: thumbnails of the other photos of the open photo's folder.
//
// STAND-IN, to be completed with the folder strip: an empty widget the main window's form places
// and hides.

#include <QWidget>

class Preview : public QWidget {
    Q_OBJECT
public:
    explicit Preview(QWidget *parent = nullptr) : QWidget(parent) {}

    // Whether the folder holds a photo after or before the current one.
    bool hasNextItem() const { return nextItem; }
    bool hasPreviousItem() const { return previousItem; }

    bool nextItem = false;
    bool previousItem = false;
};
