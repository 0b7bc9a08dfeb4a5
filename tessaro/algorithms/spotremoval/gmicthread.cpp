/*
 * Holds the caller's image list by pointer, so the command run on the worker thread edits it in
 * place.
 */
#include "algorithms/spotremoval/gmicthread.h"

#include "app/logcolors.h"

#include <QDebug>

void GmicThread::setup(const QString &command, GmicImageList *images, bool *ok, bool *abort)
{
    this->command = command;
    this->images = images;
    this->ok = ok;
    this->abort = abort;
}

void GmicThread::run()
{
    // The abort flag may be null, so it is not checked here.
    if (!images || !ok)
        return;
    QString message;
    if (!runGmic(command, *images, &message, abort)) {
        qDebug().noquote() << LogColor::Warning << "ERROR:" << message;
        *ok = false;
    }
}
