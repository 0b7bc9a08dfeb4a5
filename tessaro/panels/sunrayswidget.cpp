/*
 * Maps twelve sliders to the fields of the sun-rays preset and runs the tool's opening, reset and
 * cancel. The mapping rests on two lists, slidersOf and fieldsOf, walked by the same index when
 * values are read, shown or made defaults. The sun's position has no slider: enterTool finds it,
 * and cancel brings it back from the backup. The backup has to be taken by enterTool before cancel
 * can restore anything useful.
 */
#include "panels/sunrayswidget.h"
#include "tools/toolset.h"
#include "ui_sunrayswidget.h"

#include "app/busywait.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/usagereport.h"
#include "render/rays.h"
#include "tools/sunrays.h"

#include <QSignalBlocker>

namespace {

// The sliders in the order of the sun-rays fields.
QVector<Slider *> slidersOf(Ui::SunraysWidget *ui)
{
    // Must match fieldsOf entry for entry. Amount has to stay first, because
    // on_amountSlider_valueChanged skips index 0.
    return {ui->amountSlider,     ui->smoothSlider,     ui->lookSlider,       ui->numberSlider,
            ui->lengthSlider,     ui->raysTempSlider,   ui->radiusSlider,     ui->glowAmountSlider,
            ui->glowRadiusSlider, ui->sunTempSlider,    ui->penetrationSlider, ui->randomSlider};
}

// The pointers lead into the preset passed in, which must outlive their use; callers holding a
// const preset pass a local copy.
QVector<int *> fieldsOf(SunraysPreset &s)
{
    return {&s.amount,   &s.smooth,     &s.look,       &s.number,  &s.length,      &s.raysTemp,
            &s.radius,   &s.glowAmount, &s.glowRadius, &s.sunTemp, &s.penetration, &s.random};
}

} // namespace

SunraysWidget::SunraysWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::SunraysWidget),
      infoImage(QStringLiteral(":/styles/dark/resources/styles/dark/i.png"))
{
    // Connects the on_ slots by name before the connections below, so a click on Cancel is
    // reported before cancel restores the values and closes the tool.
    ui->setupUi(this);
    ui->info->setImage(&infoImage, QPoint(0, 0), true);
    connect(ui->resetBatton, &ClickableLabel::clicked, this, &SunraysWidget::reset);
    connect(ui->completeButton, &QPushButton::clicked, this, &SunraysWidget::completeButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &SunraysWidget::cancel);
    for (Slider *slider : slidersOf(ui))
        connect(slider, &QSlider::valueChanged, this, &SunraysWidget::valueChanged);
    ui->header->setText(tr("Sunrays", "name"));
    connect(ui->header, &Header::arrowButtonClicked, this, [this] { emit completeButtonClicked(); });
    connect(this, &SunraysWidget::setQuestionLink, ui->header, &Header::setQuestionLink);
    ui->label_2->hide();
}

SunraysWidget::~SunraysWidget()
{
    delete ui;
}

void SunraysWidget::readPreset(Preset &preset)
{
    const QVector<Slider *> sliders = slidersOf(ui);
    const QVector<int *> fields = fieldsOf(preset.sunraysPreset);
    for (int i = 0; i < sliders.size(); ++i)
        *fields[i] = sliders[i]->value();
}

void SunraysWidget::setPreset(const Preset &preset)
{
    // Silences the panel's own signals while the sliders still send theirs, so
    // on_amountSlider_valueChanged goes on updating the enabled states.
    const QSignalBlocker block(this);
    SunraysPreset shown = preset.sunraysPreset;
    const QVector<Slider *> sliders = slidersOf(ui);
    const QVector<int *> fields = fieldsOf(shown);
    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setValue(*fields[i]);
}

void SunraysWidget::setDefault(const Preset &preset)
{
    SunraysPreset defaults = preset.sunraysPreset;
    const QVector<Slider *> sliders = slidersOf(ui);
    const QVector<int *> fields = fieldsOf(defaults);
    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setDefaultValue(*fields[i]);
}

void SunraysWidget::enterTool()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    // Taken before the amount is raised, so cancelling a tool opened at amount 0 returns to 0 and
    // not to 60.
    backup = doc->preset;
    if (ui->amountSlider->value() == 0)
        ui->amountSlider->setValue(60);
    // Raising the amount emits valueChanged, whose listeners may run any code, so the document is
    // fetched again.
    doc = engine->currentDocument();
    if (!doc)
        return;
    const SunraysPreset &current = doc->preset.sunraysPreset;
    // A position of exactly (0, 0) stands for a sun not yet placed; any other is kept.
    if (current.pos.x() == 0.0 && current.pos.y() == 0.0) {
        // A large photo's search runs aside with the window painting.
        const QImage photo = doc->preset.mainImg;
        // The search writes into a local copy, and the image is held by value, so neither depends
        // on the document during the wait. Afterwards the position alone is copied back.
        SunraysPreset found = current;
        BusyWait::aside([&] { RaysGenerator::findSunPosition(photo, found); });
        // Nothing closes the photo during the wait; should it have, the sun is not in the new one.
        if (engine->currentDocument() != doc)
            return;
        doc->preset.sunraysPreset.pos = found.pos;
    }
    if (Sunrays *tool = (m_tools ? m_tools->sunrays() : nullptr))
        tool->showMarker();
}

void SunraysWidget::cancel()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    setPreset(backup);
    // The sliders do not carry the sun's position, so the whole sun-rays part is put back in the
    // document, before valueChanged makes listeners look at it.
    doc->preset.sunraysPreset = backup.sunraysPreset;
    emit valueChanged();
    emit completeButtonClicked();
}

void SunraysWidget::reset()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    Preset initial = doc->initialPreset;
    // The opening's amount applies here too, so a reset leaves the rays visible. The sun stays
    // where it is, as setPreset touches the sliders alone.
    initial.sunraysPreset.amount = 60;
    setPreset(initial);
    emit valueChanged();
}

void SunraysWidget::on_completeButton_clicked()
{
    PanelUsage::reportTool(QStringLiteral("Sunrays"), QStringLiteral("Apply"), backup);
}

void SunraysWidget::on_cancelButton_clicked()
{
    PanelUsage::reportTool(QStringLiteral("Sunrays"), QStringLiteral("Cancel"), backup);
}

void SunraysWidget::on_amountSlider_valueChanged(int value)
{
    const bool on = value != 0;
    const QVector<Slider *> sliders = slidersOf(ui);
    // Starts at 1 so that the amount slider stays usable at 0; otherwise the user could not raise
    // it again.
    for (int i = 1; i < sliders.size(); ++i)
        sliders[i]->setEnabled(on);
    for (QSpinBox *box : {ui->highlightsSpinBox_7, ui->highlightsSpinBox_4, ui->highlightsSpinBox_5,
                          ui->highlightsSpinBox_6, ui->amountSpinBox, ui->amountSpinBox_3, ui->amountSpinBox_4,
                          ui->amountSpinBox_5, ui->amountSpinBox_2, ui->highlightsSpinBox, ui->highlightsSpinBox_2})
        box->setEnabled(on);
}
