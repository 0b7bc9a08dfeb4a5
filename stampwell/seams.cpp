/*
 * Supplies the real message box, save dialog, modal run and desktop calls behind replaceable
 * function objects, and chooses the owner and caption of the program's messages. ShowFormMessage
 * settles owner and caption first and then calls Seams::messageBox, so a replacement receives the
 * resolved values. The save dialog takes its settings from a SaveRequest and writes the choice
 * back into it. The main window is shared state, set through SetMainForm.
 */
#include "seams.h"

#include "pagewriters.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace {

// Turns null when the window is destroyed, so a later message gets no owner and an empty caption
// instead of a dangling pointer.
QPointer<QWidget> g_mainForm;

int realMessageBox(QWidget *owner, const QString &caption, const QString &text, QMessageBox::Icon icon,
                   QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, caption, text, buttons, owner);
    return box.exec();
}

// "Name|*.a;*.b|..." as Qt name filters "Name (*.a *.b)".
QStringList nameFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in pairs, and a last name without a pattern is dropped. "JPEG|*.jpg;*.jpeg"
    // becomes "JPEG (*.jpg *.jpeg)". The order is kept, so a filter's position still matches
    // filterIndex - 1.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))
                + QLatin1Char(')');
    return out;
}

bool realSaveFile(QWidget *owner, SaveRequest &request)
{
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = nameFilters(request.filter);
    dialog.setNameFilters(filters);
    // An index outside the list leaves the dialog's own first choice in place.
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.filterIndex - 1]);
    dialog.setDefaultSuffix(request.defaultExt);
    // The print dialog asks once about every file a save would replace (a page set has several).
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    dialog.selectFile(request.fileName);
    // The type list decides the default extension, as the type-change handler does.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString &f) {
        // The list counts from 0 and the filter index from 1. A filter that is not found gives -1,
        // so 0 is passed.
        dialog.setDefaultSuffix(SaveFilterExtension(filters.indexOf(f) + 1));
    });
    // The request is changed only after this test, so on cancel it keeps the proposed name and
    // type.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    request.fileName = dialog.selectedFiles().first();
    const int index = filters.indexOf(dialog.selectedNameFilter());
    // A filter name missing from the list keeps the index that was passed in.
    if (index >= 0)
        request.filterIndex = index + 1;
    return true;
}

int realExecDialog(QDialog *dialog)
{
    return dialog->exec();
}

bool realOpenFile(const QString &fileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

bool realShowInFolder(const QString &fileName)
{
    // The desktop's file manager selects the file; without one the folder is opened.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs rather than paths, followed by a startup id.
    call << QStringList{QUrl::fromLocalFile(fileName).toString()} << QString();
    // Blocks the caller for up to 3 seconds. An error reply or a timeout falls through to opening
    // the folder.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileName).absolutePath()));
}

} // namespace

namespace Seams {
std::function<int(QWidget *, const QString &, const QString &, QMessageBox::Icon, QMessageBox::StandardButtons)>
    messageBox = realMessageBox;
std::function<bool(QWidget *, SaveRequest &)> saveFile = realSaveFile;
std::function<int(QDialog *)> execDialog = realExecDialog;
std::function<bool(const QString &)> openFile = realOpenFile;
std::function<bool(const QString &)> showInFolder = realShowInFolder;

// Lists the seams one by one, so a new seam needs a line here too, or a replacement would outlive
// the reset.
void reset()
{
    messageBox = realMessageBox;
    saveFile = realSaveFile;
    execDialog = realExecDialog;
    openFile = realOpenFile;
    showInFolder = realShowInFolder;
}
} // namespace Seams

void SetMainForm(QWidget *form)
{
    g_mainForm = form;
}

QWidget *MainForm()
{
    return g_mainForm;
}

int ShowFormMessage(const QString &text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)
{
    QWidget *active = QApplication::activeWindow();
    QWidget *owner = nullptr;
    QString caption;
    // A dialog in front owns its own messages, so the box opens above it. With no active window,
    // or with the main one active, the main window is the owner.
    if (active && active != g_mainForm) {
        owner = active;
        caption = active->windowTitle();
    } else {
        owner = g_mainForm;
        caption = g_mainForm ? g_mainForm->windowTitle() : QString();
    }
    return Seams::messageBox(owner, caption, text, icon, buttons);
}
