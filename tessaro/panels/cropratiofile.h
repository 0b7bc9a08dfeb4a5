#pragma once
// The crop ratio lists "cropRatio/horizontal.txt" and "cropRatio/vertical.txt": UTF-8 text, one
// entry a line, "<width>:<height> <name>" (the name may hold spaces). Lines of another shape are
// logged as "wrong format:" and skipped; the lines after them are still read.

#include <QByteArray>
#include <QString>
#include <QVector>

struct CropRatioLine {
    int width = 0;
    int height = 0;
    // As written in the file: the translation source text.
    QString name;
};

// Parses the file's text; `path` only names the file in the log.
QVector<CropRatioLine> parseCropRatios(const QByteArray &text, const QString &path);
