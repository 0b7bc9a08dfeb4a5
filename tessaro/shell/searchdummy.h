#pragma once
// The popups under the function search field: the list of recent searches and suggestions
// (SearchDummy) and the "Not found..." note (SearchWidgetDummy). Both are frameless children of
// the main window, not windows of their own.

#include <QDialog>
#include <QHash>

#include <functional>

class ClickableLabel;
class QLabel;
class QListWidget;
class QListWidgetItem;

class SearchDummy : public QDialog {
    Q_OBJECT
public:
    explicit SearchDummy(QWidget *parent = nullptr);

    QListWidget *listWidget() const { return list; }
    void setLabelText(const QString &text);
    void setLabelVisible(bool visible);

    // What each row of the list runs when chosen; rows without one do nothing.
    QHash<QListWidgetItem *, std::function<void()>> itemActions;

public slots:
    void on_sdListWidget_itemClicked(QListWidgetItem *item);
    void on_sdListWidget_itemActivated(QListWidgetItem *item);

private:
    void choose(QListWidgetItem *item);

    QLabel *label = nullptr;
    QListWidget *list = nullptr;
};

class SearchWidgetDummy : public QDialog {
    Q_OBJECT
public:
    explicit SearchWidgetDummy(QWidget *parent = nullptr);

    // The feature-suggestion page; each translation may point to its own.
    static QString newFeatureAddress();

private:
    void suggestFeature();

    ClickableLabel *newFeatureButton = nullptr;
};
