// Feeds arbitrary bytes to the reader of the update list ("updates2.txt"): decoding, splitting, the
// version comparison and the click areas of the button block.

#include <QByteArray>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "notices/noticeparsers.h"

namespace {
void silent(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(silent), true);
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QStringList lines = NoticeText::splitLines(NoticeText::decodeUtf16(bytes), 3);
    if (lines.size() < 3)
        return 0;
    double site = 0;
    const NoticeText::VersionCheck check = NoticeText::compareVersion(lines.at(0), QStringLiteral("3.25"), &site);
    if (check == NoticeText::VersionCheck::Newer && !(std::isfinite(site) && site > 3.25))
        abort();
    const QVector<NoticeText::UpdateArea> areas = NoticeText::placeButtons(lines, 2);
    if (areas.size() > lines.size() - 3)
        abort();
    return 0;
}
