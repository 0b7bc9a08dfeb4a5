/*
 * Manages one product's folder below the user's data location and remembers which files were
 * deleted from it. Construction works out the folder and loads the deletion list; AddFile, and
 * through it the recursive copy and the count, consult that list; the delete methods extend it in
 * memory. The list goes back to disk only in the destructor, so the manager has to be destroyed
 * for deletions to last.
 */
#include "appdatamanager.h"

#include "app/wholefile.h"
#include "filesutils.h"
#include "localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <memory>

TAppDataManager::TAppDataManager(const QString &ProductName)
    : AppName(ProductName.trimmed().isEmpty() ? QStringLiteral("Unkown") : ProductName)
{
    UpdateAppDirectory();
}

TAppDataManager::~TAppDataManager()
{
    // A folder removed in the meantime is not recreated just to hold the list.
    if (AppDirectory.isEmpty() || !QDir(AppDirectory).exists())
        return;
    QByteArray data;
    for (const QString &p : DeletingFiles)
        data += p.toUtf8() + '\n';
    WholeFile::write(AppDirectory + QStringLiteral("DelList.txt"), data);
}

void TAppDataManager::UpdateAppDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    AppDirectory = base + Texts::MakerName() + QLatin1Char('/') + AppName + QLatin1Char('/');
    // Calling this again drops entries added since the list was last written, as memory is
    // refilled from disk.
    DeletingFiles.clear();
    const QString list = AppDirectory + QStringLiteral("DelList.txt");
    if (MakePath(AppDirectory) && QFileInfo::exists(list)) {
        QFile f(list);
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : f.readAll().split('\n')) {
                const QString p = QString::fromUtf8(line).trimmed();
                if (!p.isEmpty())
                    DeletingFiles.append(p);
            }
        }
    }
}

// Plain concatenation: Path has to be empty or end in "/", so "a/" and "b.txt" give AppDirectory +
// "a/b.txt". The whole path is compared with the list, ignoring case.
QString TAppDataManager::AddFile(const QString &Path, const QString &Name, bool CheckInDeletingFiles) const
{
    if (!MakePath(AppDirectory + Path))
        return QString();
    const QString full = AppDirectory + Path + Name;
    if (CheckInDeletingFiles && DeletingFiles.contains(full, Qt::CaseInsensitive))
        return QString();
    return full;
}

QString TAppDataManager::AddPath(const QString &AppPathName) const
{
    const QString full = AppDirectory + AppPathName;
    return MakePath(full) ? full : AppDirectory;
}

namespace {
QString withSlash(const QString &p)
{
    return p.isEmpty() || p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
}
} // namespace

void TAppDataManager::AddPath(const QString &AppPath, const QString &Path, bool CheckInDeletingFiles,
                              const std::function<void()> &progress)
{
    if (!MakePath(AppDirectory + AppPath))
        return;
    QStringList folders, files;
    ListFolder(Path, &folders, &files, false, false, -1);
    for (const QString &name : files) {
        if (progress)
            progress();
        const QString target = AddFile(AppPath, name, CheckInDeletingFiles);
        if (!target.isEmpty() && !QFileInfo::exists(target))
            QFile::copy(withSlash(Path) + name, target);
    }
    // The slash is added here because AddFile joins without one: AppPath "a/" and sub "b" recurse
    // with "a/b/".
    for (const QString &sub : folders)
        AddPath(withSlash(AppPath + sub), withSlash(withSlash(Path) + sub), CheckInDeletingFiles, progress);
    if (progress)
        progress();
}

// Counts 1 for the folder itself plus the files AddFile accepts, then recurses: 3 files and a
// sub-folder with 2 give 1 + 3 + (1 + 2) = 7. Files already at the target count too, and target
// folders are created on the way.
int TAppDataManager::GetCountElements(const QString &AppPath, const QString &Path,
                                      bool CheckInDeletingFiles) const
{
    if (!MakePath(AppDirectory + AppPath))
        return 1;
    QStringList folders, files;
    ListFolder(Path, &folders, &files, false, false, -1);
    int n = 1;
    for (const QString &name : files)
        if (!AddFile(AppPath, name, CheckInDeletingFiles).isEmpty())
            ++n;
    for (const QString &sub : folders)
        n += GetCountElements(withSlash(AppPath + sub), withSlash(withSlash(Path) + sub), CheckInDeletingFiles);
    return n;
}

bool TAppDataManager::DeleteAppFile(const QString &FileName)
{
    if (!QFileInfo(FileName).isFile())
        return false;
    const bool ok = QFile::remove(FileName);
    // Recorded even if the removal failed, so a copy with the check on still skips this path.
    if (!DeletingFiles.contains(FileName, Qt::CaseInsensitive))
        DeletingFiles.append(FileName);
    return ok;
}

bool TAppDataManager::DeleteAppPath(const QString &Path, bool DeleteAll, bool StopIsFailed, bool DeleteRoot)
{
    const QDir dir(Path);
    if (!dir.exists())
        return true;
    bool failed = false;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &e : entries) {
        // A link to a folder is handled like a file, so the recursion does not descend into its
        // target.
        if (e.isDir() && !e.isSymLink()) {
            if (DeleteAll)
                QFile::setPermissions(e.filePath(), QFile::permissions(e.filePath()) | QFile::WriteOwner);
            if (!DeleteAppPath(e.filePath(), DeleteAll, StopIsFailed, true))
                failed = true;
        } else if (DeleteAll) {
            QFile::setPermissions(e.filePath(), QFile::permissions(e.filePath()) | QFile::WriteOwner);
            const bool ok = QFile::remove(e.filePath());
            if (!DeletingFiles.contains(e.filePath(), Qt::CaseInsensitive))
                DeletingFiles.append(e.filePath());
            if (!ok)
                failed = true;
        }
        if (failed && StopIsFailed)
            break;
    }
    // rmdir takes only empty folders, so without DeleteAll a folder still holding files fails
    // here, and the failure passes up to each parent, which then stays as well.
    if (DeleteRoot && !failed && !QDir().rmdir(Path))
        return false;
    return !failed;
}

namespace {
std::unique_ptr<TAppDataManager> &instanceSlot()
{
    static std::unique_ptr<TAppDataManager> m;
    return m;
}
} // namespace

void CreateAppDataManager()
{
    instanceSlot() = std::make_unique<TAppDataManager>(Texts::ProductName());
}

void DestroyAppDataManager()
{
    instanceSlot().reset();
}

TAppDataManager *AppDataManager()
{
    // Also makes a new manager after DestroyAppDataManager; pointers obtained before that call are
    // no longer valid.
    if (!instanceSlot())
        CreateAppDataManager();
    return instanceSlot().get();
}
