#pragma once
// One-time hint drawn as a speech bubble whose arrow points right at a target control. Clicking
// it or its auto-hide dismisses it for good (settings group "PopupArrow", keyed by the text).

#include <QFrame>
#include <QPointer>
#include <QTimer>

class QGridLayout;
class QLabel;

class PopupWidgetArrow : public QFrame {
    Q_OBJECT
public:
    explicit PopupWidgetArrow(QWidget *parent = nullptr);
    ~PopupWidgetArrow() override;

    void setText(const QString &text);
    // Remembers the target and the gap, then shows the hint unless its text was dismissed.
    void showNear(QWidget *target, int xOffset);
    void placeNearTarget();
    // 0 hides (and dismisses) at once; otherwise starts the auto-hide unless it already runs.
    void hideAfter(int msec);

public slots:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void innerHide();

private:
    struct Widgets {
        QGridLayout *gridLayout = nullptr;
        QLabel *label = nullptr;
    };
    Widgets *ui;
    // The target may be destroyed while the application-wide filter still runs.
    QPointer<QWidget> target;
    int xOffset = 0;
    QTimer hideTimer;
};
