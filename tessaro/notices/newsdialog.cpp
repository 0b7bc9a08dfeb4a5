/*
 * Fetches a news file, then a picture, and shows the dialog only if the item passes its checks.
 * Control runs from start through finishedDat and finishedPng to fillNews, with m_lines and
 * m_variantB carrying the first reply's result to the last step. Both handlers listen to the same
 * manager's finished signal, so each is connected only while its own request is due. An empty or
 * too short news file ends the chain with nothing shown.
 */
#include "notices/newsdialog.h"

#include "gui/drawwidget.h"
#include "gui/helplink.h"
#include "notices/noticeclock.h"
#include "notices/noticeform.h"
#include "notices/noticelog.h"
#include "notices/noticeparsers.h"
#include "notices/safenetwork.h"
#include "app/siteaddress.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QNetworkReply>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
// Holds the id of the last item shown; only greater ids count as new.
const char *const LastIdKey = "KelvorNewsLastId";
const char *const FollowKey = "KelvorNewsCheck";
} // namespace

NewsDialog::NewsDialog(QWidget *parent)
    : QDialog(parent), m_manager(std::make_unique<SafeNetworkManager>(this))
{
    // Must come first: the styling needs the widgets, and connectSlotsByName finds them by object
    // name, as "closeButton" for on_closeButton_clicked.
    buildForm();
    NoticeForm::useClassicStyle({this, followCheckBox, closeButton});
    QMetaObject::connectSlotsByName(this);
}

NewsDialog::~NewsDialog()
{
    // Pending replies die with the manager and reach no slot; the image area only points at the
    // picture.
    disconnect(m_manager.get(), nullptr, this, nullptr);
    imageWidget->setImage(nullptr, QPoint(), false);
}

