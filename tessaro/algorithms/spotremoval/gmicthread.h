#pragma once
// Runs one G'MIC command on a caller's image list in a thread of its own, so the GUI thread can
// show a busy dialog or simply wait.
//
// Single use: setup(), set the flag to true, start(); once the thread has finished, the flag is
// still true on success and the list holds the result. The flag and the list belong to the
// caller, must outlive the run, and are not touched by the caller while the thread runs.
//
// A job can be stopped early through an abort flag handed to setup(): the caller sets it, then
// waits for the thread before it frees the list. A stopped job counts as a failure.

#include "io/gmicbridge.h"

#include <QString>
#include <QThread>

class GmicThread : public QThread {
public:
    // Stores the job; call once, before start(). `abort` (optional, caller-owned) is polled by
    // G'MIC while it works.
    void setup(const QString &command, GmicImageList *images, bool *ok, bool *abort = nullptr);

protected:
    // On a G'MIC failure logs "ERROR:" with G'MIC's message and clears the flag; the images are
    // left as G'MIC left them. A success leaves the flag as the caller set it.
    void run() override;

private:
    QString command;
    bool *ok = nullptr;
    GmicImageList *images = nullptr;
    bool *abort = nullptr;
};
