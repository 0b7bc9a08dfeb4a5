/*
 * Splits each line at its spaces, takes the first piece as the two sides and joins the rest again
 * as the name. "16:9 Wide screen" gives 16, 9 and "Wide screen"; an empty line has a single piece,
 * so it is logged and skipped.
 */
#include "panels/cropratiofile.h"

#include <QDebug>
#include <QStringList>
#include <QTextStream>

#include "app/logcolors.h"

QVector<CropRatioLine> parseCropRatios(const QByteArray &text, const QString &path)
{
    QVector<CropRatioLine> lines;
    QTextStream stream(text);
    stream.setCodec("UTF-8");
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        const QStringList parts = line.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        if (parts.size() < 2) {
            qDebug().noquote() << LogColor::Warning << "wrong format:" << path << line;
            continue;
        }
        const QStringList sides = parts.first().split(QLatin1Char(':'), Qt::KeepEmptyParts);
        if (sides.size() != 2) {
            qDebug().noquote() << LogColor::Warning << "wrong format:" << path << sides;
            continue;
        }
        CropRatioLine entry;
        // toInt() gives 0 for text that is not a number, so "a:9" is caught by the check below.
        entry.width = sides.at(0).toInt(nullptr, 10);
        entry.height = sides.at(1).toInt(nullptr, 10);
        // A side of zero or less (or no number at all) has no proportion to keep.
        if (entry.width <= 0 || entry.height <= 0) {
            qDebug().noquote() << LogColor::Warning << "wrong format:" << path << sides;
            continue;
        }
        entry.name = parts.mid(1).join(QLatin1Char(' '));
        lines.append(entry);
    }
    return lines;
}