void NewsDialog::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("NewsDialog"));
    resize(702, 342);
    setStyleSheet(QStringLiteral("QDialog {\nbackground-color: #FFFFFF;\n}"));
    setWindowTitle(tr("Kelvor Software news"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 5);

    imageWidget = new DrawWidget(this);
    imageWidget->setObjectName(QStringLiteral("imageWidget"));
    imageWidget->setStyleSheet(QStringLiteral("background: rgb(0, 0, 0)"));
    imageWidget->setMinimumSize(0, 0);
    imageWidget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    verticalLayout->addWidget(imageWidget);

    auto *gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(6);
    gridLayout->addItem(new QSpacerItem(12, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 0);
    followCheckBox = new QCheckBox(this);
    followCheckBox->setObjectName(QStringLiteral("followCheckBox"));
    followCheckBox->setText(tr("Watch for new products and promotions "));
    followCheckBox->setStyleSheet(QStringLiteral("color: #000000"));
    followCheckBox->setChecked(true);
    NoticeForm::setPixelSize(followCheckBox, 11);
    gridLayout->addWidget(followCheckBox, 0, 1);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    closeButton = new QPushButton(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setText(tr("Close "));
    closeButton->setMinimumSize(118, 44);
    closeButton->setMaximumSize(118, 44);
    NoticeForm::setPixelSize(closeButton, 14);
    gridLayout->addWidget(closeButton, 0, 3);
    gridLayout->addItem(new QSpacerItem(12, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 4);
    verticalLayout->addLayout(gridLayout);
}

void NewsDialog::start()
{
    noticeLog(QStringLiteral("NewsDialog::start"));
    if (m_started)
        return;
    m_started = true;
    // The connection is kept so that finishedDat can drop it when the first reply arrives.
    m_datConnection = connect(m_manager.get(), &QNetworkAccessManager::finished, this,
                              &NewsDialog::finishedDat);
    m_manager->getLimited(QUrl(Sites::page(Sites::Site::Maker, tr("news2/news2.dat"))),
                          NoticeLimits::TextBytes);
}

void NewsDialog::finishedDat(QNetworkReply *replay)
{
    noticeLog(QStringLiteral("NewsDialog::finishedDat"));
    // Without this the picture's reply would also land here and be read as news text.
    disconnect(m_datConnection);
    m_pngConnection = connect(m_manager.get(), &QNetworkAccessManager::finished, this,
                              &NewsDialog::finishedPng);
    const QString answer = NoticeText::decodeUtf16(SafeNetworkManager::replyBody(replay));
    // The body has been taken out already; deletion waits for the event loop because the reply's
    // signal is still being handled.
    replay->deleteLater();
    noticeLog(QStringLiteral("NewsDialog::finishedDat answer ") + answer);
    if (answer.isEmpty()) {
        noticeLog(QStringLiteral("finishedDat answer.isNull() || answer.isEmpty()"));
        return;
    }
    m_lines = NoticeText::splitLines(answer, 2);
    if (m_lines.size() < 2) {
        noticeLog(QStringLiteral("finishedDat strings.size() < 2"));
        return;
    }
    // Chosen once, by the time of day, and kept: fillNews passes the same choice on, so the
    // buttons belong to the picture fetched here.
    m_variantB = NoticeText::chooseVariantB(m_lines, NoticeClock::now().time());
    const QString picture = m_variantB ? tr("news2/news2_b.png") : tr("news2/news2_a.png");
    m_manager->getLimited(QUrl(Sites::page(Sites::Site::Maker, picture)), NoticeLimits::PictureBytes);
}

void NewsDialog::finishedPng(QNetworkReply *replay)
{
    noticeLog(QStringLiteral("NewsDialog::finishedPng"));
    disconnect(m_pngConnection);
    const QImage image = decodeNoticePicture(SafeNetworkManager::replyBody(replay));
    replay->deleteLater();
    // A picture that does not decode is skipped, but the item is still considered and may be shown
    // without it.
    if (!image.isNull())
        setPicture(image);
    // Centring uses the dialog's size, so it has to follow setPicture.
    centreOnScreen();
    fillNews(m_lines);
}

void NewsDialog::setPicture(const QImage &image)
{
    auto picture = std::make_unique<QImage>(image);
    imageWidget->setMinimumSize(picture->size());
    imageWidget->setImage(picture.get(), QPoint(0, 0), true);
    // The old picture is freed only now, after the widget has been pointed at the new one, so the
    // widget never holds a dangling pointer.
    m_picture = std::move(picture);
    // The extra 54 pixels hold the row below the picture, with its 44-pixel button and the 5-pixel
    // bottom margin. A picture of 700 by 300 gives a dialog of 700 by 354.
    resize(image.width(), image.height() + 54);
    setFixedSize(image.width(), image.height() + 54);
}

void NewsDialog::centreOnScreen()
{
    move(NoticeForm::centredPosition(NoticeForm::availableScreenGeometry(), size()));
}

// Each early return leaves the dialog as it was, which is normally hidden. An item must be active,
// newer than the last one shown and have a title.
void NewsDialog::fillNews(const QStringList &lines)
{
    noticeLog(QStringLiteral("NewsDialog::fillNews"));
    const NoticeText::NewsItem item = NoticeText::readNewsItem(lines, m_variantB);
    if (!item.active)
        return;
    const int last = QSettings().value(QLatin1String(LastIdKey), 0).toInt();
    noticeLog(QStringLiteral("NewsDialog::fillNews id %1 lastShowId %2").arg(item.id).arg(last));
    // With 12 stored, items 11 and 12 are dropped and 13 goes on. With nothing stored the value is
    // 0, so an id must be at least 1.
    if (last >= item.id)
        return;
    if (item.title.isEmpty())
        return;
    setWindowTitle(item.title);

    m_variantB = item.variantB;
    // Kept for openLink, which puts it into the address when a button is clicked.
    m_testName = item.testName;
    m_buttonCount = item.buttonCount;
    for (const NoticeText::NewsButton &b : item.buttons) {
        // These buttons stand outside the layout, at positions counted from the dialog's corner.
        // That matches the picture because the layout has no left or top margin.
        auto *button = new QPushButton(this);
        button->setStyleSheet(QStringLiteral(
            "QPushButton {border-image: url(:/resources/styles/dark/opacity.png);"
            "background-color: rgba(0, 0, 0, 0);}"));
        button->setCursor(Qt::PointingHandCursor);
        button->setGeometry(b.area);
        // Copied into the handler because item is gone by the time of a click.
        const QString url = b.url;
        connect(button, &QPushButton::clicked, button, [this, url] { openLink(url); });
        // A child added to a window that is already visible stays hidden until it is shown.
        button->show();
    }
    // Leaves before the id is stored, so an ignored item is not marked as shown. The ignored mark
    // has no effect on an item without buttons.
    if (m_buttonCount > 0 && item.ignored)
        return;

    // Stored when the item is shown, not when it is closed, so it counts as shown however the user
    // leaves the dialog.
    QSettings().setValue(QLatin1String(LastIdKey), item.id);
    if (!isVisible())
        show();
}

void NewsDialog::openLink(const QString &url)
{
    openHelpLink(NoticeText::linkWithQuery(url, m_testName));
    reject();
}

void NewsDialog::on_closeButton_clicked() { reject(); }

// clicked comes only from the user, not from setChecked, so the ticked state set in buildForm is
// not written to the settings.
void NewsDialog::on_followCheckBox_clicked(bool checked)
{
    QSettings().setValue(QLatin1String(FollowKey), checked);
}
