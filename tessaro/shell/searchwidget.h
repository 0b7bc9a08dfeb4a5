#pragma once
// The function search field in the menu bar.
//
// STAND-IN, to be completed with the function search: a line edit and the "not found" state the
// main window's input filter reads; no results list yet.

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

class SearchWidget : public QWidget {
    Q_OBJECT
public:
    explicit SearchWidget(QWidget *parent = nullptr) : QWidget(parent), edit(new QLineEdit(this))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(edit);
    }

    QLineEdit *lineEdit() const { return edit; }
    // Whether the "not found" popup shows under the field.
    bool isNotFoundVisible() const { return notFoundVisible; }
    void setNotFoundVisible(bool visible) { notFoundVisible = visible; }
    // Whether the text holds a letter a to z or A to Z.
    static bool hasLatinLetters(const QString &text)
    {
        for (const QChar c : text)
            if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
                return true;
        return false;
    }
    void hideRecentIfMouseOutside() {}
    void clearSearch()
    {
        edit->clear();
        notFoundVisible = false;
    }

private:
    QLineEdit *edit;
    bool notFoundVisible = false;
};
