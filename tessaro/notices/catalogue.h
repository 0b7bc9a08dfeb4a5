#pragma once
// The machinery behind the extensions page: the connectivity probe, the catalogue reader and the
// record one catalogue item travels in. Both workers run in threads of their own and talk to the
// page only through signals. The catalogue lives under the product's site ("<base>count.txt",
// "<base><n>/<text>", "<base><n>/<picture>") and is mirrored into a cache folder, read back when
// there is no connection. Whether an extension is installed comes from the local install record,
// an INI file (see NoticeText::UninstallRecord) at uninstallRecordPath().

#include <QDate>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class SafeNetworkManager;

// One catalogue item.
struct itemModel {
    itemModel() = default;
    // From the cache: the texts and the stored "New=" line.
    itemModel(const QString &textPath, const QString &picturePath);
    // From a download: the texts; newness from the item's date, appended to the text file.
    itemModel(const QString &textPath, const QString &picturePath, const QDate &date);

    QString title;
    QString description;
    QString price;
    QString order;
    QString discount;
    bool isNew = false;
    QImage image;
};
Q_DECLARE_METATYPE(itemModel)

// Set by the page when it goes away: the workers then send nothing more and end soon.
using StopFlag = std::shared_ptr<std::atomic<bool>>;

class CheckConnection : public QObject {
    Q_OBJECT
public:
    CheckConnection();
    void setStopFlag(StopFlag stop) { m_stop = std::move(stop); }

public slots:
    // Asks the probe site's home page; true when any byte of an answer arrives.
    void check();

signals:
    void sendStateConnection(bool state);
    void finished();

private:
    StopFlag m_stop;
};

class Parser : public QObject {
    Q_OBJECT
public:
    // Stores the folders and names; nothing is fetched until downloadCatalogue() runs.
    Parser(const QString &cacheFolder, const QString &baseUrl, const QString &textFileName,
           const QString &pictureFileName);
    ~Parser() override;

    static QString withTrailingSlash(const QString &text);

    void setStopFlag(StopFlag stop) { m_stop = std::move(stop); }
    // The item count read by the last downloadCatalogue() or loadCount().
    int itemCount() const { return count; }

    // Fetches the item count; blocks, so only in the worker thread.
    void loadCount();
    // True when the item's extension has an install record; then sendItemForExtensionsMenu is sent.
    bool isInstalled(const QString &textPath);
    void readUninstallEntry(const QString &keyPath, const QString &pathToExe, const QString &nameFile);

    // The local install record; tests point it elsewhere (an empty path restores the default).
    static QString uninstallRecordPath();
    static void setUninstallRecordPath(const QString &path);
    // The program named by an install record: the install folder, one separator and a bare file
    // name, which must resolve inside the folder to an executable regular file. Empty otherwise.
    static QString programFromInstallRecord(const QString &installLocation, const QString &nameFile);

public slots:
    // Fetches the count, then every item (in the worker thread).
    void downloadCatalogue();
    void parseCache();

signals:
    void sendItemForBuyMenu(itemModel item);
    void sendItemForExtensionsMenu(QString pathToExe, QString name);
    void finished();

private:
    bool stopped() const { return m_stop && m_stop->load(); }
    void emitBuy(const itemModel &item);
    void clearCache();

    QString cacheFolder;
    int count = 0;
    QList<itemModel> heldItems;
    QString textFileName;
    QString pictureFileName;
    QString baseUrl;
    StopFlag m_stop;
};
