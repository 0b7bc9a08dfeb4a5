#pragma once
// Starting another program of our own without a shell: its arguments go as they stand.

#include <QByteArray>
#include <QList>
#include <QPair>

#include <sys/types.h>

namespace Spawn {

struct Options {
    // Descriptors of ours the program gets as its own (ours, its number).
    QList<QPair<int, int>> descriptors;
    // A session of its own, as a detached program: the terminal's Ctrl+C or hang-up is not its.
    bool ownSession = false;
};

// Starts `program` with `arguments`, its standard input empty and every signal at its default and
// unblocked (Qt ignores SIGPIPE; the editor's handling is not the program's). The process id, or
// 0 when it could not be started.
pid_t start(const QByteArray &program, const QList<QByteArray> &arguments, const Options &options = {});

} // namespace Spawn
