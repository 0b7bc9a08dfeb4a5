#pragma once
// Item delegates of combo-box popups and preview lists.

#include <QStyledItemDelegate>

// Narrow rows for combo-box popups: the width comes from the popup, only the height matters.
class ComboBoxPopupItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ComboBoxPopupItemDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The font list: each family with Latin letters is drawn in its own typeface, at 16 px.
class FontComboBoxPopupItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit FontComboBoxPopupItemDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

// The selection shows with the style's hover look; hovering alone shows nothing.
class PreviewDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PreviewDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
