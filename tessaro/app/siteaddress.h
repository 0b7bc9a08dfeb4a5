#pragma once
// The web sites the notices talk to: the product's site (update list, extensions catalogue, welcome,
// support and download pages), the maker's site (news) and the connectivity probe. Each is an https
// address fixed at build time (CMake cache variables TESSARO_PRODUCT_SITE, TESSARO_MAKER_SITE,
// TESSARO_PROBE_SITE) that the settings keys "NoticeSites/Product", "NoticeSites/Maker" and
// "NoticeSites/Probe" may replace; a replacement that is not https with a host is ignored.
// Page names are appended by the callers, as translatable texts of their own classes.

#include <QString>
#include <QUrl>

namespace Sites {

enum class Site { Product, Maker, Probe };

// The site's address without a trailing "/".
QString address(Site site);
// The site's address, "/", then the page (which may carry a query).
QString page(Site site, const QString &pageName);

// The distribution code and further distribution parameters of the welcome page (build settings,
// usually empty).
QString distributionCode();
QString distributionParameters();

// True for an absolute https address with a host: the only kind the notices fetch or open.
bool isSafe(const QUrl &url);

} // namespace Sites
