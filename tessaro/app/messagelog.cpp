#include "app/messagelog.h"

#include "app/constants.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutex>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <memory>

namespace {

const char *const kNoise[] = {
    "Unable to disable rotation.",
    "libpng warning:",
    "Cannot creat accessible child interface for object",
};

// The colour sequences a message may carry; any of them makes it count as coloured. Removal
// order: the two-part sequences first, so their second halves go with them.
const char *const kColours[] = {
    "\033[48;5;213m\033[38;5;0m",
    "\033[48;5;14m\033[38;5;0m",
    "\033[48;5;11m\033[38;5;0m",
    "\033[48;5;10m\033[38;5;0m",
    "\033[48;5;166m\033[38;5;15m",
    "\033[38;5;213m",
    "\033[38;5;208m",
    "\033[38;5;10m",
    "\033[38;5;11m",
    "\033[38;5;14m",
    "\033[0m",
};

const char *const kReset = "\033[0m";
const char *const kGrey = "\033[38;5;245m";
const qint64 kMaxLogSize = 1048576;
const char *const kSeparator = "-----------------------------------------\n\n";
const char *const kBoxNote = "You can see all messages in err.log file";

QBasicMutex g_lock;                 // serialises console lines and file entries
bool g_separatorPending = true;     // guarded by g_lock
thread_local bool t_inHandler = false;

MessageLog::Hooks makeDefaultHooks()
{
    MessageLog::Hooks h;
    h.runBox = [](QMessageBox &box) { box.exec(); };
    h.exitProcess = [](int code) { std::exit(code); };
    h.abortProcess = [] { std::abort(); };
    return h;
}

void writeConsole(const QByteArray &bytes)
{
    FILE *out = MessageLog::hooks().console ? MessageLog::hooks().console : stdout;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fflush(out);
}

QString fileNameOnly(const QString &path)
{
    const int slash = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? path : path.mid(slash + 1);
}

void writeConsoleLine(const QString &message, bool coloured, const QString &file, int line,
                      const QString &function)
{
    QString out = QLatin1String(kReset) + QLatin1String(kGrey)
                  + QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz "));
    if (coloured) {
        // The debug stream puts a space after a streamed colour; that one goes. A message built
        // as one string has its text right behind the colour, and keeps its own spaces.
        QString text = message;
        int at = 0;
        for (bool more = true; more;) {
            more = false;
            for (const char *colour : kColours) {
                const QLatin1String sequence(colour);
                if (QStringView(text).mid(at).startsWith(sequence)) {
                    at += sequence.size();
                    more = true;
                    break;
                }
            }
        }
        if (at < text.size() && text.at(at) == QLatin1Char(' '))
            text.remove(at, 1);
        out += text;
    } else {
        out += QLatin1String(kReset) + message;
    }
    out += QLatin1String(kReset) + QLatin1String(kGrey) + QLatin1Char(' ') + file + QLatin1Char(':')
           + QString::number(line) + QLatin1Char(' ') + function + QLatin1String(kReset)
           + QLatin1Char('\n');
    writeConsole(out.toUtf8());
}

void writeLogEntry(QtMsgType type, const QString &plain, const QString &file, int line,
                   const QString &function)
{
    const QString path = MessageLog::logFilePath();
    if (path.isEmpty())
        return; // names not set yet: console only
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QFileInfo info(path);
    // A link in the log's place would have entries written into its target: the link goes
    // (not what it points to) and the log starts anew as a file of its own.
    if (info.isSymLink() || (info.exists() && info.size() > kMaxLogSize))
        QFile::remove(path);

    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    QFile log;
    if (!log.open(fd, QIODevice::Append | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    if (type == QtInfoMsg)
        return; // info lines are for the console only
    QByteArray entry;
    if (g_separatorPending && log.size() > 0)
        entry += kSeparator;
    g_separatorPending = false;
    const QString header = QStringLiteral("[ ") + MessageLog::typeName(type) + QStringLiteral(" | ")
                           + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yy h:mm:ss"))
                           + QStringLiteral(" ]  ") + fileNameOnly(file) + QLatin1Char(':')
                           + QString::number(line) + QLatin1Char(' ') + function + QLatin1Char('\n');
    entry += header.toUtf8();
    entry += plain.toUtf8();
    entry += "\n\n";
    log.write(entry);
    log.close();
}

void endProgram(QtMsgType type)
{
    if (type == QtFatalMsg)
        MessageLog::hooks().abortProcess();
    else
        MessageLog::hooks().exitProcess(1);
}

void showBox(QtMsgType type, const QString &plain)
{
    QMessageBox box(QMessageBox::Critical, MessageLog::typeName(type), plain);
    box.setInformativeText(QString::fromLatin1(kBoxNote));
    box.addButton(QStringLiteral("Exit"), QMessageBox::RejectRole);
    box.setModal(true);
    MessageLog::hooks().runBox(box);
}

// The box is a widget: only the GUI thread may build it. A worker hands it over and waits;
// should the GUI thread not take it (it may be blocked waiting for this very worker), the
// worker ends the program without a box.
void boxAndEnd(QtMsgType type, const QString &plain)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!qobject_cast<QApplication *>(app)) {
        endProgram(type);
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        showBox(type, plain);
        endProgram(type);
        return;
    }

    struct Handover {
        std::atomic<int> state{0}; // 0 pending, 1 taken by the GUI thread, 2 given up
        QSemaphore taken;
        QSemaphore done;
    };
    auto handover = std::make_shared<Handover>();
    QMetaObject::invokeMethod(
        app,
        [handover, type, plain] {
            int expected = 0;
            if (!handover->state.compare_exchange_strong(expected, 1))
                return;
            handover->taken.release();
            showBox(type, plain);
            endProgram(type);
            handover->done.release();
        },
        Qt::QueuedConnection);

    if (!handover->taken.tryAcquire(1, qMax(0, MessageLog::hooks().guiTakeoverTimeoutMs))) {
        int expected = 0;
        if (handover->state.compare_exchange_strong(expected, 2)) {
            endProgram(type);
            return;
        }
    }
    handover->done.acquire();
}

} // namespace

