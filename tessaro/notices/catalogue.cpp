/*
 * Mirrors a numbered remote catalogue into a cache folder, or reads that folder back, and sorts
 * the items into those to offer and those already installed. Parser::downloadCatalogue and
 * parseCache both run each text file through isInstalled, which announces an installed extension
 * itself; otherwise the caller builds an itemModel and sends it through emitBuy. CheckConnection
 * separately probes whether a site answers. Both workers watch a stop flag shared with their
 * owner, and check, downloadCatalogue and parseCache end with finished() even when stopped.
 */
#include "notices/catalogue.h"

#include "notices/noticeclock.h"
#include "notices/noticelog.h"
#include "notices/noticeparsers.h"
#include "notices/safenetwork.h"
#include "app/siteaddress.h"
#include "app/wholefile.h"
#include "io/guardedimage.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimer>

namespace {

// A cached text file holds the downloaded text and the newness line.
constexpr qint64 CachedTextBytes = NoticeLimits::TextBytes + 64;
// Only the first 1 MiB of the install record is parsed, so an entry beyond that point counts as
// not installed.
constexpr qint64 RecordBytes = 1024 * 1024;

// A file that cannot be opened gives the same empty array as an empty file, so callers cannot tell
// the two apart.
QByteArray readFileHead(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(maxBytes);
}

// The tests run from cheap to costly: file size, declared dimensions, then decoding. A rejected
// picture becomes a null image, and the item is still built without it.
QImage loadPictureFile(const QString &path)
{
    if (QFileInfo(path).size() > NoticeLimits::PictureBytes)
        return QImage();
    // The size is read from the header (a GIF's canvas included) before anything is decoded.
    const QSize size = GuardedImage::declare(path).size;
    if (!size.isValid() || size.width() > NoticeLimits::PictureSide
        || size.height() > NoticeLimits::PictureSide)
        return QImage();
    GuardedImage::Options options = GuardedImage::thumbnail(QSize(), true);
    // The cast comes first so that the whole product is computed in 64 bits.
    options.limits.maxBytes = qint64(NoticeLimits::PictureSide) * NoticeLimits::PictureSide * 3;
    return GuardedImage::read(path, options).image;
}

// Removes a folder and what it holds without following links: a link is removed, never its target.
void removeTree(const QString &path)
{
    // The iterator lists one level only; the recursion below does the descending. Hidden and
    // system entries are included because rmdir at the end removes only an empty folder.
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // isDir() follows links and is true for a link to a folder, so isSymLink() has to keep the
        // recursion out of the target.
        if (info.isDir() && !info.isSymLink())
            removeTree(info.filePath());
        else
            QFile::remove(info.filePath());
    }
    QDir().rmdir(path);
}

// Newness is left out because the two constructors take it from different sources.
void fillTexts(itemModel &item, const NoticeText::ItemText &text)
{
    item.title = text.title;
    item.description = text.description;
    item.discount = text.discount;
    item.price = text.price;
    item.order = text.order;
}

// Guards g_recordPath, which may be set in one thread while a worker reads it.
QMutex g_recordMutex;
QString g_recordPath;

} // namespace

// ---------------------------------------------------------------- itemModel

itemModel::itemModel(const QString &textPath, const QString &picturePath)
{
    QFile file(textPath);
    if (file.open(QIODevice::ReadOnly)) {
        const NoticeText::ItemText text = NoticeText::readItemText(file.read(CachedTextBytes), true);
        fillTexts(*this, text);
        // A cached text without a newness line counts as not new.
        isNew = text.hasNew && text.isNew;
    }
    image = loadPictureFile(picturePath);
}

// Works out newness from the date, then stores the answer in the text file so that a later
// parseCache finds it without knowing the date.
itemModel::itemModel(const QString &textPath, const QString &picturePath, const QDate &date)
{
    isNew = NoticeText::isNewItem(date, NoticeClock::today());
    QFile file(textPath);
    // ReadWrite creates a missing file, so an item whose text did not arrive still gets one
    // holding only the newness line.
    if (file.open(QIODevice::ReadWrite)) {
        fillTexts(*this, NoticeText::readItemText(file.read(CachedTextBytes), false));
        // The read may have stopped at its limit, so the position is moved to the real end;
        // otherwise the line could overwrite text.
        file.seek(file.size());
        file.write(NoticeText::newnessLine(isNew));
        file.close();
    }
    image = loadPictureFile(picturePath);
}

// ---------------------------------------------------------------- CheckConnection

CheckConnection::CheckConnection() : QObject(nullptr) {}

