#pragma once
// The print program's diagnostic log: one file per day, written only when the switch value
// "WriteLogDll" exists in the Vardeno settings of the maker. The switch is read once at start.

#include <QDate>
#include <QString>

// Whether the switch value exists (read now, nothing is created).
bool IsLogEnabled();
// Reads the switch and, when it is on, writes "Initialization Logs". Call once at start.
void InitializeLogs();
// One line when the log is on; nothing otherwise. Errors are swallowed.
void WriteLog(const QString &text);
// The log folder (created when missing); empty when it cannot be made.
QString GetLogFolder();
// "d.M.yyyy": the date part of the file name, without leading zeros.
QString FormatLogDate(const QDate &date);
// The full name of today's log file.
QString LogFileName();

// Writes "<routine> - Start" on construction and "<routine> - End" when it goes out of scope;
// step(n) writes "<routine> - n".
class LogSteps
{
public:
    explicit LogSteps(const QString &routine, const QString &endWord = QStringLiteral("End"));
    ~LogSteps();
    void step(int n) const;
    void line(const QString &suffix) const;

private:
    QString m_routine;
    QString m_end;
};
