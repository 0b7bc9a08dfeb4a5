/*
 * Shows a window of extensions, installed ones on the left and purchasable ones in two columns on
 * the right, filled while background threads load the data. start() launches a connection probe;
 * its answer reaches updateStateConnection, which starts a Parser on a second thread, either
 * downloading or reading the cache. The parser's signals bring items back to the GUI thread, where
 * they become cards and update the counters that decide column, padding and page buttons. Both
 * workers share one stop flag with the window, which sets it and waits for them on destruction.
 * Settings remember which titles have been seen.
 */
#include "notices/pluginwidget.h"

#include "gui/helplink.h"
#include "notices/noticelog.h"
#include "notices/noticeparsers.h"
#include "app/siteaddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalMapper>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Settings group with one entry per extension title: false while its notice is pending, true once
// it counts as seen.
const QString SeenGroup = QStringLiteral("CheckPlugins");
const QChar Rouble(0x20BD);

QString listStyle()
{
    return QStringLiteral(
        "QListWidget { border: none; outline: none; background: transparent; }"
        "QListWidget::item, QListWidget::item:selected, QListWidget::item:selected:active,"
        " QListWidget::item:hover { background: transparent; border: none; }");
}

// Turns off the bars, focus and selection, so the lists move through the page buttons and arrows.
// Scrolling per item makes scrollToItem stop at the edge of a card and not in the middle of one.
void setUpList(QListWidget *list)
{
    list->setFocusPolicy(Qt::NoFocus);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
}

// The sign picks the direction in which a pressed arrow shifts: 3 gives "padding-top: 3px;" and -3
// gives "padding-bottom: 3px;". The radius of 21px is half the 42 pixel button size set in
// initInterface and makes the button a circle; change both together.
QString arrowStyle(int pressedShift)
{
    const QString shift = pressedShift > 0 ? QStringLiteral("padding-top: %1px;").arg(pressedShift)
                                           : QStringLiteral("padding-bottom: %1px;").arg(-pressedShift);
    return QStringLiteral("QPushButton { border: none; border-radius: 21px; background: rgb(68, 70, 78); }"
                          "QPushButton:hover { background: rgb(106, 117, 138); }"
                          "QPushButton:disabled { background: rgb(38, 40, 48); }"
                          "QPushButton:pressed { %1 }")
        .arg(shift);
}

QString greyButtonStyle()
{
    return QStringLiteral(
        "QPushButton { font-family: Arial; font-size: 14px; font-weight: normal; color: white;"
        " border: none; border-radius: 3px;"
        " background: qlineargradient(x1:0, y1:1, x2:0, y2:0, stop:0 rgb(75, 82, 94), stop:1 rgb(111, 122, 139)); }"
        "QPushButton:hover { background: qlineargradient(x1:0, y1:1, x2:0, y2:0,"
        " stop:0 rgb(95, 104, 119), stop:1 rgb(87, 95, 108)); }"
        "QPushButton:pressed { padding-top: 5px; }");
}

QPixmap discountBadge(const QString &discount)
{
    QPixmap badge = QPixmap(QStringLiteral(":/resources/PluginWidget/sale.png"))
                        .scaled(54, 54, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (badge.isNull()) {
        badge = QPixmap(54, 54);
        badge.fill(Qt::transparent);
    }
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Turns the coordinate system before the text is drawn, so the origin from discountTextOrigin
    // is read in the turned axes, not in plain pixels of the badge.
    painter.rotate(48);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(228, 228, 228));
    painter.drawText(NoticeText::discountTextOrigin(discount), discount + QStringLiteral(" %"));
    return badge;
}

} // namespace

// The stop flag is held by shared_ptr because the workers keep it too: a worker that outlasts the
// wait in stopWorkers can still read it after the window is gone.
PluginWidget::PluginWidget(QWidget *parent)
    : QDialog(parent), m_stop(std::make_shared<std::atomic<bool>>(false))
{
    // Has to come first: the connections below use the arrow buttons it creates.
    buildForm();
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    // The mappers and arrows are wired once, before any card can arrive.
    pageMapper = new QSignalMapper(this);
    // Each mapper lets many buttons share one slot. A card registers its button together with a
    // string, the program path here and the order link for buyMapper, and the slot receives that
    // string on a click.
    openMapper = new QSignalMapper(this);
    buyMapper = new QSignalMapper(this);
    connect(buyMapper, &QSignalMapper::mappedString, this, &PluginWidget::openLink);
    connect(openMapper, &QSignalMapper::mappedString, this, &PluginWidget::startApplication);
    connect(pageMapper, &QSignalMapper::mappedInt, this, &PluginWidget::scrollingExtensionsMenu);
    connect(pwButtonNext, &QPushButton::clicked, this, &PluginWidget::setNextCurrent);
    connect(pwButtonBack, &QPushButton::clicked, this, &PluginWidget::setBackCurrent);
}

PluginWidget::~PluginWidget() { stopWorkers(); }

