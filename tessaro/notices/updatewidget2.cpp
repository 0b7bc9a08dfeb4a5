/*
 * Runs the update check as a chain of two requests on one network manager. start() asks for the
 * list, finished() compares versions and either ends with a message or places the click areas and
 * asks for the picture, and finishedPng() shows it. Since the manager has a single finished
 * signal, the slot connected to it is swapped between the two replies. The notice opens its own
 * window only for a newer version.
 */
#include "notices/updatewidget2.h"

#include "app/buildinfo.h"
#include "gui/drawwidget.h"
#include "gui/helplink.h"
#include "notices/noticeclock.h"
#include "notices/noticeform.h"
#include "notices/noticelog.h"
#include "notices/noticeparsers.h"
#include "notices/safenetwork.h"
#include "app/siteaddress.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QSettings>

namespace {
// Ceiling for the stored "CheckUpdatesCount".
constexpr int MaxAnnouncements = 6;

// Makes a button that is drawn fully transparent yet still takes clicks, so the picture beneath
// seems to hold it. It starts hidden and so takes no clicks until placeButtons() gives it a place.
QPushButton *clickArea(const char *name, const QRect &geometry, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setCursor(Qt::PointingHandCursor);
    auto *effect = new QGraphicsOpacityEffect(button);
    effect->setOpacity(0);
    button->setGraphicsEffect(effect);
    button->setAutoFillBackground(true);
    button->hide();
    return button;
}
} // namespace

UpdateWidget2::UpdateWidget2(const QRect &reference, QWidget *parent)
    : QDialog(parent), m_manager(std::make_unique<SafeNetworkManager>(this))
{
    downloadButton = clickArea("downloadButton", QRect(170, 170, 80, 21), this);
    closeButton = clickArea("closeButton", QRect(260, 170, 80, 21), this);
    imageWidget = new DrawWidget(this);
    imageWidget->setObjectName(QStringLiteral("imageWidget"));
    imageWidget->setGeometry(-1, -1, 621, 511);
    imageWidget->setMinimumSize(0, 0);
    imageWidget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    exitButton_upd2 = new QPushButton(this);
    exitButton_upd2->setObjectName(QStringLiteral("exitButton_upd2"));
    exitButton_upd2->setGeometry(538, 20, 12, 12);
    exitButton_upd2->setMinimumSize(12, 12);
    exitButton_upd2->setMaximumSize(12, 12);
    exitButton_upd2->setIconSize(QSize(12, 12));
    exitButton_upd2->hide();
    // Bottom to top: picture, the two click areas, the exit button.
    imageWidget->lower();
    exitButton_upd2->raise();

    if (objectName().isEmpty())
        setObjectName(QStringLiteral("UpdateWidget2"));
    resize(16, 16);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(tr("Update"));
    // Connects the three on_..._clicked slots by object name, so it must come after the buttons
    // have been created and named.
    QMetaObject::connectSlotsByName(this);

    // The connection is kept so that finished() can undo just this one before the picture is
    // requested.
    m_listConnection = connect(m_manager.get(), &QNetworkAccessManager::finished, this,
                               &UpdateWidget2::finished);
    m_reference = reference.isNull() ? NoticeForm::availableScreenGeometry() : reference;
}

UpdateWidget2::~UpdateWidget2()
{
    // Pending replies die with the manager and reach no slot.
    disconnect(m_manager.get(), nullptr, this, nullptr);
    // imageWidget is deleted by the base class after m_picture has been freed, so it has to let go
    // of the picture first.
    imageWidget->setImage(nullptr, QPoint(), false);
}

QString UpdateWidget2::programVersion()
{
    return BuildInfo::shortVersion();
}

QString UpdateWidget2::messageText() const { return messageLabel ? messageLabel->text() : QString(); }

void UpdateWidget2::start()
{
    noticeLog(QStringLiteral("UpdateWidget2::start"));
    // A second call does nothing; another list reply would otherwise arrive at finishedPng() and
    // be taken for the picture.
    if (m_started)
        return;
    m_started = true;
    // The file name passes through tr(), so a translation can point its language to a list of its
    // own.
    m_manager->getLimited(QUrl(Sites::page(Sites::Site::Product, tr("updates2.txt"))),
                          NoticeLimits::TextBytes);
}

QPoint UpdateWidget2::centredPosition() const
{
    // Uses the present size, so it has to be asked again after every change of size.
    return NoticeForm::centredPosition(m_reference, size());
}

