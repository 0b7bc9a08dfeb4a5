#pragma once
// A grid of colour cells (a palette, or a single swatch) that reports the cell clicked.

#include <QRectF>
#include <QVector>
#include <QWidget>

#include "presets/rgb8.h"

class ColorSheet : public QWidget {
    Q_OBJECT
public:
    explicit ColorSheet(QWidget *parent = nullptr);

    // Replaces the cells by columns × rows white ones.
    void setGridSize(int columns, int rows);
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }

    // Only for a cell inside the grid; anything else is ignored.
    void setCellColor(int column, int row, rgb8 color);
    // Black for a cell outside the grid.
    rgb8 cellColor(int column, int row) const;

    // Where a cell lies in the widget for the current size.
    QRectF cellRect(int column, int row) const;

signals:
    void colorChanged(rgb8 color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QVector<rgb8> m_cells; // row-major: cell (column, row) at column + row × columns
    int m_columns = 0;
    int m_rows = 0;
};
