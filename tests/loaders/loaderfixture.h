#pragma once
// Helpers of the catalogue loader tests: files written into a temporary working folder, and runs
// of a loader whose signals are collected.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "testsupport.h"

namespace LoaderFixture {

inline void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(data);
}

inline QByteArray effectJson(const QByteArray &name, const QByteArray &more = QByteArray())
{
    return "{\"name\": \"" + name + "\"" + (more.isEmpty() ? QByteArray() : ", " + more) + "}";
}

// The file names (without folders) of paths.
inline QStringList fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).completeBaseName();
    return names;
}

// A 3D Cube text of edge 2 whose entries come from `map` (red fastest).
template <class Map>
QByteArray cube3D(Map map)
{
    QByteArray text = "LUT_3D_SIZE 2\n";
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) {
                const auto out = map(r, g, b);
                text += QByteArray::number(out[0]) + ' ' + QByteArray::number(out[1]) + ' '
                    + QByteArray::number(out[2]) + '\n';
            }
    return text;
}

} // namespace LoaderFixture
