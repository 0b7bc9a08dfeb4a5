#pragma once
// Dragging a frameless dialog by its background: press records the pointer's offset from the
// dialog's corner, moves follow it, release ends it. An offset of (0, 0) means no drag, so a press
// exactly on the top-left pixel starts none.

#include <QPoint>
#include <QPointF>
#include <QWidget>

#include <cmath>

class FramelessDrag {
public:
    // Halves round upward, negative values included.
    static QPoint rounded(const QPointF &point)
    {
        return QPoint(int(std::floor(point.x() + 0.5)), int(std::floor(point.y() + 0.5)));
    }

    void press(const QWidget *dialog, const QPointF &screenPos) { offset = rounded(screenPos) - dialog->pos(); }
    void move(QWidget *dialog, const QPointF &screenPos) const
    {
        if (!offset.isNull())
            dialog->move(rounded(screenPos) - offset);
    }
    void release() { offset = QPoint(); }
    QPoint current() const { return offset; }

private:
    QPoint offset;
};
