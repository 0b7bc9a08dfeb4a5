/*
 * Moves the five vignette values between the sliders and an edit state, and handles Apply, Cancel
 * and Reset. A slider movement leaves the panel as valueChanged, while loading a preset is silent,
 * so reset and cancel emit that signal themselves. setupUi connects the on_... slots by name
 * before the constructor adds its own connections, and Qt calls slots in connection order. A
 * button's usage report therefore reads the edit state before cancel puts the backup in place. The
 * backup has to be filled when the tool opens, since both cancel and the reports depend on it.
 */
#include "panels/vignettingwidget.h"
#include "ui_vignettingwidget.h"

#include "presets/document.h"
#include "engine/engine.h"
#include "gui/frameoutline.h"
#include "panels/usagereport.h"

#include <QScrollBar>
#include <QSignalBlocker>

VignettingWidget::VignettingWidget(QWidget *parent) : QWidget(parent), ui(new Ui::VignettingWidget)
{
    ui->setupUi(this);
    connect(ui->resetBatton, &ClickableLabel::clicked, this, &VignettingWidget::reset);
    connect(ui->completeButton, &QPushButton::clicked, this, &VignettingWidget::completeButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &VignettingWidget::cancel);
    // The casts give the list one element type, which the loop needs because the sliders are of a
    // class derived from QSlider.
    for (QSlider *slider : {static_cast<QSlider *>(ui->amountSlider), static_cast<QSlider *>(ui->featherSlider),
                            static_cast<QSlider *>(ui->midpointSlider), static_cast<QSlider *>(ui->roundnessSlider),
                            static_cast<QSlider *>(ui->highlightsSlider)})
        connect(slider, &QSlider::valueChanged, this, &VignettingWidget::valueChanged);
    ui->header->setText(tr("Vignetting"));
    // The arrow acts as Apply but does not click the button, so the report slot is called by hand,
    // before the signal that closes the tool.
    connect(ui->header, &Header::arrowButtonClicked, this, [this] {
        on_completeButton_clicked();
        emit completeButtonClicked();
    });
    connect(this, &VignettingWidget::setQuestionLink, ui->header, &Header::setQuestionLink);
}

VignettingWidget::~VignettingWidget()
{
    delete ui;
}

// Writes slider-backed members only; the record's h, s, threshold and imageAspect keep their
// values.
void VignettingWidget::readPreset(Preset &preset)
{
    VignettingPreset &v = preset.vignettingPreset;
    v.amount = ui->amountSlider->value();
    v.midpoint = ui->midpointSlider->value();
    v.roundness = ui->roundnessSlider->value();
    v.feather = ui->featherSlider->value();
    v.highlights = ui->highlightsSlider->value();
}

void VignettingWidget::setPreset(const Preset &preset)
{
    // Blocks the panel, not the sliders: their signals still reach on_amountSlider_valueChanged
    // and the rows are enabled correctly, but the forwarded valueChanged is swallowed.
    const QSignalBlocker block(this);
    const VignettingPreset &v = preset.vignettingPreset;
    ui->amountSlider->setValue(v.amount);
    ui->midpointSlider->setValue(v.midpoint);
    ui->roundnessSlider->setValue(v.roundness);
    ui->featherSlider->setValue(v.feather);
    ui->highlightsSlider->setValue(v.highlights);
}

void VignettingWidget::setDefault(const Preset &preset)
{
    const VignettingPreset &v = preset.vignettingPreset;
    ui->amountSlider->setDefaultValue(v.amount);
    ui->midpointSlider->setDefaultValue(v.midpoint);
    ui->roundnessSlider->setDefaultValue(v.roundness);
    ui->featherSlider->setDefaultValue(v.feather);
    ui->highlightsSlider->setDefaultValue(v.highlights);
}

// Without an open document the previous backup stays.
void VignettingWidget::backupPreset()
{
    if (const Document *doc = Engine::instance()->currentDocument())
        backup = doc->preset;
}

void VignettingWidget::reset()
{
    const Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    setPreset(doc->initialPreset);
    // setPreset was silent, so this single signal announces all five values at once.
    emit valueChanged();
}

void VignettingWidget::cancel()
{
    setPreset(backup);
    emit valueChanged();
    emit completeButtonClicked();
}

void VignettingWidget::on_amountSlider_valueChanged(int value)
{
    // An amount of -40 enables every row, 25 enables all but Highlights, and 0 disables them all.
    const bool on = value != 0;
    for (QWidget *w : {static_cast<QWidget *>(ui->midpointSlider), static_cast<QWidget *>(ui->midpointSpinBox),
                       static_cast<QWidget *>(ui->midpointLabel), static_cast<QWidget *>(ui->roundnessSlider),
                       static_cast<QWidget *>(ui->roundnessSpinBox), static_cast<QWidget *>(ui->roundnessLabel),
                       static_cast<QWidget *>(ui->featherSlider), static_cast<QWidget *>(ui->featherSpinBox),
                       static_cast<QWidget *>(ui->featherLabel)})
        w->setEnabled(on);
    const bool highlights = value < 0;
    for (QWidget *w : {static_cast<QWidget *>(ui->highlightsSlider), static_cast<QWidget *>(ui->highlightsSpinBox),
                       static_cast<QWidget *>(ui->highlightsLabel)})
        w->setEnabled(highlights);
}

void VignettingWidget::on_completeButton_clicked()
{
    PanelUsage::reportTool(QStringLiteral("Vignetting"), QStringLiteral("Apply"), backup);
}

void VignettingWidget::on_cancelButton_clicked()
{
    PanelUsage::reportTool(QStringLiteral("Vignetting"), QStringLiteral("Cancel"), backup);
}

void VignettingWidget::highlightAmount()
{
    FrameOutline::highlight(ui->amountLabel, ui->amountSpinBox, 0);
    // Mapped to the scrolled contents, the position does not depend on the current scroll offset.
    // A label at y = 200 scrolls to 170; a negative result is clamped by the scroll bar.
    const QPoint at = ui->amountLabel->mapTo(ui->scrollAreaWidgetContents, QPoint(0, 0));
    ui->scrollArea->verticalScrollBar()->setValue(at.y() - 30);
}
