// The category list of the clipart catalogue; a file of its own so that its fuzz target needs
// nothing beyond Qt Core.
#include "panels/clipartwidget.h"

#include <QTextStream>

QStringList ClipartWidget::readOrder(const QByteArray &data)
{
    QTextStream stream(data);
    stream.setAutoDetectUnicode(true);
    QStringList parts = stream.readAll().split(QLatin1Char('\n'));
    for (QString &part : parts)
        part = part.trimmed();
    return parts;
}
