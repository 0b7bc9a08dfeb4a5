#include "program/startup.h"

#include "app/appconfig.h"
#include "app/busywait.h"
#include "app/constants.h"
#include "app/globals.h"
#include "app/messagelog.h"
#include "app/settingsformat.h"
#include "app/settingsguard.h"
#include "app/usagetracker.h"
#include "engine/engine.h"
#include "io/rawprocess.h"
#include "notices/noticescheduler.h"
#include "presets/preset.h"
#include "shell/mainwindow.h"
#include "shell/splash.h"
#include "shell/styleregistry.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLibrary>
#include <QSettings>
#include <QTimer>
#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <cstdlib>

namespace Startup {

namespace {

// Xlib, loaded when the factor is measured: the editor does not depend on X11 to start elsewhere.
using OpenDisplay = void *(*)(const char *);
using ResourceString = char *(*)(void *);
using CloseDisplay = int (*)(void *);

} // namespace

QByteArray desktopResources()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QByteArray();
    QLibrary xlib(QStringLiteral("X11"), 6);
    const auto open = reinterpret_cast<OpenDisplay>(xlib.resolve("XOpenDisplay"));
    const auto resources = reinterpret_cast<ResourceString>(xlib.resolve("XResourceManagerString"));
    const auto close = reinterpret_cast<CloseDisplay>(xlib.resolve("XCloseDisplay"));
    if (!open || !resources || !close)
        return QByteArray();
    void *display = open(nullptr);
    if (!display)
        return QByteArray();
    // The string belongs to the display: copy it before closing.
    const char *text = resources(display);
    const QByteArray copy = text ? QByteArray(text) : QByteArray();
    close(display);
    return copy;
}

float scaleFactorFrom(const QByteArray &environment, const QByteArray &resources)
{
    bool ok = false;
    const double value = QString::fromLatin1(environment).trimmed().toDouble(&ok);
    if (ok && std::isfinite(value) && value > 0.0)
        return float(value);
    // The desktop's scaling: the font resolution it sets, over the 96 dpi of 100 %.
    for (const QByteArray &line : resources.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "Xft.dpi")
            continue;
        const double dpi = line.mid(colon + 1).trimmed().toDouble(&ok);
        const double factor = dpi / 96.0;
        // Below 100 % or beyond 400 % is no scaling a desktop offers.
        if (ok && std::isfinite(factor) && factor >= 1.0 && factor <= 4.0)
            return float(factor);
    }
    return 1.0f;
}

float measureScaleFactor()
{
    const QByteArray environment = qgetenv("QT_SCALE_FACTOR");
    bool ok = false;
    const double value = QString::fromLatin1(environment).trimmed().toDouble(&ok);
    // A factor the user gave needs no question to the desktop.
    if (ok && std::isfinite(value) && value > 0.0)
        return float(value);
    return scaleFactorFrom(environment, desktopResources());
}

QByteArray scaleFactorText(float factor) { return QByteArray::number(double(factor), 'g', 6); }

QString executableFolder(const char *argv0)
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.canonicalFilePath();
    if (!target.isEmpty())
        return QFileInfo(target).absolutePath();
    const QString first = argv0 ? QString::fromLocal8Bit(argv0) : QString();
    if (QDir::isAbsolutePath(first))
        return QFileInfo(first).absolutePath();
    return QString();
}

QStringList pluginPaths(const QStringList &toolkitDefaults, const QString &exeFolder)
{
    QStringList paths = toolkitDefaults;
    if (exeFolder.isEmpty() || !QDir::isAbsolutePath(exeFolder))
        return paths;
    paths << exeFolder << exeFolder + QStringLiteral("/platforms")
          << exeFolder + QStringLiteral("/imageformats") << exeFolder + QStringLiteral("/iconengines");
    return paths;
}

