#pragma once
// The title bar of every tool panel: a back arrow, the tool's name centred in bold, and a "?"
// button that opens the tool's video tutorial once the panel hands over a link.

#include <QWidget>

namespace Ui {
class Header;
}

class Header : public QWidget {
    Q_OBJECT
public:
    explicit Header(QWidget *parent = nullptr);
    ~Header() override;

    void setText(const QString &text);
    void hideArrowButton();

    QString link() const { return questionLink; }

signals:
    void arrowButtonClicked();

public slots:
    // An empty link hides the "?" button.
    void setQuestionLink(QString link);

protected slots:
    void paintEvent(QPaintEvent *e) override;

private slots:
    void questionButtonClicked();

private:
    Ui::Header *ui;
    QString questionLink;
};
