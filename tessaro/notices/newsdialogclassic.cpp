/*
 * Downloads a picture and then a news text, and opens the dialog only if the text holds an item
 * worth showing. Control runs from start() to finishedPng(), finishedDat() and fillNews(), each
 * step set off by the reply to the one before. Both replies come through the same finished signal
 * of m_manager, so the slot for one has to be disconnected before the other request goes out. The
 * id of the last item shown is kept in QSettings, where fillNews() uses it to turn down old items
 * and the info button uses it to find the page to open.
 */
#include "notices/newsdialogclassic.h"

#include "gui/drawwidget.h"
#include "gui/helplink.h"
#include "gui/stylebuttons.h"
#include "notices/noticeform.h"
#include "notices/noticelog.h"
#include "notices/noticeparsers.h"
#include "notices/safenetwork.h"
#include "app/siteaddress.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>

namespace {
// Written by fillNews() just before an item is shown. The readers use different defaults: 0 in
// fillNews(), so that a first item with a positive id passes, and -1 in the button slot, meaning
// that nothing was stored.
const char *const LastIdKey = "KelvorNewsLastId";
const char *const FollowKey = "KelvorNewsCheck";
} // namespace

NewsDialogClassic::NewsDialogClassic(QWidget *parent)
    : QDialog(parent), m_manager(std::make_unique<SafeNetworkManager>(this))
{
    // Has to come first: the lines below use the child widgets it creates.
    buildForm();
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    NoticeForm::setPixelSize(newsTitleLabel, 21);
    NoticeForm::setPixelSize(textLabel, 14);
    NoticeForm::setPixelSize(infoButton, 14);
    NoticeForm::setPixelSize(closeButton, 14);
    NoticeForm::setPixelSize(followCheckBox, 11);
    NoticeForm::useClassicStyle({this, followCheckBox, infoButton, closeButton, textLabel, newsTitleLabel});
    // Replaces the sheet buildForm() gave this label, so the title is drawn in this grey and not
    // in #212121.
    newsTitleLabel->setStyleSheet(QStringLiteral("QLabel#newsTitleLabel {color: rgb(75, 75, 75);}"));
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::white, Qt::SolidPattern));
    setPalette(pal);
    setAutoFillBackground(true);
    // Connects the on_<object name>_<signal> slots to the children by their object names, so it
    // must follow buildForm(). Renaming a child there without renaming its slot leaves the button
    // without effect, and the compiler does not notice.
    QMetaObject::connectSlotsByName(this);
}

NewsDialogClassic::~NewsDialogClassic()
{
    // Keeps a reply that finishes during teardown from reaching the slots of a half-destroyed
    // dialog.
    disconnect(m_manager.get(), nullptr, this, nullptr);
    // The widget was handed a raw pointer to the image in m_picture. As a child it is deleted by
    // the base class, after the members are gone, so the pointer is withdrawn while the image
    // still exists.
    imageWidget->setImage(nullptr, QPoint(), false);
}

