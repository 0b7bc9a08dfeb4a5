#include "algorithms/spotremoval/gmicthread.h"

#include "app/logcolors.h"

#include <QDebug>

void GmicThread::setup(const QString &command, GmicImageList *images, bool *ok)
{
    this->command = command;
    this->images = images;
    this->ok = ok;
}

void GmicThread::run()
{
    if (!images || !ok)
        return;
    QString message;
    if (!runGmic(command, *images, &message)) {
        qDebug().noquote() << LogColor::Warning << "ERROR:" << message;
        *ok = false;
    }
}
