// Start-up of the real editor, as a user starts it: a fresh home (first run), then the same home
// again (warm start), on a private Xvfb with openbox as window manager.
//
//   bench_startup [-n RUNS] [-k] [-v] [-s SETTINGS] [-w "WRAPPER ARGS"] <path to the Tessaro executable>
//
// -n runs of each kind (5), -k keeps the temporary homes and logs, -v prints every run's log,
// -s copies the file SETTINGS in as the editor's settings file before each first start (a
// user's, or a planted one: e.g. hundreds of thousands of keys),
// -w starts the editor through a profiler, e.g. -w "perf record -g -o /tmp/fresh.data --" or
// -w "strace -f -c -o /tmp/strace.txt" (the figures then include the profiler's cost).
//
// Figures, from the moment before the program is executed:
//   first window   the first window of the editor's process that the window manager shows
//                  (a client in _NET_CLIENT_LIST with the process's _NET_WM_PID, viewable): the splash
//   main window    the first viewable client of the process titled "Tessaro" (the main window)
//   idle           the start of the first full second, after the main window is shown, in which
//                  the process (all its threads and waited-for children) used under 5 % of a core
//   cpu            user + system time of the process and its children up to idle
//   peak           the process's peak resident memory (VmHWM) at idle
// The editor's own log (its console lines, with BENCH_LOG=1 in its environment) is printed for
// the median run of each kind, each line at its milliseconds after the execution.
//
// Never touches the real home: HOME and the XDG folders of the editor and of openbox point into a
// temporary folder, removed at the end (-k keeps it). Without DISPLAY_OWNED in the environment it
// runs itself again under xvfb-run, so it always has a display of its own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

bool verbose = false;
std::vector<std::string> wrapper;

double now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string a, b, c;
    file >> a >> b >> c;
    return a + " " + b + " " + c;
}

// The fields of /proc/<pid>/stat from the third (the state) on; empty when the process is gone.
std::vector<std::string> statFields(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    std::ifstream file(path);
    std::string text;
    std::vector<std::string> values;
    if (!std::getline(file, text))
        return values;
    // The command name may hold spaces: the fields start after its closing parenthesis.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size())
        return values;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    while (fields >> field)
        values.push_back(field);
    return values;
}

// User + system time of the process and of its waited-for children, in seconds; -1 when gone.
double cpuSeconds(pid_t pid)
{
    const std::vector<std::string> values = statFields(pid);
    // Fields 14 to 17 of stat(5): utime, stime, cutime, cstime; `values` starts at field 3.
    if (values.size() < 15)
        return -1;
    if (values[0] == "Z")
        return -1;
    const double ticks = std::stod(values[11]) + std::stod(values[12]) + std::stod(values[13])
                         + std::stod(values[14]);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

pid_t parentOf(pid_t pid)
{
    const std::vector<std::string> values = statFields(pid);
    if (values.size() < 2)
        return -1;
    return pid_t(std::atoi(values[1].c_str()));
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *) { return ::remove(path); }

void removeTree(const std::string &path) { nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

std::string makeTemporaryFolder(const std::string &pattern)
{
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    return name.data();
}

// The environment of a started program: ours without HOME, the XDG folders and the variables
// that change how the editor starts, then `home`'s.
std::vector<std::string> isolatedEnvironment(const std::string &home)
{
    static const char *const dropped[] = {"HOME=", "XDG_", "OMP_", "QT_QPA_PLATFORM=", "QT_SCALE_FACTOR=",
                                          "TESSARO_", "BENCH_LOG=", "DBUS_SESSION_BUS_ADDRESS="};
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        bool drop = false;
        for (const char *prefix : dropped)
            drop = drop || entry.rfind(prefix, 0) == 0;
        if (!drop)
            env.push_back(entry);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    env.push_back("XDG_DATA_HOME=" + home + "/.local/share");
    env.push_back("XDG_CACHE_HOME=" + home + "/.cache");
    env.push_back("XDG_STATE_HOME=" + home + "/.local/state");
    env.push_back("XDG_RUNTIME_DIR=" + home + "/.runtime");
    mkdir((home + "/.runtime").c_str(), 0700);
    return env;
}

pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env,
            const std::string &output)
{
    std::vector<char *> args, vars;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &v : env)
        vars.push_back(const_cast<char *>(v.c_str()));
    vars.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
            close(out);
        }
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0)
            dup2(in, 0);
        execve(args[0], args.data(), vars.data());
        std::perror("execve");
        _exit(127);
    }
    return pid;
}

