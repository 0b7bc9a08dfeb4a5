#include "gui/helplink.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

bool openHelpLink(const QString &link)
{
    const QUrl url(link, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        qWarning().noquote() << "help link refused:" << link;
        return false;
    }
    return QDesktopServices::openUrl(url);
}
