#pragma once
// Answers the program's message boxes, save dialog and modal windows in tests.

#include "seams.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>

struct SeamRecorder
{
    struct Message
    {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    QList<Message> messages;
    QList<int> answers;             // given in order; Ok/No when none is left
    QList<SaveRequest> saveRequests;
    std::function<bool(SaveRequest &)> onSave; // null: the user cancels
    std::function<int(QDialog *)> onExec;      // null: the window is closed with Rejected
    QStringList opened;
    QStringList shown;

    SeamRecorder()
    {
        Seams::messageBox = [this](QWidget *, const QString &caption, const QString &text, QMessageBox::Icon icon,
                                   QMessageBox::StandardButtons buttons) {
            messages.append({caption, text, icon, buttons});
            if (!answers.isEmpty())
                return answers.takeFirst();
            return int(buttons & QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::No);
        };
        Seams::saveFile = [this](QWidget *, SaveRequest &request) {
            saveRequests.append(request);
            return onSave ? onSave(request) : false;
        };
        Seams::execDialog = [this](QDialog *dialog) { return onExec ? onExec(dialog) : int(QDialog::Rejected); };
        Seams::openFile = [this](const QString &f) {
            opened << f;
            return true;
        };
        Seams::showInFolder = [this](const QString &f) {
            shown << f;
            return true;
        };
    }
    ~SeamRecorder() { Seams::reset(); }
};