namespace MessageLog {

void install() { qInstallMessageHandler(messageHandler); }

Hooks &hooks()
{
    static Hooks h = makeDefaultHooks();
    return h;
}

void resetHooks() { hooks() = makeDefaultHooks(); }

QString logFilePath()
{
    if (QCoreApplication::organizationName().isEmpty()
        || QCoreApplication::applicationName().isEmpty())
        return QString();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        return QString();
    return folder + QLatin1Char('/') + QStringLiteral(ERROR_LOG_FILE);
}

void startNewRun()
{
    QMutexLocker lock(&g_lock);
    g_separatorPending = true;
}

QString plainText(const QString &message)
{
    QString plain = message;
    for (const char *c : kColours)
        plain.remove(QLatin1String(c));
    return plain;
}

QString typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        return QStringLiteral("Info");
    case QtWarningMsg:
        return QStringLiteral("Warning");
    case QtCriticalMsg:
        return QStringLiteral("Error");
    case QtFatalMsg:
        return QStringLiteral("Fatal error");
    }
    return QStringLiteral("Info");
}

} // namespace MessageLog

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    for (const char *noise : kNoise)
        if (message.contains(QLatin1String(noise)))
            return;

    // A message logged while this thread is already logging (by the file or the box code)
    // goes to the console as it is, so the handler never recurses or deadlocks.
    if (t_inHandler) {
        writeConsole(message.toUtf8() + '\n');
        return;
    }
    t_inHandler = true;

    const QString file = context.file ? QString::fromUtf8(context.file) : QString();
    const QString function = context.function ? QString::fromUtf8(context.function) : QString();
    // Coloured exactly when removing the colour sequences changes the text.
    const QString plain = MessageLog::plainText(message);
    const bool coloured = plain.size() != message.size();

    {
        QMutexLocker lock(&g_lock);
        writeConsoleLine(message, coloured, file, context.line, function);
        writeLogEntry(type, plain, file, context.line, function);
    }

    if ((type == QtCriticalMsg || type == QtFatalMsg)
        && !plain.contains(QLatin1String("CreateFontFromLOGFONT")))
        boxAndEnd(type, plain);

    t_inHandler = false;
}
