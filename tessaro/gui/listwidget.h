#pragma once
// The preview lists of the catalogue panels: only the left button and Delete act on the list;
// everything else is left to the panel. Scrolls by 20 px per step.

#include <QListWidget>

class ListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit ListWidget(QWidget *parent = nullptr) : QListWidget(parent) {}

protected slots:
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void updateGeometries() override;
};
