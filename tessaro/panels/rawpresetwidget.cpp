/*
 * Offers presets as a grid of previews in a fixed-size dialog and builds a complete edit state in
 * `preset` from the chosen one. setPresets() fills the grid and applies the first entry at once,
 * so accepting without a click still has a result. A click applies another entry, and a double
 * click also accepts. `itemPresets` ties each list item to its preset and has to be emptied
 * together with the list. The document is only read here, and the outcome stays in `preset`.
 */
#include "panels/rawpresetwidget.h"
#include "ui_rawpresetwidget.h"

#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/drawwidget.h"
#include "gui/itemdelegates.h"

#include <QJsonObject>
#include <QListWidgetItem>

#include <cmath>

namespace {

int roundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}

} // namespace

RawPresetWidget::RawPresetWidget(QWidget *parent)
    : QDialog(parent), ui(new Ui::RawPresetWidget)
{
    // Also connects the on_..._clicked slots by name, so renaming a slot or its widget breaks the
    // link without a compile error.
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    // The fixed-size hint means nothing to Linux window managers: fix the size itself.
    setFixedSize(size());
    // The list doesn't take ownership of its delegate, so the destructor deletes it.
    delegate = new PreviewDelegate(nullptr);
    ui->listWidget->setItemDelegate(delegate);
    QFont header = ui->labelHeader->font();
    header.setPixelSize(14);
    ui->labelHeader->setFont(header);
    QFont small = ui->metadataLabel_3->font();
    small.setPixelSize(11);
    ui->metadataLabel_3->setFont(small);
    if (parent)
        setWindowTitle(parent->windowTitle());
    ui->labelHeader->setStyleSheet(QStringLiteral("color: rgb(235, 235, 235)"));
    ui->label->setStyleSheet(QStringLiteral("color: rgb(235, 235, 235)"));
    for (QLabel *label : {ui->metadataLabel, ui->metadataLabel_2, ui->metadataLabel_3})
        label->setStyleSheet(QStringLiteral("color: rgb(135, 135, 135)"));
}

RawPresetWidget::~RawPresetWidget()
{
    clearList();
    delete ui;
    delete delegate;
}

// Builds three lines of text from the tags that are present: FNumber 2.8 and ISOSpeedRatings 100
// give "f/2.8  ISO-100". A missing tag leaves out its part, and all three labels are rewritten, so
// nothing remains from an earlier photo.
void RawPresetWidget::setCameraInfo(const QMap<QString, QString> &info)
{
    QString camera;
    if (info.contains(QStringLiteral("Make")))
        camera += info.value(QStringLiteral("Make"));
    if (info.contains(QStringLiteral("Model")))
        camera += QLatin1Char(' ') + info.value(QStringLiteral("Model"));

    QString exposure;
    if (info.contains(QStringLiteral("FNumber")))
        exposure += QStringLiteral("f/") + info.value(QStringLiteral("FNumber"));
    if (info.contains(QStringLiteral("ExposureTime")))
        exposure += QStringLiteral("  ") + info.value(QStringLiteral("ExposureTime")) + tr("sec");
    if (info.contains(QStringLiteral("ISOSpeedRatings")))
        exposure += QStringLiteral("  ISO-") + info.value(QStringLiteral("ISOSpeedRatings"));
    if (info.contains(QStringLiteral("FocalLength")))
        exposure += QStringLiteral("  ") + info.value(QStringLiteral("FocalLength")) + tr("mm");

    QString shot;
    if (info.contains(QStringLiteral("Resolution")))
        shot += tr("Size: ") + info.value(QStringLiteral("Resolution"));
    if (info.contains(QStringLiteral("DateTime")))
        shot += QStringLiteral("  ") + tr("Date: ") + info.value(QStringLiteral("DateTime"));

    ui->metadataLabel->setText(camera);
    ui->metadataLabel_2->setText(exposure);
    ui->metadataLabel_3->setText(shot);
}

