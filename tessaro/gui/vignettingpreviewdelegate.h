#pragma once
// The item delegate of the folder strip's thumbnails.
//
// STAND-IN, to be completed with the folder strip: Qt's default item drawing.

#include <QStyledItemDelegate>

class VignettingPreviewDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit VignettingPreviewDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}
};
