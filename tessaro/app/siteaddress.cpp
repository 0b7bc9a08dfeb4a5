/*
 * Builds the addresses of the notices' sites from a stored setting or, failing that, the address
 * compiled in. page calls address, which looks up the key and default through info and accepts a
 * stored text only if isSafe does. The setting is read anew on each call, so a change applies from
 * the next one.
 */
#include "app/siteaddress.h"


#include <QDebug>
#include <QSettings>

#ifndef TESSARO_PRODUCT_SITE
#define TESSARO_PRODUCT_SITE "https://www.tessaro.example"
#endif
#ifndef TESSARO_MAKER_SITE
#define TESSARO_MAKER_SITE "https://www.kelvor.example"
#endif
#ifndef TESSARO_PROBE_SITE
#define TESSARO_PROBE_SITE "https://www.kelvor.example"
#endif
#ifndef TESSARO_DISTRIBUTION_CODE
#define TESSARO_DISTRIBUTION_CODE ""
#endif
#ifndef TESSARO_DISTRIBUTION_PARAMETERS
#define TESSARO_DISTRIBUTION_PARAMETERS ""
#endif

namespace Sites {
namespace {

QString withoutTrailingSlash(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

struct SiteInfo {
    const char *key;
    const char *builtIn;
};

SiteInfo info(Site site)
{
    switch (site) {
    case Site::Product:
        return {"NoticeSites/Product", TESSARO_PRODUCT_SITE};
    case Site::Maker:
        return {"NoticeSites/Maker", TESSARO_MAKER_SITE};
    case Site::Probe:
        // Probe leaves the switch, so the function ends in a return for every value.
        break;
    }
    return {"NoticeSites/Probe", TESSARO_PROBE_SITE};
}

} // namespace

bool isSafe(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QString address(Site site)
{
    const SiteInfo i = info(site);
    const QString stored = QSettings().value(QLatin1String(i.key)).toString().trimmed();
    if (!stored.isEmpty()) {
        // StrictMode makes a malformed address invalid instead of letting QUrl repair it.
        if (isSafe(QUrl(stored, QUrl::StrictMode)))
            return withoutTrailingSlash(stored);
        // In the notices' console colour, as the other notices' lines.
        qWarning().noquote() << "\033[38;5;213m" << QStringLiteral("ignoring site address that is not https: ") + stored;
    }
    return withoutTrailingSlash(QString::fromUtf8(i.builtIn));
}

// Leading slashes are dropped so that exactly one joins the parts: "//news" and "news" give the
// same address, and an empty name gives the site with "/".
QString page(Site site, const QString &pageName)
{
    QString name = pageName;
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return address(site) + QLatin1Char('/') + name;
}

QString distributionCode() { return QString::fromUtf8(TESSARO_DISTRIBUTION_CODE); }
QString distributionParameters() { return QString::fromUtf8(TESSARO_DISTRIBUTION_PARAMETERS); }

} // namespace Sites
