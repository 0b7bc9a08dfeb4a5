// Application services: fonts, translations, the open-with entry, the clipboard and its cache,
// the file manager and the campaign tag of web links.
#include "app/buildinfo.h"
#include "engine/engine.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUrl>

#include "app/logcolors.h"
#include "app/ownfolder.h"
#include "app/wholefile.h"
#include "engine/appservices.h"
#include "engine/mainwindowlinks.h"
#include "io/guardedimage.h"
#include "io/pngwriter.h"
#include "render/cpurenderer.h"

namespace {

const qint64 CacheLimit = 536870912; // 512 MiB

// Desktop Entry quoting of one Exec argument: inside double quotes the characters '"', '`', '$'
// and '\' take a backslash; '%' is doubled so it is not read as a field code. The string-level
// escaping of the whole value follows.
QString quotedExecArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// String-level escaping of a Desktop Entry value.
QString escapedValue(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': escaped += QLatin1String("\\\\"); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\t': escaped += QLatin1String("\\t"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

// The clipboard's picture, or a null image after logging why there is none.
QImage clipboardImage()
{
    const QMimeData *mimeData = QGuiApplication::clipboard()->mimeData();
    if (!mimeData) {
        qDebug().noquote() << LogColor::Warning << "!mimeData";
        return QImage();
    }
    if (!mimeData->hasImage()) {
        qDebug().noquote() << LogColor::Warning << "!mimeData->hasImage()";
        return QImage();
    }
    // Encoded pictures (what other programs offer) are decoded from their bytes by the guarded
    // reader, never by the toolkit's conversion, which decodes whatever size the data declares.
    QStringList formats;
    for (const QString &format : {QStringLiteral("image/png"), QStringLiteral("image/bmp"),
                                  QStringLiteral("image/jpeg"), QStringLiteral("image/tiff"), QStringLiteral("image/gif")})
        if (mimeData->hasFormat(format))
            formats.append(format);
    for (const QString &format : mimeData->formats())
        if (format.startsWith(QLatin1String("image/")) && !formats.contains(format))
            formats.append(format);
    QImage image;
    if (formats.isEmpty()) {
        // Only a picture object, as this program puts there itself: nothing to decode.
        image = qvariant_cast<QImage>(mimeData->imageData());
    } else {
        GuardedImage::Options options;
        options.keepAlpha = true;
        for (const QString &format : qAsConst(formats)) {
            image = GuardedImage::readData(mimeData->data(format), QStringLiteral("clipboard ") + format, options).image;
            if (!image.isNull())
                break;
        }
    }
    if (image.isNull())
        qDebug().noquote() << LogColor::Warning << "img.isNull()";
    return image;
}

// The application's icon as a picture for the desktop entry; null when it has none.
QImage applicationIcon()
{
    QImage icon(QStringLiteral(":/resources/icon.ico"));
    if (icon.isNull())
        icon = QGuiApplication::windowIcon().pixmap(256, 256).toImage();
    return icon;
}


} // namespace

// --- Free services ---

MainWindowLinks &mainWindowLinks()
{
    static MainWindowLinks links;
    return links;
}

void resetMainWindowLinks()
{
    mainWindowLinks() = MainWindowLinks();
}

namespace {
QString &languageCode()
{
    static QString code = BuildInfo::uiLanguage();
    return code;
}
} // namespace

QString uiLanguage()
{
    return languageCode();
}

void setUiLanguage(const QString &code) { languageCode() = code; }

QString localeResourcePath()
{
    const QString base = QStringLiteral("://resources/locale/");
    const QString code = uiLanguage();
    if (!code.isEmpty()) {
        const QString folder = base + code + QLatin1Char('/');
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return base;
}

void showInExplorer(const QString &path)
{
    showInExplorer(path, QDBusConnection::sessionBus());
}

void showInExplorer(const QString &path, const QDBusConnection &bus)
{
    const QFileInfo info(QDir::cleanPath(path));
    const bool folder = info.isDir();
    const QString target = info.absoluteFilePath();
    const QString folderPath = folder ? target : info.absolutePath();
    const auto openFolder = [folderPath]() {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath));
    };
    if (!bus.isConnected()) {
        openFolder();
        return;
    }

    // The path travels as a URI argument, never through a shell.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"),
        folder ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(target).toString()} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder](QDBusPendingCallWatcher *finished) {
                         if (finished->isError())
                             openFolder();
                         finished->deleteLater();
                     });
}

QString desktopEntryText(const QString &executable, const QStringList &mimeTypes,
                         const QString &iconPath)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Version=1.0\n"
                                  "Name=Tessaro\n");
    text += QStringLiteral("Exec=") + escapedValue(quotedExecArgument(executable))
        + QStringLiteral(" %f\n");
    if (!iconPath.isEmpty())
        text += QStringLiteral("Icon=") + escapedValue(iconPath) + QLatin1Char('\n');
    text += QStringLiteral("MimeType=");
    for (const QString &type : mimeTypes)
        text += type + QLatin1Char(';');
    text += QStringLiteral("\nNoDisplay=true\nTerminal=false\n");
    return text;
}

QStringList mimeTypesForExtensions(const QStringList &extensions)
{
    const QMimeDatabase database;
    QStringList types;
    for (const QString &extension : extensions) {
        const QList<QMimeType> found =
            database.mimeTypesForFileName(QStringLiteral("file.") + extension);
        for (const QMimeType &type : found) {
            // Some RAW extensions are shared with other kinds of file (".cap" is also a packet
            // capture): the editor claims pictures only.
            if (!type.name().startsWith(QLatin1String("image/")))
                continue;
            if (!type.isDefault() && !types.contains(type.name()))
                types.append(type.name());
        }
    }
    return types;
}

// --- Start-up ---

