/*
 * Builds the sticker popup in code and decides when it closes by itself. Clicks on the list and
 * the close button reach their slots by object name, and a picked item is passed on as
 * stickerClicked. An event filter on the whole application watches mouse releases, since those
 * outside the panel would not arrive at its own handlers.
 */
#include "panels/stickerwidget.h"

#include "gui/listwidget.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

StickerWidget::StickerWidget(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StickerWidget"));
    resize(308, 412);
    setWindowTitle(tr("Dialog"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("widget"));
    // The strip has no layout, its children sit at fixed places, so the grid learns its height
    // from this minimum.
    top->setMinimumHeight(40);
    autoLabel = new QLabel(tr("Catalog of stickers"), top);
    autoLabel->setObjectName(QStringLiteral("autoLabel"));
    autoLabel->setGeometry(10, 3, 251, 21);
    autoLabel->setMinimumWidth(90);
    autoLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    autoCloseButton = new QPushButton(top);
    autoCloseButton->setObjectName(QStringLiteral("autoCloseButton"));
    autoCloseButton->setGeometry(270, 7, 11, 11);
    autoCloseButton->setCursor(Qt::PointingHandCursor);
    autoCloseButton->setIconSize(QSize(18, 18));
    auto *line = new QFrame(top);
    line->setObjectName(QStringLiteral("line_2"));
    line->setGeometry(10, 32, 271, 2);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setMaximumHeight(2);
    grid->addWidget(top, 0, 0);

    auto *list = new ListWidget(this);
    previewStickerWidget = list;
    list->setObjectName(QStringLiteral("previewStickerWidget"));
    list->setMinimumSize(290, 170);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setAutoScroll(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setTabKeyNavigation(true);
    list->setDropIndicatorShown(false);
    list->setDefaultDropAction(Qt::CopyAction);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setMovement(QListView::Free);
    list->setFlow(QListView::LeftToRight);
    list->setWrapping(true);
    list->setViewMode(QListView::IconMode);
    list->setWordWrap(true);
    list->setSelectionRectVisible(true);
    grid->addWidget(list, 1, 0);

    // Matches slots to children by object name, so it must follow the creation and naming of the
    // list and the button. Renaming either object silently cuts its slot off.
    QMetaObject::connectSlotsByName(this);
    // Replaces all flags, the dialog's window type included: with a parent, the panel becomes a
    // child drawn inside it, not a window of its own.
    setWindowFlags(Qt::FramelessWindowHint);
    qApp->installEventFilter(this);
}

void StickerWidget::on_previewStickerWidget_itemClicked(QListWidgetItem *item)
{
    emit stickerClicked(item);
}

void StickerWidget::on_autoCloseButton_clicked() { hide(); }

bool StickerWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the events of all widgets, so the cheap tests come first and a hidden panel
    // ignores releases.
    if (event->type() == QEvent::MouseButtonRelease && isVisible()) {
        // Where the button came up: the cursor's position at the release.
        const QPoint at = mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPos());
        // Hiding waits for the next turn of the event loop, so the release still reaches its
        // target first. At 308 x 412, the point (307, 411) counts as inside and (308, 0) as
        // outside.
        if (!QRect(0, 0, width(), height()).contains(at))
            QTimer::singleShot(0, this, &QWidget::hide);
    }
    return QDialog::eventFilter(watched, event);
}
