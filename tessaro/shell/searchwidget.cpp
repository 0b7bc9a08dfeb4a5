/*
 * Keeps every entry of the search map in parallel lists plus a hash from phrase to action, and
 * drives the field from them. Typing goes through on_searchLineEdit_textChanged, which postpones
 * checkNotFound until the event loop runs again; a picked phrase goes through activated, which
 * runs its action and then empties the field. A left click in the empty field starts recentTimer,
 * which opens the popup of recent searches or random suggestions. The flags justActivated and
 * lastText link these paths, so that a field emptied by a pick is not reported as a failed search.
 * The three popups belong to the main window, so they are held by guarded pointers and checked
 * before use.
 */
#include "shell/searchwidget.h"


#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QCursor>
#include <QDateTime>
#include <QGridLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardItemModel>

#include "app/globals.h"
#include "app/usagetracker.h"
#include "gui/itemdelegates.h"
#include "shell/lineediticon.h"
#include "shell/mainwindow.h"
#include "shell/searchdummy.h"

namespace {

const char *const LastSearchKey = "lastSearch";
constexpr int HistorySize = 3;

// Both functions look up mainWindowInstance at each call, so the links can be built before the
// window exists. Without a main window, leaving the tool counts as agreed and the tour as not
// showing.
SearchLinks defaultLinks()
{
    SearchLinks links;
    links.closeCurrMode = [] {
        auto *window = qobject_cast<MainWindow *>(mainWindowInstance);
        return window ? window->closeCurrMode(true) : true;
    };
    links.tutorialPanelVisible = [] {
        auto *window = qobject_cast<MainWindow *>(mainWindowInstance);
        return window && window->isTutorialPanelVisible();
    };
    return links;
}

// A list widget owns its items and deletes them in clear(), so the popups get copies and the
// templates in entryItems survive. Text, font and icon are copied; the action has to be registered
// separately under the new item's pointer.
QListWidgetItem *copyItem(const QListWidgetItem *from)
{
    auto *item = new QListWidgetItem(from->text());
    item->setData(Qt::FontRole, from->data(Qt::FontRole));
    item->setData(Qt::DecorationRole, from->data(Qt::DecorationRole));
    return item;
}

} // namespace

// Built on the first call and returned by reference, so a caller can replace single functions or
// panels in place; resetSearchLinks puts the defaults back and drops the panel pointers.
SearchLinks &searchLinks()
{
    static SearchLinks links = defaultLinks();
    return links;
}

void resetSearchLinks() { searchLinks() = defaultLinks(); }

SearchWidget::SearchWidget(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SearchWidget"));
    resize(350, 22);
    // Equal minimum and maximum pin the width at 350, while the height stays free for the layout.
    setMinimumSize(350, 0);
    setMaximumSize(350, 16777215);
    setFocusPolicy(Qt::StrongFocus);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    searchLineEdit = new LineEditIcon(this);
    // connectSlotsByName below finds on_searchLineEdit_textChanged through this object name.
    // Renaming either side, or making the call before the child exists, would leave typing without
    // a handler.
    searchLineEdit->setObjectName(QStringLiteral("searchLineEdit"));
    grid->addWidget(searchLineEdit, 0, 0);
    setWindowTitle(tr("Form"));
    searchLineEdit->setToolTip(tr("Enter text to find the function you need"));
    searchLineEdit->setPlaceholderText(tr("What do you want to do?"));
    QMetaObject::connectSlotsByName(this);

    // Without a main window the popups hang on the field's own top-level window, which is the
    // field itself when it has no parent.
    QWidget *host = mainWindowInstance ? mainWindowInstance : window();
    notFoundPopup = new SearchWidgetDummy(host);
    notFoundPopup->hide();
    recentPopup = new SearchDummy(host);
    recentPopup->hide();
    previewPopup = new SearchDummy(host);
    previewPopup->hide();

    connect(&recentTimer, &QTimer::timeout, this, &SearchWidget::showRecentPopup);
    connect(recentPopup, &QDialog::accepted, this, &SearchWidget::restoreToolTip);
    connect(recentPopup, &QDialog::rejected, this, &SearchWidget::restoreToolTip);
    searchLineEdit->setIcon(QIcon(QStringLiteral("://resources/icons/16/search.png")));
    // Before the completer: its own filter on the line edit must see the focus-out that its
    // popup causes first, and swallow it.
    searchLineEdit->installEventFilter(this);
    fillPopup();
}

