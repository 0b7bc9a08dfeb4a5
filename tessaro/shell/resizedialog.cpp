/*
 * Keeps the resize target twice: as whole pixels and as the value shown in the chosen unit at the
 * chosen resolution. Edits in the size boxes flow through toPixels into the pixel size, while a
 * unit switch or a reset flows back through toShown. Slots that write to a box block its signals
 * where the matching slot would otherwise answer and overwrite the result. Manual changes move the
 * preset box to its last entry, and a preset fills unit, size and pixels together. The public
 * result fields change only in storeSettings, which the confirm button runs before accepting.
 */
#include "shell/resizedialog.h"
#include "ui_resizedialog.h"

#include "app/logcolors.h"
#include "gui/itemdelegates.h"

#include <QDebug>
#include <QFile>
#include <QSignalBlocker>

#include <algorithm>

namespace {

const char *const kPresetsFile = "resizePresets/resizePresets.txt";

// The shipped preset names, translated in the dialog's context.
const char *const kPresetNames[] = {
    QT_TRANSLATE_NOOP("ResizeDialog", "Further processing"),
    QT_TRANSLATE_NOOP("ResizeDialog", "Print"),
    QT_TRANSLATE_NOOP("ResizeDialog", "Viewing on the FHD monitor"),
    QT_TRANSLATE_NOOP("ResizeDialog", "Viewing on the HQD monitor"),
    QT_TRANSLATE_NOOP("ResizeDialog", "Viewing on the 4k monitor"),
    QT_TRANSLATE_NOOP("ResizeDialog", "Social networks"),
};

// An index outside the table, such as -1 from an empty combo box, gives 0 decimals.
int decimalsOf(int unit)
{
    static const int decimals[] = {0, 1, 2, 2, 2};
    return unit >= 0 && unit < 5 ? decimals[unit] : 0;
}

// Matching is exact and case-sensitive; "sm" selects centimetres, and an unknown token falls
// through to pixels.
int unitOfToken(const QString &token)
{
    if (token == QLatin1String("mm"))
        return ResizeDialog::Millimeters;
    if (token == QLatin1String("sm"))
        return ResizeDialog::Centimeters;
    if (token == QLatin1String("inch"))
        return ResizeDialog::Inches;
    if (token == QLatin1String("%"))
        return ResizeDialog::Percent;
    return ResizeDialog::Pixels;
}

} // namespace

ResizeDialog::ResizeDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::ResizeDialog)
{
    // The table is there for the translation tools to collect its strings; this marks it as used.
    Q_UNUSED(kPresetNames)
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->label->setText(ui->unitsComboBox->currentText());
    for (QComboBox *box : {ui->presetComboBox, ui->unitsComboBox, ui->interpolationComboBox, ui->sharpnessComboBox})
        box->setItemDelegate(new ComboBoxPopupItemDelegate(box));
    for (QPushButton *button : {ui->resetSizeButton, ui->resetDpiButton}) {
        QFont font = button->font();
        font.setPixelSize(16);
        button->setFont(font);
    }
    readPresets();
    ui->resetDpiButton->hide();
    ui->resetSizeButton->hide();
    const QString lineStyle = QStringLiteral("QFrame[frameShape=\"4\"],\nQFrame[frameShape=\"5\"]{\n"
                                             "border-image: transparent;\nbackground: rgb(110, 110, 110);}");
    for (QFrame *line : {ui->line, ui->line_2, ui->line_3})
        line->setStyleSheet(lineStyle);
}

ResizeDialog::~ResizeDialog()
{
    delete ui;
}

// At 300 dpi, 3000 pixels are 10 inches, shown as 254 mm. Percent is measured against the photo's
// own side, so the caller must say which side it converts.
double ResizeDialog::toShown(int pixels, int unit, bool isWidth) const
{
    const double d = ui->dpiSpinBox->value();
    const double size = isWidth ? imageWidth : imageHeight;
    switch (unit) {
    case Millimeters:
        return float(pixels / d * 25.4);
    case Centimeters:
        return float(pixels / d * 2.54);
    case Inches:
        return pixels / d;
    case Percent:
        return pixels / size * 100.0;
    default:
        return pixels;
    }
}

