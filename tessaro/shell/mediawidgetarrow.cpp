/*
 * Shows a small frameless hint with an animated picture to the left of another widget. showNear
 * takes that widget as the target, places the hint and shows it; from then on an event filter on
 * the application moves it along with the target and closes it on a mouse press outside. The show
 * and hide events start and stop the movie. Ok and an outside press both go through innerHide,
 * which also records the dismissal in the settings, while a plain hide() records nothing.
 */
#include "shell/mediawidgetarrow.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMovie>
#include <QSettings>
#include <QUrl>

#include "engine/engine.h"
#include "gui/clickablelabel.h"
#include "gui/helplink.h"
#include "app/siteaddress.h"

namespace {

QLabel *makeLabel(QLabel *label, const QRect &geometry, const QString &style, int pixelSize,
                  Qt::Alignment alignment)
{
    label->setGeometry(geometry);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setAlignment(alignment);
    return label;
}

} // namespace

MediaWidgetArrow::MediaWidgetArrow(QWidget *parent)
    : QFrame(parent)
    , ui(new Form)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MediaWidgetArrow"));
    resize(340, 256);
    setWindowTitle(QStringLiteral("Form"));
    setWindowFlags(Qt::FramelessWindowHint);

    ui->media = new QLabel(this);
    ui->media->setObjectName(QStringLiteral("media"));
    ui->media->setGeometry(30, 60, 267, 152);
    ui->label = static_cast<QLabel *>(makeLabel(new QLabel(this), QRect(30, 10, 271, 41),
                                                QStringLiteral("color: #EAEAEA;"), 15, Qt::AlignLeft | Qt::AlignVCenter));
    ui->label->setObjectName(QStringLiteral("label"));
    ui->label->setText(tr("Make photo colorfull in 1 click"));
    ui->label_2 = new ClickableLabel(this);
    makeLabel(ui->label_2, QRect(187, 220, 111, 21), QStringLiteral("color: #C89566;"), 14,
              Qt::AlignRight | Qt::AlignVCenter);
    ui->label_2->setObjectName(QStringLiteral("label_2"));
    ui->label_2->setText(tr("Ok"));
    ui->label_3 = new ClickableLabel(this);
    makeLabel(ui->label_3, QRect(30, 220, 141, 21), QStringLiteral("color: #C89566;"), 14,
              Qt::AlignLeft | Qt::AlignVCenter);
    ui->label_3->setObjectName(QStringLiteral("label_3"));
    ui->label_3->setText(tr("Videotutorial"));

    // Installed on the application rather than on one widget, so the hint sees presses anywhere in
    // it as well as the events of its parent and target.
    qApp->installEventFilter(this);

    movie = new QMovie(QStringLiteral("media/mediaColorize.gif"));
    ui->media->setMovie(movie);
    // Played only while the hint is shown: the hint lives hidden all session long, and a running
    // movie decodes a frame every 60 ms whether anyone sees it or not.

    connect(ui->label_3, &ClickableLabel::clicked, this, &MediaWidgetArrow::openVideo);
    // Without a real site the video link would open nothing: it is not offered.
    ui->label_3->setVisible(!isPlaceholderAddress(QUrl(Sites::address(Sites::Site::Product))));
    connect(ui->label_2, &ClickableLabel::clicked, this, &MediaWidgetArrow::innerHide);
}

MediaWidgetArrow::~MediaWidgetArrow()
{
    // The movie has no parent, so it is deleted by hand; the labels are children of the hint.
    qApp->removeEventFilter(this);
    delete movie;
    delete ui;
}

void MediaWidgetArrow::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // A further show event leaves a running movie alone; after hideEvent has stopped it, it starts
    // from the beginning.
    if (movie->state() != QMovie::Running)
        movie->start();
}

void MediaWidgetArrow::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    movie->stop();
}

void MediaWidgetArrow::showNear(QWidget *newTarget)
{
    // Set first, as placeLeftOf does nothing without a target.
    target = newTarget;
    placeLeftOf();
    show();
    raise();
}

void MediaWidgetArrow::placeLeftOf()
{
    if (!target)
        return;
    QPoint at = target->pos();
    if (QWidget *from = target->parentWidget()) {
        // pos() is relative to the target's parent, which need not be the hint's, so the point
        // goes through global coordinates.
        const QPoint global = from->mapToGlobal(at);
        at = parentWidget() ? parentWidget()->mapFromGlobal(global) : global;
    }
    // A target at (600, 200) and 40 high, with the hint 340 wide, gives x = 600 - 340 - 20 = 240
    // and y = 200 + 20 - 22 = 198.
    const int x = at.x() - width() - 20;
    const int y = at.y() + target->height() / 2 - 22;
    move(x, y);
}

bool MediaWidgetArrow::eventFilter(QObject *watched, QEvent *event)
{
    if (isVisible()) {
        QObject *parent = parentWidget();
        // Events of the target, of whatever type, place the hint again; from the parent a resize
        // alone does.
        const bool onTarget = target && watched == target.data();
        if (event->type() == QEvent::Resize && (watched == parent || onTarget))
            placeLeftOf();
        else if (onTarget)
            placeLeftOf();
        // The cursor position decides, not the watched object, since one press can pass the filter
        // for several objects. The press is not consumed and still reaches what was clicked.
        if (event->type() == QEvent::MouseButtonPress && !rect().contains(mapFromGlobal(QCursor::pos())))
            innerHide();
    }
    return QFrame::eventFilter(watched, event);
}

void MediaWidgetArrow::innerHide()
{
    // Written before hiding, and again on each dismissal with the same value.
    QSettings().setValue(QStringLiteral("MediaWidgetArrow"), true);
    hide();
}

QString MediaWidgetArrow::videoAddress()
{
    const QString page = tr("%1/restore-old-photos.php?utm_source=hint&utm_medium=colorize")
                             .arg(Sites::address(Sites::Site::Product));
    // The campaign belongs to the query, so it has to come before the # that begins the fragment.
    return page + Engine::instance()->utmCampaign() + QStringLiteral("#video");
}

void MediaWidgetArrow::openVideo() { openHelpLink(videoAddress()); }
