#pragma once
// The print program's calls that wait for the user or reach the desktop, gathered so that tests
// can answer them: message boxes, the file-save dialog, modal windows and opening files.

#include <QMessageBox>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

struct SaveRequest
{
    QString filter;      // "Name|*.ext|Name|*.a;*.b"
    int filterIndex = 1; // 1-based, updated with the user's choice
    QString defaultExt;  // without the dot
    QString fileName;    // proposed, then chosen
    QString folder;      // where the dialog opens
};

namespace Seams {
// A message box; returns the pressed QMessageBox::StandardButton.
extern std::function<int(QWidget *owner, const QString &caption, const QString &text,
                         QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)>
    messageBox;
// The file-save dialog; false when the user cancels.
extern std::function<bool(QWidget *owner, SaveRequest &request)> saveFile;
// Runs a window modally and returns its result.
extern std::function<int(QDialog *dialog)> execDialog;
// Opens a file with its application; shows a file selected in the file manager.
extern std::function<bool(const QString &fileName)> openFile;
extern std::function<bool(const QString &fileName)> showInFolder;
// Puts every seam back to the real thing.
void reset();
} // namespace Seams

// The message box over the active window: captioned with that window's title when it is one of
// the program's own windows other than the main one, else with the main window's title.
int ShowFormMessage(const QString &text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons);
// The main window, used as the owner and caption source of messages.
void SetMainForm(QWidget *form);
QWidget *MainForm();