SearchWidget::~SearchWidget()
{
    // The templates are never put into a list widget, so nobody else frees them. The popups are
    // children of the host; if the host went first, the guarded pointers are null and the deletes
    // do nothing.
    qDeleteAll(entryItems);
    delete notFoundPopup.data();
    delete recentPopup.data();
    delete previewPopup.data();
}

// The hint is the pinned maximum width, 350, so a layout offers the full width; only the height
// comes from the contents.
QSize SearchWidget::sizeHint() const { return QSize(maximumWidth(), QWidget::sizeHint().height()); }

QLineEdit *SearchWidget::lineEdit() const { return searchLineEdit; }

QStringList SearchWidget::entryPhrases() const
{
    QStringList phrases;
    for (const QListWidgetItem *item : entryItems)
        phrases << item->text();
    return phrases;
}

// Needs the model to exist already. Index i must mean the same entry in entryItems and
// entryActions, so append to both together. If two entries share a phrase, the lists keep both,
// but the hash keeps the later action, and that is the one activated runs.
void SearchWidget::addEntry(const QString &display, const QIcon &icon, const Action &action)
{
    const QFont font = QApplication::font();
    auto *row = new QStandardItem(display);
    row->setData(font, Qt::FontRole);
    row->setData(icon, Qt::DecorationRole);
    model->appendRow(row);
    auto *item = new QListWidgetItem(display);
    item->setData(Qt::FontRole, font);
    item->setData(Qt::DecorationRole, icon);
    entryItems.append(item);
    entryActions.append(action);
    phraseActions.insert(display, action);
}

void SearchWidget::restoreToolTip() { searchLineEdit->setToolTip(tr("Enter text to find the function you need")); }

void SearchWidget::reportSearch(const QString &action, const QString &text)
{
    UsageTracker::instance()->reportEvent(QStringLiteral("Search"), action, text, QString(), QString(), QString(),
                                          QString(), QString(), QString());
}

void SearchWidget::placeBelow(QWidget *popup, int height)
{
    // The popups are children of the main window, the field a grandchild through the menu bar.
    const QPoint below = mapToGlobal(QPoint(0, this->height()));
    // A popup that is a window is positioned in screen coordinates, a child popup in those of its
    // parent, hence the mapping back.
    QWidget *host = popup->isWindow() ? nullptr : popup->parentWidget();
    const QPoint topLeft = host ? host->mapFromGlobal(below) : below;
    popup->setGeometry(topLeft.x(), topLeft.y(), width(), height);
}

// Runs the action of a picked phrase; text that is not exactly a registered phrase is ignored.
void SearchWidget::activated(const QString &text)
{
    const auto found = phraseActions.constFind(text);
    if (found == phraseActions.constEnd())
        return;
    // A copy, so the running action does not depend on the hash entry staying in place.
    const Action action = *found;
    // Set before anything can empty the field: checkNotFound reads it to tell a pick from an
    // abandoned search.
    justActivated = true;
    if (!searchLinks().tutorialPanelVisible() && !searchLineEdit->text().isEmpty())
        reportSearch(QStringLiteral("Found"), searchLineEdit->text().trimmed());
    action();
    // Postponed to the next pass of the event loop, so that whatever else handles the pick has
    // finished with the text before it is cleared.
    QTimer::singleShot(0, this, [this] {
        searchLineEdit->clear();
        searchLineEdit->clearFocus();
        searchLineEdit->setPlaceholderText(tr("What do you want to do?"));
    });
    // Drops the flag when neither checkNotFound nor a new focus-in has done so, so it cannot hide
    // a later failed search.
    QTimer::singleShot(100, this, [this] { justActivated = false; });
}

