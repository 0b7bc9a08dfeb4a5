/*
 * Lays out a grid of coloured cells, paints them and emits the colour of the one pressed.
 * cellRect() supplies the geometry for both painting and hit testing, so what is clicked matches
 * what is drawn. setGridSize() must come before setCellColor(), because it resets the cells to
 * white and colours for cells outside the grid are dropped.
 */
#include "gui/colorsheet.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor BorderColor(0, 0, 0, 200);
const qreal Gap = 4;

} // namespace

ColorSheet::ColorSheet(QWidget *parent)
    : QWidget(parent)
{
}

void ColorSheet::setGridSize(int columns, int rows)
{
    if (columns <= 0 || rows <= 0) {
        columns = 0;
        rows = 0;
    }
    m_columns = columns;
    m_rows = rows;
    m_cells = QVector<rgb8>(columns * rows, rgb8{255, 255, 255});
    update();
}

void ColorSheet::setCellColor(int column, int row, rgb8 color)
{
    // Both coordinates are checked, not just the index: in a grid 5 wide, column 5 of row 0 would
    // otherwise land on column 0 of row 1.
    if (m_cells.isEmpty() || column < 0 || row < 0 || column >= m_columns || row >= m_rows)
        return;
    m_cells[column + row * m_columns] = color;
    update();
}

rgb8 ColorSheet::cellColor(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_columns || row >= m_rows)
        return rgb8{};
    return m_cells[column + row * m_columns];
}

QRectF ColorSheet::cellRect(int column, int row) const
{
    // One pixel is left for the outline, which drawRect() also puts on the far edges. At width 101
    // with 5 columns a cell is (100 - 4 × 4) / 5 = 16.8 wide and column 1 starts at 20.8.
    const qreal w = width() - 1;
    const qreal h = height() - 1;
    qreal cellWidth = w, columnGap = 0;
    if (m_columns >= 2) {
        cellWidth = (w - (m_columns - 1) * Gap) / m_columns;
        columnGap = Gap;
    }
    qreal cellHeight = h, rowGap = 0;
    if (m_rows >= 2) {
        cellHeight = (h - (m_rows - 1) * Gap) / m_rows;
        rowGap = Gap;
    }
    return QRectF(column * columnGap + column * cellWidth, row * rowGap + row * cellHeight, cellWidth, cellHeight);
}

void ColorSheet::paintEvent(QPaintEvent *)
{
    if (m_cells.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(BorderColor, 1));
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            const rgb8 c = m_cells[column + row * m_columns];
            const QRectF r = cellRect(column, row);
            painter.fillRect(r, QColor(c.r, c.g, c.b));
            painter.drawRect(r);
        }
    }
}

void ColorSheet::mousePressEvent(QMouseEvent *event)
{
    const QPointF pos(event->pos());
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            // A press in the gap between cells matches none and emits nothing.
            if (cellRect(column, row).contains(pos)) {
                emit colorChanged(m_cells[column + row * m_columns]);
                return;
            }
        }
    }
}