// Ends both workers before the members they report to disappear. The order matters: raise the flag
// so that they can stop, cut the connections so that nothing new is queued, drop what is queued
// already, then wait. Waiting first could block, because the parser may be held in a blocking
// hand-over that only this thread can complete.
void PluginWidget::stopWorkers()
{
    m_stop->store(true);
    // No item may reach the page any more; an emission already waiting on the page is released
    // by dropping its queued call, so the worker's blocking hand-over cannot wait on us forever.
    disconnect(m_stateConnection);
    disconnect(m_buyConnection);
    disconnect(m_extensionsConnection);
    // Removes every queued slot call for this window, not just those of the workers, which is
    // acceptable here because the window is being destroyed.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    // The threads delete themselves after finishing, and QPointer turns null when that happens, so
    // a worker that ended long ago is skipped. The wait is limited to WorkerWaitMs for each
    // thread; on a timeout a warning is logged and destruction goes on.
    for (const QPointer<QThread> &thread : {probeThread, workerThread}) {
        if (thread && !thread->wait(WorkerWaitMs))
            noticeWarning(QStringLiteral("extensions worker did not stop in time"));
    }
}

// Creates the widgets and layouts without colours or most texts; initInterface adds those when
// start() is called. Widgets get the window as parent and nested layouts are taken over by the
// outer ones, so nothing here needs deleting by hand.
void PluginWidget::buildForm()
{
    // The style sheet in initInterface selects the window by this name, so renaming it would lose
    // the background.
    setObjectName(QStringLiteral("PluginWidget"));
    resize(1030, 555);
    setWindowTitle(tr("PluginWidget"));

    auto *verticalLayout_5 = new QVBoxLayout(this);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setSpacing(0);
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);

    auto *horizontalLayout_5 = new QHBoxLayout();
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setSpacing(22);
    horizontalLayout_5->setContentsMargins(17, 30, 29, 9);

    auto *verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    pwLabelYourExtensions = new QLabel(this);
    pwLabelYourExtensions->setObjectName(QStringLiteral("pwLabelYourExtensions"));
    pwLabelYourExtensions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    verticalLayout_2->addWidget(pwLabelYourExtensions);
    auto *verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 17, 0, 0);
    pwListWidgetYourExtensions = new QListWidget(this);
    pwListWidgetYourExtensions->setObjectName(QStringLiteral("pwListWidgetYourExtensions"));
    // A cell of 103 pixels holds a card of 97 and a gap of 6. The list height of 406 set in
    // initInterface is three cells and one card, 309 + 97, so exactly one page of four cards is
    // visible.
    pwListWidgetYourExtensions->setGridSize(QSize(0, 103));
    pwListWidgetYourExtensions->setAutoScrollMargin(16);
    setUpList(pwListWidgetYourExtensions);
    verticalLayout->addWidget(pwListWidgetYourExtensions);
    auto *row3 = new QHBoxLayout();
    row3->setObjectName(QStringLiteral("horizontalLayout_3"));
    row3->setSpacing(5);
    row3->setContentsMargins(0, 10, 0, 10);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    row3->addWidget(label);
    // Kept as a member because this row changes later: the first installed card sets new margins
    // and addPageButton appends the page buttons to it.
    horizontalLayout_3 = row3;
    verticalLayout->addLayout(row3);
    verticalLayout_2->addLayout(verticalLayout);
    horizontalLayout_5->addLayout(verticalLayout_2);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("line"));
    frame->setFrameShape(QFrame::VLine);
    frame->setFixedWidth(1);
    line = frame;
    horizontalLayout_5->addWidget(line);

    auto *verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    auto *horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    pwLabelAccessToBuy = new QLabel(this);
    pwLabelAccessToBuy->setObjectName(QStringLiteral("pwLabelAccessToBuy"));
    pwLabelAccessToBuy->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    horizontalLayout_4->addWidget(pwLabelAccessToBuy);
    verticalLayout_3->addLayout(horizontalLayout_4);
    auto *horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(21);
    horizontalLayout->setContentsMargins(0, 17, 0, 19);
    pwListWidgetAccessToBuyCol1 = new QListWidget(this);
    pwListWidgetAccessToBuyCol1->setObjectName(QStringLiteral("pwListWidgetAccessToBuyCol1"));
    pwListWidgetAccessToBuyCol2 = new QListWidget(this);
    pwListWidgetAccessToBuyCol2->setObjectName(QStringLiteral("pwListWidgetAccessToBuyCol2"));
    for (QListWidget *column : {pwListWidgetAccessToBuyCol1, pwListWidgetAccessToBuyCol2}) {
        // Each cell is 216 pixels for a card of 197. Two cards need 216 + 197 = 413 of the 418
        // pixel column height, and the third starts at 432, so two rows are visible; the arrow
        // slots count on that.
        column->setGridSize(QSize(0, 216));
        column->setSpacing(0);
        setUpList(column);
        horizontalLayout->addWidget(column);
    }
    verticalLayout_3->addLayout(horizontalLayout);
    auto *horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(5);
    pwLabelIndex = new QLabel(this);
    pwLabelIndex->setObjectName(QStringLiteral("pwLabelIndex"));
    horizontalLayout_2->addWidget(pwLabelIndex);
    pwButtonBack = new QPushButton(this);
    pwButtonBack->setObjectName(QStringLiteral("pwButtonBack"));
    horizontalLayout_2->addWidget(pwButtonBack);
    pwButtonNext = new QPushButton(this);
    pwButtonNext->setObjectName(QStringLiteral("pwButtonNext"));
    horizontalLayout_2->addWidget(pwButtonNext);
    label_2 = new QLabel(this);
    label_2->setObjectName(QStringLiteral("label_2"));
    // Matches the height of the arrows, so the row keeps its height while they are still hidden.
    label_2->setMinimumHeight(42);
    horizontalLayout_2->addWidget(label_2);
    verticalLayout_3->addLayout(horizontalLayout_2);
    horizontalLayout_5->addLayout(verticalLayout_3);
    verticalLayout_5->addLayout(horizontalLayout_5);

    auto *verticalLayout_4 = new QVBoxLayout();
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    label_3 = new QLabel(this);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setAlignment(Qt::AlignCenter);
    label_3->setWordWrap(true);
    verticalLayout_4->addWidget(label_3);
    pwButtonSite = new QPushButton(this);
    pwButtonSite->setObjectName(QStringLiteral("pwButtonSite"));
    verticalLayout_4->addWidget(pwButtonSite, 0, Qt::AlignHCenter);
    verticalLayout_5->addLayout(verticalLayout_4);
}