void Engine::loadFonts()
{
    QElapsedTimer timer;
    timer.start();
    const QString folder = QStringLiteral("Fonts/");
    // Files that are not fonts are refused by the font database.
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    for (const QString &entry : entries)
        QFontDatabase::addApplicationFont(folder + entry);
    qDebug().noquote() << LogColor::Timing << "loadFonts:" << timer.elapsed() << "ms";
}

void Engine::loadTranslators()
{
    const QString code = uiLanguage();
    QCoreApplication::removeTranslator(&m_appTranslator);
    QCoreApplication::removeTranslator(&m_qtTranslator);
    const bool ownLoaded = m_appTranslator.load(QStringLiteral("lang/lang_") + code);
    QCoreApplication::installTranslator(&m_appTranslator);
    // The toolkit's texts alone would give a half-translated interface.
    if (ownLoaded && m_qtTranslator.load(QStringLiteral("lang/qtbase_") + code))
        QCoreApplication::installTranslator(&m_qtTranslator);
}

void Engine::registerFileAssociations()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        qWarning().noquote() << LogColor::Warning << "can't create" << folder;
        return;
    }

    QString iconPath = folder + QStringLiteral("/tessaro.png");
    const QImage icon = applicationIcon();
    QByteArray iconBytes;
    {
        QBuffer buffer(&iconBytes);
        if (icon.isNull() || !buffer.open(QIODevice::WriteOnly) || !icon.save(&buffer, "PNG"))
            iconBytes.clear();
    }
    if (iconBytes.isEmpty() || !WholeFile::write(iconPath, iconBytes))
        iconPath.clear();

    const QString executable = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    const QString text = desktopEntryText(executable, mimeTypesForExtensions(supportedExtensions()),
                                          iconPath);
    const QString entryPath = folder + QStringLiteral("/tessaro.desktop");
    if (!WholeFile::write(entryPath, text.toUtf8()))
        qWarning().noquote() << LogColor::Warning << "can't write" << entryPath;
}

QString Engine::utmCampaign() const
{
    return QStringLiteral("&utm_campaign=")
        + (lastOpenedRaw ? QStringLiteral("raw") : lastSuffix);
}

// --- Clipboard and cache ---

namespace {

// Whether every pixel of `image` is opaque (a format with alpha may still hold none).
bool opaque(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return true;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return false;
    }
    return true;
}

// A pasted picture as PNG in the cache. A large opaque one is deflated on all cores, as a PNG
// save is: the toolkit's writer took over a second for a 5120 x 5120 paste, all of it before the
// picture opens. Pictures with transparency keep their alpha through the toolkit's writer.
bool writeCachePng(const QImage &image, const QString &path)
{
    if (image.isNull())
        return false;
    if (qint64(image.width()) * image.height() < (1 << 20) || !opaque(image))
        return WholeFile::writeImage(path, image, "png");
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray carrier;
    {
        QBuffer buffer(&carrier);
        if (!buffer.open(QIODevice::WriteOnly) || !QImage(1, 1, QImage::Format_RGB888).save(&buffer, "PNG"))
            return false;
    }
    const QByteArray imageData = PngWriter::encodeImageData(rgb, PngWriter::DefaultLevel);
    const QByteArray file = imageData.isEmpty() ? QByteArray() : PngWriter::splice(carrier, rgb.width(), rgb.height(), imageData);
    if (file.isEmpty())
        return WholeFile::writeImage(path, image, "png");
    return WholeFile::write(path, file);
}

} // namespace

QString Engine::saveImageToCache(QImage img)
{
    const QString folder = m_appDataPath + QStringLiteral("cache/");
    if (!OwnFolder::isInside(m_appDataPath, folder)) {
        qWarning().noquote() << LogColor::Warning << "not writing outside the program's folder:" << folder;
        return folder + QStringLiteral("clipboard.png");
    }
    QDir().mkpath(folder);
    // Two pictures stored within one millisecond must not share a file: the first may be the
    // open photo.
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    QString path;
    do {
        path = folder + QStringLiteral("clipboard_") + QString::number(stamp++) + QStringLiteral(".png");
    } while (QFile::exists(path));
    if (!writeCachePng(img, path))
        qWarning().noquote() << LogColor::Warning << "can't save" << path;
    return path;
}

void Engine::openImageFromClipboard()
{
    const QImage image = clipboardImage();
    if (image.isNull())
        return;
    const QString path = saveImageToCache(image);
    // The stored file opens like any other photo.
    if (mainWindowLinks().openImageAction)
        mainWindowLinks().openImageAction(path, false);
}

void Engine::pasteImageFromClipboard()
{
    const QImage image = clipboardImage();
    if (image.isNull())
        return;
    const QString path = saveImageToCache(image);
    emit toolRequested(ToolMode::Clipart);
    if (m_mode == ToolMode::Clipart)
        emit imagePasted(path);
}

void Engine::copyImageToClipboard()
{
    if (!currentDocument())
        return;
    renderFinal();
    QImage *result = finalRenderResult("copyImageToClipboard");
    if (!result)
        return;
    QGuiApplication::clipboard()->setImage(*result);
    m_views.renderer->releaseResultImage();
}

void Engine::clearCache()
{
    QDir folder(m_appDataPath + QStringLiteral("cache/"));
    // A cache folder that is a link elsewhere holds someone else's files; links inside it are
    // left alone too.
    if (!OwnFolder::isInside(m_appDataPath, folder.path())) {
        qWarning().noquote() << LogColor::Warning << "not deleting outside the program's folder:" << folder.path();
        return;
    }
    const QFileInfoList files =
        folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Time);
    qint64 total = 0;
    for (const QFileInfo &file : files) {
        total += file.size();
        if (total > CacheLimit)
            QFile::remove(file.absoluteFilePath());
    }
}
