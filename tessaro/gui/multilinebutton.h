#pragma once
// A push button with an icon on the left and a title plus an optional second line of text.

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

class MultiLineButton : public QPushButton {
    Q_OBJECT
public:
    explicit MultiLineButton(QWidget *parent = nullptr);

    // An empty second text hides the second line.
    void setTexts(const QString &title, const QString &second);
    void setIconFile(const QString &path);
    void updateLabelGeometry();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget textWidget;
    QLabel titleLabel;
    QLabel secondLabel;
    QIcon iconFile;
};