void RawPresetWidget::clearList()
{
    // takeItem() hands the item to the caller, who must delete it. The map is keyed by these
    // pointers, so it is cleared as well.
    while (ui->listWidget->count() > 0)
        delete ui->listWidget->takeItem(0);
    itemPresets.clear();
}

void RawPresetWidget::clear()
{
    clearList();
    preset = Preset();
}

void RawPresetWidget::setPresets(const QVector<Effect> &items)
{
    const int n = items.size();
    // An empty list leaves the earlier entries and `preset` in place.
    if (n == 0)
        return;
    clearList();
    // The first preview sets the icon size and the dialog's size for all of them.
    const QSize first = items.first().preview.size();
    ui->listWidget->setIconSize(first);
    ui->listWidget->setDragEnabled(false);
    const int offset = roundHalfUp(2.0 * dpiFactor);
    for (int i = 0; i < n; ++i) {
        const Effect &effect = items.at(i);
        if (i == 0)
            applyPreset(effect.preset);
        auto *item = new QListWidgetItem(effect.name);
        itemPresets.insert(item, effect.preset);
        auto *widget = new DrawWidget;
        widget->drawAsPixmap = true;
        // The loader may reload its list while the dialog lives: the tile keeps its own copy.
        widget->setImage(new QImage(effect.preview), QPoint(offset, offset), false);
        widget->ownsImage = true;
        // Previews are measured in device pixels: 300 wide at a factor of 1.5 shows as 200, and
        // the size hint adds 4 for the margin.
        const QSize shown(roundHalfUp(effect.preview.width() / dpiFactor),
                          roundHalfUp(effect.preview.height() / dpiFactor));
        widget->resize(shown);
        item->setSizeHint(shown + QSize(4, 4));
        // The item must be in the list before a widget can be set on it.
        ui->listWidget->addItem(item);
        ui->listWidget->setItemWidget(item, widget);
    }
    // Three previews to a row, rounded up: 7 entries need 3 rows. With previews 300 by 300 at a
    // factor of 1.5, two rows give a dialog of 641 by 543.
    const int rows = (n + 2) / 3;
    setFixedSize(int(first.width() * 3 / dpiFactor + 25 + 16),
                 int(first.height() * rows / dpiFactor + rows * 5 + 5 + 128));
}

void RawPresetWidget::applyPreset(const Preset &rawPreset)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    const QSize size = doc->images[DocumentImage::Source].size();
    QJsonObject json;
    rawPreset.effectToJson(json, size);
    // Each call starts from the document's edit state again, so clicking through several presets
    // doesn't pile them up.
    preset = doc->preset;
    preset.jsonToEffect(json, size);
    // Sharpening radii grow with the photo, and a width plus height of 5000 leaves them unchanged.
    // At 6000 by 4000 the factor is 2, so a radius of 1.5 becomes 3.
    const float factor = float(size.width() + size.height()) / 5000.0f;
    preset.unsharpMask.radius *= factor;
    for (RegionPreset &region : preset.graduatedPreset)
        region.unsharpMask.radius *= factor;
    // Comes last, so that it works from the scaled radii.
    preset.prepare();
}

void RawPresetWidget::on_listWidget_itemClicked(QListWidgetItem *item)
{
    auto it = itemPresets.constFind(item);
    if (it != itemPresets.constEnd())
        applyPreset(it.value());
}

void RawPresetWidget::on_listWidget_itemDoubleClicked(QListWidgetItem *item)
{
    // Applies the item first, so `preset` matches it when the dialog closes.
    on_listWidget_itemClicked(item);
    accept();
}

void RawPresetWidget::on_completeButton_clicked()
{
    accept();
}

void RawPresetWidget::on_cancelButton_clicked()
{
    // `preset` still holds the last applied entry after a cancel, so the caller has to go by the
    // dialog's result.
    reject();
}