bool argumentIsText(const char *argument)
{
    const QByteArray bytes(argument);
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

QString unreadableFile(const char *argument)
{
    if (!argument || argumentIsText(argument))
        return QString();
    struct stat st {};
    if (::stat(argument, &st) != 0 || !S_ISREG(st.st_mode))
        return QString();
    return QFile::decodeName(argument);
}

QString takeUnreadableNames(int &argc, char **argv)
{
    bool allText = true;
    for (int i = 1; i < argc; ++i)
        allText = allText && argumentIsText(argv[i]);
    if (allText)
        return QString();
    const QString unreadable = argc == 2 ? unreadableFile(argv[1]) : QString();
    argc = 1;
    return unreadable;
}

void beforeApplication(int argc, char **argv)
{
    dpiFactor = measureScaleFactor();
    qDebug() << "\033[0m" << "DPI" << dpiFactor;

    MessageLog::install();

    qunsetenv("QT_DEVICE_PIXEL_RATIO");

    const QStringList paths =
        pluginPaths(QCoreApplication::libraryPaths(), executableFolder(argc > 0 ? argv[0] : nullptr));

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    qsrand(uint(QDateTime::currentMSecsSinceEpoch() % 2147483647));
QT_WARNING_POP

    QCoreApplication::setLibraryPaths(paths);
    QCoreApplication::setOrganizationName(QStringLiteral(ORGANIZATION_NAME));
    QCoreApplication::setApplicationName(QStringLiteral(APP_NAME));
    // Before any settings are made: every QSettings writes its file whole or keeps the old one.
    SettingsFormat::makeDefault();

    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    // Qt honours this one only before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL, true);

    qputenv("QT_SCALE_FACTOR", scaleFactorText(dpiFactor));
}

void afterApplication()
{
    // Before anything opens the settings: values the program never stores are dropped unread.
    SettingsGuard::cleanUserFiles(QCoreApplication::organizationName(), {QCoreApplication::applicationName()});
    std::setlocale(LC_NUMERIC, "C");
    registerPresetMetaTypes();
    // The data folders beside the executable are named by relative paths everywhere.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    // After the libraries' own handlers are in place: ended from outside, the editor takes its
    // RAW helpers with it.
    RawProcess::endHelpersOnTermination();
}

void prepareEngine()
{
    Engine *engine = Engine::instance();
    engine->loadFonts();
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QApplication::setFont(font);
    engine->loadTranslators();
    engine->registerFileAssociations();
}

void applyStyle()
{
    buildStyleRegistry();
    const QString key = defaultStyleKey();
    if (key.isEmpty())
        return;
    // "Dark" is no toolkit style: the current style stays and only the sheet changes.
    QApplication::setStyle(key);
    qApp->setStyleSheet(styleSheetOf(key));
}

RunSummary summaryOf(const MainWindow &window)
{
    RunSummary summary;
    summary.gpu = window.gpuAvailable;
    summary.gpuCorrect = window.gpuDisplayCorrect;
    summary.renderer = window.glRenderer;
    summary.firstExtension = window.firstOpenedExtension;
    return summary;
}

void afterLoop(const RunSummary &summary)
{
    UsageTracker *tracker = UsageTracker::instance();
    tracker->sendPending();
    tracker->close();
    tracker->reportAutoCorrection();

    QSettings settings;
    if (settings.contains(QStringLiteral("firstRun")))
        return;
    settings.setValue(QStringLiteral("firstRun"), false);
    tracker->reportEvent(QStringLiteral("First_Launch_Mode"),
                         summary.gpu ? QStringLiteral("gpu") : QStringLiteral("cpu"),
                         summary.gpuCorrect ? QStringLiteral("correct") : QStringLiteral("empty"),
                         summary.renderer, summary.firstExtension);
}

} // namespace Startup

int qMain(int argc, char **argv)
{
    Startup::beforeApplication(argc, argv);
    // A photo named by bytes that are no text cannot be opened by any name the toolkit holds:
    // the window is not handed the mangled name (it could be another file's), the user is told.
    // Judged on what the application object leaves of the command line (it takes its own
    // options out), which is what the window reads.
    int appArgc = argc;
    QApplication app(appArgc, argv);
    const QString unreadable = Startup::takeUnreadableNames(appArgc, argv);
    Startup::afterApplication();

    Splash *splash = new Splash(nullptr);
    splash->show();

    Startup::prepareEngine();
    Startup::applyStyle();
    AppConfig::instance().load();

    int result = 0;
    {
        MainWindow window(nullptr);
        app.installEventFilter(&window);
        NoticeScheduler::instance()->setMainWindow(&window);
        delete splash;
        window.show();
        if (!unreadable.isEmpty())
            QTimer::singleShot(0, &window, [&window, unreadable] { MainWindow::sayCantLoad(&window, unreadable); });
        BusyWait::setMainLoopLevel(1);
        result = app.exec();
        Startup::afterLoop(Startup::summaryOf(window));
    }
    return result;
}
