/*
 * Starts a program through posix_spawn, with descriptors, signals and session set up by file
 * actions and attributes. Both are destroyed again on every path once initialised.
 */
#include "app/spawn.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <vector>

extern char **environ;

pid_t Spawn::start(const QByteArray &program, const QList<QByteArray> &arguments, const Options &options)
{
    // The pointers borrow the callers' byte arrays, which outlive the call; the closing nullptr
    // marks the end for the new program.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.constData()));
    for (const QByteArray &a : arguments)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return 0;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return 0;
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // File actions run in the order added, so a pair aimed at descriptor 0 replaces /dev/null.
    for (const auto &d : options.descriptors)
        posix_spawn_file_actions_adddup2(&actions, d.first, d.second);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.ownSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    pid_t pid = 0;
    // posix_spawn does not search PATH, so program must be a path.
    const int started = posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return started == 0 ? pid : 0;
}
