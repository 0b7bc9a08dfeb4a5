/*
 * Lets the user pick a colour by picker, palette, RGB boxes or HSV boxes and keeps these in step.
 * Each input ends in showColor(), which silences the controls, updates the picker, swatch and
 * boxes, reconnects and emits colorChanged, so listeners follow live while the dialog is open.
 * Accepting sends the picker's colour once more; rejecting sends the colour the dialog was opened
 * with. Custom colours and window geometry are kept in QSettings, the colours packed into a byte
 * array by CustomColors.
 */
#include "gui/colordialog.h"

#include <QColor>
#include <QDebug>
#include <QHideEvent>
#include <QKeyEvent>
#include <QSettings>
#include <QShowEvent>
#include <QTimer>

#include "app/logcolors.h"
#include "app/windowgeometry.h"
#include "gui/gesturehook.h"
#include "ui_colordialog.h"

namespace {

// Keys of the stored settings: changing one of them orphans what users have already saved under
// it.
const char SettingsGroup[] = "ColorDialog";
const char CustomColorsKey[] = "customColors";
const char GeometryKey[] = "geometry";

const int MainColumns = 10;
const int MainRows = 8;
const int CustomColumns = 10;
const int CustomRows = 2;

const char *const MainPaletteColors[MainRows][MainColumns] = {
    {"#000000", "#434343", "#666666", "#999999", "#B7B7B7", "#CCCCCC", "#D9D9D9", "#EFEFEF", "#F3F3F3", "#FFFFFF"},
    {"#980000", "#FF0000", "#FF9900", "#FFFF00", "#00FF00", "#00FFFF", "#4A86E8", "#0000FF", "#9900FF", "#FF00FF"},
    {"#E6B8AF", "#F4CCCC", "#FCE5CD", "#FFF2CC", "#D9EAD3", "#D0E0E3", "#C9DAF8", "#CFE2F3", "#D9D2E9", "#EAD1DC"},
    {"#DD7E6B", "#EA9999", "#F9CB9C", "#FFE599", "#B6D7A8", "#A2C4C9", "#A4C2F4", "#9FC5E8", "#B4A7D6", "#D5A6BD"},
    {"#CC4125", "#E06666", "#F6B26B", "#FFD966", "#93C47D", "#76A5AF", "#6D9EEB", "#6FA8DC", "#8E7CC3", "#C27BA0"},
    {"#A61C00", "#CC0000", "#E69138", "#F1C232", "#6AA84F", "#45818E", "#3C78D8", "#3D85C6", "#674EA7", "#A64D79"},
    {"#85200C", "#990000", "#B45F06", "#BF9000", "#38761D", "#134F5C", "#1155CC", "#0B5394", "#351C75", "#741B47"},
    {"#5B0F00", "#660000", "#783F04", "#7F6000", "#274E13", "#0C343D", "#1C4587", "#073763", "#20124D", "#4C1130"},
};

const rgb8 White{255, 255, 255};

// Cancel records an undo step a moment later, so the restored colour and whatever the caller
// does in reply land in one step.
void queueHistoryStep(int ms)
{
    GestureHook::ended(ms);
}

} // namespace

CustomColors::CustomColors()
{
    colors.fill(White);
}

// Byte 0 holds the number of colours, byte 1 the slot to fill next, then come three bytes per
// colour. Two colours thus need 2 + 3 * 2 = 8 bytes. An empty or too short array, or a count above
// Count, yields the all-white default; with a smaller count the remaining slots stay white.
CustomColors CustomColors::fromBytes(const QByteArray &bytes)
{
    CustomColors result;
    if (bytes.isEmpty())
        return result;
    const int count = quint8(bytes.at(0));
    if (count > Count || bytes.size() < 2 + 3 * count)
        return result;
    // An index outside the array is ignored, because on_addColorButton_clicked() uses next as a
    // subscript unchecked.
    if (bytes.size() >= 2 && quint8(bytes.at(1)) < Count)
        result.next = quint8(bytes.at(1));
    for (int k = 0; k < count; ++k)
        result.colors[k] = rgb8{quint8(bytes.at(2 + 3 * k)), quint8(bytes.at(3 + 3 * k)), quint8(bytes.at(4 + 3 * k))};
    return result;
}

void CustomColors::writeTo(QByteArray &bytes) const
{
    // The array only ever grows here, so bytes behind the last colour of a longer stored array are
    // kept as they are.
    if (bytes.size() < StoredSize)
        bytes.resize(StoredSize);
    bytes[0] = char(Count);
    bytes[1] = char(next);
    for (int k = 0; k < Count; ++k) {
        bytes[2 + 3 * k] = char(colors[k].r);
        bytes[3 + 3 * k] = char(colors[k].g);
        bytes[4 + 3 * k] = char(colors[k].b);
    }
}

