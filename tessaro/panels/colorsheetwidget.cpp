/*
 * Paints three fixed swatches where the form's frames c1 to c3 lie, and turns a press on one of
 * them into the chooser's colour. The chooser holds the current colour: color() and setColor()
 * pass straight through to it, and its valueChanged and closed signals are sent on as the panel's
 * own. Swatches and frames are paired by index, in painting and in hit testing alike, so both
 * lists must keep the same order.
 */
#include "panels/colorsheetwidget.h"

#include "gui/colordialog.h"
#include "ui_colorsheetwidget.h"

#include <QMouseEvent>
#include <QPainter>

const rgb8 ColorSheetWidget::swatchColors[3] = {{255, 255, 255}, {127, 127, 127}, {0, 0, 0}};
const QColor ColorSheetWidget::outlineColor(0, 0, 0, 200);

ColorSheetWidget::ColorSheetWidget(QWidget *parent) : QWidget(parent), ui(new Ui::ColorSheetWidget)
{
    ui->setupUi(this);
    connect(ui->colorWidget, &ColorChooserWidget::valueChanged, this, &ColorSheetWidget::valueChanged);
    connect(ui->colorWidget, &ColorChooserWidget::closed, this, &ColorSheetWidget::closed);
}

ColorSheetWidget::~ColorSheetWidget()
{
    delete ui;
}

rgb8 ColorSheetWidget::color() const
{
    return ui->colorWidget->color();
}

void ColorSheetWidget::setColor(rgb8 color)
{
    ui->colorWidget->setColor(color);
    ui->colorWidget->update();
}

void ColorSheetWidget::on_colorButton_clicked()
{
    ui->colorWidget->open();
}

void ColorSheetWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QFrame *frames[3] = {ui->c1, ui->c2, ui->c3};
    for (int i = 0; i < 3; ++i) {
        const QRect r = frames[i]->geometry();
        const rgb8 &c = swatchColors[i];
        painter.fillRect(r, QColor(c.r, c.g, c.b, 255));
        painter.setPen(QPen(outlineColor, 1));
        painter.drawRect(r);
    }
}

void ColorSheetWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->localPos().toPoint();
    const QFrame *frames[3] = {ui->c1, ui->c2, ui->c3};
    for (int i = 0; i < 3; ++i) {
        if (frames[i]->geometry().contains(at)) {
            ui->colorWidget->setColor(swatchColors[i]);
            ui->colorWidget->update();
            // Setting the chooser's colour is silent, so the click is announced here; a press
            // outside the frames changes nothing.
            emit valueChanged();
            return;
        }
    }
}
