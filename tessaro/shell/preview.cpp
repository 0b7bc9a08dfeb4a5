/*
 * Shows a folder's photos as a strip that holds list items for only a window of the files: row r
 * stands for fileNames[windowStart + r]. loadFolder puts up placeholders and lists the names in a
 * thread, getNameFiles takes the result and starts a loader, and updateWidget puts the loader's
 * pictures on the rows. Reaching an end of the strip moves the window and gives the new range to
 * the running loader, or starts one. The generation number keeps results of an earlier folder out,
 * and threads must be stopped and waited for before the strip goes away.
 */
#include "shell/preview.h"

#include "app/logcolors.h"
#include "engine/appservices.h"
#include "engine/engine.h"
#include "io/guardedimage.h"
#include "io/listofnamefiles.h"
#include "io/openimagefile.h"
#include "io/rawthumbnailreader.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

Preview::Preview(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Preview"));
    setEnabled(true);
    resize(662, 192);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWindowTitle(tr("Preview"));

    outerLayout = new QHBoxLayout(this);
    outerLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    outerLayout->setSpacing(6);
    outerLayout->setContentsMargins(0, 5, 0, 0);
    innerLayout = new QHBoxLayout();
    innerLayout->setObjectName(QStringLiteral("horizontalLayout"));
    innerLayout->setSpacing(0);
    outerLayout->addLayout(innerLayout);

    auto makeButton = [this](const char *name) {
        auto *button = new QPushButton(this);
        button->setObjectName(QLatin1String(name));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        button->setMinimumSize(21, 0);
        button->setMaximumWidth(21);
        return button;
    };
    buttonBack = makeButton("previewButtonBack");
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("carousel"));
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    list->setAutoScroll(false);
    list->setAutoScrollMargin(16);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With pixel scrolling the bar's values are pixels, so the one-step nudge in
    // updateItemForScroll is hardly visible.
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setFlow(QListView::LeftToRight);
    list->setViewMode(QListView::ListMode);
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(100);
    list->setCurrentRow(-1);
    buttonNext = makeButton("previewButtonNext");
    innerLayout->addWidget(buttonBack);
    innerLayout->addWidget(list);
    innerLayout->addWidget(buttonNext);
}

Preview::~Preview()
{
    // Stop first, then wait: the signal reaches the loaders directly in this thread, so they have
    // been told before the wait begins.
    emit emitDeleteOIF();
    waitForWorkers();
}

// Only asks the loaders to stop and returns at once; a thread that lists names is not connected to
// this signal and runs to its end.
void Preview::stopLoading()
{
    emit emitDeleteOIF();
}

void Preview::waitForWorkers()
{
    // Each worker ends after its current read once told to stop.
    for (const QPointer<QThread> &thread : qAsConst(threads))
        if (thread)
            thread->wait();
    threads.clear();
}

void Preview::connectControls(const QString &placeholder, const QString &editedBadge, int width, int height,
                              int windowSize, int sortMode)
{
    // Call this once, before the first loadFolder: the window size, the thumbnail size and the
    // placeholder used there are set here, and a second call would double the connections.
    connect(buttonNext, &QPushButton::clicked, this, &Preview::setNextCurrentItem);
    connect(buttonBack, &QPushButton::clicked, this, &Preview::setBackCurrentItem);
    connect(list, &QListWidget::itemClicked, this, &Preview::itemSingleClick);
    connect(list, &QListWidget::itemSelectionChanged, this, &Preview::updateItem);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &Preview::showContextMenu);
    QScrollBar *bar = list->horizontalScrollBar();
    connect(bar, &QScrollBar::sliderMoved, this, &Preview::updateItemForScroll);
    // Press and release share one slot, which flips handleHeld each time.
    connect(bar, &QScrollBar::sliderPressed, this, &Preview::setPressedSlider);
    connect(bar, &QScrollBar::sliderReleased, this, &Preview::setPressedSlider);

    placeholderPicture = placeholder;
    editedPicture = editedBadge;
    thumbnailWidth = width;
    thumbnailHeight = height;
    this->windowSize = defaultWindowSize = windowSize;
    this->sortMode = sortMode;
    setFixedHeight(height + 32);
    list->setIconSize(QSize(width, height));
}