// Called once, from start(): a second call would connect the site button again and open the page
// twice per click.
void PluginWidget::initInterface()
{
    setStyleSheet(QStringLiteral("QDialog#PluginWidget { background: rgb(27, 29, 31); }"));
    // The shared part of three header styles; %1 takes the one margin or padding that differs
    // between them.
    const QString headerStyle =
        QStringLiteral("font-family: Arial; font-size: 14px; color: rgb(100, 104, 108); %1");
    pwLabelYourExtensions->setStyleSheet(headerStyle.arg(QStringLiteral("margin-top: 3px;")));
    pwLabelAccessToBuy->setStyleSheet(headerStyle.arg(QStringLiteral("padding-left: 2px;")));
    pwLabelIndex->setStyleSheet(headerStyle.arg(QStringLiteral("margin-left: 30px;")));
    for (QListWidget *column : {pwListWidgetAccessToBuyCol1, pwListWidgetAccessToBuyCol2}) {
        column->setFixedSize(341, 418);
        column->setIconSize(QSize(68, 80));
    }
    pwListWidgetYourExtensions->setFixedSize(239, 406);
    for (QListWidget *list : {pwListWidgetYourExtensions, pwListWidgetAccessToBuyCol1, pwListWidgetAccessToBuyCol2})
        list->setStyleSheet(listStyle());
    line->setStyleSheet(QStringLiteral("color: rgb(6, 6, 6); background: rgb(6, 6, 6);"));

    pwButtonNext->setIcon(QIcon(QStringLiteral(":/resources/PluginWidget/arrowNext.png")));
    pwButtonBack->setIcon(QIcon(QStringLiteral(":/resources/PluginWidget/arrowBack.png")));
    pwButtonNext->setStyleSheet(arrowStyle(3));
    pwButtonBack->setStyleSheet(arrowStyle(-3));
    for (QPushButton *arrow : {pwButtonNext, pwButtonBack}) {
        arrow->setFixedSize(42, 42);
        arrow->setIconSize(QSize(42, 42));
        arrow->setFocusPolicy(Qt::NoFocus);
    }
    // The columns start at their first row, so there is nothing to go back to until setNextCurrent
    // has been used.
    pwButtonBack->setEnabled(false);

    label_3->setStyleSheet(QStringLiteral(
        "font-family: Arial; font-size: 20px; font-weight: bold; color: rgb(100, 104, 108); margin-bottom: 50px;"));
    pwButtonSite->setText(tr("Extension directory"));
    pwButtonSite->setFixedSize(151, 33);
    pwButtonSite->setStyleSheet(greyButtonStyle());
    connect(pwButtonSite, &QPushButton::clicked, this, &PluginWidget::goToWebsite);

    // Everything but the status line is hidden until there is something to show.
    // updateStateConnection reveals the purchase side, setItemForBuyMenu the arrows, and
    // setItemForExtensionsMenu the installed side.
    for (QWidget *w : std::initializer_list<QWidget *>{
             pwLabelYourExtensions, pwLabelAccessToBuy, pwListWidgetYourExtensions,
             pwListWidgetAccessToBuyCol1, pwListWidgetAccessToBuyCol2, label, pwLabelIndex, pwButtonNext,
             pwButtonBack, label_2, pwButtonSite, line})
        w->hide();
    label_3->show();
}

