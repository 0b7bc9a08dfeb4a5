/*
 * Writes a colour's components as numbers into the labels of a form that the widget owns and
 * deletes.
 */
#include "gui/pixelinfowidget.h"

#include <QColor>

#include "ui_pixelinfowidget.h"

PixelInfoWidget::PixelInfoWidget(QWidget *parent)
    : QWidget(parent, Qt::WindowFlags())
    , ui(new Ui::PixelInfoWidget)
{
    ui->setupUi(this);
}

PixelInfoWidget::~PixelInfoWidget()
{
    delete ui;
}

void PixelInfoWidget::setColor(const QColor &color)
{
    // Qt returns -1 as the hue of a grey.
    const int hue = color.hslHue();
    ui->rLabel->setText(QString::number(color.red()));
    ui->gLabel->setText(QString::number(color.green()));
    ui->bLabel->setText(QString::number(color.blue()));
    ui->hLabel->setText(QString::number(hue < 0 ? 0 : hue));
    // Both values run from 0 to 255 and the cast truncates: 128 is 50.2 percent and shows 50, 254
    // shows 99.
    ui->sLabel->setText(QString::number(int(color.hslSaturation() / 255.0 * 100.0)));
    ui->lLabel->setText(QString::number(int(color.lightness() / 255.0 * 100.0)));
}

void PixelInfoWidget::clear()
{
    ui->rLabel->clear();
    ui->gLabel->clear();
    ui->bLabel->clear();
    ui->hLabel->clear();
    ui->sLabel->clear();
    ui->lLabel->clear();
}
