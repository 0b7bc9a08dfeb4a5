/*
 * Asks for a star rating: moving over the stars lights them, and pressing one opens the survey
 * page and closes the dialog. The stars share two pictures owned by the dialog, and the picture a
 * star points at is its lit state. Which star was pressed is not passed on to vote.
 */
#include "notices/socialpoll.h"
#include "notices/noticeform.h"

#include "gui/helplink.h"
#include "app/siteaddress.h"

#include "ui_socialpoll.h"

#include <QMouseEvent>
#include <QSettings>

namespace {
// Any fixed short tag names this poll's survey.
const char *const CampaignTag = "stars";
} // namespace

SocialPoll::SocialPoll(QWidget *parent) : QDialog(parent), ui(new Ui::SocialPoll)
{
    ui->setupUi(this);
    // Frameless, but a dialog to the window manager: a splash screen is one it will not close,
    // and Alt+F4 must refuse the poll as its close button does.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    starOn.load(QStringLiteral("://resources/SocialPoll/starOn.png"));
    starOff.load(QStringLiteral("://resources/SocialPoll/starOff.png"));
    background.load(QStringLiteral("://resources/SocialPoll/spBg.png"));
    ui->bgWidget->setImage(&background, QPoint(0, 0), true);

    ui->remindButton->setStyleSheet(
        QStringLiteral("ClickableLabel{color: #515151;}ClickableLabel:hover{color: #A1A1A1;}"));
    ui->likeLabel->setStyleSheet(QStringLiteral("QLabel{color: #FFFFFF;}"));
    connect(ui->remindButton, &ClickableLabel::clicked, this, &QDialog::accept);

    NoticeForm::setPixelSize(ui->remindButton, 15);
    NoticeForm::setPixelSize(ui->likeLabel, 18);

    // The order matters: mouseMoveEvent lights the stars from index 0 up to the one under the
    // cursor. Without mouse tracking, moves would arrive only while a button is held.
    stars = {ui->widget_1, ui->widget_2, ui->widget_3, ui->widget_4, ui->widget_5};
    for (DrawWidget *star : stars) {
        star->setMouseTracking(true);
        star->setImage(&starOff, QPoint(0, 0), true);
    }
    setMouseTracking(true);
    ui->bgWidget->setMouseTracking(true);
}

SocialPoll::~SocialPoll()
{
    // The pictures are members and die before the child widgets do, so no widget may keep pointing
    // at them.
    for (DrawWidget *star : stars)
        star->setImage(nullptr, QPoint(0, 0), false);
    ui->bgWidget->setImage(nullptr, QPoint(0, 0), false);
    delete ui;
}

// The path goes through tr, so a translation can name another page; untranslated it is
// /survey325-stars.php.
QString SocialPoll::surveyUrl()
{
    return Sites::address(Sites::Site::Product) + tr("/survey325-") + QLatin1String(CampaignTag)
           + QStringLiteral(".php");
}

bool SocialPoll::isStarLit(int index) const
{
    return index >= 0 && index < stars.size() && stars[index]->currentImage() == &starOn;
}

// The remind button also ends in accept, so the dialog's result does not tell the two apart; only
// a vote writes the setting here.
void SocialPoll::vote()
{
    openHelpLink(surveyUrl());
    QSettings().setValue(QStringLiteral("SocialPollCount"), 3);
    accept();
}

void SocialPoll::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = FramelessDrag::rounded(event->localPos());
    for (DrawWidget *star : stars) {
        if (star->geometry().contains(point))
            vote();
    }
    drag.press(this, event->screenPos());
}

void SocialPoll::mouseMoveEvent(QMouseEvent *event)
{
    // All stars go dark first, so leaving them clears the row. Over the third star i is 2, and
    // stars 0 to 2 are lit again.
    for (DrawWidget *star : stars)
        star->setImage(&starOff, QPoint(0, 0), false);
    const QPoint point = FramelessDrag::rounded(event->localPos());
    for (int i = 0; i < stars.size(); ++i) {
        if (stars[i]->geometry().contains(point)) {
            for (int j = 0; j <= i; ++j)
                stars[j]->setImage(&starOn, QPoint(0, 0), false);
        }
    }
    update();
    for (DrawWidget *star : stars)
        star->update();
    drag.move(this, event->screenPos());
}

void SocialPoll::mouseReleaseEvent(QMouseEvent *) { drag.release(); }

void SocialPoll::on_spCloseButton_clicked() { reject(); }
