/*
 * Checks a help link in two stages, first its form and then its host, before passing it to the
 * desktop.
 */
#include "gui/helplink.h"

#include <QDebug>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

bool isPlaceholderAddress(const QUrl &url)
{
    QString host = url.host().toLower();
    // A fully qualified host may end in a dot: "example.com." has to match "example.com".
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    static const QStringList reserved = {QStringLiteral("example"), QStringLiteral("invalid"),
                                         QStringLiteral("test"), QStringLiteral("example.com"),
                                         QStringLiteral("example.net"), QStringLiteral("example.org")};
    for (const QString &domain : reserved) {
        if (host == domain || host.endsWith(QLatin1Char('.') + domain))
            return true;
    }
    return false;
}

bool openHelpLink(const QString &link)
{
    const QUrl url(link, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        qWarning().noquote() << "help link refused:" << link;
        return false;
    }
    if (isPlaceholderAddress(url)) {
        qDebug().noquote() << "placeholder page not opened:" << link;
        return false;
    }
    return QDesktopServices::openUrl(url);
}
