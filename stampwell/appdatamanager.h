#pragma once
// The per-user application-data folder of a product (Kelvor Software/<product>) with its deletion
// list "DelList.txt": files once deleted through the manager are never copied back into it.

#include <QString>
#include <QStringList>
#include <functional>

class TAppDataManager
{
public:
    explicit TAppDataManager(const QString &ProductName);
    TAppDataManager(const TAppDataManager &) = delete;
    TAppDataManager &operator=(const TAppDataManager &) = delete;
    virtual ~TAppDataManager();

    void UpdateAppDirectory();
    // The folder, with a trailing "/".
    QString ApplicationDataPath() const { return AppDirectory; }

    // AppDirectory + Path + Name when the folder can be made (and, with the check, the file is not
    // in the deletion list); else empty.
    QString AddFile(const QString &Path, const QString &Name, bool CheckInDeletingFiles) const;
    QString AddPath(const QString &AppPathName) const;
    // Copies the files of `Path` (and its sub-folders) into AppDirectory + AppPath, never
    // overwriting; `progress` is called once per file and once per folder at its end.
    void AddPath(const QString &AppPath, const QString &Path, bool CheckInDeletingFiles,
                 const std::function<void()> &progress);
    int GetCountElements(const QString &AppPath, const QString &Path, bool CheckInDeletingFiles) const;
    bool DeleteAppFile(const QString &FileName);
    bool DeleteAppPath(const QString &Path, bool DeleteAll, bool StopIsFailed, bool DeleteRoot);

    QString AppName;
    QString AppDirectory;
    QStringList DeletingFiles;
};

// The program's one manager (product "Tessaro"), made at start and freed at exit.
void CreateAppDataManager();
void DestroyAppDataManager();
TAppDataManager *AppDataManager();