void Preview::setNavigationVisible(bool visible)
{
    buttonBack->setVisible(visible);
    buttonNext->setVisible(visible);
}

void Preview::setNavigationEnabled(bool enabled)
{
    buttonBack->setEnabled(enabled);
    buttonNext->setEnabled(enabled);
}

void Preview::setItemDelegate(QAbstractItemDelegate *delegate)
{
    // A view does not take ownership of its delegate, so one without a parent is adopted here and
    // deleted with the strip.
    if (delegate && !delegate->parent())
        delegate->setParent(this);
    list->setItemDelegate(delegate);
}

bool Preview::hasNextItem() const
{
    // Row plus window start is the file's index. With 40 files, a window starting at 20 and row
    // 19, the index is 39, the last one, so the answer is false. An empty strip gives -1 on both
    // sides and false too.
    return list->currentRow() + windowStart != fileCount - 1;
}

bool Preview::hasPreviousItem() const
{
    return list->currentRow() + windowStart != 0;
}

QStringList Preview::namePatterns()
{
    // The signal's return value comes from a connected slot; with no slot connected the list is
    // empty and the engine's extensions are used.
    QStringList extensions = emit allFormats();
    if (extensions.isEmpty())
        extensions = Engine::supportedExtensions();
    QStringList patterns;
    for (const QString &extension : qAsConst(extensions))
        patterns.append(QStringLiteral("*.") + extension);
    return patterns;
}

