// Linked into every fuzz target. A library the core links (the image library behind G'MIC)
// installs plain signal handlers from its static initialisers, before main; libFuzzer then finds
// SIGABRT, SIGINT and the rest taken, leaves them alone, and a crash ends in "abort due to signal"
// with no crash file. This executable's own initialisers run after every shared library's, and
// libFuzzer installs its handlers in main: handing the taken signals back to the default here lets
// it install its own. The sanitizers' handlers use SA_SIGINFO and are kept.

#include <csignal>
#include <initializer_list>

namespace {

__attribute__((constructor)) void keepFuzzerSignalHandlers()
{
    for (int signo : {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGTERM, SIGXCPU,
                      SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE}) {
        struct sigaction current {};
        if (sigaction(signo, nullptr, &current) != 0)
            continue;
        if (current.sa_flags & SA_SIGINFO)
            continue;
        if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        sigaction(signo, &plain, nullptr);
    }
}

} // namespace
