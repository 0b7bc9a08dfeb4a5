#pragma once
// The process-wide message handler: console lines, the "err.log" file in the application-data
// folder, and the error box that ends the program on a critical or fatal message.

#include <QtGlobal>
#include <QString>

#include <cstdio>
#include <functional>

class QMessageBox;

// Installed with qInstallMessageHandler; safe to call from any thread, also before the
// application object exists.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

namespace MessageLog {

// Installs messageHandler as the process's message handler.
void install();

// Where the program's end goes. Start-up keeps the defaults; tests replace them to watch the
// box and the exit without blocking or leaving the process.
struct Hooks {
    // Runs the modal error box; called in the GUI thread, returns when the box is closed.
    std::function<void(QMessageBox &box)> runBox;
    // Ends the process after a critical message (code 1), also when no box could be shown.
    std::function<void(int code)> exitProcess;
    // Ends the process after a fatal message.
    std::function<void()> abortProcess;
    // Console stream of the log lines.
    FILE *console = nullptr; // null: standard output
    // How long a worker thread waits for the GUI thread to take over its error box before it
    // ends the process without one (the GUI thread may be blocked waiting for that worker).
    int guiTakeoverTimeoutMs = 10000;
};
Hooks &hooks();
// Back to the start-up defaults.
void resetHooks();

// The log file, or an empty string while the organisation and application names are unset.
QString logFilePath();

// Makes the next file entry the first of a run again (it gets the separator when the file
// already holds text).
void startNewRun();

// The message with every colour sequence removed.
QString plainText(const QString &message);

// The type's name in the log file and the box title: "Info", "Warning", "Error", "Fatal error".
QString typeName(QtMsgType type);

} // namespace MessageLog
