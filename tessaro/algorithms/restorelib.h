#pragma once
// Automatic restoration of a damaged print through the outside restoration library.
//
// STAND-IN, to be completed by the restoration work: no library is bound, so the thread's output
// stays null (the caller treats that as a failed restoration).

#include <QImage>
#include <QThread>

class RestoreLibThread : public QThread {
    Q_OBJECT
public:
    QImage inputImage;
    QImage outputImage;

protected:
    void run() override { outputImage = QImage(); }
};
