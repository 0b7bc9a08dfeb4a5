/*
 * Carries the geometry values between the controls and a preset. An edit by hand ends in
 * valueChanged, after which readPreset() yields the new state; setPreset() works in silence, so
 * cancel() and reset() emit the signal themselves, once for the whole set. backupPreset() has to
 * run before the first edit, because Cancel restores that copy and the usage reports are given it.
 */
#include "panels/geometrywidget.h"
#include "ui_geometrywidget.h"

#include <QScrollBar>

#include <cmath>

#include "presets/document.h"
#include "engine/engine.h"
#include "gui/frameoutline.h"
#include "panels/usagereport.h"

namespace {

// Tenths of a degree. Rounded: a float tenth such as 0.7 is stored as 0.69999999, and truncating
// it would turn the angle read back from the slider into 0.6.
int angleToSlider(float angle)
{
    // For example -1.3 becomes -13; lround treats both turning directions alike.
    return int(std::lround(angle * 10.0f));
}

} // namespace

GeometryWidget::GeometryWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::GeometryWidget)
{
    // setupUi also connects the on_ slots by name, so a button's usage report runs ahead of what
    // is connected to the same click below.
    ui->setupUi(this);
    ui->header->setText(tr("Geometry"));

    connect(ui->resetBatton, &ClickableLabel::clicked, this, &GeometryWidget::reset);
    connect(ui->completeButton, &QPushButton::clicked, this, &GeometryWidget::completeButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &GeometryWidget::cancel);
    for (QCheckBox *box : {ui->constrainCropCheckBox, ui->flipHButton, ui->flipVButton,
                           ui->showGridCheckBox})
        connect(box, &QCheckBox::toggled, this, &GeometryWidget::valueChanged);
    // The rotation slider is left out: its own slot emits valueChanged after matching the spin
    // box, and a connection here would emit it twice.
    for (QSlider *slider : {static_cast<QSlider *>(ui->distortionSlider),
                            static_cast<QSlider *>(ui->hSlider), static_cast<QSlider *>(ui->vSlider),
                            static_cast<QSlider *>(ui->aspectSlider)})
        connect(slider, &QSlider::valueChanged, this, &GeometryWidget::valueChanged);
    // The arrow does not click the Apply button, so it repeats both steps in the same order:
    // report, then close.
    connect(ui->header, &Header::arrowButtonClicked, this, [this] {
        on_completeButton_clicked();
        emit completeButtonClicked();
    });
    connect(this, &GeometryWidget::setQuestionLink, ui->header, &Header::setQuestionLink);
}

GeometryWidget::~GeometryWidget()
{
    delete ui;
}

void GeometryWidget::readPreset(Preset &preset)
{
    GeometryPreset &g = preset.geometryPreset;
    // The slider counts tenths of a degree, so 7 is read as 0.7; an integer divisor would drop the
    // fraction.
    g.angle = ui->rotateSlider->value() / 10.0f;
    g.constrainCrop = ui->constrainCropCheckBox->isChecked();
    g.distortion = ui->distortionSlider->value();
    g.flipHorizontal = ui->flipHButton->isChecked();
    g.flipVertical = ui->flipVButton->isChecked();
    g.horizontal = ui->hSlider->value();
    g.showGrid = ui->showGridCheckBox->isChecked();
    g.vertical = ui->vSlider->value();
    g.aspect = ui->aspectSlider->value();
}

void GeometryWidget::setPreset(const Preset &preset)
{
    const GeometryPreset &g = preset.geometryPreset;
    // Only the panel's own signals are blocked. The sliders still signal, so the rotation spin box
    // follows its slider. The earlier state is put back at the end, for a caller that had already
    // blocked the panel.
    const bool wasBlocked = blockSignals(true);
    ui->rotateSlider->setValue(angleToSlider(g.angle));
    ui->constrainCropCheckBox->setChecked(g.constrainCrop);
    ui->distortionSlider->setValue(g.distortion);
    ui->flipHButton->setChecked(g.flipHorizontal);
    ui->flipVButton->setChecked(g.flipVertical);
    ui->hSlider->setValue(g.horizontal);
    ui->showGridCheckBox->setChecked(g.showGrid);
    ui->vSlider->setValue(g.vertical);
    ui->aspectSlider->setValue(g.aspect);
    blockSignals(wasBlocked);
}

void GeometryWidget::setDefault(const Preset &preset)
{
    const GeometryPreset &g = preset.geometryPreset;
    ui->distortionSlider->setDefaultValue(g.distortion);
    ui->vSlider->setDefaultValue(g.vertical);
    ui->hSlider->setDefaultValue(g.horizontal);
    // The default is in slider units too: 1.5 degrees is set as 15.
    ui->rotateSlider->setDefaultValue(angleToSlider(g.angle));
    ui->aspectSlider->setDefaultValue(g.aspect);
}

// Without a document the earlier copy stays.
void GeometryWidget::backupPreset()
{
    if (const Document *doc = Engine::instance()->currentDocument())
        m_backup = doc->preset;
}

void GeometryWidget::cancelOnHistoryRestore()
{
    on_cancelButton_clicked();
    cancel();
}

void GeometryWidget::cancel()
{
    setPreset(m_backup);
    emit valueChanged();
    emit completeButtonClicked();
}

// The opening copy is not touched, so Cancel still returns to the values from before a reset.
void GeometryWidget::reset()
{
    setPreset(Preset());
    emit valueChanged();
}

void GeometryWidget::on_rotateSlider_valueChanged(int value)
{
    // Unblocked, the spin box would run its own slot, which writes the slider again and emits a
    // second valueChanged.
    const bool blocked = ui->rotateSpinBox->blockSignals(true);
    ui->rotateSpinBox->setValue(value / 10.0);
    ui->rotateSpinBox->blockSignals(blocked);
    emit valueChanged();
}

void GeometryWidget::on_rotateSpinBox_valueChanged(double arg1)
{
    const bool blocked = ui->rotateSlider->blockSignals(true);
    ui->rotateSlider->setValue(int(arg1 * 10));
    ui->rotateSlider->blockSignals(blocked);
    emit valueChanged();
}

void GeometryWidget::on_completeButton_clicked()
{
    PanelUsage::reportTool(QStringLiteral("Geometry"), QStringLiteral("Apply"), m_backup);
}

void GeometryWidget::on_cancelButton_clicked()
{
    PanelUsage::reportTool(QStringLiteral("Geometry"), QStringLiteral("Cancel"), m_backup);
}

void GeometryWidget::highlight(QWidget *from, QWidget *to)
{
    FrameOutline::highlight(from, to, 0);
    // Leaves 30 pixels above the label: y 210 scrolls to 180, while y 10 gives -20, which the
    // scroll bar limits to its minimum.
    ui->scrollArea->verticalScrollBar()->setValue(from->y() - 30);
}

void GeometryWidget::highlightDistortion()
{
    highlight(ui->distortionLabel, ui->distortionSpinBox);
}

void GeometryWidget::highlightPerspective()
{
    highlight(ui->verticalLabel, ui->hSpinBox);
}

void GeometryWidget::highlightAspect()
{
    highlight(ui->aspectLabel, ui->aspectSpinBox);
}

void GeometryWidget::highlightFlip()
{
    highlight(ui->flipLabel, ui->flipVButton);
}

void GeometryWidget::highlightFlipHorizontal()
{
    highlight(ui->flipHButton, ui->flipHButton);
}

void GeometryWidget::highlightFlipVertical()
{
    highlight(ui->flipVButton, ui->flipVButton);
}
