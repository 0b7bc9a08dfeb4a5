#pragma once
// The small colour picker of the extraction's background step: white, grey and black swatches
// for one-click choices, then a chooser that shows the colour and opens the colour dialog, and a
// button that opens the dialog too.

#include <QColor>
#include <QWidget>

#include "presets/rgb8.h"

namespace Ui {
class ColorSheetWidget;
}

class ColorSheetWidget : public QWidget {
    Q_OBJECT
public:
    explicit ColorSheetWidget(QWidget *parent = nullptr);
    ~ColorSheetWidget() override;

    rgb8 color() const;
    // Shows the colour without any signal.
    void setColor(rgb8 color);

    // The swatch colours and their outline.
    static const rgb8 swatchColors[3];
    static const QColor outlineColor;

public slots:
    void on_colorButton_clicked();

signals:
    void valueChanged();
    void closed(bool ok);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    Ui::ColorSheetWidget *ui;
};
