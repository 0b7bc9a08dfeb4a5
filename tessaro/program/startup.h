#pragma once
// The editor's start-up, split into the steps before the application object exists, those right
// after it, and those after the event loop, so that tests can run each part on its own.

#include <QString>
#include <QStringList>

class MainWindow;
class QWidget;

namespace Startup {

// Screen scale factor: "QT_SCALE_FACTOR" when the user set it to a positive finite number, else the
// desktop's scaling, else 1. The toolkit has no screen to ask before the application object
// exists, so the X server is asked directly.
float measureScaleFactor();
// The same from the variable's value and the X resources text ("Xft.dpi: 120" is 125 %).
float scaleFactorFrom(const QByteArray &environment, const QByteArray &resources);
// The X server's resource text (the root window's RESOURCE_MANAGER); empty without an X display.
QByteArray desktopResources();
// The scale factor as the toolkit reads it: shortest form, up to 6 significant digits.
QByteArray scaleFactorText(float factor);

// The folder of the running executable (absolute, from /proc/self/exe; the first argument when
// that cannot be read and names an absolute path).
QString executableFolder(const char *argv0);
// The toolkit's plug-in folders: its own defaults, then the executable's folder and its
// "platforms", "imageformats" and "iconengines" sub-folders. Never a relative folder: the launch
// folder is not the program's.
QStringList pluginPaths(const QStringList &toolkitDefaults, const QString &exeFolder);

// False when a command-line argument's bytes are no text in the local encoding (a file name
// with invalid UTF-8): the toolkit's arguments would hold it with replacement characters, the
// name of no file or of another one.
bool argumentIsText(const char *argument);
// The name to show for a command-line argument that is not text but names a file; empty
// otherwise.
QString unreadableFile(const char *argument);
// Called with what is left of the command line once the application object took its own
// options (the window opens a lone argument left there): when any argument is not text, the
// window is not handed the mangled names (one could be another file's): `argc` drops to 1, and
// a lone unreadable name of a file is returned to be reported. Empty otherwise.
QString takeUnreadableNames(int &argc, char **argv);

// Everything before the application object: scale factor, message log, plug-in folders, names,
// attributes and scale factor variables.
void beforeApplication(int argc, char **argv);
// Right after the application object: numbers in the C locale (G'MIC parses them), the
// cross-thread meta-types, the executable's folder as the working folder.
void afterApplication();
// The engine, its fonts, translations and file associations, and the application font.
void prepareEngine();
// Fills the style registry and applies the dark style sheet (or the first entry without it).
void applyStyle();

// What the first run reports about itself when its event loop has ended.
struct RunSummary {
    bool gpu = false;          // the GPU view was created
    bool gpuCorrect = true;    // the user did not answer "Not correct" to the GPU question
    QString renderer;          // the OpenGL renderer text of the probe
    QString firstExtension;    // extension of the first photo opened, empty when none
};
RunSummary summaryOf(const MainWindow &window);
// After the loop: the automatic-correction report, then on the first run "firstRun" = false and
// the "First_Launch_Mode" event.
void afterLoop(const RunSummary &summary);

} // namespace Startup

// The whole program; its result is the process exit code.
int qMain(int argc, char **argv);
