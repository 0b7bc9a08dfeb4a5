#include "gui/header.h"

#include "gui/helplink.h"
#include "ui_header.h"

#include <QPainter>
#include <QStyleOption>
#include <QUrl>

namespace {
// The arrow column is 32 + 9 px wide; the side without a button widens its spacer to match, so
// the title stays centred.
constexpr int kNarrowSpacer = 9;
constexpr int kWideSpacer = 41;

void setSpacerWidth(QSpacerItem *spacer, int width)
{
    spacer->changeSize(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
}
} // namespace

Header::Header(QWidget *parent) : QWidget(parent), ui(new Ui::Header)
{
    ui->setupUi(this);
    connect(ui->headerArrowButton, &QPushButton::clicked, this, &Header::arrowButtonClicked);
    connect(ui->headerQuestionButton, &QPushButton::clicked, this, &Header::questionButtonClicked);
    QFont titleFont = ui->headerLabel->font();
    titleFont.setPixelSize(13);
    ui->headerLabel->setFont(titleFont);
    ui->headerQuestionButton->hide();
    setSpacerWidth(ui->horizontalSpacer_2, kWideSpacer);
    ui->gridLayout->invalidate();
}

Header::~Header() { delete ui; }

void Header::setText(const QString &text) { ui->headerLabel->setText(text); }

void Header::setQuestionLink(QString link)
{
    questionLink = link;
    // A stand-in address opens nothing: no button that does nothing.
    ui->headerQuestionButton->setVisible(!link.isEmpty() && !isPlaceholderAddress(QUrl(link, QUrl::TolerantMode)));
    setSpacerWidth(ui->horizontalSpacer_2, kNarrowSpacer);
    ui->gridLayout->invalidate();
}

void Header::questionButtonClicked()
{
    if (!questionLink.isEmpty())
        openHelpLink(questionLink);
}

void Header::hideArrowButton()
{
    ui->headerArrowButton->hide();
    setSpacerWidth(ui->horizontalSpacer, kWideSpacer);
    ui->gridLayout->invalidate();
}

void Header::paintEvent(QPaintEvent *)
{
    // Lets the style sheet's border image show behind the children.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
