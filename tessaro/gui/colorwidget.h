#pragma once
// An inline colour editor for tool panels: a saturation/value field with its hue bar above a swatch
// and three spin boxes for red, green and blue.

#include <QMetaObject>
#include <QVector>
#include <QWidget>

#include "presets/rgb8.h"

namespace Ui {
class ColorWidget;
}

class ColorWidget : public QWidget {
    Q_OBJECT
public:
    explicit ColorWidget(QWidget *parent = nullptr);
    ~ColorWidget() override;

    // Shows the colour in every control, then announces it once.
    void setColor(rgb8 color);
    rgb8 color() const;

signals:
    void colorChanged(rgb8 color);

public slots:
    void colorPickerChanged(rgb8 color);
    void fromRgbSpinBox(int);

private:
    // Cut while the widget sets its own controls, so none of those changes calls back into it.
    void connectControls();
    void disconnectControls();
    // Shows the colour in every control but the one it came from, then announces it.
    enum class Source { Caller, Picker, RgbBoxes };
    void showColor(rgb8 color, Source source);
    void showRgb(rgb8 color);

    Ui::ColorWidget *ui;
    QVector<QMetaObject::Connection> m_connections;
};
