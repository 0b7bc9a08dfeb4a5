#pragma once
// Answers the next modal widget of a given type from a timer, for tests of code that blocks in exec().

#include <QApplication>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs `answer` once on the next modal widget of type T.
template <typename T>
class ModalAnswer : public QObject {
public:
    explicit ModalAnswer(std::function<void(T *)> answer) : answer(std::move(answer))
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            auto *modal = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!modal || done)
                return;
            done = true;
            this->answer(modal);
        });
        timer.start(20);
    }
    bool done = false;

private:
    std::function<void(T *)> answer;
    QTimer timer;
};
