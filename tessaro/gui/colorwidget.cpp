/*
 * Keeps a picker, a swatch and three spin boxes on one colour. A change from a control or from
 * setColor() goes through showColor(), which cuts the connections, updates the other controls,
 * reconnects and emits colorChanged once. The picker holds the current colour, which color()
 * reads.
 */
#include "gui/colorwidget.h"

#include "ui_colorwidget.h"

ColorWidget::ColorWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ColorWidget)
{
    ui->setupUi(this);
    ui->color->setGridSize(1, 1);
    ui->colorPicker->setFieldLeft(0);
    connectControls();
}

ColorWidget::~ColorWidget()
{
    delete ui;
}

void ColorWidget::connectControls()
{
    const auto spinChanged = QOverload<int>::of(&QSpinBox::valueChanged);
    // The assignment replaces the stored handles, so the old connections must be cut first;
    // otherwise signals would arrive twice and the first set could no longer be cut.
    m_connections = {
        connect(ui->colorPicker, &ColorPicker::colorChanged, this, &ColorWidget::colorPickerChanged),
        connect(ui->rSpinBox, spinChanged, this, &ColorWidget::fromRgbSpinBox),
        connect(ui->gSpinBox, spinChanged, this, &ColorWidget::fromRgbSpinBox),
        connect(ui->bSpinBox, spinChanged, this, &ColorWidget::fromRgbSpinBox),
    };
}

void ColorWidget::disconnectControls()
{
    for (const QMetaObject::Connection &c : qAsConst(m_connections))
        disconnect(c);
    m_connections.clear();
}

void ColorWidget::showRgb(rgb8 color)
{
    ui->rSpinBox->setValue(color.r);
    ui->gSpinBox->setValue(color.g);
    ui->bSpinBox->setValue(color.b);
}

rgb8 ColorWidget::color() const
{
    return ui->colorPicker->color();
}

void ColorWidget::showColor(rgb8 color, Source source)
{
    // Without the cut, going from black to white would report 255, 0, 0 as soon as the red box was
    // set.
    disconnectControls();
    // Setting the picker from its own colour would recompute its hue, which a grey does not have.
    if (source != Source::Picker)
        ui->colorPicker->setColor(color);
    ui->color->setCellColor(0, 0, color);
    if (source != Source::RgbBoxes)
        showRgb(color);
    connectControls();
    emit colorChanged(color);
}

void ColorWidget::setColor(rgb8 color)
{
    showColor(color, Source::Caller);
}

void ColorWidget::colorPickerChanged(rgb8 color)
{
    showColor(color, Source::Picker);
}

void ColorWidget::fromRgbSpinBox(int)
{
    showColor(rgb8{quint8(ui->rSpinBox->value()), quint8(ui->gSpinBox->value()), quint8(ui->bSpinBox->value())},
              Source::RgbBoxes);
}