void PluginWidget::start(QString cacheFolder_, QString baseUrl_, QString textFileName_,
                         QString pictureFileName_)
{
    // The rest must run once only: a second pass would start another probe and replace the pointer
    // that stopWorkers waits on.
    if (m_started)
        return;
    m_started = true;
    initInterface();
    // Empty arguments stand for defaults. The cache then lies in "Temp" under the current working
    // directory, which need not be the program's folder.
    if (cacheFolder_.isEmpty())
        cacheFolder_ = QDir::current().absolutePath() + QStringLiteral("/Temp");
    if (baseUrl_.isEmpty())
        baseUrl_ = Sites::page(Sites::Site::Product, tr("plugins"));
    if (textFileName_.isEmpty())
        textFileName_ = QStringLiteral("test.txt");
    if (pictureFileName_.isEmpty())
        pictureFileName_ = QStringLiteral("news1.png");
    if (!QDir(cacheFolder_).exists())
        QDir().mkpath(cacheFolder_);
    cacheFolder = cacheFolder_;
    baseUrl = baseUrl_;
    textFileName = textFileName_;
    pictureFileName = pictureFileName_;

    // Has no parent, because the thread object deletes itself through the finished connection
    // below. probeThread only watches it.
    auto *thread = new QThread();
    probeThread = thread;
    connectionCheck = new CheckConnection();
    // Handed over before the thread starts, so the probe has the flag from its first step.
    connectionCheck->setStopFlag(m_stop);
    // After the move, check() runs on the new thread when started is emitted. An object with a
    // parent could not be moved.
    connectionCheck->moveToThread(thread);

    pwButtonSite->hide();
    label_3->setText(tr("Checking connection"));
    progressTimer = new QTimer(this);
    progressTimer->setInterval(1000);
    connect(progressTimer, &QTimer::timeout, this, &PluginWidget::updateProgressBar);
    progressTimer->start();

    connect(thread, &QThread::started, connectionCheck, &CheckConnection::check);
    // quit() is thread-safe and called directly: a queued call would wait for the GUI thread, which
    // may itself be waiting for this thread to end.
    connect(connectionCheck, &CheckConnection::finished, thread, &QThread::quit, Qt::DirectConnection);
    // The deletion is carried out on the worker's own thread as it winds down, so the probe is not
    // destroyed by the GUI thread while still in use.
    connect(connectionCheck, &CheckConnection::finished, connectionCheck, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // The receiver lives on the GUI thread, so the answer is queued there and may touch widgets.
    // The handle is kept so that stopWorkers can cut exactly this connection.
    m_stateConnection = connect(connectionCheck, &CheckConnection::sendStateConnection, this,
                                &PluginWidget::updateStateConnection);
    thread->start(QThread::InheritPriority);
}

// Cycles the dots by the remainder of the tick count: ticks 1, 2 and 3 show one, two and three
// dots, tick 4 shows none.
void PluginWidget::updateProgressBar()
{
    ++progressTicks;
    label_3->setText(tr("Checking connection") + QString(progressTicks % 4, QLatin1Char('.')));
}

// Picks the data source from the probe's answer. With a connection the parser downloads the
// catalogue; without one it reads the cache, provided the cache folder holds at least one
// subfolder. Otherwise the failure message appears and no second thread is created.
void PluginWidget::updateStateConnection(bool state)
{
    // Stopped first, or the next tick would write "Checking connection" over the failure message.
    if (progressTimer)
        progressTimer->stop();
    // An answer that arrives while the window is shutting down must not start a second worker.
    if (m_stop->load())
        return;
    // The worker fetches the item count itself: nothing here waits on the network.
    auto *newParser = new Parser(QDir(cacheFolder).absolutePath(), baseUrl, textFileName, pictureFileName);
    newParser->setStopFlag(m_stop);
    if (!state) {
        const QDir cache(cacheFolder);
        if (!cache.exists() || cache.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) {
            showLoadFailure();
            // Deleted directly, which is fine because the parser has not yet been moved to another
            // thread.
            delete newParser;
            return;
        }
    }
    auto *thread = new QThread();
    workerThread = thread;
    parser = newParser;
    // Moved before the connections are made and the thread is started, so that the parsing slot
    // runs on the worker and not on the GUI thread.
    parser->moveToThread(thread);
    if (state)
        connect(thread, &QThread::started, parser, &Parser::downloadCatalogue);
    else
        connect(thread, &QThread::started, parser, &Parser::parseCache);

    pwButtonSite->hide();
    label_3->hide();
    pwLabelAccessToBuy->show();
    pwListWidgetAccessToBuyCol1->show();
    pwListWidgetAccessToBuyCol2->show();
    pwLabelIndex->show();
    label_2->show();
    // Wheel events of a scroll area arrive at its viewport, so the filter has to sit there and not
    // on the list itself.
    for (QListWidget *list : {pwListWidgetAccessToBuyCol1, pwListWidgetAccessToBuyCol2, pwListWidgetYourExtensions})
        list->viewport()->installEventFilter(this);

    connect(parser, &Parser::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(parser, &Parser::finished, parser, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Blocking: the parser waits until the card has been built before it goes on, so cards cannot
    // pile up in the queue. This needs the parser on another thread, as the same thread would wait
    // for itself. The installed items below are queued without waiting.
    m_buyConnection = connect(parser, &Parser::sendItemForBuyMenu, this, &PluginWidget::setItemForBuyMenu,
                              Qt::BlockingQueuedConnection);
    m_extensionsConnection = connect(parser, &Parser::sendItemForExtensionsMenu, this,
                                     &PluginWidget::setItemForExtensionsMenu);
    thread->start(QThread::InheritPriority);
}

// Reuses the status line and brings back the site button, which start() hid, as the way left to
// see the extensions.
void PluginWidget::showLoadFailure()
{
    label_3->setText(tr("Failed to load program extension data. To view available extensions, go to the site."));
    label_3->show();
    pwButtonSite->show();
}

// Adds one purchasable extension, or ignores it if the title is empty. Column, heading and arrows
// all follow from purchaseCount, so it must grow by exactly one for each card added.
void PluginWidget::setItemForBuyMenu(itemModel item)
{
    if (item.title.isEmpty())
        return;
    if (pwListWidgetAccessToBuyCol1->count() == 3)
        pwListWidgetAccessToBuyCol1->setCurrentRow(0);
    checkNewItem(item.title);
    QListWidget *column = pwListWidgetAccessToBuyCol2;
    // An even count goes to the first column, an odd one to the second: cards 1, 3 and 5 stand on
    // the left, 2, 4 and 6 on the right. A left card opens a new row, so there is something
    // further to scroll to.
    if (purchaseCount % 2 == 0) {
        pwButtonNext->setEnabled(true);
        column = pwListWidgetAccessToBuyCol1;
    }
    addPurchaseCard(column, item.image, item.title, item.description, item.price, item.order,
                    item.discount, item.isNew);
    // Two rows fit without scrolling. The arrows therefore appear with the fifth card, the third
    // in the first column.
    if (pwListWidgetAccessToBuyCol1->count() > 2) {
        pwButtonNext->show();
        pwButtonBack->show();
    }
    // Raised after the column was chosen and before the heading is written, so the parity starts
    // from zero and the heading shows the full number.
    ++purchaseCount;
    pwLabelAccessToBuy->setText(tr("Available for purchase") + QStringLiteral(" (")
                                + QString::number(purchaseCount) + QLatin1Char(')'));
}

// Builds the card from the outside in: a group box for background and "Novelty" title, a
// transparent panel, then the picture beside a column of title, description and buy row. The
// discount is tested once and decides three things together: the badge, the struck-through price
// and the reduced price under it.
void PluginWidget::addPurchaseCard(QListWidget *list, const QImage &image, const QString &title,
                                   const QString &description, const QString &price,
                                   const QString &order, const QString &discount, bool isNew)
{
    auto *card = new QGroupBox();
    card->setObjectName(QStringLiteral("purchaseCard"));
    QString cardStyle = QStringLiteral(
        "QGroupBox { background: rgb(49, 51, 55); border: none; border-radius: 5px; margin-top: 5px;"
        " font-family: Arial; font-size: 12px; font-weight: bold; }");
    if (isNew) {
        card->setTitle(tr("Novelty"));
        cardStyle += QStringLiteral(
            "QGroupBox::title { subcontrol-origin: margin; left: 14px; background: rgb(255, 255, 0);"
            " color: rgb(49, 51, 55); border-radius: 3px; padding: 1px 5px 3px 5px; }");
    }
    card->setStyleSheet(cardStyle);
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QWidget(card);
    panel->setObjectName(QStringLiteral("cardPanel"));
    panel->setFixedSize(337, 192);
    // The group box under it paints the same colour; a transparent panel keeps the "Novelty" title,
    // which the group box draws at its top edge, from being covered.
    panel->setStyleSheet(QStringLiteral(
        "QWidget#cardPanel { background: transparent; border-radius: 5px; border-image: none; }"));
    cardLayout->addWidget(panel);

    auto *form = new QFormLayout(panel);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(0);

    auto *picture = new QLabel(panel);
    picture->setObjectName(QStringLiteral("cardPicture"));
    picture->setFixedWidth(87);
    picture->setAlignment(Qt::AlignTop);
    picture->setStyleSheet(QStringLiteral("margin-left: 19px; margin-top: 30px; background: transparent;"));
    // Without an image the label stays empty but keeps its width, so the text does not shift. The
    // aspect ratio is kept inside 68 by 80: a picture of 136 by 80 becomes 68 by 40. The label
    // width of 87 is the left margin of 19 plus those 68.
    if (!image.isNull())
        picture->setPixmap(QPixmap::fromImage(
            image.scaled(68, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation)));

    auto *textColumn = new QVBoxLayout();
    auto *titleRow = new QHBoxLayout();
    auto *titleLabel = new QLabel(title, panel);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    titleLabel->setWordWrap(true);
    titleLabel->setFixedSize(190, 54);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel->setStyleSheet(QStringLiteral(
        "margin-left: 24px; margin-top: 5px; font-family: Arial; font-size: 16px; font-weight: bold;"
        " color: rgb(227, 227, 227); background: transparent;"));
    titleRow->addWidget(titleLabel, 0, Qt::AlignLeft);
    const bool discounted = NoticeText::isDiscounted(discount);
    if (discounted) {
        auto *badge = new QLabel(panel);
        badge->setObjectName(QStringLiteral("cardBadge"));
        badge->setAlignment(Qt::AlignTop | Qt::AlignRight);
        badge->setStyleSheet(QStringLiteral("margin: 0px; background: transparent; padding-right: -1px;"));
        badge->setPixmap(discountBadge(discount));
        titleRow->addWidget(badge, 0, Qt::AlignTop | Qt::AlignRight);
    }
    textColumn->addLayout(titleRow);

    auto *descriptionLabel = new QLabel(description, panel);
    descriptionLabel->setObjectName(QStringLiteral("cardDescription"));
    descriptionLabel->setWordWrap(true);
    descriptionLabel->setFixedSize(250, 164);
    descriptionLabel->setAlignment(Qt::AlignTop);
    descriptionLabel->setStyleSheet(QStringLiteral(
        "margin-left: 22px; margin-top: 5px; margin-right: 25px; font-family: Arial; font-size: 12px;"
        " font-weight: normal; color: rgb(193, 193, 193); background: transparent;"));
    textColumn->addWidget(descriptionLabel);

    auto *buyRow = new QHBoxLayout();
    buyRow->setSpacing(30);
    buyRow->setContentsMargins(21, 21, 0, 14);
    auto *buyButton = new QPushButton(tr("      Buy"), panel);
    buyButton->setObjectName(QStringLiteral("cardBuyButton"));
    buyButton->setFixedSize(131, 34);
    buyButton->setIcon(QIcon(QStringLiteral(":/resources/PluginWidget/iconBuy.png")));
    buyButton->setFocusPolicy(Qt::NoFocus);
    buyButton->setStyleSheet(QStringLiteral(
        "QPushButton { font-family: Arial; font-size: 14px; font-weight: normal; text-align: left;"
        " color: white; border: none; border-radius: 3px; padding: 8px 0px 8px 11px;"
        " background: qlineargradient(x1:0, y1:1, x2:0, y2:0, stop:0 rgb(45, 104, 31), stop:1 rgb(85, 158, 81)); }"
        "QPushButton:hover { background: qlineargradient(x1:0, y1:1, x2:0, y2:0,"
        " stop:0 rgb(74, 147, 74), stop:1 rgb(95, 177, 101)); }"
        "QPushButton:pressed { padding-top: 10px; padding-bottom: 6px; background: qlineargradient("
        "x1:0, y1:1, x2:0, y2:0, stop:0 rgb(102, 183, 108), stop:1 rgb(54, 135, 54)); }"));
    // The order string travels with the button: a click goes through buyMapper to openLink.
    buyMapper->setMapping(buyButton, order);
    // qOverload selects map() without arguments, which finds the clicked button through sender();
    // the button therefore has to be connected to the mapper directly and not through a lambda.
    connect(buyButton, &QPushButton::clicked, buyMapper, qOverload<>(&QSignalMapper::map));
    buyRow->addWidget(buyButton);

    auto *priceColumn = new QVBoxLayout();
    priceColumn->setSpacing(0);
    auto *priceLabel = new QLabel(price + QLatin1Char(' ') + Rouble, panel);
    priceLabel->setObjectName(QStringLiteral("cardPrice"));
    // The full price is shown in both cases; with a discount it is smaller and struck through,
    // because the reduced price follows below it.
    if (discounted)
        priceLabel->setStyleSheet(QStringLiteral(
            "margin: 0px; background: transparent; font-family: Arial; font-size: 14px;"
            " color: rgb(144, 145, 147); text-decoration: line-through;"));
    else
        priceLabel->setStyleSheet(QStringLiteral(
            "margin: 0px; background: transparent; font-family: Arial; font-size: 18px; color: rgb(227, 227, 227);"));
    priceColumn->addWidget(priceLabel);
    if (discounted) {
        auto *reduced = new QLabel(QString::number(NoticeText::reducedPrice(price, discount))
                                       + QLatin1Char(' ') + Rouble,
                                   panel);
        reduced->setObjectName(QStringLiteral("cardReducedPrice"));
        reduced->setStyleSheet(QStringLiteral(
            "margin: 0px; background: transparent; font-family: Arial; font-size: 18px; color: rgb(204, 78, 78);"));
        priceColumn->addWidget(reduced);
    }
    buyRow->addLayout(priceColumn);
    textColumn->addLayout(buyRow);
    form->addRow(picture, textColumn);

    // Constructing the item with the list already appends it, so cards stand in the order in which
    // they arrive.
    auto *item = new QListWidgetItem(list);
    // The list does not measure the card, so the size is stated here: 197 is the panel height of
    // 192 plus the top margin of 5.
    item->setSizeHint(QSize(337, 197));
    // The list takes ownership of the card here; until this call it has no parent.
    list->setItemWidget(item, card);
}

// Keeps the installed list padded with blank items to a multiple of four. That way the last page
// can also be scrolled until its first card is at the top. With five cards there are three blanks;
// for the sixth they are removed, the card is added and two blanks follow.
void PluginWidget::setItemForExtensionsMenu(QString pathToExe, QString name)
{
    if (installedCount == 0) {
        pwLabelYourExtensions->show();
        pwListWidgetYourExtensions->show();
        line->show();
        horizontalLayout_3->setContentsMargins(100, 35, 100, 25);
    }
    checkNewItem(name);
    // Real cards fill rows 0 to installedCount - 1, so the first blank is at row installedCount.
    // Each removal moves the next blank into that row, so the index stays the same. takeItem gives
    // up ownership, hence the delete.
    if (installedCount % 4 != 0) {
        for (int i = 0; i < 4 - installedCount % 4; ++i)
            delete pwListWidgetYourExtensions->takeItem(installedCount);
    }
    ++installedCount;
    pwLabelYourExtensions->setText(tr("Your extensions") + QStringLiteral(" (")
                                   + QString::number(installedCount) + QLatin1Char(')'));
    if (installedCount > 4) {
        label->hide();
        // Rounds up to whole pages: 5 to 8 cards give 2, the ninth gives 3. The fifth card creates
        // two buttons at once, as a single page needs none.
        const int pages = (installedCount + 3) / 4;
        while (pageButtonCount < pages)
            addPageButton(pageButtonCount);
    }
    // Records the path as one that startApplication may run; a card whose path is not in this set
    // cannot launch anything.
    if (!pathToExe.isEmpty())
        m_programs.insert(pathToExe);
    addInstalledCard(pwListWidgetYourExtensions, name, pathToExe);
    // Uses the count that was just raised: a full page needs no blanks, since the remainder is
    // then 0.
    if (installedCount % 4 != 0) {
        for (int i = 0; i < 4 - installedCount % 4; ++i)
            addPlaceholderItem(pwListWidgetYourExtensions);
    }
}

// Builds a card with the name and an "Open" button. The button carries the program path through
// openMapper to startApplication, which checks it at the moment of the click, so a card may be
// shown for a path that cannot be started.
void PluginWidget::addInstalledCard(QListWidget *list, const QString &name, const QString &programPath)
{
    auto *panel = new QWidget();
    panel->setObjectName(QStringLiteral("installedCard"));
    panel->setFixedSize(239, 97);
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("QWidget#installedCard { background: rgb(49, 51, 55); border-radius: 5px; }"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(22, 3, 0, 13);
    auto *nameLabel = new QLabel(name, panel);
    nameLabel->setObjectName(QStringLiteral("installedName"));
    nameLabel->setWordWrap(true);
    nameLabel->setFixedWidth(195);
    nameLabel->setStyleSheet(QStringLiteral(
        "margin: 0px; font-family: Arial; font-size: 16px; font-weight: bold; color: rgb(227, 227, 227);"));
    layout->addWidget(nameLabel);
    auto *openButton = new QPushButton(tr("      Open"), panel);
    openButton->setObjectName(QStringLiteral("installedOpenButton"));
    openButton->setFixedSize(131, 33);
    openButton->setIcon(QIcon(QStringLiteral(":/resources/PluginWidget/open.png")));
    openButton->setFocusPolicy(Qt::NoFocus);
    openButton->setStyleSheet(greyButtonStyle() + QStringLiteral(
                                  "QPushButton { text-align: left; padding-left: 11px; }"));
    openMapper->setMapping(openButton, programPath);
    connect(openButton, &QPushButton::clicked, openMapper, qOverload<>(&QSignalMapper::map));
    layout->addWidget(openButton);

    auto *item = new QListWidgetItem(list);
    item->setSizeHint(QSize(239, 97));
    list->setItemWidget(item, panel);
}

// Has the same size as an installed card, so a padded page is as tall as a full one.
void PluginWidget::addPlaceholderItem(QListWidget *list)
{
    auto *placeholder = new QWidget();
    placeholder->setObjectName(QStringLiteral("installedPlaceholder"));
    placeholder->setFixedSize(239, 97);
    auto *item = new QListWidgetItem(list);
    item->setSizeHint(QSize(239, 97));
    list->setItemWidget(item, placeholder);
}

// Expects the next free index, which the caller takes from pageButtonCount; raising that counter
// here is also what ends the caller's loop.
void PluginWidget::addPageButton(int index)
{
    auto *button = new QPushButton(this);
    button->setObjectName(QStringLiteral("pageButton%1").arg(index));
    button->setFixedSize(10, 10);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; border-image: url(:/resources/PluginWidget/page.png); }"
        "QPushButton:hover, QPushButton:focus { border-image: url(:/resources/PluginWidget/pageHover.png); }"));
    horizontalLayout_3->addWidget(button);
    pageMapper->setMapping(button, index);
    connect(button, &QPushButton::clicked, pageMapper, qOverload<>(&QSignalMapper::map));
    ++pageButtonCount;
    // The style gives a focused button the same picture as a hovered one, so focus marks the
    // chosen page, and the first page is the one shown at the start.
    if (index == 0)
        button->setFocus();
}

void PluginWidget::scrollingExtensionsMenu(int indexButton)
{
    // Page 1 starts at row 4, page 2 at row 8. item() returns null for a row beyond the end, and
    // then nothing moves.
    if (QListWidgetItem *item = pwListWidgetYourExtensions->item(4 * indexButton))
        pwListWidgetYourExtensions->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

// Moves both columns down one row. The current row of the first column is the upper visible one,
// so with n rows the last useful position is n - 2. With four rows, the first click goes from 0 to
// 1; the second goes from 1 to 2 and disables the arrow, because rows 2 and 3 are then visible.
void PluginWidget::setNextCurrent()
{
    pwButtonBack->setEnabled(true);
    const int n = pwListWidgetAccessToBuyCol1->count();
    // currentRow() is -1 while no row has been chosen; that counts as the top row.
    const int r = qMax(0, pwListWidgetAccessToBuyCol1->currentRow());
    if (r >= n - 3)
        pwButtonNext->setEnabled(false);
    if (r >= n - 2)
        return;
    for (QListWidget *column : {pwListWidgetAccessToBuyCol1, pwListWidgetAccessToBuyCol2}) {
        if (QListWidgetItem *item = column->item(r + 1)) {
            column->setCurrentRow(r + 1);
            column->scrollToItem(item, QAbstractItemView::PositionAtTop);
        }
    }
}

// The reverse step: from row 2 to 1 the arrow stays enabled, from row 1 to 0 it is disabled. At
// row 0 or with no current row nothing scrolls. Next is enabled again in each case.
void PluginWidget::setBackCurrent()
{
    pwButtonNext->setEnabled(true);
    const int r = pwListWidgetAccessToBuyCol1->currentRow();
    if (r <= 1)
        pwButtonBack->setEnabled(false);
    if (r <= 0)
        return;
    // The columns are moved together to keep their rows level; the test for null covers a column
    // that lacks this row.
    for (QListWidget *column : {pwListWidgetAccessToBuyCol1, pwListWidgetAccessToBuyCol2}) {
        if (QListWidgetItem *item = column->item(r - 1)) {
            column->setCurrentRow(r - 1);
            column->scrollToItem(item, QAbstractItemView::PositionAtTop);
        }
    }
}

// Records a title and signals when it is still unseen. A title stored as false signals again each
// time it arrives, also in later runs, until hideNewLabel or an arrival with the page already open
// turns it to true.
void PluginWidget::checkNewItem(const QString &key)
{
    // Asked through a separate QSettings with no group open, because childGroups() lists only the
    // groups below the current one.
    const bool known = QSettings().childGroups().contains(SeenGroup);
    QSettings store;
    store.beginGroup(SeenGroup);
    if (known && store.contains(key)) {
        if (store.value(key).toString() == QLatin1String("true"))
            store.setValue(key, true);
        else if (pageOpened)
            store.setValue(key, true);
        else
            emit onShowNewPlugin();
        return;
    }
    if (pageOpened) {
        store.setValue(key, true);
    } else {
        store.setValue(key, false);
        emit onShowNewPlugin();
    }
}

// Marks all recorded titles as seen. pageOpened covers the ones still to come: the parser may
// deliver more items afterwards, and checkNewItem then stores them as seen without a signal.
void PluginWidget::hideNewLabel()
{
    QSettings store;
    store.beginGroup(SeenGroup);
    for (const QString &key : store.childKeys())
        store.setValue(key, true);
    pageOpened = true;
}

// Returning true swallows the wheel event. If the wheel could scroll a list, the view would drift
// away from the current row from which the arrow slots calculate their next step.
bool PluginWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        for (QListWidget *list : {pwListWidgetYourExtensions, pwListWidgetAccessToBuyCol1, pwListWidgetAccessToBuyCol2})
            if (watched == list->viewport())
                return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PluginWidget::startApplication(QString path)
{
    // Only a program the local install record named, and only while it is still an executable file.
    const QFileInfo program(path);
    // The file is checked at the moment of the click, since it may have been removed after the
    // card was built.
    if (path.isEmpty() || !m_programs.contains(path) || !program.isFile() || !program.isExecutable()) {
        noticeWarning(QStringLiteral("extension program not started: ") + path);
        return;
    }
    // Started with the path as the program and an empty argument list, so blanks in the path do
    // not split it. Being detached, the program goes on running after this window closes.
    QProcess::startDetached(path, QStringList());
}

void PluginWidget::openLink(QString link) { openHelpLink(link); }

void PluginWidget::goToWebsite()
{
    // The path passes through tr(), so a translation can lead to a page in its own language.
    openHelpLink(Sites::page(Sites::Site::Product, tr("addons/list-addons.php")));
}
