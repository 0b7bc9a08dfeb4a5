#pragma once
// The item delegate of the folder strip's thumbnails: a thumbnail neither selected nor under the
// pointer is darkened towards its edges by a vignette picture; the selected one gets a blue
// frame; the one under the pointer is drawn plain.

#include <QImage>
#include <QStyledItemDelegate>

class VignettingPreviewDelegate : public QStyledItemDelegate {
public:
    explicit VignettingPreviewDelegate(QObject *parent = nullptr);
    ~VignettingPreviewDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // Null when the resource is missing: nothing is drawn over the items then.
    QImage vignette;
};
