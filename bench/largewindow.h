#pragma once
// The set-up of the benchmarks that time the main window's holds on a large photo: the photo
// written, the window shown on the CPU view, its busy boxes told apart, a stroke drawn on it.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

#include "app/appconfig.h"
#include "app/globals.h"
#include "gpu/cpuview.h"
#include "presets/document.h"
#include "shell/batchloadingdialog.h"
#include "shell/mainwindow.h"

#include "benchsupport.h"

namespace Bench {

// The process as the window benchmarks start it: a home of its own made before the application,
// the application's names, the editor's log quiet (BENCH_LOG shows it), the data folders beside
// the binaries, no display scaling.
struct WindowBenchApp {
    QTemporaryDir home;
    bool isolated;
    QApplication app;
    WindowBenchApp(int &argc, char **argv) : isolated((isolateHome(home), true)), app(argc, argv)
    {
        nameApplication();
        qInstallMessageHandler(quiet);
        QDir::setCurrent(QStringLiteral(BENCH_BIN_DIR));
        dpiFactor = 1.0f;
    }
};

// A 5120 x 2880 JPEG 90 in `dir`; its path, or empty when it could not be written.
inline QString writeLargePhoto(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("large.jpg"));
    if (!grainyPhoto(5120, 2880, 777u, 8).save(path, "JPG", 90))
        return QString();
    std::printf("5120 x 2880 JPEG 90; load %s\n", qPrintable(loadAverage()));
    return path;
}

// Shows the window at 1600 x 1000 on the CPU view (set before the window is made).
inline void showOnCpu(MainWindow &window)
{
    window.resize(1600, 1000);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::printf("the window was never exposed\n");
}

// The boxes a long job puts up: a StrayDialogCloser leaves them alone.
inline bool isBusyBox(QDialog *dialog)
{
    return qobject_cast<BatchLoadingDialog *>(dialog) || dialog->inherits("LoadingDialog");
}

// The window's main CPU view (a before view may derive from it).
inline CpuView *mainCpuView(MainWindow &window)
{
    for (CpuView *candidate : window.findChildren<CpuView *>())
        if (qstrcmp(candidate->metaObject()->className(), "CpuView") == 0)
            return candidate;
    return nullptr;
}

// A stroke with the left button from `from` to `to` (photo pixels) in eight moves.
inline void stroke(QWidget *view, const Document *doc, QPointF from, QPointF to)
{
    const auto at = [&](QPointF p) { return doc->mainTransform.map(p).toPoint(); };
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at(from));
    for (int i = 1; i <= 8; ++i) {
        const QPoint p = at(from + (to - from) * i / 8.0);
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at(to));
}

// A stroke as a hand draws it: the press, then a move every `stepMs` for `durationMs` along the
// line from `from` to `to` (view pixels), then the release; the event loop turns between moves.
inline void userStroke(QWidget *view, QPoint from, QPoint to, int durationMs = 700, int stepMs = 16)
{
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    const int steps = std::max(1, durationMs / stepMs);
    for (int i = 1; i <= steps; ++i) {
        QTest::qWait(stepMs);
        const QPoint p = from + (to - from) * i / steps;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(view->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
}

} // namespace Bench
