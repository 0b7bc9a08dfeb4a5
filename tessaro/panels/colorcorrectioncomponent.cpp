/*
 * Builds eight slider and spin box pairs, keeps the two controls of each pair equal, and lists
 * them by row index for the owning panel.
 */
#include "panels/colorcorrectioncomponent.h"
#include "ui_colorcorrectioncomponent.h"

#include <QDebug>

ColorCorrectionComponent::ColorCorrectionComponent(QWidget *parent)
    : QWidget(parent), ui(new Ui::ColorCorrectionComponent)
{
    ui->setupUi(this);
    const QPair<QSlider *, QSpinBox *> pairs[] = {
        {ui->slider_0, ui->spinBox_0}, {ui->slider_1, ui->spinBox_1}, {ui->slider_2, ui->spinBox_2},
        {ui->slider_3, ui->spinBox_3}, {ui->slider_4, ui->spinBox_4}, {ui->slider_5, ui->spinBox_5},
        {ui->slider_6, ui->spinBox_6}, {ui->slider_7, ui->spinBox_7}};
    // Each side sets the other; the echo stops there because setValue with an unchanged value
    // emits nothing.
    for (const auto &pair : pairs) {
        connect(pair.first, &QSlider::valueChanged, pair.second, &QSpinBox::setValue);
        connect(pair.second, qOverload<int>(&QSpinBox::valueChanged), pair.first,
                &QSlider::setValue);
    }
    // Looked up by name: the label names do not follow the row order.
    for (int i = 0; i < 8; ++i) {
        // A control that is not found is appended as null, so that index i still means row i in
        // both lists. Users of the lists therefore have to test each entry.
        sliders.append(findChild<Slider *>(QStringLiteral("slider_") + QString::number(i)));
        spinBoxes.append(findChild<QSpinBox *>(QStringLiteral("spinBox_") + QString::number(i)));
        if (!sliders.last())
            qCritical() << QStringLiteral("can't init slider[") + QString::number(i) + QLatin1Char(']');
        if (!spinBoxes.last())
            qCritical() << QStringLiteral("can't init spinBox[") + QString::number(i) + QLatin1Char(']');
    }
}

ColorCorrectionComponent::~ColorCorrectionComponent()
{
    delete ui;
}