void UpdateWidget2::finished(QNetworkReply *replay)
{
    noticeLog(QStringLiteral("UpdateWidget2::finished"));
    // Swapped before the answer is looked at, so whatever the outcome, no later reply is read as a
    // list.
    disconnect(m_listConnection);
    m_pictureConnection = connect(m_manager.get(), &QNetworkAccessManager::finished, this,
                                  &UpdateWidget2::finishedPng);
    const QString answer = NoticeText::decodeUtf16(SafeNetworkManager::replyBody(replay));
    replay->deleteLater();
    if (answer.isEmpty()) {
        noticeLog(QStringLiteral("finished answer.isNull() || answer.isEmpty()"));
        showMessage(tr("Failed to check for updates."));
        return;
    }
    const QStringList lines = NoticeText::splitLines(answer, 3);
    if (lines.size() < 3) {
        noticeLog(QStringLiteral("finished strings.size() <= 2"));
        showMessage(tr("Failed to check for updates."));
        return;
    }
    QSettings settings;
    // The time is stored once a list of enough lines has arrived, even if its version then proves
    // unreadable; an empty or short answer leaves the earlier time in place.
    settings.setValue(QStringLiteral("CheckUpdate"), NoticeClock::now());

    double siteVersion = 0;
    switch (NoticeText::compareVersion(lines.at(0), programVersion(), &siteVersion)) {
    case NoticeText::VersionCheck::Same:
        noticeLog(QStringLiteral("finished siteVersionStr == version"));
        showMessage(tr("You are using the latest version."));
        return;
    case NoticeText::VersionCheck::NotANumber:
        showMessage(tr("Failed to check for updates."));
        return;
    case NoticeText::VersionCheck::NotNewer:
        noticeLog(QStringLiteral("finished appVersion >= siteVersion"));
        showMessage(tr("You are using the latest version."));
        return;
    case NoticeText::VersionCheck::Newer:
        break;
    }

    noticeLog(QStringLiteral("finished changelog"));
    int count = settings.contains(QStringLiteral("CheckUpdatesCount"))
                    ? settings.value(QStringLiteral("CheckUpdatesCount")).toInt()
                    : 0;
    // The count belongs to one site version. With 2.5 and 4 stored, a list saying 2.5 stores 5,
    // while one saying 2.6 starts over and stores 1. At 6 it stays, as qMin(7, 6) is 6.
    if (settings.contains(QStringLiteral("LastVerCheckUpdates"))
        && settings.value(QStringLiteral("LastVerCheckUpdates")).toDouble() != siteVersion)
        count = 0;
    settings.setValue(QStringLiteral("LastVerCheckUpdates"), siteVersion);
    settings.setValue(QStringLiteral("CheckUpdatesCount"), qMin(count + 1, MaxAnnouncements));

    // Has to be read before show(), after which it would be true in every case.
    m_shownByCaller = isVisible();
    if (!isVisible())
        show();
    placeButtons(lines, 2);
    m_manager->getLimited(QUrl(Sites::page(Sites::Site::Product, tr("updates-full-1.png"))),
                          NoticeLimits::PictureBytes);
}

void UpdateWidget2::placeButtons(const QStringList &lines, int countIndex)
{
    // A button the list does not mention stays hidden, and if one is listed twice the last
    // rectangle holds.
    for (const NoticeText::UpdateArea &area : NoticeText::placeButtons(lines, countIndex)) {
        QPushButton *button = area.button == NoticeText::UpdateButton::Download ? downloadButton
                                                                                : closeButton;
        button->setGeometry(area.rect);
        button->setVisible(true);
    }
}

void UpdateWidget2::finishedPng(QNetworkReply *replay)
{
    disconnect(m_pictureConnection);
    const QImage image = decodeNoticePicture(SafeNetworkManager::replyBody(replay));
    // The reply is still emitting its signal here, so it is deleted later from the event loop,
    // after its body has been read.
    replay->deleteLater();
    if (image.isNull()) {
        // Without its picture the notice has nothing to show: the quiet notice closes rather than
        // stay a tiny modal window; the menu's says the check failed.
        if (m_shownByCaller) {
            showMessage(tr("Failed to check for updates."));
        } else {
            reject();
            return;
        }
    } else {
        setPicture(image);
    }
    move(centredPosition());
}

void UpdateWidget2::setPicture(const QImage &image)
{
    auto picture = std::make_unique<QImage>(image);
    imageWidget->setMinimumSize(picture->size());
    // The widget receives the new picture before the assignment below frees the old one, so it is
    // never left with a dead pointer. Moving the unique_ptr does not move the image, so the
    // address given here stays valid.
    imageWidget->setImage(picture.get(), QPoint(0, 0), true);
    m_picture = std::move(picture);
    resize(image.size());
    setFixedSize(image.size());
}

void UpdateWidget2::showMessage(const QString &text)
{
    setGeometry(QRect(centredPosition(), QSize(570, 258)));
    // The position in the line above was worked out from the old size; this centres the window
    // again with the new one.
    move(centredPosition());
    // Label and layout are made once and later messages only change the text. The window is not
    // shown here, so in a hidden notice the text can only be read through messageText().
    if (!messageLabel) {
        messageLabel = new QLabel(this);
        NoticeForm::setPixelSize(messageLabel, 16);
        messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        auto *layout = new QHBoxLayout(this);
        layout->addWidget(messageLabel);
    }
    messageLabel->setText(text);
    exitButton_upd2->setVisible(true);
    // A label created just now lies above its older siblings, so the exit button is lifted back
    // over it to stay clickable.
    exitButton_upd2->raise();
}

void UpdateWidget2::on_downloadButton_clicked()
{
    // The notice stays open after the page has been requested.
    openHelpLink(Sites::page(Sites::Site::Product, tr("download-full.php")));
}

void UpdateWidget2::on_closeButton_clicked() { reject(); }

void UpdateWidget2::on_exitButton_upd2_clicked() { reject(); }
