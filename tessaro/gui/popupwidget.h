#pragma once
// One-time hint near the lower right corner of its parent (the main window), above the folder
// strip. A dismissal ("Don't show again", or markShown) is stored under the settings group
// "Popup", keyed by the text, and the hint never shows again.

#include <QFrame>
#include <QPointer>
#include <QTimer>

namespace Ui {
class PopupWidget;
}

class PopupWidget : public QFrame {
    Q_OBJECT
public:
    explicit PopupWidget(QWidget *parent = nullptr);
    ~PopupWidget() override;

    // The text also selects the settings key.
    void setText(const QString &text);
    void setShowAgainVisible(bool visible);
    // Shows the hint unless the tutorial panel is visible or the text was dismissed.
    void showHint();
    void markShown();
    void moveToPreviewCorner();
    // 0 hides at once; otherwise starts the auto-hide unless it already runs. Hidden: nothing.
    void hideAfter(int msec);

    // The folder strip whose height the placement keeps clear, and the tutorial panel that
    // suppresses the hint; the main window hands both over (either may be null).
    void setPreviewStrip(QWidget *strip);
    void setTutorialPanel(QWidget *panel);

    // The main window shows some hints only once per tool or per run.
    bool shownOnce = false;

public slots:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void innerHide();

private:
    Ui::PopupWidget *ui;
    QTimer hideTimer;
    QPointer<QWidget> previewStrip;
    QPointer<QWidget> tutorialPanel;
};
