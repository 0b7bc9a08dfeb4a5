/*
 * Turns clicks on the page's large buttons into signals for the window, and tells m_hubHeader when
 * the page appears and disappears. The extraction button is the exception: its handler chooses
 * between its signal and a web page at each click. toolButtonsRect() measures the visible buttons
 * inside the scroll area and gives the result in page coordinates.
 */
#include "panels/compositionwidget.h"
#include "ui_compositionwidget.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>

#include "app/globals.h"
#include "engine/engine.h"
#include "gui/helplink.h"
#include "gui/toolheader.h"
#include "app/siteaddress.h"

CompositionWidget::CompositionWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CompositionWidget)
{
    ui->setupUi(this);

    connect(ui->cropButton, &QPushButton::clicked, this, &CompositionWidget::cropButtonClicked);
    connect(ui->geometryButton, &QPushButton::clicked, this,
            &CompositionWidget::geometryButtonClicked);
    connect(ui->clipartButton, &QPushButton::clicked, this, &CompositionWidget::clipartButtonClicked);
    connect(ui->vignettingButton, &QPushButton::clicked, this,
            &CompositionWidget::vignettingButtonClicked);
    connect(ui->lutButton, &QPushButton::clicked, this, &CompositionWidget::lutButtonClicked);
    connect(ui->denoiseButton, &QPushButton::clicked, this, &CompositionWidget::denoiseButtonClicked);
    connect(ui->curveButton, &QPushButton::clicked, this, &CompositionWidget::curveButtonClicked);
    // The button explains the background extraction on the maker's site; while the build has no
    // real site it opens the editor's own extraction tool, which walks the user through it.
    connect(ui->fgExtractButton, &QPushButton::clicked, this, [this] {
        const QString page = fgExtractPage();
        if (isPlaceholderAddress(QUrl(page, QUrl::TolerantMode)))
            emit fgExtractButtonClicked();
        else
            openHelpLink(page);
    });

    ui->cropButton->setDescription(tr("Crop and rotate photos"));
    ui->geometryButton->setDescription(tr("Correction optical distortion"));
    ui->fgExtractButton->setDescription(tr("Fast background replacement"));
    ui->clipartButton->setDescription(tr("Add a photo, logo or clipart"));
    ui->vignettingButton->setDescription(tr("Darkening edges effect"));
    ui->lutButton->setDescription(tr("Styles and loading your presets"));
    ui->denoiseButton->setDescription(tr("Fast Noise Reduction"));
    ui->curveButton->setDescription(tr("Convenient color and tone correction"));

    // The button keeps its connection and description but is not shown. childrenRect() skips
    // hidden children, so toolButtonsRect() leaves it out as well.
    ui->clipartButton->hide();
}

CompositionWidget::~CompositionWidget()
{
    delete ui;
}

QString CompositionWidget::fgExtractPage()
{
    // A translation must keep the %1, which the maker's address replaces.
    return QCoreApplication::translate("CompositionWidget", "%1/tessaro/background-removal")
        .arg(Sites::address(Sites::Site::Maker));
}

QRect CompositionWidget::toolButtonsRect() const
{
    const QWidget *content = ui->scrollAreaWidgetContents;
    QRect r = content->childrenRect();
    // The sums are made in 64 bits, so two large coordinates cannot overflow before the halving.
    const QPoint centre(int((qint64(r.left()) + r.right()) / 2),
                        int((qint64(r.top()) + r.bottom()) / 2));
    // Only the centre is mapped, which brings in the scroll offset; the size is kept. With left 10
    // and width 101, right is 110 and the centre 60, and with no offset 60 - 50 gives 10 again.
    const QPoint p = content->mapTo(this, centre);
    r.moveTo(p.x() - r.width() / 2, p.y() - r.height() / 2);
    return r;
}

void CompositionWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_hubHeader.pageShown();
}

void CompositionWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_hubHeader.pageHidden();
}
