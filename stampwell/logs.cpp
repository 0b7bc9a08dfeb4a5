/*
 * Appends time-stamped lines to a text file named after the current day. InitializeLogs() sets the
 * switch that WriteLog() tests first, so lines written before that call are dropped. LogSteps
 * builds on WriteLog() to bracket a routine with a start and an end line.
 */
#include "logs.h"

#include "app/ownfolder.h"
#include "app/settingsformat.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

namespace {
bool g_logOn = false;
}

bool IsLogEnabled()
{
    // The presence of the value is what counts; a stored 0 or false turns the log on too.
    return SettingsFormat::open(QStringLiteral("Kelvor Software"), QStringLiteral("Vardeno"))
        ->contains(QStringLiteral("WriteLogDll"));
}

void InitializeLogs()
{
    g_logOn = IsLogEnabled();
    WriteLog(QStringLiteral("Initialization Logs"));
}

QString GetLogFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty base would put the folder below the root of the file system.
    if (base.trimmed().isEmpty()) {
        qWarning().noquote() << QString::fromUtf8("Ошибка при получении пути к папке \"Application Data\"");
        return QString();
    }
    // LogFileName() appends the file name directly, so the closing slash is needed.
    const QString folder = base + QStringLiteral("/Kelvor Software/Vardeno/");
    if (!QDir().mkpath(folder))
        return QString();
    return folder;
}

QString FormatLogDate(const QDate &date)
{
    return date.toString(QStringLiteral("d.M.yyyy"));
}

QString LogFileName()
{
    // The date is taken on each call, so a run that passes midnight goes on in a new file.
    return GetLogFolder() + QStringLiteral("_log_") + FormatLogDate(QDate::currentDate())
        + QStringLiteral(".txt");
}

void WriteLog(const QString &text)
{
    if (!g_logOn)
        return;
    const QString folder = GetLogFolder();
    if (folder.isEmpty())
        return;
    const QString name = LogFileName();
    // A link at the day's name would have the lines appended to its target.
    if (!OwnFolder::claimFile(folder, name))
        return;
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QLocale loc = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    QString timeFormat = loc.timeFormat(QLocale::LongFormat);
    // "t" stands for the time zone, which a bare time does not have; "HH:mm:ss t" becomes
    // "HH:mm:ss" once trimmed() drops the space.
    timeFormat.remove(QLatin1Char('t'));
    const QString line = loc.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + loc.toString(now.time(), timeFormat.trimmed()) + QStringLiteral("_:") + text
        + QLatin1Char('\n');
    f.write(line.toLocal8Bit());
}

LogSteps::LogSteps(const QString &routine, const QString &endWord)
    : m_routine(routine)
    , m_end(endWord)
{
    WriteLog(m_routine + QStringLiteral(" - Start"));
}

// Runs on every return path, so a routine that leaves early still gets its end line.
LogSteps::~LogSteps()
{
    WriteLog(m_routine + QStringLiteral(" - ") + m_end);
}

void LogSteps::step(int n) const
{
    WriteLog(m_routine + QStringLiteral(" - ") + QString::number(n));
}

void LogSteps::line(const QString &suffix) const
{
    WriteLog(m_routine + QStringLiteral(" - ") + suffix);
}
