#pragma once
// Answers the next modal widget of a given type from a timer, for tests of code that blocks in exec().

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `answer` once on the next modal widget of type T, once its own event loop runs.
//
// A window of the splash-screen type processes events while it is being shown when the
// application's event loop is not running (as in a test), that is inside exec() before exec()
// has started its loop. A dialog closed there is hidden, but its exec() never returns. So the
// answer waits until the event loop level has grown past the one this object was made at (the
// dialog's exec() runs), or, for a dialog shown without exec(), until a later tick still finds it.
template <typename T>
class ModalAnswer : public QObject {
public:
    explicit ModalAnswer(std::function<void(T *)> answer)
        : answer(std::move(answer)), startLevel(QThread::currentThread()->loopLevel())
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            if (done)
                return;
            auto *modal = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!modal || !modal->isVisible()) {
                seen = nullptr;
                return;
            }
            if (QThread::currentThread()->loopLevel() <= startLevel && seen != modal) {
                seen = modal;
                return;
            }
            done = true;
            this->answer(modal);
        });
        timer.start(20);
    }
    bool done = false;

private:
    std::function<void(T *)> answer;
    int startLevel = 0;
    QPointer<QWidget> seen;
    QTimer timer;
};
