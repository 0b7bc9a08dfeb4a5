#pragma once
// The busy box shown while a worker thread runs. Given the thread it polls it every 20 ms and
// accepts itself once the thread has finished, so `exec` returns when the work is done while the
// interface stays alive. No key closes it.

#include <QDialog>
#include <QPointer>
#include <QTimer>

class QGridLayout;
class QLabel;
class QPushButton;
class QThread;

class LoadingDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoadingDialog(QWidget *parent = nullptr);
    ~LoadingDialog() override;

    void setText(const QString &text);
    void setCancelVisible(bool visible);
    // Starts polling the thread (not owned).
    void watchThread(QThread *thread);

    int exec() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void swallowKey(QKeyEvent *event);

    struct Widgets {
        QGridLayout *gridLayout = nullptr;
        QLabel *label = nullptr;
        QPushButton *pushButton = nullptr;
    };
    Widgets *ui;
    QTimer pollTimer;
    // Event-loop level of the thread when exec was called; -1 outside exec.
    int execLoopLevel = -1;
};

// The busy box of work the GUI thread waits for with its event loop turning (a wait through
// BusyWait): shown, without Cancel, over the middle of `window` once the work has run `delayMs`,
// so a short job shows nothing; it goes when this goes.
class DelayedBusyBox {
public:
    explicit DelayedBusyBox(QWidget *window, int delayMs = 400);
    ~DelayedBusyBox();
    DelayedBusyBox(const DelayedBusyBox &) = delete;
    DelayedBusyBox &operator=(const DelayedBusyBox &) = delete;

    // Whether the box has been shown.
    bool shown() const { return wasShown; }

private:
    LoadingDialog box;
    QTimer timer;
    bool wasShown = false;
};
