#pragma once
// The blinking orange outline that points the user at a control (or a label and its editor):
// it fades in, holds, fades out and hides itself after 6.5 s. One shared outline serves the
// whole program.

#include <QBasicTimer>
#include <QFrame>
#include <QPointer>

class FrameOutline : public QFrame {
    Q_OBJECT
public:
    explicit FrameOutline(QWidget *parent = nullptr);
    ~FrameOutline() override;

    // Shows the shared outline around `from` (its left edge) and `to` (its right edge), with
    // `margin` extra pixels on every side, and restarts the animation.
    static void highlight(QWidget *from, QWidget *to, int margin);
    // Hides the shared outline (creating it first when it does not exist yet).
    static void hideOutline();
    // The shared outline, or null before first use (or after its parent was destroyed).
    static FrameOutline *shared();

    void placeAround();

    // Border alpha at animation time `seconds`: fade in, hold, fade out (never below 10);
    // 0 from 6.5 s on.
    static int alphaAt(float seconds);
    float elapsedSeconds() const { return elapsed; }
    int animationTimerId() const { return animationTimer.timerId(); }

public slots:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    // Either control may be destroyed while the application-wide filter still runs.
    QPointer<QWidget> from;
    QPointer<QWidget> to;
    QBasicTimer animationTimer;
    int margin = 0;
    float elapsed = 0.0f;
    // The alpha of the style sheet set last (-1: none since the highlight started).
    int shownAlpha = -1;
};