std::string findInPath(const char *name)
{
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

class Display_ {
public:
    Display_() : display(XOpenDisplay(nullptr)) {}
    ~Display_()
    {
        if (display)
            XCloseDisplay(display);
    }
    ::Display *get() const { return display; }

    Atom atom(const char *name) const { return XInternAtom(display, name, False); }

    std::vector<Window> windowList(Window w, const char *property) const
    {
        std::vector<Window> list;
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, w, atom(property), 0, 4096, False, XA_WINDOW, &type, &format,
                               &count, &after, &data) == Success && data) {
            if (format == 32)
                for (unsigned long i = 0; i < count; ++i)
                    list.push_back(Window(reinterpret_cast<unsigned long *>(data)[i]));
            XFree(data);
        }
        return list;
    }

    long cardinal(Window w, const char *property) const
    {
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        long value = -1;
        if (XGetWindowProperty(display, w, atom(property), 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success && data) {
            if (format == 32 && count == 1)
                value = long(*reinterpret_cast<unsigned long *>(data));
            XFree(data);
        }
        return value;
    }

    std::string title(Window w) const
    {
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        std::string text;
        if (XGetWindowProperty(display, w, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"),
                               &type, &format, &count, &after, &data) == Success && data) {
            text.assign(reinterpret_cast<char *>(data), count);
            XFree(data);
        }
        return text;
    }

    bool viewable(Window w) const
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable;
    }

    // Asks the window to close, as the window manager's close button does.
    void requestClose(Window w) const
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = atom("WM_PROTOCOLS");
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(atom("WM_DELETE_WINDOW"));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, w, False, NoEventMask, &event);
        XFlush(display);
    }

private:
    ::Display *display;
};

int swallowXErrors(::Display *, XErrorEvent *) { return 0; }

struct Run {
    bool warm = false;
    double firstWindow = -1, mainWindow = -1, idle = -1, cpu = -1, peakMiB = -1;
    std::string firstTitle;
    std::string load;
    std::string log; // the editor's log, each line at its ms after the execution
};

// "hh:mm:ss.zzz" at the start of a line (after colour escapes): ms since midnight, or -1.
double lineTime(const std::string &line, std::string &rest)
{
    // The source location follows the message after a grey escape and a space.
    std::string raw = line;
    const size_t where = raw.rfind("\033[0m\033[38;5;245m ");
    if (where != std::string::npos && where > 0)
        raw.resize(where);
    std::string plain;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\033') {
            while (i < raw.size() && raw[i] != 'm')
                ++i;
            continue;
        }
        plain += raw[i];
    }
    int h, m, s, ms;
    if (plain.size() < 13 || std::sscanf(plain.c_str(), "%2d:%2d:%2d.%3d", &h, &m, &s, &ms) != 4)
        return -1;
    rest = plain.substr(13);
    if (rest.size() > 110)
        rest = rest.substr(0, 107) + "...";
    return ((h * 60.0 + m) * 60.0 + s) * 1000.0 + ms;
}

std::string timedLog(const std::string &file, double startOfDayMs)
{
    std::ifstream in(file);
    std::string line, out;
    char buffer[64];
    while (std::getline(in, line)) {
        std::string rest;
        double t = lineTime(line, rest);
        if (t < 0)
            continue;
        t -= startOfDayMs;
        if (t < -43200000.0)
            t += 86400000.0; // past midnight
        std::snprintf(buffer, sizeof buffer, "  %7.0f ms  ", t);
        out += buffer + rest + "\n";
    }
    return out;
}

double localMsOfDay()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    const time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &local);
    return ((local.tm_hour * 60.0 + local.tm_min) * 60.0 + local.tm_sec) * 1000.0 + ts.tv_nsec / 1e6;
}

bool waitExit(pid_t pid, double seconds)
{
    const double end = now() + seconds;
    while (now() < end) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        usleep(20000);
    }
    return false;
}

