#pragma once
// A small swatch button: paints its colour and, when clicked, opens its own colour dialog, follows
// every change made there, and tells its panel when the dialog closes.

#include <QPointer>
#include <QWidget>

#include "presets/rgb8.h"

class ColorDialog;

class ColorChooserWidget : public QWidget {
    Q_OBJECT
public:
    explicit ColorChooserWidget(QWidget *parent = nullptr);
    ~ColorChooserWidget() override;

    rgb8 color() const { return m_color; }
    // Stores and shows the colour without any signal (panels set it from their edit state).
    void setColor(rgb8 color);

    // The dialog the chooser opens; it lives as long as the chooser.
    ColorDialog *dialog() const { return m_dialog; }

public slots:
    // Opens the dialog on the current colour.
    void open();
    // Takes a colour from the dialog.
    void colorChanged(rgb8 color);

signals:
    void valueChanged();
    void closed(bool ok);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    rgb8 m_color{127, 127, 127};
    // Parented to the main window, which may be torn down first.
    QPointer<ColorDialog> m_dialog;
};
