/*
 * Paints a view's items in one of three looks picked from the style state, giving the base
 * delegate an altered copy of the option and adding the vignette or the frame on top of what it
 * drew.
 */
#include "gui/vignettingpreviewdelegate.h"

#include <QPainter>

VignettingPreviewDelegate::VignettingPreviewDelegate(QObject *parent)
    : QStyledItemDelegate(parent), vignette(QStringLiteral("://resources/vignettingPreview.png"))
{
}

VignettingPreviewDelegate::~VignettingPreviewDelegate() = default;

void VignettingPreviewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    QStyleOptionViewItem copy(option);
    const QRect r = option.rect;
    if (!(option.state & (QStyle::State_Selected | QStyle::State_MouseOver))) {
        copy.state &= ~QStyle::State_Active;
        QStyledItemDelegate::paint(painter, copy, index);
        if (vignette.isNull())
            return;
        painter->save();
        // Multiply darkens the pixels already there: white in the picture leaves them alone, mid
        // grey about halves them. It has to follow the base painting.
        painter->setCompositionMode(QPainter::CompositionMode_Multiply);
        // QRect's right() is left + width - 1, so an item from 10 to 109 needs the + 1 to give 100
        // pixels.
        const QImage scaled = vignette.scaled(r.right() - r.left() + 1, r.bottom() - r.top() + 1,
                                              Qt::IgnoreAspectRatio, Qt::FastTransformation);
        painter->drawImage(r.topLeft(), scaled);
        painter->restore();
    } else if (option.state & QStyle::State_Selected) {
        copy.state &= ~QStyle::State_Selected;
        copy.state |= QStyle::State_Active;
        QStyledItemDelegate::paint(painter, copy, index);
        painter->setPen(QPen(QColor(59, 144, 209, 255), 4));
        // The 4-pixel pen straddles its path, so the inset of 2 keeps the frame inside the item.
        painter->drawRect(QRect(QPoint(r.left() + 2, r.top() + 2), QPoint(r.right() - 2, r.bottom() - 2)));
    } else {
        copy.state &= ~QStyle::State_MouseOver;
        QStyledItemDelegate::paint(painter, copy, index);
    }
}
