/*
 * Narrows a list's input: keys it ignores, arrows included, travel on to the parent widget.
 */
#include "gui/listwidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

void ListWidget::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        QAbstractItemView::mousePressEvent(e);
    else
        e->accept(); // swallowed: no selection, no context action in the parent
}

void ListWidget::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Delete)
        QAbstractItemView::keyPressEvent(e);
    else
        e->ignore();
}

void ListWidget::updateGeometries()
{
    QListView::updateGeometries();
    // The base call sets a step of its own, so this has to follow it.
    verticalScrollBar()->setSingleStep(20);
}
