#pragma once
// A scroll area whose height hint the owner fixes.

#include <QScrollArea>

class ScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollArea(QWidget *parent = nullptr) : QScrollArea(parent) {}

    // A negative height keeps the scroll area's own hint. No relayout is requested.
    void setSizeHintHeight(int height) { sizeHintHeight = height; }

    QSize sizeHint() const override;

private:
    int sizeHintHeight = -1;
};
