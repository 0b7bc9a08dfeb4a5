#include "panels/colorcorrectionwidget.h"

#include "panels/basiccorrectionwidget.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

ColorCorrectionWidget::ColorCorrectionWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget(this);
    layout->addWidget(tabs);
    basicScrollArea = new QScrollArea;
    basicScrollArea->setObjectName(QStringLiteral("basicScrollArea"));
    basicScrollArea->setWidgetResizable(true);
    basic = new BasicCorrectionWidget;
    basicScrollArea->setWidget(basic);
    tabs->addTab(basicScrollArea, tr("Basic"));
    connect(basic, &BasicCorrectionWidget::valueChanged, this, &ColorCorrectionWidget::valueChanged);
}

void ColorCorrectionWidget::readPreset(Preset &preset)
{
    basic->readPreset(preset);
}

void ColorCorrectionWidget::setPreset(Preset &preset)
{
    basic->setPreset(preset);
}

void ColorCorrectionWidget::setDefault(Preset &preset)
{
    basic->setDefault(preset);
}

void ColorCorrectionWidget::scrollBasicTab(int value)
{
    basicScrollArea->verticalScrollBar()->setValue(value);
}
