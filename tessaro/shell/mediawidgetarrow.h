#pragma once
// A one-time hint with an animation, pointing right at the Colorize button: "Make photo colorfull
// in 1 click", an "Ok" link and a "Videotutorial" link. "Ok" or any click outside it hides it for
// good (the settings key "MediaWidgetArrow").

#include <QFrame>
#include <QPointer>

class QLabel;
class QMovie;
class ClickableLabel;

class MediaWidgetArrow : public QFrame {
    Q_OBJECT
public:
    explicit MediaWidgetArrow(QWidget *parent = nullptr);
    ~MediaWidgetArrow() override;

    // The widgets of the hint.
    struct Form {
        QLabel *media = nullptr;
        QLabel *label = nullptr;
        ClickableLabel *label_2 = nullptr; // "Ok"
        ClickableLabel *label_3 = nullptr; // "Videotutorial"
    };
    const Form *form() const { return ui; }
    QMovie *animation() const { return movie; }

    // Points the hint at the target and shows it; the caller checks the settings key.
    void showNear(QWidget *target);
    // Places the hint left of its target; nothing while there is none.
    void placeLeftOf();

    // The video page's address as opened (campaign suffix and "#video" included).
    static QString videoAddress();

public slots:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void innerHide();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void openVideo();

    Form *ui;
    // The target may go away before the hint does.
    QPointer<QWidget> target;
    QMovie *movie = nullptr;
};
