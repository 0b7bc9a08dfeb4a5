#pragma once
// Lists the image files of one folder for the folder strip, off the GUI thread: oldest
// modification time first, equal times by name. Only names travel back.

#include <QDir>
#include <QObject>
#include <QStringList>

class ListOfNameFiles : public QObject {
    Q_OBJECT
public:
    ListOfNameFiles(const QDir &folder, const QStringList &nameFilters, int sortMode);

public slots:
    // Lists once and emits returnNameFiles once.
    void getListOfFiles();

signals:
    void returnNameFiles(QStringList files);

private:
    QDir folder;
    int sortMode;
    QStringList nameFilters;
};
