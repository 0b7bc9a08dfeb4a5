#pragma once
// A large menu button: icon, bold title (the button text), a description below it and an
// optional badge in the top-right corner.

#include <QPushButton>

class QStyleOptionButton;

class CommandLinkButton : public QPushButton {
    Q_OBJECT
public:
    explicit CommandLinkButton(QWidget *parent = nullptr);

    // None of these repaints or relayouts; the callers set them while building their page.
    void setDescription(const QString &text);
    void setBadgeText(const QString &text);
    void setDescriptionOffset(int offset);

    QString descriptionText() const { return description; }
    QString badge() const { return badgeText; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Layout {
        int textFlags = 0;
        QFont titleFont;
        QFont descriptionFont;
        QRect titleRect;
        QRect descriptionRect;
    };
    // Measures title and description with `painter`, whose font it changes.
    Layout layout(QPainter &painter, const QStyleOptionButton &option) const;
    QStyleOptionButton buttonOption() const;

    QString description;
    QString badgeText;
    int descriptionOffset = 0;
};