Run startOnce(const Display_ &x, const std::string &exe, const std::string &home, const std::string &logFile,
              bool warm)
{
    Run run;
    run.warm = warm;
    std::vector<std::string> env = isolatedEnvironment(home);
    env.push_back("BENCH_LOG=1");

    const double startOfDay = localMsOfDay();
    const double t0 = now();
    std::vector<std::string> command = wrapper;
    command.push_back(exe);
    if (!wrapper.empty())
        command[0] = findInPath(command[0].c_str());
    const pid_t started = spawn(command, env, logFile);
    // The editor itself: the started process, or under a wrapper the one whose windows show.
    pid_t pid = started;
    Window mainWindow = 0;
    // (time, cpu) samples after the main window showed.
    std::vector<std::pair<double, double>> samples;
    const double limit = 60.0;
    while (now() - t0 < limit) {
        int status = 0;
        if (waitpid(started, &status, WNOHANG) == started) {
            std::fprintf(stderr, "the editor ended early (status %d); its log: %s\n", status, logFile.c_str());
            return run;
        }
        const double t = now() - t0;
        if (!mainWindow) {
            for (Window w : x.windowList(DefaultRootWindow(x.get()), "_NET_CLIENT_LIST")) {
                const long owner = x.cardinal(w, "_NET_WM_PID");
                if (owner <= 0 || (owner != long(started) && parentOf(pid_t(owner)) != started) || !x.viewable(w))
                    continue;
                pid = pid_t(owner);
                const std::string title = x.title(w);
                if (run.firstWindow < 0) {
                    run.firstWindow = t;
                    run.firstTitle = title;
                }
                if (title == "Tessaro") {
                    run.mainWindow = t;
                    mainWindow = w;
                }
            }
        } else {
            const double cpu = cpuSeconds(pid);
            samples.emplace_back(t, cpu);
            // The earliest sample from which a whole second went by with under 50 ms of CPU.
            for (const auto &from : samples) {
                if (t - from.first < 1.0)
                    break;
                if (cpu - from.second < 0.05) {
                    run.idle = from.first;
                    run.cpu = from.second;
                    break;
                }
            }
            if (run.idle >= 0)
                break;
        }
        usleep(mainWindow ? 20000 : 4000);
    }
    run.load = loadAverage();
    {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
        std::ifstream status(path);
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0)
                run.peakMiB = std::atof(line.c_str() + 6) / 1024.0;
    }
    // Closed as a user closes it: the window, then whatever it asks on the way out (the first
    // runs end with a poll), each dismissed by the window manager's close, so the warm start
    // finds what a normal exit leaves. A stuck exit is ended by a signal.
    bool ended = false;
    for (int round = 0; round < 50 && !ended; ++round) {
        for (Window w : x.windowList(DefaultRootWindow(x.get()), "_NET_CLIENT_LIST"))
            if (x.cardinal(w, "_NET_WM_PID") == long(pid) && x.viewable(w))
                x.requestClose(w);
        ended = waitExit(started, 0.2);
    }
    if (!ended && !waitExit(started, 5.0)) {
        kill(pid, SIGTERM);
        if (!waitExit(started, 5.0)) {
            kill(pid, SIGKILL);
            waitExit(started, 5.0);
        }
    }
    run.log = timedLog(logFile, startOfDay);
    return run;
}

