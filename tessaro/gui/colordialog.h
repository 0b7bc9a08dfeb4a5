#pragma once
// The program's own modal colour-choosing window: a fixed main palette, a custom palette kept in
// the settings store, a saturation/value field with a hue bar, a swatch, and spin boxes for hue,
// saturation and brightness and for red, green and blue. Every change is announced at once through
// colorChanged, so the caller's colour follows the user live; Cancel announces the opening colour.

#include <QByteArray>
#include <QDialog>
#include <QMetaObject>
#include <QVector>
#include <array>

#include "presets/rgb8.h"

namespace Ui {
class ColorDialog;
}

// The custom palette as stored under "customColors" in the group "ColorDialog": a ring of 20 slots
// filled in order, overwriting the oldest. Stored form: byte 0 the number of stored colours (written
// as 20), byte 1 the slot the next colour goes to, then 20 colours as red, green, blue bytes.
struct CustomColors {
    static constexpr int Count = 20;
    static constexpr int StoredSize = 2 + 3 * Count;

    std::array<rgb8, Count> colors; // white where nothing is stored
    int next = 0;                   // slot the next added colour goes to

    CustomColors();
    // A value too short for the colours it claims, or claiming more than 20, reads as no custom
    // colours at all rather than as bytes from beyond its end.
    static CustomColors fromBytes(const QByteArray &bytes);
    // Writes bytes 0 to 61 over `bytes`, growing it to 62 when shorter; later bytes are kept.
    void writeTo(QByteArray &bytes) const;
};

class ColorDialog : public QDialog {
    Q_OBJECT
public:
    explicit ColorDialog(QWidget *parent = nullptr);
    ~ColorDialog() override;

    // Shows the colour in every control (announcing it once) and shows the dialog. Cancel comes
    // back to this colour.
    void openWithColor(rgb8 color);

signals:
    void colorChanged(rgb8 color);

public slots:
    void accept() override;
    void reject() override;
    void paletteColorChanged(rgb8 color);
    void colorPickerChanged(rgb8 color);
    void fromRgbSpinBox(int);
    void fromHsvSpinBox(int);
    void on_addColorButton_clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The controls update one another only through these connections; they are cut while the
    // dialog itself sets controls, so no change of its own calls back into it.
    void connectControls();
    void disconnectControls();
    // Shows the colour in every control but the one it came from, then announces it.
    enum class Source { Palette, Picker, RgbBoxes, HsvBoxes };
    void showColor(rgb8 color, Source source);
    void showRgb(rgb8 color);
    void showHsv(rgb8 color);
    void setSwatch(rgb8 color);
    void fillMainPalette();
    void loadCustomPalette();

    Ui::ColorDialog *ui;
    rgb8 m_openingColor;
    QVector<QMetaObject::Connection> m_connections;
};