// Lays out five columns: the title band spans row 0, row 1 is a gap, the picture (column 1) and
// the text (column 3) share rows 2 and 3, and the buttons stand in row 4. Columns 0, 2 and 4 are
// spacers.
void NewsDialogClassic::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("NewsDialogClassic"));
    resize(702, 342);
    setStyleSheet(QStringLiteral("QDialog {\nbackground-color: #FFFFFF;\n}"));
    setWindowTitle(tr("Kelvor Software news"));

    auto *gridLayout_2 = new QGridLayout(this);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setSpacing(0);
    gridLayout_2->setContentsMargins(0, 0, 0, 12);

    newsTitleBg = new QWidget(this);
    newsTitleBg->setObjectName(QStringLiteral("newsTitleBg"));
    newsTitleBg->setMinimumHeight(78);
    newsTitleBg->setMaximumHeight(78);
    auto *gridLayout_3 = new QGridLayout(newsTitleBg);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    gridLayout_3->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 0);
    newsTitleLabel = new QLabel(newsTitleBg);
    newsTitleLabel->setObjectName(QStringLiteral("newsTitleLabel"));
    newsTitleLabel->setStyleSheet(QStringLiteral(
        "QLabel {\nbackground: transparent;\nbackground-color: transparent;\nbackground: none;\ncolor: #212121;\n}"));
    gridLayout_3->addWidget(newsTitleLabel, 0, 1);
    gridLayout_2->addWidget(newsTitleBg, 0, 0, 1, 5);

    gridLayout_2->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 1);
    gridLayout_2->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 2, 0);

    imageWidget = new DrawWidget(this);
    imageWidget->setObjectName(QStringLiteral("imageWidget"));
    imageWidget->setMinimumSize(183, 50);
    // The width is fixed at 183, while the height may vary from 50 to 194. finishedPng() takes
    // this maximum as the bound for scaling the picture.
    imageWidget->setMaximumSize(183, 194);
    gridLayout_2->addWidget(imageWidget, 2, 1, 2, 1);
    gridLayout_2->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 2, 2);

    textLabel = new QLabel(this);
    textLabel->setObjectName(QStringLiteral("textLabel"));
    textLabel->setStyleSheet(QStringLiteral("color: #000000"));
    textLabel->setMinimumSize(10, 10);
    textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    textLabel->setWordWrap(true);
    gridLayout_2->addWidget(textLabel, 2, 3, 2, 1);
    gridLayout_2->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 2, 4);

    auto *gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(6);
    gridLayout->addItem(new QSpacerItem(12, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 0);
    followCheckBox = new QCheckBox(this);
    followCheckBox->setObjectName(QStringLiteral("followCheckBox"));
    followCheckBox->setStyleSheet(QStringLiteral("color: #000000"));
    // setChecked() does not emit clicked(), so this preset never writes the setting.
    followCheckBox->setChecked(true);
    followCheckBox->setText(tr("Watch for new products and promotions"));
    gridLayout->addWidget(followCheckBox, 0, 1);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    infoButton = new AlterColorButton(this);
    infoButton->setObjectName(QStringLiteral("infoButton"));
    infoButton->setMinimumSize(170, 44);
    // The wide maximum leaves room for fillNews() to raise the minimum width for a caption from
    // the news file.
    infoButton->setMaximumSize(99999, 44);
    infoButton->setIcon(QIcon(QStringLiteral(":/resources/icons/309-web_upload.png")));
    infoButton->setIconSize(QSize(24, 24));
    infoButton->setText(tr("Read more..."));
    gridLayout->addWidget(infoButton, 0, 3);
    closeButton = new QPushButton(this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setMinimumSize(118, 44);
    closeButton->setMaximumSize(118, 44);
    closeButton->setText(tr("Close"));
    gridLayout->addWidget(closeButton, 0, 4);
    gridLayout->addItem(new QSpacerItem(12, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 5);
    gridLayout_2->addLayout(gridLayout, 4, 0, 1, 5);
}

void NewsDialogClassic::start()
{
    noticeLog(QStringLiteral("NewsDialogClassic::start"));
    if (m_started)
        return;
    // Never reset, so a failed download is not tried again by a later start().
    m_started = true;
    m_pngConnection = connect(m_manager.get(), &QNetworkAccessManager::finished, this,
                              &NewsDialogClassic::finishedPng);
    // The path passes through tr(), so a translation can point to a file in its own language.
    m_manager->getLimited(QUrl(Sites::page(Sites::Site::Maker, tr("news/news.png"))),
                          NoticeLimits::PictureBytes);
}

// The picture is optional: when it cannot be decoded the form stays as it is, and the news text is
// requested all the same.
void NewsDialogClassic::finishedPng(QNetworkReply *replay)
{
    noticeLog(QStringLiteral("NewsDialogClassic::finishedPng"));
    // Were this slot still connected, the reply with the text would be taken for a picture and
    // requested again. Qt does not call a connection made during an emission within that emission,
    // so finishedDat() does not see the picture's reply.
    disconnect(m_pngConnection);
    m_datConnection = connect(m_manager.get(), &QNetworkAccessManager::finished, this,
                              &NewsDialogClassic::finishedDat);
    const QImage image = decodeNoticePicture(SafeNetworkManager::replyBody(replay));
    // The reply is still emitting its signal here, so it is deleted later from the event loop,
    // after its body has been read.
    replay->deleteLater();
    if (!image.isNull()) {
        // Scales up or down to fit 183 by 194 with the proportions kept: a 366x194 picture becomes
        // 183x97.
        const QSize bounds(imageWidget->width(), imageWidget->maximumHeight());
        auto picture = std::make_unique<QImage>(
            image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        imageWidget->setMinimumSize(picture->size());
        imageWidget->setImage(picture.get(), QPoint(0, 0), true);
        // Moving the pointer does not move the image, so the address just given to the widget
        // stays valid for as long as m_picture holds it.
        m_picture = std::move(picture);
    }
    m_manager->getLimited(QUrl(Sites::page(Sites::Site::Maker, tr("news/news.dat"))),
                          NoticeLimits::TextBytes);
}

void NewsDialogClassic::finishedDat(QNetworkReply *replay)
{
    noticeLog(QStringLiteral("NewsDialogClassic::finishedDat"));
    disconnect(m_datConnection);
    const QString answer = NoticeText::decodeUtf16(SafeNetworkManager::replyBody(replay));
    replay->deleteLater();
    noticeLog(QStringLiteral("NewsDialogClassic::finishedDat answer ") + answer);
    if (answer.isEmpty()) {
        noticeLog(QStringLiteral("finishedDat answer.isNull() || answer.isEmpty()"));
        return;
    }
    const QStringList lines = NoticeText::splitLines(answer, 2);
    // Still fewer than two lines after splitLines() has also tried CR means the answer cannot be a
    // news file.
    if (lines.size() < 2) {
        noticeLog(QStringLiteral("finishedDat strings.size() < 2"));
        return;
    }
    fillNews(lines);
}

void NewsDialogClassic::fillNews(const QStringList &lines)
{
    noticeLog(QStringLiteral("NewsDialogClassic::fillNews"));
    // The current height is passed as a lower limit, so the item cannot make the window lower than
    // it is.
    const NoticeText::ClassicNewsItem item = NoticeText::readClassicNewsItem(lines, height());
    if (!item.active)
        return;
    const int last = QSettings().value(QLatin1String(LastIdKey), 0).toInt();
    noticeLog(QStringLiteral("NewsDialogClassic::fillNews id %1 lastShowId %2").arg(item.id).arg(last));
    // Ids must rise from item to item: with 12 stored, 11 and 12 are dropped and 13 goes on. With
    // nothing stored the limit is 0, so an item without a readable NewsID is never shown.
    if (last >= item.id)
        return;
    if (item.title.isEmpty())
        return;
    newsTitleLabel->setText(item.title);
    if (!item.caption.isEmpty()) {
        infoButton->setText(item.caption);
        infoButton->updateGeometry();
        // Starts from the button's present width, not that of the new caption: 170 becomes 234.
        infoButton->setMinimumWidth(infoButton->width() + 64);
    }
    resize(item.size);
    // Equal minimum and maximum sizes keep the user from resizing the window.
    setMinimumSize(item.size);
    setMaximumSize(item.size);
    textLabel->setText(item.text);
    // Leaves before the id is stored, so an ignored item does not count as shown.
    if (item.ignored)
        return;
    QSettings().setValue(QLatin1String(LastIdKey), item.id);
    if (!isVisible())
        show();
}

void NewsDialogClassic::on_infoButton_clicked()
{
    // The id comes from the settings, where fillNews() put it before showing the dialog. An id of
    // 37 opens "news/37.php"; a translation of that path must keep the %1.
    const int id = QSettings().value(QLatin1String(LastIdKey), -1).toInt();
    if (id == -1)
        return;
    openHelpLink(Sites::page(Sites::Site::Maker, tr("news/%1.php").arg(id))
                 + QStringLiteral("?utm_source=softnews&utm_medium=tessaro&utm_campaign=full"));
}

void NewsDialogClassic::on_followCheckBox_clicked(bool checked)
{
    QSettings().setValue(QLatin1String(FollowKey), checked);
}

// Only hides the dialog; the object lives on with its owner.
void NewsDialogClassic::on_closeButton_clicked() { reject(); }