void SearchWidget::on_searchLineEdit_textChanged(const QString &)
{
    if (!isEnabled())
        return;
    // The last non-empty text is kept because the field is already empty when checkNotFound
    // reports it.
    if (!searchLineEdit->text().isEmpty())
        lastText = searchLineEdit->text();
    recentTimer.stop();
    if (recentPopup)
        recentPopup->hide();
    restoreToolTip();
    // Postponed so that the completer has shown or hidden its popup for the new text before its
    // visibility is read.
    QTimer::singleShot(0, this, &SearchWidget::checkNotFound);
}

// Shows the note when there is text but no completion, and reports abandoned searches. For
// example, the user types "xyz" and clicks elsewhere: the focus-out clears the field, the change
// brings control here with empty text and no focus, and "xyz" is reported as Not_Found. After a
// pick justActivated is set, so it is only reset and nothing is reported.
void SearchWidget::checkNotFound()
{
    const QString text = searchLineEdit->text();
    const bool completionShown = m_completer && m_completer->popup() && m_completer->popup()->isVisible();
    if (text.isEmpty() || completionShown) {
        setNotFoundVisible(false);
        if (!searchLineEdit->hasFocus()) {
            if (justActivated)
                justActivated = false;
            else if (!searchLinks().tutorialPanelVisible() && !lastText.isEmpty())
                reportSearch(QStringLiteral("Not_Found"), lastText.trimmed());
        }
    } else {
        setNotFoundVisible(true);
    }
    // As long as there is text, the field takes the focus back, so typing goes on after a popup
    // has appeared.
    if (!text.isEmpty())
        searchLineEdit->setFocus(Qt::OtherFocusReason);
}

// Only watches the line edit: each case falls through to the base class, so the edit still handles
// the event itself.
bool SearchWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != searchLineEdit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_completer && searchLineEdit->text().isEmpty() && isEnabled() && mouse->button() == Qt::LeftButton) {
            const QStringList history = QSettings().value(QLatin1String(LastSearchKey)).toStringList();
            // With a history the popup opens at once; without one the suggestions wait a second,
            // and typing in the meantime stops the timer.
            recentTimer.start(history.isEmpty() ? 1000 : 0);
        }
        break;
    }
    case QEvent::FocusIn:
        if (searchLineEdit->isEnabled()) {
            searchLineEdit->setPlaceholderText(QString());
            justActivated = false;
        }
        break;
    case QEvent::FocusOut:
        if (searchLineEdit->isEnabled())
            QTimer::singleShot(0, this, [this] {
                searchLineEdit->setPlaceholderText(tr("What do you want to do?"));
                searchLineEdit->clear();
            });
        break;
    case QEvent::KeyPress:
        // These keys matter only while the recent popup is open: Down moves into its list and
        // selects the first row, Return or Enter dismisses it through reject(), whose signal
        // restores the tooltip.
        if (recentPopup && recentPopup->isVisible()) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Down && isEnabled()) {
                QListWidget *list = recentPopup->listWidget();
                list->setFocus();
                if (list->count() > 0)
                    list->setCurrentRow(0);
            } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                recentPopup->reject();
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SearchWidget::showRecentPopup()
{
    // The timer repeats, so it is stopped by hand on its first tick.
    recentTimer.stop();
    if (!recentPopup || recentPopup->isVisible())
        return;
    placeBelow(recentPopup, recentPopup->height());
    QListWidget *list = recentPopup->listWidget();
    // Clearing deletes the items whose pointers are the keys of itemActions, so both must be
    // emptied together.
    list->clear();
    recentPopup->itemActions.clear();

    const QStringList history = QSettings().value(QLatin1String(LastSearchKey)).toStringList();
    if (history.isEmpty()) {
        recentPopup->setLabelText(tr("Try"));
        QRandomGenerator random(quint32(QDateTime::currentMSecsSinceEpoch()));
        // Indices not drawn yet. Taking an index out prevents repeats: from 0 1 2 3 4 a pick of 2
        // takes entry 2, and a second pick of 2 then takes entry 3.
        QVector<int> left;
        for (int i = 0; i < entryItems.size(); ++i)
            left.append(i);
        // Three different suggestions, fewer when the map has fewer entries.
        for (int draw = 0; draw < 3 && !left.isEmpty(); ++draw) {
            const int pick = int(random.bounded(quint32(left.size())));
            const int entry = left.takeAt(pick);
            QListWidgetItem *item = copyItem(entryItems[entry]);
            list->addItem(item);
            recentPopup->itemActions.insert(item, entryActions[entry]);
        }
    } else {
        recentPopup->setLabelText(tr("Last search"));
        // Rows follow the history, newest first. A stored phrase that is not among the current
        // entries gets no row.
        for (const QString &phrase : history)
            for (int i = 0; i < entryItems.size(); ++i)
                if (entryItems[i]->text() == phrase) {
                    QListWidgetItem *item = copyItem(entryItems[i]);
                    list->addItem(item);
                    recentPopup->itemActions.insert(item, entryActions[i]);
                }
    }
    recentPopup->show();
    recentPopup->raise();
    // No tooltip while the popup is open; closing the popup or typing brings it back.
    searchLineEdit->setToolTip(QString());
}