// Waits in a local event loop until the reply finishes. When stopped, it sends no state, only
// finished().
void CheckConnection::check()
{
    bool answered = false;
    if (!(m_stop && m_stop->load())) {
        SafeNetworkManager manager;
        QNetworkReply *reply = manager.getLimited(QUrl(Sites::page(Sites::Site::Probe, QString())),
                                                  NoticeLimits::TextBytes);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Remembers that bytes arrived at some moment, whatever can still be read from the reply
        // at the end.
        connect(reply, &QNetworkReply::readyRead, reply, [reply, &answered] {
            answered = answered || reply->bytesAvailable() > 0;
        });
        // The event loop does not watch the stop flag, so a timer looks every 50 ms. abort() makes
        // the reply emit finished, which quits the loop.
        QTimer poll;
        connect(&poll, &QTimer::timeout, reply, [this, reply] {
            if (m_stop && m_stop->load())
                reply->abort();
        });
        poll.start(50);
        // A reply that has already finished would not emit the signal again, and the loop would
        // never quit.
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        // A page larger than the limit was cut off, but it did answer.
        answered = answered || SafeNetworkManager::overLimit(reply)
                   || !SafeNetworkManager::replyBody(reply).isEmpty();
        delete reply;
    }
    // Tested again because the flag may have been set during the wait.
    if (!(m_stop && m_stop->load()))
        emit sendStateConnection(answered);
    emit finished();
}

// ---------------------------------------------------------------- Parser

Parser::Parser(const QString &cacheFolder_, const QString &baseUrl_, const QString &textFileName_,
               const QString &pictureFileName_)
    : QObject(nullptr), cacheFolder(withTrailingSlash(cacheFolder_)), textFileName(textFileName_),
      pictureFileName(pictureFileName_), baseUrl(withTrailingSlash(baseUrl_))
{
}

Parser::~Parser() = default;

// Lets the other methods build paths and addresses by plain concatenation. "items" becomes
// "items/", "items/" stays as it is, and an empty text becomes "/".
QString Parser::withTrailingSlash(const QString &text)
{
    if (text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\')))
        return text;
    return text + QLatin1Char('/');
}

QString Parser::uninstallRecordPath()
{
    QMutexLocker lock(&g_recordMutex);
    if (!g_recordPath.isEmpty())
        return g_recordPath;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Kelvor Software/uninstall.ini");
}

void Parser::setUninstallRecordPath(const QString &path)
{
    QMutexLocker lock(&g_recordMutex);
    g_recordPath = path;
}

void Parser::loadCount()
{
    // The stop flag is passed on as a raw pointer, null when none was set; m_stop keeps it alive
    // during the call.
    SafeNetworkManager manager;
    const FetchResult result = fetchBlocking(manager, QUrl(baseUrl + QStringLiteral("count.txt")),
                                             NoticeLimits::CountBytes, m_stop.get());
    count = NoticeText::parseCount(result.body);
}

// The stop test is made for each item, so a list being sent goes quiet as soon as the flag is set.
void Parser::emitBuy(const itemModel &item)
{
    if (!stopped())
        emit sendItemForBuyMenu(item);
}

// Removes only the folders directly below the cache folder; loose files and the cache folder
// itself stay.
void Parser::clearCache()
{
    const QDir dir(cacheFolder);
    if (!dir.exists())
        return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            QFile::remove(entry.filePath());
        else
            removeTree(entry.filePath());
    }
}

// Sends new items as they arrive and holds the others until the loop ends. With three items of
// which only the second is new, the page receives 2, 1, 3.
void Parser::downloadCatalogue()
{
    loadCount();
    // Clearing first keeps items of a longer, earlier catalogue from lingering; a count of 0
    // leaves no item folders.
    clearCache();
    for (int n = 1; n <= count && !stopped(); ++n) {
        const QString folder = cacheFolder + QString::number(n) + QLatin1Char('/');
        QDir().mkpath(folder);
        const QString textPath = folder + textFileName;
        const QString picturePath = folder + pictureFileName;
        const QString itemUrl = baseUrl + QString::number(n) + QLatin1Char('/');

        SafeNetworkManager manager;
        const FetchResult text =
            fetchBlocking(manager, QUrl(itemUrl + textFileName), NoticeLimits::TextBytes, m_stop.get());
        // Stays null when the text is empty or comes without a valid modification time.
        QDate date;
        if (!text.body.isEmpty()) {
            if (text.lastModified.isValid())
                date = text.lastModified.toLocalTime().date();
            WholeFile::write(textPath, text.body);
        }
        const FetchResult picture = fetchBlocking(manager, QUrl(itemUrl + pictureFileName),
                                                  NoticeLimits::PictureBytes, m_stop.get());
        if (!picture.body.isEmpty()) {
            const QImage image = decodeNoticePicture(picture.body);
            // The decoded image is encoded afresh in the format given by the file name's suffix,
            // so the downloaded bytes are not stored as they came. Bytes that do not decode leave
            // no picture file.
            if (!image.isNull())
                WholeFile::writeImage(picturePath, image, QFileInfo(picturePath).suffix().toLatin1().constData());
        }
        if (stopped())
            break;
        // Reads the text file just written, so it must come after the download. An installed item
        // is not offered and gets no newness line.
        if (isInstalled(textPath))
            continue;
        const itemModel item(textPath, picturePath, date);
        if (item.isNew)
            emitBuy(item);
        else
            heldItems.append(item);
    }
    for (const itemModel &item : qAsConst(heldItems))
        emitBuy(item);
    // Emptied so that another run on this object does not send these items again.
    heldItems.clear();
    emit finished();
}

