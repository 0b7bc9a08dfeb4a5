#pragma once
// Log lines of the notices: debug messages in the notices' console colour.

#include <QDebug>
#include <QString>

namespace NoticeLog {
constexpr const char *Colour = "\033[38;5;213m";
}

inline void noticeLog(const QString &text)
{
    qDebug().noquote() << NoticeLog::Colour << text;
}

inline void noticeWarning(const QString &text)
{
    qWarning().noquote() << NoticeLog::Colour << text;
}
