#pragma once
// The manual colouring panel: brush size, feather and opacity, the brush colour (a palette of 20
// colours taken from the photo, an inline colour editor, or a pick from the screen), "Reset all",
// Apply and Cancel. The whole brush goes into the working region of the current edit state,
// where the engine's colouring dab reads it; the edit state from when the tool opened is kept
// for Cancel and "Reset all".

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "presets/preset.h"
#include "presets/rgb8.h"

namespace Ui {
class ColoringWidget;
}

class QKeyEvent;
class QMouseEvent;

// A colour of the palette analysis: HSL hue in degrees, saturation and lightness 0 … 255.
// Ordered by hue alone.
struct paletteKey {
    int hue = 0;
    int saturation = 0;
    int lightness = 0;

    bool operator==(const paletteKey &other) const
    {
        return hue == other.hue && saturation == other.saturation && lightness == other.lightness;
    }
    bool operator<(const paletteKey &other) const { return hue < other.hue; }
};

inline uint qHash(const paletteKey &key, uint seed = 0)
{
    return uint(key.hue + 4095 * key.saturation + 1048575 * key.lightness) ^ seed;
}

class ColoringWidget : public QWidget {
    Q_OBJECT
public:
    explicit ColoringWidget(QWidget *parent = nullptr);
    ~ColoringWidget() override;

    // Takes the editor's colour, fills the palette from the photo and keeps a copy of the edit
    // state for Cancel and "Reset all". Called by the main window when the tool opens.
    void activate();
    void doInnerValueChanged();
    // Moves the size slider by delta × 10 (a wheel step over the view is ±3).
    void changeSize(int delta);
    void pickScreenColor();
    // Alt released: ends a running pick with the colour held before it.
    void endColorPickingWithOldColor();
    // The panel shows no part of the edit state: both do nothing.
    void readPreset(Preset &preset);
    void setPreset(const Preset &preset);

    // The palette of the image: 20 cells, the hue steps first, then the image's colours by hue.
    void fillPalette(const QImage &image);
    // The colour of a palette key ((hue, saturation, lightness) → RGB).
    static rgb8 keyColor(int hue, int saturation, int lightness);
    // The HSL key of one pixel.
    static paletteKey pixelKey(quint8 r, quint8 g, quint8 b);

    // The edit state when the tool opened.
    Preset savedPreset;
    // The main window's name for the same copy (its tool-closing comparison reads it).
    Preset &backup = savedPreset;
    // Written and read by the main window: whether the GPU preview was on when the tool opened.
    bool gpuWasOn = false;
    // Written and read by the main window's view filter: whether Alt is held.
    bool altHeld = false;
    // The current brush colour.
    rgb8 brushColor{0, 0, 0};
    // True while a colour is picked from the screen (the main window's filter also reads it).
    bool picking = false;

signals:
    void completeButtonClicked();
    void setQuestionLink(QString link);
    // The photo view shows the brush again in place of the pointer.
    void brushCursorShown();
    void viewRepaintRequested();

public slots:
    void reset();
    void cancel();
    void innerValueChanged();
    void releaseColorPicking();
    void on_sizeSpinBox_valueChanged(double arg1);
    void on_sizeSlider_valueChanged(int value);
    void on_applyButton_clicked();
    void on_cancelButton_clicked();

protected slots:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void editorColorChanged(rgb8 color);
    void paletteColorChanged(rgb8 color);
    void takeColorUnderCursor();
    void repaintView();

    Ui::ColoringWidget *ui;
    QImage infoIcon;
    rgb8 colorBeforePicking{0, 0, 0};
    rgb8 widgetColorBeforePicking{0, 0, 0};
};