void Preview::loadFolder(QString path)
{
    // One spelling for every folder, such as "C:\Pics" becoming "C:/Pics/", makes the comparison
    // below work and lets folder + name form a full path.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.endsWith(QLatin1Char('/')))
        path.append(QLatin1Char('/'));
    // Asking for the folder already shown changes nothing, so this is no way to refresh it.
    if (path == folder)
        return;

    windowSize = defaultWindowSize;
    if (loadingThreads != 0)
        emit emitDeleteOIF();
    // Pictures and name lists already queued from the old folder carry the old number and are
    // dropped on arrival.
    ++generation;
    if (list->count() > 0)
        list->clear();
    folder = path;
    // The old folder's names must not answer a lookup made before the new list arrives.
    fileNames.clear();
    fileCount = 0;
    windowStart = 0;
    windowEnd = 0;
    // Cleared before the early return below; otherwise selectFile would wait for a list that never
    // comes from a missing folder.
    listingPending = false;
    pendingSelection.clear();

    const QDir dir(path);
    if (!dir.exists())
        return;
    const QStringList patterns = namePatterns();
    // This count only decides how many placeholders appear at once. With a window of 20 and 7
    // matching files, 7 are shown; the names themselves come from the worker.
    const int count = dir.entryList(patterns, QDir::Files).size();
    if (count < windowSize)
        windowSize = count;
    appendPlaceholders(placeholderPicture, windowSize);
    // The selection change runs updateItem, which leaves the window alone because fileCount is
    // still 0.
    if (list->count() > 0)
        list->setCurrentRow(0);

    auto *thread = new QThread;
    latestThread = thread;
    auto *worker = new ListOfNameFiles(dir, patterns, sortMode);
    worker->moveToThread(thread);
    const int run = generation;
    // The strip is the receiver, so the lambda runs in the GUI thread, where generation and the
    // list may be touched.
    connect(worker, &ListOfNameFiles::returnNameFiles, this, [this, run](const QStringList &files) {
        if (run == generation)
            getNameFiles(files);
    });
    connect(thread, &QThread::started, worker, &ListOfNameFiles::getListOfFiles);
    // The worker lists once: its thread ends with the result.
    // Quit directly from the worker's thread: the strip may be waiting for it in the GUI thread.
    connect(worker, &ListOfNameFiles::returnNameFiles, thread, &QThread::quit, Qt::DirectConnection);
    // The worker lives in the thread that is ending; deferred deletions are still carried out when
    // that thread finishes.
    connect(worker, &ListOfNameFiles::returnNameFiles, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    threads.append(thread);
    listThread = thread;
    listWorker = worker;
    // Until getNameFiles clears this, selectFile stores its path instead of searching the empty
    // name list.
    listingPending = true;
    thread->start(QThread::InheritPriority);
}

void Preview::getNameFiles(QStringList files)
{
    listingPending = false;
    fileNames = files;
    windowStart = 0;
    fileCount = fileNames.size();
    // The folder may have changed since it was counted: fit the window to what was listed.
    const int fit = std::min(defaultWindowSize, fileCount);
    // Surplus rows go from the end: if 12 files were counted and 10 listed, two are removed.
    // takeItem gives up ownership, hence the delete.
    while (list->count() > fit)
        delete list->takeItem(list->count() - 1);
    if (list->count() < fit)
        appendPlaceholders(placeholderPicture, fit - list->count());
    windowSize = fit;
    windowEnd = windowSize;
    // A strip that was empty when the folder was counted has no current row yet.
    if (list->currentRow() < 0 && list->count() > 0)
        list->setCurrentRow(0);
    // Shift 0 asks for the window as it stands; the window moves pass a positive or negative
    // shift.
    if (windowSize > 0)
        startLoading(0);
    if (!pendingSelection.isEmpty()) {
        // Copied before clearing, because selectFile takes a reference and would otherwise see an
        // emptied string.
        const QString requested = pendingSelection;
        pendingSelection.clear();
        selectFile(requested);
    }
}

// Starts a thread that loads the pictures of the current window. The worker gets its own values
// for the names, sizes and window position; later changes reach it through the signals connected
// below. Its readAhead is two less than the ideal thread count, held between 0 and 3: 4 gives 2,
// while 8 gives 3.
void Preview::startLoading(int shift)
{
    // Drops the entries of threads that have already deleted themselves, so the list does not grow
    // with each run.
    threads.erase(std::remove_if(threads.begin(), threads.end(), [](const QPointer<QThread> &t) { return !t; }),
                  threads.end());
    auto *thread = new QThread;
    latestThread = thread;
    auto *worker = new OpenImageFile(fileNames, folder, thumbnailWidth, thumbnailHeight, windowSize, windowStart,
                                     shift);
    latestWorker = worker;
    // A few photos are decoded side by side; the GUI thread keeps a core of its own.
    worker->readAhead = std::min(3, std::max(0, QThread::idealThreadCount() - 2));
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &OpenImageFile::open);
    // Quits from the worker's thread, so waitForWorkers can block the GUI thread without holding
    // up the end of the loop.
    connect(worker, &OpenImageFile::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(worker, &OpenImageFile::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Lowers loadingThreads in the GUI thread, where it is also raised, so the counter needs no
    // lock.
    connect(thread, &QThread::finished, this, &Preview::changeCountThreads);
    // Thumbnails of a run stopped by a folder switch never land on the new folder's items.
    const int run = generation;
    connect(worker, &OpenImageFile::sendIcon, this, [this, run](const QImage &image, int numItem, int startPos) {
        if (run == generation)
            updateWidget(image, numItem, startPos);
    });
    // Direct, because a queued call would wait until open had returned to the thread's event loop.
    // These worker methods therefore run in the GUI thread while open may be working in the other
    // one.
    connect(this, &Preview::emitAddFilesForLoading, worker, &OpenImageFile::addFiles, Qt::DirectConnection);
    connect(this, &Preview::emitAddFilesForBackLoading, worker, &OpenImageFile::addBackFiles, Qt::DirectConnection);
    connect(this, &Preview::emitSetItem, worker, &OpenImageFile::setFlagLoading, Qt::DirectConnection);
    connect(this, &Preview::emitRemoveItem, worker, &OpenImageFile::removeItem, Qt::DirectConnection);
    connect(this, &Preview::emitDeleteOIF, worker, &OpenImageFile::deleteOIF, Qt::DirectConnection);
    ++loadingThreads;
    threads.append(thread);
    thread->start(QThread::InheritPriority);
}

void Preview::updateWidget(QImage image, int numItem, int startPos)
{
    // The window may have moved since the picture was sent. Item 2 counted from start 10 is file
    // 12: it lands on row 2 while the window starts at 10, but gives -3 and is dropped once it
    // starts at 15.
    const int row = numItem + startPos - windowStart;
    if (row < 0 || row >= list->count())
        return;
    QListWidgetItem *item = list->item(row);
    // A picture that could not be read leaves the placeholder and its flags, so the row stays
    // unclickable.
    if (!image.isNull()) {
        item->setIcon(QIcon(QPixmap::fromImage(image)));
        item->setFlags(Qt::ItemFlags(kThumbnailFlags));
    }
    const int index = row + windowStart;
    // Sent for a null picture too, so the loaders hear about each item that was handled here.
    emit emitSetItem(index);
    // The new icon has no badge, so it is asked again whether this photo was edited.
    if (index < fileNames.size() && emit checkIcon(folder + fileNames.at(index)))
        setEditedMark(fileNames.at(index), true);
}

void Preview::moveWindowForward(int n)
{
    // Never moves past the last file. With 100 files and a window of 20 at the start, n = 5
    // replaces 5 rows and gives 5 to 25; n = 50 replaces all 20 rows and gives 50 to 70.
    const int k = std::min(n, fileCount - windowEnd);
    if (k <= 0)
        return;
    const int m = std::min(k, windowSize);
    for (int i = 0; i < m; ++i)
        delete list->takeItem(0);
    appendPlaceholders(placeholderPicture, m);
    windowEnd += k;
    windowStart += k;
    // A running loader is told the shift and the new start; otherwise a new one is started for the
    // moved window.
    if (loadingThreads != 0)
        emit emitAddFilesForLoading(k, windowStart);
    else
        startLoading(k);
}

void Preview::moveWindowBack(int n)
{
    // Mirrors moveWindowForward: stops at the first file, takes rows from the end and puts
    // placeholders in front.
    const int k = std::min(n, windowStart);
    if (k <= 0)
        return;
    windowStart -= k;
    windowEnd -= k;
    const int m = std::min(k, windowSize);
    for (int i = 0; i < m; ++i)
        delete list->takeItem(list->count() - 1);
    const QIcon icon = placeholderIcon();
    for (int i = 0; i < m; ++i) {
        auto *item = new QListWidgetItem(icon, QString());
        item->setFlags(Qt::ItemFlags(kPlaceholderFlags));
        list->insertItem(0, item);
    }
    // The negative shift tells the loader that the new rows are at the front.
    if (loadingThreads != 0)
        emit emitAddFilesForBackLoading(-k, windowStart);
    else
        startLoading(-k);
}

void Preview::updateItem()
{
    // While the user drags the scroll bar, jumping to the current item would pull the strip away
    // from the hand.
    if (!handleHeld && list->currentItem())
        list->scrollToItem(list->currentItem(), QAbstractItemView::EnsureVisible);
    // With a row for each file there is nothing to move to.
    if (fileCount <= list->count())
        return;
    const int row = list->currentRow();
    // Moving as soon as an end row is selected keeps neighbours in reach: in a window of 20, row
    // 19 becomes row 14 after a move by 5.
    if (row == windowSize - 1)
        moveWindowForward(5);
    else if (row == 0)
        moveWindowBack(5);
}

void Preview::updateItemForScroll(int position)
{
    if (fileCount <= list->count())
        return;
    QScrollBar *bar = list->horizontalScrollBar();
    if (position == bar->minimum()) {
        // Steps off the end first, so that dragging to it again counts as a new request.
        bar->setValue(1);
        moveWindowBack(5);
    } else if (position == bar->maximum()) {
        bar->setValue(bar->maximum() - 1);
        moveWindowForward(5);
    }
}

void Preview::selectFile(const QString &path)
{
    int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        slash = path.lastIndexOf(QLatin1Char('\\'));
    if (slash < 0)
        return;
    // Only the name is looked up; the folder part of the path is not compared with the folder
    // shown.
    const QString name = path.mid(slash + 1);
    // The new folder's list is still on its way: look the file up once it has arrived.
    if (listingPending) {
        // A later request replaces this one, so only the last is carried out when the names
        // arrive.
        pendingSelection = path;
        return;
    }
    const int i = fileNames.indexOf(name);
    if (i < 0)
        return;
    // The extra 5 keeps the file away from the edge. With a window of 0 to 20 in 100 files, file
    // 30 moves it by 15 to 15 to 35 and lands on row 15.
    if (i >= windowStart + windowSize)
        moveWindowForward(i - windowStart - windowSize + 5);
    else if (i < windowStart)
        moveWindowBack(windowStart - i + 5);
    // Worked out after the move, because windowStart has changed.
    list->setCurrentRow(i - windowStart);
    if (list->currentItem())
        list->scrollToItem(list->currentItem(), QAbstractItemView::EnsureVisible);
}

void Preview::itemSingleClick(QListWidgetItem *item)
{
    // The flags tell a loaded thumbnail from a placeholder; only a loaded one opens its photo.
    if (!item || int(item->flags()) != kThumbnailFlags)
        return;
    const int index = windowStart + list->row(item);
    if (index >= 0 && index < fileNames.size())
        emit emitCurrPathChanged(folder + fileNames.at(index));
}

void Preview::setNextCurrentItem()
{
    if (list->count() == 0)
        return;
    const int r = list->currentRow();
    // At the last row the selection stays, and the same photo is reported again below.
    if (r >= 0 && r + 1 < list->count())
        list->setCurrentRow(r + 1);
    // Read afresh, since selecting an end row can move the window and shift the rows through
    // updateItem.
    if (QListWidgetItem *item = list->currentItem()) {
        list->scrollToItem(item, QAbstractItemView::EnsureVisible);
        itemSingleClick(item);
    }
}

void Preview::setBackCurrentItem()
{
    if (list->count() == 0)
        return;
    const int r = list->currentRow();
    // At row 0 the selection stays, and the photo there is reported again.
    if (r > 0)
        list->setCurrentRow(r - 1);
    if (QListWidgetItem *item = list->currentItem()) {
        list->scrollToItem(item, QAbstractItemView::EnsureVisible);
        itemSingleClick(item);
    }
}

void Preview::showContextMenu(const QPoint &pos)
{
    if (list->count() == 0)
        return;
    QListWidgetItem *item = list->itemAt(pos);
    // A right click on empty space drops the selection and shows no menu.
    if (!item) {
        if (QListWidgetItem *current = list->currentItem())
            current->setSelected(false);
        return;
    }
    if (int(item->flags()) != kThumbnailFlags)
        return;
    QMenu menu;
    menu.setFont(QApplication::font());
    QAction *show = menu.addAction(tr("Show in catalog"));
    show->setShortcut(QKeySequence());
    connect(show, &QAction::triggered, this, &Preview::showInCatalog);
    QAction *remove = menu.addAction(tr("Remove from disk"));
    remove->setShortcut(QKeySequence());
    connect(remove, &QAction::triggered, this, &Preview::removeFromDisk);
    // exec returns only when the menu closes, so the menu can live on the stack. The actions work
    // on the current row and are not given pos.
    menu.exec(list->viewport()->mapToGlobal(pos));
}

void Preview::showInCatalog()
{
    const int index = windowStart + list->currentRow();
    // The names may be missing while the folder is still being listed, even though placeholders
    // have rows.
    if (list->currentRow() < 0 || index >= fileNames.size())
        return;
    showInExplorer(folder + fileNames.at(index));
}

void Preview::removeFromDisk()
{
    const int h = list->currentRow();
    const int g = h + windowStart;
    if (h < 0 || g >= fileNames.size())
        return;
    const QString path = folder + fileNames.at(g);
    // Without the data folder, Qt would put the trash's "files" and "info" into the working folder.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    if (!QFile::moveToTrash(path)) {
        // Never delete for good: the file stays, and so does its thumbnail.
        qWarning().noquote() << LogColor::Warning << "can't move to trash:" << path;
        return;
    }
    delete list->takeItem(h);
    // The row and the name go together; otherwise the rows behind it would stand for the wrong
    // files.
    fileNames.removeAt(g);
    fileCount = fileNames.size();

    if (windowSize < fileCount) {
        int shift;
        // Files remain behind the window: of 30 files with the window at 0 to 20, 29 are left and
        // a placeholder at the end stands for the one that moves up.
        if (windowEnd < fileCount) {
            appendPlaceholders(placeholderPicture, 1);
            shift = 1;
        } else {
            // No file follows, so the window grows at the front instead: of 30 files with the
            // window at 10 to 30, it becomes 9 to 29 with a placeholder in row 0.
            --windowEnd;
            --windowStart;
            auto *item = new QListWidgetItem(placeholderIcon(), QString());
            item->setFlags(Qt::ItemFlags(kPlaceholderFlags));
            list->insertItem(0, item);
            shift = -1;
        }
        if (loadingThreads != 0)
            emit emitRemoveItem(g, windowStart, -1);
        else
            startLoading(shift);
    } else {
        --windowSize;
        --windowEnd;
        if (loadingThreads != 0)
            emit emitRemoveItem(g, windowStart, windowSize);
    }
    for (QListWidgetItem *selected : list->selectedItems())
        selected->setSelected(false);
}

void Preview::changeCountThreads()
{
    --loadingThreads;
}

void Preview::setPressedSlider()
{
    // Relies on presses and releases arriving in pairs, starting with a press.
    handleHeld = !handleHeld;
}

void Preview::setEditedMark(const QString &path, bool edited)
{
    // Only adds the mark; passing false does not take an existing badge away.
    if (!edited)
        return;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = slash >= 0 ? path.mid(slash + 1) : path;
    const int index = fileNames.indexOf(name);
    if (index < 0)
        return;
    // Null for a file outside the window. Nothing is lost: updateWidget asks checkIcon again when
    // its thumbnail arrives.
    QListWidgetItem *item = list->item(index - windowStart);
    if (!item)
        return;
    QPixmap pixmap = item->icon().pixmap(QSize(thumbnailWidth, thumbnailHeight), QIcon::Normal, QIcon::Off);
    const QPixmap badge(editedPicture);
    if (pixmap.isNull() || badge.isNull() || badge.width() >= thumbnailWidth)
        return;
    {
        // The painter has to end before the pixmap goes into the icon, hence the inner block. The
        // badge sits 4 pixels from the right and bottom edges: in a 120 pixel wide thumbnail, a 24
        // pixel badge starts at x = 92.
        QPainter painter(&pixmap);
        painter.drawPixmap(thumbnailWidth - badge.width() - 4, thumbnailHeight - badge.height() - 4, badge);
    }
    item->setIcon(QIcon(pixmap));
}

QIcon Preview::makeIcon(const QString &path) const
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // The text after the last dot picks the reader, so "a.b.jpg" counts as "jpg"; a name without a
    // dot goes to the raw reader.
    const QString suffix = dot >= 0 ? name.mid(dot + 1) : QString();
    QImage image;
    if (OpenImageFile::isRasterSuffix(suffix)) {
        const GuardedImage::Result read =
            GuardedImage::read(path, GuardedImage::thumbnail(QSize(thumbnailWidth, thumbnailHeight)));
        image = read.image.convertToFormat(QImage::Format_RGB888);
        // The file's declared transformation is applied here, before the crop, so that the crop
        // works on the turned picture.
        const int transformation = read.declared.transformation;
        if (!image.isNull() && transformation != 0)
            image = OpenImageFile::applyTransformation(image, transformation);
    } else {
        image = RawThumbnailReader::read(path, QSize(thumbnailWidth, thumbnailHeight));
    }
    image = OpenImageFile::coverAndCrop(image, thumbnailWidth, thumbnailHeight);
    return QIcon(QPixmap::fromImage(image));
}

QIcon Preview::placeholderIcon()
{
    // Read once per path and kept, as each window move needs it. A failed read leaves a null icon
    // and is tried again next time.
    if (cachedPlaceholderPath != placeholderPicture || cachedPlaceholder.isNull()) {
        cachedPlaceholder = makeIcon(placeholderPicture);
        cachedPlaceholderPath = placeholderPicture;
    }
    return cachedPlaceholder;
}

void Preview::appendPlaceholders(const QString &picture, int count)
{
    // Made once per call and shared by all new items; a picture other than the placeholder is not
    // cached.
    const QIcon icon = picture == placeholderPicture ? placeholderIcon() : makeIcon(picture);
    for (int i = 0; i < count; ++i) {
        auto *item = new QListWidgetItem(icon, QString());
        // These flags keep the item from opening a photo or a menu until updateWidget replaces
        // them.
        item->setFlags(Qt::ItemFlags(kPlaceholderFlags));
        list->addItem(item);
    }
}
