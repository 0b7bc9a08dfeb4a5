#pragma once
// What the engine asks of the main window. The main window fills these in when it is built;
// while a link is empty (before that, and in tests that build no window) its call does nothing.

#include <QString>

#include <functional>

class QWidget;

struct MainWindowLinks {
    // Opens the file as the new photo, as the open command does.
    std::function<void(const QString &path, bool fromTutor)> openImageAction;
    // The filter of the open dialog.
    std::function<QString(QWidget *parent, bool)> openFileFilter;
    // Offers to show the folder (or the file's folder) in the file manager.
    std::function<void(const QString &path)> showInExplorerPopup;
};

MainWindowLinks &mainWindowLinks();
// Empties every link.
void resetMainWindowLinks();
