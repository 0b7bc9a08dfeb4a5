/*
 * Gives a test process its own home and settings, captures Qt's messages, and makes and compares
 * small images. isolateEnvironment() has to run before the application object, since it changes
 * environment variables that are read from then on; configureApplication() follows once that
 * object exists. The message catchers share one list, one count and one saved handler, so nested
 * catchers see the same messages. The image helpers keep no state.
 */
#include "testsupport.h"

#include "httpsserver.h"

// Today's tests also build over older trees of the program, which have no format of their own.
#if __has_include("app/settingsformat.h")
#include "app/settingsformat.h"
#define TESSARO_SETTINGS_FORMAT 1
#endif

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstdlib>

namespace TestSupport {

namespace {
QTemporaryDir *g_home = nullptr;

QMutex g_catchMutex;
QStringList g_caught;
int g_catchers = 0;
QtMessageHandler g_previous = nullptr;

void catchingHandler(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    {
        // The inner scope drops the lock before the message is passed on, so the previous handler
        // runs without holding up other threads that log or read the list.
        QMutexLocker lock(&g_catchMutex);
        g_caught << msg;
    }
    if (g_previous)
        g_previous(type, ctx, msg);
}

// Removes only colour sequences, those ending in "m": "\x1b[31mred\x1b[0m" becomes "red".
QString stripEscapes(QString s)
{
    static const QRegularExpression esc(QStringLiteral("\x1b\\[[0-9;]*m"));
    return s.remove(esc);
}
} // namespace

void isolateEnvironment()
{
    // A second call keeps the first home, so paths already handed out stay valid.
    if (g_home)
        return;
    g_home = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/tessaro-test-XXXXXX"));
    const QByteArray home = QFile::encodeName(g_home->path());
    const char *subdirs[][2] = {{"XDG_CONFIG_HOME", "/.config"},
                                {"XDG_DATA_HOME", "/.local/share"},
                                {"XDG_CACHE_HOME", "/.cache"},
                                {"XDG_RUNTIME_DIR", "/runtime"}};
    qputenv("HOME", home);
    for (auto &s : subdirs) {
        const QByteArray p = home + s[1];
        QDir().mkpath(QString::fromLocal8Bit(p));
        qputenv(s[0], p);
    }
    // XDG_RUNTIME_DIR is expected to be open to its owner alone; Qt checks this when it looks the
    // folder up.
    QFile::setPermissions(QString::fromLocal8Bit(home + "/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QFile::moveToTrash writes into the working folder when the data folder is missing.
    QDir().mkpath(QString::fromLocal8Bit(home + "/.local/share/Trash"));
    qputenv("LC_NUMERIC", "C");
    // Windows load no face model unless a test unsets this before building one.
    qputenv("TESSARO_NO_FACE_DETECTION", "1");
}

QString homeDir() { return g_home ? g_home->path() : QString(); }

void configureApplication(const char *appName)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvor Software"));
    QCoreApplication::setApplicationName(QString::fromLatin1(appName));
    QStandardPaths::setTestModeEnabled(true);
#ifdef TESSARO_SETTINGS_FORMAT
    // The programs' own settings format, as their start-up sets it.
    SettingsFormat::makeDefault();
#endif
    // No test reaches beyond this machine, whatever the code under test asks for.
    installLoopbackOnlyNetwork();
}

// Only the step from 0 to 1 catchers empties the list and installs the handler. A nested catcher
// just raises the count; installing again would save catchingHandler as its own predecessor and
// make it call itself.
MessageCatcher::MessageCatcher()
{
    QMutexLocker lock(&g_catchMutex);
    if (g_catchers++ == 0) {
        g_caught.clear();
        g_previous = qInstallMessageHandler(catchingHandler);
    }
}

MessageCatcher::~MessageCatcher()
{
    QMutexLocker lock(&g_catchMutex);
    // The last catcher to go puts the old handler back. The caught messages stay until the next
    // first catcher clears them.
    if (--g_catchers == 0)
        qInstallMessageHandler(g_previous);
}

QStringList MessageCatcher::messages() const
{
    QMutexLocker lock(&g_catchMutex);
    return g_caught;
}

// Searches the copy that messages() returns, so the lock is not held during the matching. The
// match is case-sensitive and within a single message.
bool MessageCatcher::contains(const QString &text) const
{
    for (const QString &m : messages())
        if (stripEscapes(m).contains(text))
            return true;
    return false;
}

// Empties the list shared by all living catchers, not just this one's view of it.
void MessageCatcher::clear()
{
    QMutexLocker lock(&g_catchMutex);
    g_caught.clear();
}

QImage gradientImage(int width, int height, QImage::Format format)
{
    QImage img(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *line = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Red runs from 0 at the left edge to 255 at the right: with width 5, x = 2 gives 2 *
            // 255 / 4 = 127. A width of 1 would divide by zero, so it gives 0; green does the same
            // down the height.
            line[3 * x] = uchar(width > 1 ? x * 255 / (width - 1) : 0);
            line[3 * x + 1] = uchar(height > 1 ? y * 255 / (height - 1) : 0);
            // Blue repeats along the diagonals: x + y = 40 gives 280 % 256 = 24.
            line[3 * x + 2] = uchar((x + y) * 7 % 256);
        }
    }
    return format == QImage::Format_RGB888 ? img : img.convertToFormat(format);
}

QImage solidImage(int width, int height, QColor color, QImage::Format format)
{
    QImage img(width, height, format);
    img.fill(color);
    return img;
}

bool anyLit(const QImage &image)
{
    // Three bytes a pixel and no alpha, so an opaque black image counts as unlit.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width() * 3; ++x)
            if (rgb.constScanLine(y)[x] != 0)
                return true;
    return false;
}

int maxChannelDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    // A common format with plain alpha makes the channels comparable. Formats without alpha read
    // as 255 there, and two empty images give 0.
    const QImage ca = a.convertToFormat(QImage::Format_ARGB32);
    const QImage cb = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int y = 0; y < ca.height(); ++y) {
        const QRgb *la = reinterpret_cast<const QRgb *>(ca.constScanLine(y));
        const QRgb *lb = reinterpret_cast<const QRgb *>(cb.constScanLine(y));
        for (int x = 0; x < ca.width(); ++x) {
            worst = qMax(worst, qAbs(qRed(la[x]) - qRed(lb[x])));
            worst = qMax(worst, qAbs(qGreen(la[x]) - qGreen(lb[x])));
            worst = qMax(worst, qAbs(qBlue(la[x]) - qBlue(lb[x])));
            worst = qMax(worst, qAbs(qAlpha(la[x]) - qAlpha(lb[x])));
        }
    }
    return worst;
}

} // namespace TestSupport