// The result is truncated, not rounded. Narrowing to float first absorbs tiny double errors:
// 2999.9999999 becomes 3000 before the cut instead of 2999.
int ResizeDialog::toPixels(double shown, int unit, bool isWidth) const
{
    const double v = float(shown);
    const double d = float(ui->dpiSpinBox->value());
    const double size = isWidth ? imageWidth : imageHeight;
    switch (unit) {
    case Millimeters:
        return int(float(v * d / 25.4));
    case Centimeters:
        return int(float(v * d / 2.54));
    case Inches:
        return int(float(v * d));
    case Percent:
        return int(float(v * size / 100.0));
    default:
        return int(v);
    }
}

void ResizeDialog::selectCustom()
{
    // With presets loaded, this index equals presets.size(), so the preset slot returns early and
    // the size just set stays untouched.
    ui->presetComboBox->setCurrentIndex(ui->presetComboBox->count() - 1);
}

void ResizeDialog::setImageSize(int width, int height, int dpi)
{
    // A zero side would divide every aspect and percent conversion by zero.
    imageWidth = pixelWidth = std::max(1, width);
    imageHeight = pixelHeight = std::max(1, height);
    imageDpi = dpi > 0 ? dpi : 300;
    // The resolution goes in before the reset, because toShown reads it from this box.
    ui->dpiSpinBox->setValue(imageDpi);
    on_resetSizeButton_clicked();
    updateDecimals();
}

void ResizeDialog::updateDecimals()
{
    const int unitIndex = ui->unitsComboBox->currentIndex();
    if (unitIndex < 0)
        return;
    // Changing the decimals rounds the shown value again, which could emit valueChanged and
    // recompute the pixel size from the rounded number.
    const QSignalBlocker blockW(ui->wSpinBox);
    const QSignalBlocker blockH(ui->hSpinBox);
    ui->wSpinBox->setDecimals(decimalsOf(unitIndex));
    ui->hSpinBox->setDecimals(decimalsOf(unitIndex));
}

void ResizeDialog::storeSettings()
{
    static const int interpolations[] = {1, 3, 5, 6};
    static const int sharpens[] = {0, 50, 100, 200};
    // Each combo index picks its code from the table, so the order of entries must match; with no
    // selection the previous value stays.
    const int i = ui->interpolationComboBox->currentIndex();
    if (i >= 0 && i < 4)
        interpolation = interpolations[i];
    const int s = ui->sharpnessComboBox->currentIndex();
    if (s >= 0 && s < 4)
        sharpen = sharpens[s];
    // Stored in the shown unit, not in pixels; unit and dpi are needed to interpret them.
    width = float(ui->wSpinBox->value());
    height = float(ui->hSpinBox->value());
    unit = ui->unitsComboBox->currentIndex();
    dpi = ui->dpiSpinBox->value();
}

void ResizeDialog::readPresets()
{
    ui->presetComboBox->clear();
    presets.clear();
    QFile file(QString::fromLatin1(kPresetsFile));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << LogColor::Warning << "cant open" << file.fileName();
        return;
    }
    presets = parsePresets(QString::fromUtf8(file.readAll()));
    {
        // The first item added to an empty box becomes current; unblocked, that would apply the
        // first preset while the dialog is being filled.
        const QSignalBlocker block(ui->presetComboBox);
        for (const ResizePreset &preset : qAsConst(presets))
            ui->presetComboBox->addItem(preset.name);
    }
    ui->presetComboBox->addItem(tr("Custom..."));
}

// "15 sm Print" gives value 15, centimetres and the name "Print"; further spaces stay in the name.
// Empty parts are kept, so a doubled space after the value makes the unit token empty, which means
// pixels. A value that is no number becomes 0.
QVector<ResizePreset> ResizeDialog::parsePresets(const QString &text)
{
    QVector<ResizePreset> result;
    QString all = text;
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = all.split(QLatin1Char('\n'));
    // A closing line break ends the last line; it starts no empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString &line : qAsConst(lines)) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        if (parts.size() < 3) {
            qDebug().noquote() << LogColor::Warning << "wrong format:" << line;
            continue;
        }
        ResizePreset preset;
        preset.value = parts.at(0).toFloat();
        preset.unit = unitOfToken(parts.at(1));
        const QString name = parts.mid(2).join(QLatin1Char(' '));
        preset.name = QCoreApplication::translate("ResizeDialog", name.toUtf8().constData());
        result.append(preset);
    }
    return result;
}

void ResizeDialog::on_completeButton_clicked()
{
    storeSettings();
    accept();
}

void ResizeDialog::on_cancelButton_clicked()
{
    reject();
}