ColorDialog::ColorDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ColorDialog)
{
    ui->setupUi(this);
    setWindowFlags((windowFlags() | Qt::Dialog) & ~Qt::WindowContextHelpButtonHint);
    setModal(true);

    ui->mainPalette->setGridSize(MainColumns, MainRows);
    ui->customPalette->setGridSize(CustomColumns, CustomRows);
    ui->color->setGridSize(1, 1);

    connect(ui->okButton, &QPushButton::clicked, this, &ColorDialog::accept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &ColorDialog::reject);
    connectControls();
    fillMainPalette();
    loadCustomPalette();
}

ColorDialog::~ColorDialog()
{
    delete ui;
}

// Every connection that showColor() must silence belongs in this list. The OK and Cancel buttons
// are connected outside it and stay connected throughout.
void ColorDialog::connectControls()
{
    const auto spinChanged = QOverload<int>::of(&QSpinBox::valueChanged);
    m_connections = {
        connect(ui->colorPicker, &ColorPicker::colorChanged, this, &ColorDialog::colorPickerChanged),
        connect(ui->mainPalette, &ColorSheet::colorChanged, this, &ColorDialog::paletteColorChanged),
        connect(ui->customPalette, &ColorSheet::colorChanged, this, &ColorDialog::paletteColorChanged),
        connect(ui->rSpinBox, spinChanged, this, &ColorDialog::fromRgbSpinBox),
        connect(ui->gSpinBox, spinChanged, this, &ColorDialog::fromRgbSpinBox),
        connect(ui->bSpinBox, spinChanged, this, &ColorDialog::fromRgbSpinBox),
        connect(ui->hSpinBox, spinChanged, this, &ColorDialog::fromHsvSpinBox),
        connect(ui->sSpinBox, spinChanged, this, &ColorDialog::fromHsvSpinBox),
        connect(ui->vSpinBox, spinChanged, this, &ColorDialog::fromHsvSpinBox),
    };
}

void ColorDialog::disconnectControls()
{
    for (const QMetaObject::Connection &c : qAsConst(m_connections))
        disconnect(c);
    m_connections.clear();
}

void ColorDialog::showRgb(rgb8 color)
{
    ui->rSpinBox->setValue(color.r);
    ui->gSpinBox->setValue(color.g);
    ui->bSpinBox->setValue(color.b);
}

void ColorDialog::showHsv(rgb8 color)
{
    const QColor hsv = QColor(color.r, color.g, color.b).toHsv();
    ui->hSpinBox->setValue(hsv.hsvHue()); // a grey's -1 is clamped to 0 by the box
    // Scales 0..255 to percent and cuts the fraction: 128 shows as 50, 127 as 49.
    ui->sSpinBox->setValue(int(hsv.hsvSaturation() / 255.0 * 100.0));
    ui->vSpinBox->setValue(int(hsv.value() / 255.0 * 100.0));
}

void ColorDialog::setSwatch(rgb8 color)
{
    ui->color->setCellColor(0, 0, color);
}

void ColorDialog::showColor(rgb8 color, Source source)
{
    // Without this, setting the boxes one by one would call back into the dialog. Going from black
    // to (10, 20, 30), the first setValue() would make fromRgbSpinBox() read (10, 0, 0) and
    // announce that half-finished colour.
    disconnectControls();
    if (source != Source::Picker)
        ui->colorPicker->setColor(color);
    setSwatch(color);
    // The control the change came from keeps what the user did there (typed HSV stays as typed).
    if (source != Source::RgbBoxes)
        showRgb(color);
    // Writing back would alter what was typed: a value of 50 percent becomes 127 in
    // fromHsvSpinBox(), and 127 would be shown as 49.
    if (source != Source::HsvBoxes)
        showHsv(color);
    connectControls();
    emit colorChanged(color);
}

void ColorDialog::paletteColorChanged(rgb8 color)
{
    showColor(color, Source::Palette);
}

void ColorDialog::colorPickerChanged(rgb8 color)
{
    showColor(color, Source::Picker);
}

void ColorDialog::fromRgbSpinBox(int)
{
    showColor(rgb8{quint8(ui->rSpinBox->value()), quint8(ui->gSpinBox->value()), quint8(ui->bSpinBox->value())},
              Source::RgbBoxes);
}