// Removing the phrase before putting it in front keeps it unique: A, B, C becomes B, A, C after B,
// and D, A, B after D.
void SearchWidget::addLastSearch(const QString &phrase)
{
    QSettings settings;
    QStringList history = settings.value(QLatin1String(LastSearchKey)).toStringList();
    history.removeAll(phrase);
    history.prepend(phrase);
    while (history.size() > HistorySize)
        history.removeLast();
    settings.setValue(QLatin1String(LastSearchKey), history);
}

void SearchWidget::clearSearch()
{
    if (notFoundPopup)
        notFoundPopup->hide();
    if (previewPopup)
        previewPopup->hide();
    // Emptying a field that had text emits textChanged, which also hides the recent popup and
    // queues checkNotFound.
    searchLineEdit->clear();
    searchLineEdit->releaseKeyboard();
    searchLineEdit->setPlaceholderText(tr("What do you want to do?"));
}

// Hiding a dialog directly emits neither accepted nor rejected, so the tooltip has to be restored
// here.
void SearchWidget::hideRecentIfMouseOutside()
{
    if (!recentPopup || !recentPopup->isVisible())
        return;
    if (!recentPopup->rect().contains(recentPopup->mapFromGlobal(QCursor::pos()))) {
        recentPopup->hide();
        restoreToolTip();
    }
}

bool SearchWidget::isNotFoundVisible() const { return notFoundPopup && notFoundPopup->isVisible(); }

void SearchWidget::setNotFoundVisible(bool visible)
{
    if (!notFoundPopup)
        return;
    if (visible) {
        placeBelow(notFoundPopup, notFoundPopup->height());
        notFoundPopup->show();
        notFoundPopup->raise();
    } else {
        notFoundPopup->hide();
    }
}

bool SearchWidget::hasLatinLetters() const { return hasLatinLetters(searchLineEdit->text()); }

// Stops at the first match. Accented letters such as "é" lie outside both ranges and do not count;
// an empty text gives false.
bool SearchWidget::hasLatinLetters(const QString &text)
{
    for (const QChar c : text)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return true;
    return false;
}

void SearchWidget::setSearchText(const QString &text)
{
    {
        // With signals blocked, the demonstration does not reach on_searchLineEdit_textChanged:
        // lastText stays as it was and no "not found" check is queued.
        const QSignalBlocker blocker(searchLineEdit);
        searchLineEdit->setText(text);
    }
    // Takes the first match in registration order, ignoring case. An empty text is a prefix of
    // every phrase and so matches the first entry.
    int found = -1;
    for (int i = 0; i < entryItems.size() && found < 0; ++i)
        if (entryItems[i]->text().startsWith(text, Qt::CaseInsensitive))
            found = i;
    if (found < 0 || !previewPopup)
        return;
    previewPopup->listWidget()->clear();
    previewPopup->itemActions.clear();
    // The preview row is for show: no action is registered for it in itemActions.
    previewPopup->listWidget()->addItem(copyItem(entryItems[found]));
    placeBelow(previewPopup, 40);
    previewPopup->setLabelVisible(false);
    previewPopup->show();
    previewPopup->raise();
}
