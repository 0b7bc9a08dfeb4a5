#pragma once
// What the engine asks of the main window. The main window fills these in when it is built;
// while a link is empty (before that, and in tests that build no window) its call does nothing.

#include <QString>

#include <functional>

class QThread;
class QWidget;

struct MainWindowLinks {
    // Opens the file as the new photo, as the open command does.
    std::function<void(const QString &path, bool fromTutor)> openImageAction;
    // The filter of the open dialog.
    std::function<QString(QWidget *parent, bool)> openFileFilter;
    // Offers to show the folder (or the file's folder) in the file manager.
    std::function<void(const QString &path)> showInExplorerPopup;
    // Shows a busy box with Cancel until the worker has ended; true when the user cancelled.
    std::function<bool(QThread *worker)> waitWithCancel;
};

MainWindowLinks &mainWindowLinks();
// Empties every link.
void resetMainWindowLinks();