void ColorDialog::fromHsvSpinBox(int)
{
    // Hue is passed on in degrees, while saturation and value go from percent back to 0..255,
    // again cutting the fraction. The hue has to stay below 360, or QColor returns an invalid
    // colour.
    const QColor rgb = QColor::fromHsv(ui->hSpinBox->value(), int(ui->sSpinBox->value() / 100.0 * 255.0),
                                       int(ui->vSpinBox->value() / 100.0 * 255.0), 255)
                           .toRgb();
    showColor(rgb8{quint8(rgb.red()), quint8(rgb.green()), quint8(rgb.blue())}, Source::HsvBoxes);
}

void ColorDialog::openWithColor(rgb8 color)
{
    // Kept for reject(). The next call already emits colorChanged, so listeners hear the opening
    // colour before the user has touched anything. show() returns at once; the outcome arrives
    // through the signals.
    m_openingColor = color;
    paletteColorChanged(color);
    show();
}

void ColorDialog::accept()
{
    // Sent before the base class closes the dialog and emits accepted, so listeners hold the final
    // colour by then.
    emit colorChanged(ui->colorPicker->color());
    QDialog::accept();
}

void ColorDialog::reject()
{
    // The opening colour is likewise restored before rejected is emitted.
    emit colorChanged(m_openingColor);
    queueHistoryStep(750);
    QDialog::reject();
}

void ColorDialog::keyPressEvent(QKeyEvent *event)
{
    // Only Escape and the keypad Enter act; Return is left alone so typing a value and pressing
    // Return in a spin box does not close the dialog.
    if (event->key() == Qt::Key_Escape)
        reject();
    else if (event->key() == Qt::Key_Enter)
        accept();
}

void ColorDialog::showEvent(QShowEvent *event)
{
    QSettings settings;
    settings.beginGroup(QLatin1String(SettingsGroup));
    if (settings.contains(QLatin1String(GeometryKey))) {
        // A stored geometry is only a wish: it is fitted to the screens, and a size they cannot
        // hold gives way to the dialog's own (cut to the screen, the window manager's frame would
        // push the buttons off the bottom edge), placed as the stored position allows.
        const QRect stored = settings.value(QLatin1String(GeometryKey)).toRect();
        QRect usable = usableWindowGeometry(stored, minimumSize());
        // Comparing with the stored size raised to the minimum keeps a mere enlargement to the
        // minimum size from counting as a cut.
        if (usable.isValid() && usable.size() != stored.size().expandedTo(minimumSize()))
            usable = usableWindowGeometry(QRect(stored.topLeft(), size()), minimumSize());
        if (usable.isValid())
            setGeometry(usable);
        else
            qDebug().noquote() << LogColor::Warning << "stored dialog geometry dropped:" << stored;
    }
    settings.endGroup();
    QDialog::showEvent(event);
}

void ColorDialog::hideEvent(QHideEvent *event)
{
    QSettings settings;
    settings.beginGroup(QLatin1String(SettingsGroup));
    // normalGeometry() gives the rectangle of the unmaximized window, so a maximized dialog does
    // not store the screen's size as its own.
    settings.setValue(QLatin1String(GeometryKey), normalGeometry());
    settings.endGroup();
    QDialog::hideEvent(event);
}

// setupUi() connects slots named in this pattern to the child of that name, so renaming the method
// would cut off the button.
void ColorDialog::on_addColorButton_clicked()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(SettingsGroup));
    // Read afresh from the settings, so colours added meanwhile by another dialog are not
    // overwritten with stale ones.
    QByteArray bytes = settings.value(QLatin1String(CustomColorsKey)).toByteArray();
    CustomColors custom = CustomColors::fromBytes(bytes);
    custom.colors[custom.next] = ui->colorPicker->color();
    // The slots form a ring: after the last one the index returns to 0 and the oldest colour is
    // replaced next.
    custom.next = (custom.next + 1) % CustomColors::Count;
    custom.writeTo(bytes);
    settings.setValue(QLatin1String(CustomColorsKey), bytes);
    settings.endGroup();
    loadCustomPalette();
}

void ColorDialog::fillMainPalette()
{
    for (int row = 0; row < MainRows; ++row) {
        for (int column = 0; column < MainColumns; ++column) {
            const QColor c{QLatin1String(MainPaletteColors[row][column])};
            ui->mainPalette->setCellColor(column, row, rgb8{quint8(c.red()), quint8(c.green()), quint8(c.blue())});
        }
    }
}

void ColorDialog::loadCustomPalette()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(SettingsGroup));
    const CustomColors custom = CustomColors::fromBytes(settings.value(QLatin1String(CustomColorsKey)).toByteArray());
    settings.endGroup();
    // Slots fill the grid row by row: k = 13 lands in column 3 of row 1.
    for (int k = 0; k < CustomColors::Count; ++k)
        ui->customPalette->setCellColor(k % CustomColumns, k / CustomColumns, custom.colors[k]);
}
