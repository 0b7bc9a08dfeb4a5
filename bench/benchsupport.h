#pragma once
// Helpers shared by the benchmarks: a camera-like test photo, timing and reporting.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace Bench {

// Smooth gradients with fine texture, so the JPEG is about as large as a camera's.
inline QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int texture = ((x * 7919 + y * 104729) >> 3) & 15;
            line[3 * x] = uchar((x * 255 / width + texture) & 0xFF);
            line[3 * x + 1] = uchar((y * 255 / height + texture) & 0xFF);
            line[3 * x + 2] = uchar(((x + y) * 127 / (width + height) + 64 + texture) & 0xFF);
        }
    }
    return image;
}

struct Figure {
    const char *name;
    std::vector<double> ms;
};

// A test photo (or, without the test data, a synthetic one) enlarged to a camera's size, with fine
// sensor-like grain of +-`amplitude` so its JPEG is about as large as a camera's.
inline QImage grainyPhoto(int width, int height, quint32 seed, int amplitude)
{
    QImage base(QStringLiteral(BENCH_PHOTO_DIR "/coffee.png"));
    if (base.isNull())
        base = photoLike(600, 400);
    QImage image = base.convertToFormat(QImage::Format_RGB888)
                       .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int i = 0; i < image.width() * 3; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const int v = line[i] + int((seed >> 24) % quint32(2 * amplitude + 1)) - amplitude;
            line[i] = uchar(std::clamp(v, 0, 255));
        }
    }
    return image;
}

inline void print(const Figure &f, int nameWidth = 44)
{
    std::vector<double> v = f.ms;
    std::sort(v.begin(), v.end());
    std::printf("%-*s median %8.1f ms   fastest %8.1f ms\n", nameWidth, f.name, v[v.size() / 2],
                v.front());
}

inline double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// With BENCH_LOG set, the editor's log goes to stderr with the milliseconds since the first
// message: a slow figure can then be matched with what the editor was doing.
inline void quiet(QtMsgType, const QMessageLogContext &, const QString &message)
{
    static const bool log = qEnvironmentVariableIsSet("BENCH_LOG");
    if (!log)
        return;
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    std::fprintf(stderr, "%10.1f %s\n", double(clock.nsecsElapsed()) / 1e6, qPrintable(message));
}

// The machine's load average (1, 5 and 15 minutes), printed beside every timed figure.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// A value of /proc/self/status in MB ("VmHWM" is the peak resident size, "VmRSS" the current).
inline double memoryMb(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Points HOME and the XDG folders at `home` and selects the offscreen platform unless one is
// given: the main window must not touch the user's settings. Call before QApplication exists.
inline void isolateHome(const QTemporaryDir &home)
{
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/.local/share"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + "/.cache"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
}

// The application names the window's settings live under; call once QApplication exists.
inline void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvor Software"));
    QCoreApplication::setApplicationName(QStringLiteral("Tessaro"));
}

// Closes the modal dialogs the window opens on its own (start screen, tour notices) that nobody
// here reads; `keep` says which dialogs the benchmark answers itself.
class StrayDialogCloser {
public:
    explicit StrayDialogCloser(std::function<bool(QDialog *)> keep = {}) : keep(std::move(keep))
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (dialog && !(this->keep && this->keep(dialog)))
                dialog->reject();
        });
        timer.start(50);
    }

private:
    std::function<bool(QDialog *)> keep;
    QTimer timer;
};

// Grows or shrinks the shown window until `view` has the given size (a desktop editor's view on
// a large screen); the offscreen screen alone would leave it small. Returns the view's size.
inline QSize sizeViewTo(QWidget *window, QWidget *view, const QSize &wanted)
{
    for (int i = 0; i < 3 && view->size() != wanted; ++i) {
        window->resize(window->size() + wanted - view->size());
        QCoreApplication::processEvents();
    }
    return view->size();
}

// The slider of that name inside a widget of that class.
inline QSlider *slider(QWidget *root, const char *parentClass, const char *name)
{
    for (QSlider *s : root->findChildren<QSlider *>(QLatin1String(name))) {
        for (QObject *p = s->parent(); p; p = p->parent())
            if (p->inherits(parentClass))
                return s;
    }
    return nullptr;
}

// Steps up, or down once the slider is at its end: every step changes the value.
inline void keyStep(QSlider *s)
{
    if (!s)
        return;
    QTest::keyClick(s, s->value() < s->maximum() ? Qt::Key_Right : Qt::Key_Left);
}

// The GUI thread's longest hold: the largest gap between ticks of a 5 ms timer.
class BlockProbe {
public:
    BlockProbe()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const double now = double(clock.nsecsElapsed()) / 1e6;
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
    void reset()
    {
        longest = 0;
        last = double(clock.nsecsElapsed()) / 1e6;
    }
    double now() const { return double(clock.nsecsElapsed()) / 1e6; }
    double longest = 0;

private:
    QElapsedTimer clock;
    QTimer timer;
    double last = 0;
};

// Runs `start` from the event loop and keeps the loop turning until `done`; prints the time to
// done and the GUI thread's longest hold meanwhile.
inline void measure(BlockProbe &probe, const char *name, const std::function<void()> &start,
             const std::function<bool()> &done, int timeoutMs = 300000)
{
    QTest::qWait(200);
    probe.reset();
    const double begin = probe.now();
    bool started = false;
    QTimer::singleShot(0, [&] {
        start();
        started = true;
    });
    while (!started || !done()) {
        QTest::qWait(5);
        if (probe.now() - begin > timeoutMs) {
            std::printf("%-34s did not finish in %d s\n", name, timeoutMs / 1000);
            return;
        }
    }
    const double total = probe.now() - begin;
    QTest::qWait(50);
    std::printf("%-34s done in %8.0f ms   longest GUI hold %6.0f ms  (goal <= 200)\n", name, total,
                probe.longest);
    // BENCH_MEMORY=1: where a session's memory grows, step by step.
    if (qEnvironmentVariableIsSet("BENCH_MEMORY"))
        std::printf("%-34s memory %6.0f MB, peak %6.0f MB\n", "", memoryMb("VmRSS"), memoryMb("VmHWM"));
    std::fflush(stdout);
}

} // namespace Bench