void ResizeDialog::on_resetDpiButton_clicked()
{
    ui->dpiSpinBox->setValue(imageDpi);
}

void ResizeDialog::on_unitsComboBox_currentIndexChanged(int index)
{
    // Precision comes first, since setValue rounds to the current decimals: 6.67 inches would turn
    // into 7 under the pixel setting.
    updateDecimals();
    {
        const QSignalBlocker blockW(ui->wSpinBox);
        const QSignalBlocker blockH(ui->hSpinBox);
        // Converting from the stored pixels, not from the old shown value, keeps repeated unit
        // switches from adding up rounding errors.
        ui->wSpinBox->setValue(toShown(pixelWidth, index, true));
        ui->hSpinBox->setValue(toShown(pixelHeight, index, false));
    }
    selectCustom();
}

void ResizeDialog::on_wSpinBox_valueChanged(double value)
{
    const int u = ui->unitsComboBox->currentIndex();
    if (ui->lockButton->isChecked()) {
        // Without the block, the two size slots would keep answering each other. For a 6000x4000
        // photo, a width of 3000 sets the height to 2000.
        const QSignalBlocker block(ui->hSpinBox);
        if (u == Percent)
            ui->hSpinBox->setValue(ui->wSpinBox->value());
        else
            ui->hSpinBox->setValue(value * imageHeight / imageWidth);
        // Read back from the box, so the pixels match the rounded value on display.
        pixelHeight = toPixels(ui->hSpinBox->value(), u, false);
    }
    pixelWidth = toPixels(ui->wSpinBox->value(), u, true);
    selectCustom();
}

void ResizeDialog::on_hSpinBox_valueChanged(double value)
{
    const int u = ui->unitsComboBox->currentIndex();
    if (ui->lockButton->isChecked()) {
        const QSignalBlocker block(ui->wSpinBox);
        if (u == Percent)
            ui->wSpinBox->setValue(ui->hSpinBox->value());
        else
            ui->wSpinBox->setValue(value * imageWidth / imageHeight);
        pixelWidth = toPixels(ui->wSpinBox->value(), u, true);
    }
    pixelHeight = toPixels(ui->hSpinBox->value(), u, false);
    selectCustom();
}

void ResizeDialog::on_lockButton_clicked()
{
    // Signals stay on here: a changed height runs its slot, which updates pixelHeight and, with
    // the lock checked, derives the width again.
    if (ui->unitsComboBox->currentIndex() == Percent)
        ui->hSpinBox->setValue(ui->wSpinBox->value());
    else
        ui->hSpinBox->setValue(ui->wSpinBox->value() * double(float(double(imageHeight) / imageWidth)));
}

void ResizeDialog::on_resetSizeButton_clicked()
{
    const int u = ui->unitsComboBox->currentIndex();
    ui->wSpinBox->setValue(toShown(imageWidth, u, true));
    ui->hSpinBox->setValue(toShown(imageHeight, u, false));
    // The slots run by setValue may have stored rounded sizes: 1000 pixels at 300 dpi show as 3.33
    // inches, which convert back to 999. Assigning last restores the exact size.
    pixelWidth = imageWidth;
    pixelHeight = imageHeight;
    selectCustom();
}

void ResizeDialog::on_presetComboBox_currentIndexChanged(int index)
{
    if (index < 0 || index >= presets.size())
        return;
    const ResizePreset &preset = presets.at(index);
    // A preset's value is the height; the width follows the photo's aspect. For 6000x4000 at 300
    // dpi, 15 cm gives 22.5 cm of width, or 2657x1771 pixels.
    const double h = preset.value;
    const double w = preset.unit == Percent ? h : h * imageWidth / imageHeight;
    pixelWidth = toPixels(w, preset.unit, true);
    pixelHeight = toPixels(h, preset.unit, false);
    {
        // The unit slot would refill both boxes and switch the preset box to its last entry,
        // losing the choice just made.
        const QSignalBlocker block(ui->unitsComboBox);
        ui->unitsComboBox->setCurrentIndex(preset.unit);
        ui->label->setText(ui->unitsComboBox->currentText());
    }
    updateDecimals();
    // Blocked to the end of the function, so the pixels computed from the unrounded preset survive
    // and the preset stays selected.
    const QSignalBlocker blockW(ui->wSpinBox);
    const QSignalBlocker blockH(ui->hSpinBox);
    ui->wSpinBox->setValue(w);
    ui->hSpinBox->setValue(h);
}
