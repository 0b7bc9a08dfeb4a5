#pragma once
// A one-line read-out of a colour: red, green and blue, then HSL hue, saturation and lightness.

#include <QWidget>

namespace Ui {
class PixelInfoWidget;
}

class PixelInfoWidget : public QWidget {
    Q_OBJECT
public:
    explicit PixelInfoWidget(QWidget *parent = nullptr);
    ~PixelInfoWidget() override;

    // Saturation and lightness show as whole percents; a grey's undefined hue shows as 0.
    void setColor(const QColor &color);
    // Empties the values; the captions stay.
    void clear();

private:
    Ui::PixelInfoWidget *ui;
};