// Takes the first text and the first PNG found in each folder, whatever their names. The listing
// is unsorted, so items need not arrive in catalogue order.
void Parser::parseCache()
{
    const QDir dir(cacheFolder);
    if (!dir.exists()) {
        emit finished();
        return;
    }
    QList<QPair<QString, QString>> pairs;
    const QStringList folders =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString &name : folders) {
        // The limit counts complete pairs; folders lacking a text or a picture do not use it up.
        if (pairs.size() >= NoticeLimits::MaxItems)
            break;
        const QDir sub(dir.filePath(name));
        const QStringList texts = sub.entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::NoSymLinks,
                                                QDir::Unsorted);
        const QStringList pictures = sub.entryList({QStringLiteral("*.png")},
                                                   QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
        if (texts.isEmpty() || pictures.isEmpty())
            continue;
        pairs.append({sub.filePath(texts.first()), sub.filePath(pictures.first())});
    }
    for (const auto &pair : qAsConst(pairs)) {
        if (stopped())
            break;
        if (isInstalled(pair.first))
            continue;
        emitBuy(itemModel(pair.first, pair.second));
    }
    emit finished();
}

// Looks up the text's guid in the local record. For ABC it tries "{ABC}", "{ABC}_is1" and
// "{ABC}_is2" under Wow6432Node, then the same three under Native, and stops at the first match. A
// text without a guid is never installed.
bool Parser::isInstalled(const QString &textPath)
{
    const NoticeText::InstallKeys keys =
        NoticeText::readInstallKeys(readFileHead(textPath, CachedTextBytes));
    if (keys.guid.isEmpty())
        return false;
    const QString entry = QLatin1Char('{') + keys.guid + QLatin1Char('}');
    const NoticeText::UninstallRecord record =
        NoticeText::parseUninstallRecord(readFileHead(uninstallRecordPath(), RecordBytes));
    for (const char *root : {"Wow6432Node", "Native"}) {
        const QStringList entries = record.entries(QLatin1String(root));
        for (const char *suffix : {"", "_is1", "_is2"}) {
            const QString name = entry + QLatin1String(suffix);
            if (entries.contains(name)) {
                readUninstallEntry(QLatin1String(root) + QLatin1Char('\\') + name, keys.pathToExe,
                                   keys.nameFile);
                return true;
            }
        }
    }
    return false;
}

// Splits keyPath at its first backslash: "Native\{ABC}_is1" gives root "Native" and entry
// "{ABC}_is1". The signal is sent even when no program was found, with an empty path.
void Parser::readUninstallEntry(const QString &keyPath, const QString &pathToExe, const QString &nameFile)
{
    // The network's "PathToExeFile=" never names a program to start: only the local record does.
    Q_UNUSED(pathToExe)
    const int sep = keyPath.indexOf(QLatin1Char('\\'));
    const NoticeText::UninstallRecord record =
        NoticeText::parseUninstallRecord(readFileHead(uninstallRecordPath(), RecordBytes));
    const QMap<QString, QString> values = record.values(keyPath.left(sep), keyPath.mid(sep + 1));
    QString program;
    if (values.contains(QStringLiteral("InstallLocation")))
        program = programFromInstallRecord(values.value(QStringLiteral("InstallLocation")), nameFile);
    if (!stopped())
        emit sendItemForExtensionsMenu(program, values.value(QStringLiteral("DisplayName")));
}

QString Parser::programFromInstallRecord(const QString &installLocation, const QString &nameFile)
{
    const QString name = nameFile.trimmed();
    // The name comes from the downloaded text, so anything that could lead to another folder is
    // refused.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")))
        return QString();
    QString folder = installLocation.trimmed();
    while (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    // A location made only of separators, such as "/", has been chopped to nothing here and gives
    // no program.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return QString();
    // Canonical paths have links resolved and are empty when the target does not exist, so a link
    // leading out of the folder fails the prefix test. The added slash keeps "/opt/app" from
    // matching "/opt/app2/run".
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalProgram = QFileInfo(folder + QLatin1Char('/') + name).canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalProgram.isEmpty()
        || !canonicalProgram.startsWith(canonicalFolder + QLatin1Char('/')))
        return QString();
    const QFileInfo program(canonicalProgram);
    if (!program.isFile() || !program.isExecutable())
        return QString();
    return canonicalProgram;
}
