/*
 * Builds the two small popups of the function search and runs what is chosen in them. In
 * SearchDummy, a click or activation of a row goes through one slot each into choose, which looks
 * up the row's function in itemActions, closes the popup and then runs it. SearchWidgetDummy shows
 * the note for a search without results and a link that opens the suggestion page in the browser.
 * Both popups are laid out in code, and SearchDummy depends on object names for its signal
 * connections.
 */
#include "shell/searchdummy.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QSpacerItem>
#include <QUrl>

#include "app/usagetracker.h"
#include "gui/clickablelabel.h"
#include "gui/helplink.h"
#include "shell/searchwidget.h"

SearchDummy::SearchDummy(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SearchDummy"));
    resize(294, 145);
    setWindowTitle(QStringLiteral("Form"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    QFont bold = label->font();
    bold.setWeight(75);
    label->setFont(bold);
    label->setAlignment(Qt::AlignCenter);
    label->setIndent(10);
    label->setMinimumHeight(34);
    label->setMaximumHeight(34);
    label->setText(tr("Try"));
    grid->addWidget(label, 1, 0);
    list = new QListWidget(this);
    // This name is part of the slot names on_sdListWidget_itemClicked and
    // on_sdListWidget_itemActivated. Renaming one without the other leaves the rows without any
    // reaction.
    list->setObjectName(QStringLiteral("sdListWidget"));
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->addWidget(list, 2, 0);
    // Finds children by object name and connects them to the matching slots, so it must come after
    // the list has been created, parented and named.
    QMetaObject::connectSlotsByName(this);
    // Frameless alone: a child widget of the main window rather than a dialog window.
    setWindowFlags(Qt::FramelessWindowHint);
}

void SearchDummy::setLabelText(const QString &text) { label->setText(text); }
void SearchDummy::setLabelVisible(bool visible) { label->setVisible(visible); }

void SearchDummy::on_sdListWidget_itemClicked(QListWidgetItem *item) { choose(item); }
void SearchDummy::on_sdListWidget_itemActivated(QListWidgetItem *item) { choose(item); }

void SearchDummy::choose(QListWidgetItem *item)
{
    // A click can bring both the click and the activation of one row: the first closes the
    // popup, the second must not run the action again.
    if (!isVisible())
        return;
    const auto found = itemActions.constFind(item);
    // A row without a function, or with an empty one, is ignored and the popup stays open.
    if (found == itemActions.constEnd() || !*found)
        return;
    // Function and text are copied out before the popup closes, because the action or anything
    // reacting to the closing may refill the list, which would leave item and found dangling.
    const std::function<void()> action = *found;
    const QString text = item->text();
    // Hides the popup, which is what makes the isVisible test above stop a second call for the
    // same row. The action then runs with the popup already gone.
    accept();
    // Choices made while the tutorial panel is showing are not counted as usage, but their action
    // still runs.
    if (!searchLinks().tutorialPanelVisible())
        UsageTracker::instance()->reportEvent(QStringLiteral("Search"), QStringLiteral("Recent"), text, QString(),
                                              QString(), QString(), QString(), QString(), QString());
    action();
}

SearchWidgetDummy::SearchWidgetDummy(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SearchWidgetDummy"));
    resize(258, 83);
    setWindowTitle(QStringLiteral("Form"));
    auto *outer = new QGridLayout(this);
    outer->setObjectName(QStringLiteral("gridLayout_2"));
    // The expanding spacers in the first and last rows share the spare height, which keeps the
    // note and the link centred vertically; the inner grid does the same for the link's width.
    outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 0);
    auto *notFound = new QLabel(tr("Not found..."), this);
    notFound->setObjectName(QStringLiteral("notFoundLabel"));
    notFound->setEnabled(false);
    notFound->setAlignment(Qt::AlignCenter);
    outer->addWidget(notFound, 1, 0);
    auto *inner = new QGridLayout;
    inner->setObjectName(QStringLiteral("gridLayout"));
    inner->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    newFeatureButton = new ClickableLabel(this);
    newFeatureButton->setObjectName(QStringLiteral("newFeatureButton"));
    newFeatureButton->setText(tr("Suggest a new feature"));
    newFeatureButton->setAlignment(Qt::AlignCenter);
    newFeatureButton->setMinimumHeight(20);
    QFont underlined = newFeatureButton->font();
    underlined.setUnderline(true);
    newFeatureButton->setFont(underlined);
    inner->addWidget(newFeatureButton, 0, 1);
    inner->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    outer->addLayout(inner, 2, 0);
    outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    setWindowFlags(Qt::FramelessWindowHint);
    connect(newFeatureButton, &ClickableLabel::clicked, this, &SearchWidgetDummy::suggestFeature);
    // A placeholder address opens nothing: the link is not offered, as the menu's entry is not.
    newFeatureButton->setVisible(!isPlaceholderAddress(QUrl(newFeatureAddress())));
}

// The address is itself the source text of a translation, so a language without its own entry gets
// this one back.
QString SearchWidgetDummy::newFeatureAddress()
{
    return QCoreApplication::translate("SearchWidgetDummy", "https://www.kelvor.example/suggest-a-feature");
}

void SearchWidgetDummy::suggestFeature()
{
    // The address comes from a translation file: only a web page is opened, never a local file
    // or another program's scheme.
    const QUrl url(newFeatureAddress());
    const QString scheme = url.scheme().toLower();
    // The address is read anew at each click and may differ from the one the constructor saw, so
    // the placeholder test is repeated here. The popup hides whether or not a page was opened.
    if (url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        && !isPlaceholderAddress(url))
        QDesktopServices::openUrl(url);
    hide();
}
