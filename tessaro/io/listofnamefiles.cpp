/*
 * Scans a folder once and answers through a signal with bare file names, ordered by a set rather
 * than by the scan.
 */
#include "io/listofnamefiles.h"

#include <QDateTime>
#include <QFileInfo>

#include <set>
#include <utility>

ListOfNameFiles::ListOfNameFiles(const QDir &folder, const QStringList &nameFilters, int sortMode)
    : QObject(nullptr), folder(folder), sortMode(sortMode), nameFilters(nameFilters)
{
}

void ListOfNameFiles::getListOfFiles()
{
    // A missing folder still gets an answer, an empty list, so the receiver is not left waiting.
    if (!folder.exists()) {
        emit returnNameFiles(QStringList());
        return;
    }
    // One scan: each name keeps its own file's time even while the folder changes.
    const QFileInfoList entries = folder.entryInfoList(nameFilters, QDir::Files, QDir::SortFlags(sortMode));
    // Pairs compare by time, then by name, so walking the set gives the final order.
    std::set<std::pair<QDateTime, QString>> ordered;
    for (const QFileInfo &entry : entries)
        ordered.emplace(entry.lastModified(), entry.fileName());
    QStringList names;
    names.reserve(int(ordered.size()));
    for (const auto &pair : ordered)
        names.append(pair.second);
    emit returnNameFiles(names);
}