double median(std::vector<double> v)
{
    v.erase(std::remove_if(v.begin(), v.end(), [](double d) { return d < 0; }), v.end());
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void printRun(const Run &r, int number)
{
    std::printf("  %-5s %2d   first window %6.0f ms   main window %6.0f ms   idle %6.0f ms   cpu %5.2f s"
                "   peak %4.0f MiB   load %s\n",
                r.warm ? "warm" : "fresh", number, r.firstWindow * 1000, r.mainWindow * 1000, r.idle * 1000,
                r.cpu, r.peakMiB, r.load.c_str());
}

void summary(const std::vector<Run> &runs, bool warm)
{
    std::vector<double> first, main, idle, cpu, peak;
    const Run *closest = nullptr;
    for (const Run &r : runs)
        if (r.warm == warm) {
            first.push_back(r.firstWindow);
            main.push_back(r.mainWindow);
            idle.push_back(r.idle);
            cpu.push_back(r.cpu);
            peak.push_back(r.peakMiB);
        }
    const double m = median(idle);
    double best = 1e9;
    for (const Run &r : runs)
        if (r.warm == warm && r.idle >= 0 && std::abs(r.idle - m) < best) {
            best = std::abs(r.idle - m);
            closest = &r;
        }
    std::printf("%-6s median of %zu: first window %.2f s, main window %.2f s, idle %.2f s, cpu %.2f s, peak %.0f MiB\n",
                warm ? "warm" : "fresh", first.size(), median(first), median(main), median(idle), median(cpu),
                median(peak));
    if (closest) {
        std::printf("  the editor's log of the %s run closest to the median (first window: \"%s\"):\n",
                    warm ? "warm" : "fresh", closest->firstTitle.c_str());
        std::fputs(closest->log.c_str(), stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    bool keep = false;
    std::string settings;
    int opt;
    while ((opt = getopt(argc, argv, "n:kvs:w:")) != -1) {
        if (opt == 'n')
            runs = std::max(1, std::atoi(optarg));
        else if (opt == 'k')
            keep = true;
        else if (opt == 'v')
            verbose = true;
        else if (opt == 's')
            settings = optarg;
        else if (opt == 'w') {
            std::istringstream words(optarg);
            std::string word;
            while (words >> word)
                wrapper.push_back(word);
        }
        else
            return 2;
    }
    if (optind + 1 != argc) {
        std::fprintf(stderr, "usage: %s [-n runs] [-k] [-v] [-s settings] [-w wrapper] <path to the Tessaro executable>\n",
                     argv[0]);
        return 2;
    }
    char exe[PATH_MAX];
    if (!realpath(argv[optind], exe) || access(exe, X_OK) != 0) {
        std::fprintf(stderr, "not an executable: %s\n", argv[optind]);
        return 2;
    }

    // A display of its own: never the user's screen, never a display another run shares.
    if (!std::getenv("BENCH_STARTUP_DISPLAY_OWNED")) {
        setenv("BENCH_STARTUP_DISPLAY_OWNED", "1", 1);
        const std::string xvfbRun = findInPath("xvfb-run");
        if (xvfbRun.empty()) {
            std::fprintf(stderr, "xvfb-run is missing (apt-get install xvfb xauth)\n");
            return 2;
        }
        std::vector<std::string> args = {xvfbRun, "-a", "-s", "-screen 0 1920x1080x24", "/proc/self/exe"};
        char self[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            self[n] = '\0';
            args[4] = self;
        }
        for (int i = 1; i < argc; ++i)
            args.push_back(i == optind ? std::string(exe) : std::string(argv[i]));
        std::vector<char *> list;
        for (std::string &a : args)
            list.push_back(a.data());
        list.push_back(nullptr);
        execv(list[0], list.data());
        std::perror("xvfb-run");
        return 2;
    }

    XSetErrorHandler(swallowXErrors);
    Display_ x;
    if (!x.get()) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const std::string workspace = makeTemporaryFolder("/tmp/bench-startup-XXXXXX");
    // The window manager: the editor's windows are framed, placed and activated as on a desktop.
    const std::string openbox = findInPath("openbox");
    if (openbox.empty()) {
        std::fprintf(stderr, "openbox is missing (apt-get install openbox)\n");
        return 2;
    }
    const std::string wmHome = workspace + "/wm-home";
    mkdir(wmHome.c_str(), 0700);
    const pid_t wm = spawn({openbox}, isolatedEnvironment(wmHome), workspace + "/openbox.log");
    for (int i = 0; i < 250 && x.windowList(DefaultRootWindow(x.get()), "_NET_SUPPORTING_WM_CHECK").empty(); ++i)
        usleep(20000);

    std::printf("bench_startup: %s, %d fresh and %d warm starts, %ld cores, load %s\n", exe, runs, runs,
                sysconf(_SC_NPROCESSORS_ONLN), loadAverage().c_str());
    std::vector<Run> results;
    for (int i = 0; i < runs; ++i) {
        const std::string home = workspace + "/home" + std::to_string(i);
        mkdir(home.c_str(), 0700);
        if (!settings.empty()) {
            const std::string folder = home + "/.config/Kelvor Software";
            mkdir((home + "/.config").c_str(), 0700);
            mkdir(folder.c_str(), 0700);
            std::ifstream in(settings, std::ios::binary);
            std::ofstream out(folder + "/Tessaro.conf", std::ios::binary);
            out << in.rdbuf();
            if (!in || !out) {
                std::fprintf(stderr, "cannot copy the settings file %s\n", settings.c_str());
                return 2;
            }
        }
        for (bool warm : {false, true}) {
            const std::string log = workspace + "/editor" + std::to_string(i) + (warm ? "-warm" : "-fresh") + ".log";
            results.push_back(startOnce(x, exe, home, log, warm));
            printRun(results.back(), i + 1);
            if (verbose)
                std::fputs(results.back().log.c_str(), stdout);
            std::fflush(stdout);
        }
        if (!keep)
            removeTree(home);
    }
    summary(results, false);
    summary(results, true);

    kill(wm, SIGTERM);
    waitExit(wm, 5.0);
    if (keep)
        std::printf("kept: %s\n", workspace.c_str());
    else
        removeTree(workspace);
    return 0;
}
