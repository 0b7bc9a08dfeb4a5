/*
 * Wires the retouch buttons to the page's signals, gives them their descriptions and keeps the
 * shared tool header in step with the page's visibility. Clicks are passed on signal to signal, so
 * nothing is decided or stored here.
 */
#include "panels/retouchwidget.h"
#include "ui_retouchwidget.h"

#include "app/globals.h"
#include "engine/engine.h"
#include "gui/toolheader.h"

RetouchWidget::RetouchWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RetouchWidget)
{
    ui->setupUi(this);

    connect(ui->spotRemovalButton, &QPushButton::clicked, this, &RetouchWidget::spotRemovalButtonClicked);
    connect(ui->adjustmentBrushButton, &QPushButton::clicked, this,
            &RetouchWidget::adjustmentBrushButtonClicked);
    connect(ui->graduatedFilterButton, &QPushButton::clicked, this,
            &RetouchWidget::graduatedFilterButtonClicked);
    connect(ui->healingBrushButton, &QPushButton::clicked, this, &RetouchWidget::healingBrushButtonClicked);
    connect(ui->radialFilterButton, &QPushButton::clicked, this, &RetouchWidget::radialBrushButtonClicked);
    connect(ui->glamourButton, &QPushButton::clicked, this, &RetouchWidget::glamourButtonClicked);
    connect(ui->redEyesButton, &QPushButton::clicked, this, &RetouchWidget::redEyesButtonClicked);
    connect(ui->facePlasticButton, &QPushButton::clicked, this, &RetouchWidget::facePlasticButtonClicked);
    connect(ui->patchButton, &QPushButton::clicked, this, &RetouchWidget::patchButtonClicked);
    connect(ui->coloringButton, &QPushButton::clicked, this, &RetouchWidget::coloringButtonClicked);

    ui->glamourButton->setDescription(tr("Automatic face retouching"));
    ui->facePlasticButton->setDescription(tr("Correction of shape and facial features"));
    ui->healingBrushButton->setDescription(tr("Remove small defects"));
    ui->redEyesButton->setDescription(tr("Red-eye reduction"));
    ui->spotRemovalButton->setDescription(tr("Removing unwanted objects"));
    ui->patchButton->setDescription(tr("Remove major defects"));
    ui->coloringButton->setDescription(tr("Manual colorization of black and white photos"));
    ui->adjustmentBrushButton->setDescription(tr("Image fragments processing"));
    ui->graduatedFilterButton->setDescription(tr("Improvement of landscape photos"));
    ui->radialFilterButton->setDescription(tr("Creating an accent on the object"));

    // These five start hidden but are fully connected and described, so showing one is enough to
    // make it work.
    ui->graduatedFilterButton->hide();
    ui->radialFilterButton->hide();
    ui->glamourButton->hide();
    ui->redEyesButton->hide();
    ui->facePlasticButton->hide();
}

RetouchWidget::~RetouchWidget()
{
    delete ui;
}

// Takes the size from the buttons' bounding rectangle and the place from the scrolled content.
// Mapping between these widgets only shifts points, so mapping the centre is enough. With a 300 by
// 800 column at the content's origin, scrolled up by 200 in a view at the page's origin, the
// centre (149, 399) maps to (149, 199) and the top lands at -200. The result can thus reach beyond
// the visible page, and it is valid only until the next scroll.
QRect RetouchWidget::mappedChildrenRect() const
{
    const QWidget *content = ui->scrollAreaWidgetContents;
    QRect r = content->childrenRect();
    const QPoint centre = content->mapTo(this, r.center());
    r.moveCenter(centre);
    return r;
}

void RetouchWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Tied to the show event rather than to a caller, so the header follows however the page comes
    // into view; hideEvent() is the counterpart and the two must stay paired.
    m_hubHeader.pageShown();
}

void RetouchWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_hubHeader.pageHidden();
}
