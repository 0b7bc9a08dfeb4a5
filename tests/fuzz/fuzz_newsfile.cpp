// Feeds arbitrary bytes to the readers of both news files ("news2.dat" and the classic "news.dat"):
// decoding, line splitting, every entry the dialogs read, the button areas and the ignore entries.
// The first byte picks the A/B variant and the dialog's current height.

#include <QByteArray>
#include <QStringList>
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
    if (size < 1)
        return 0;
    const bool variantB = data[0] & 1;
    const int height = data[0] * 8;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const QString text = NoticeText::decodeUtf16(bytes);
    const QStringList lines = NoticeText::splitLines(text, 2);
    if (lines.size() < 2)
        return 0;

    const NoticeText::NewsItem news = NoticeText::readNewsItem(lines, variantB);
    if (news.buttons.size() > lines.size() || news.buttons.size() > qMax(0, news.buttonCount))
        abort();
    for (const NoticeText::NewsButton &b : news.buttons)
        (void)NoticeText::linkWithQuery(b.url, news.testName);

    const NoticeText::ClassicNewsItem classic = NoticeText::readClassicNewsItem(lines, height);
    if (classic.size.width() < 0 || classic.size.height() < height || classic.size.width() > (1 << 24) - 1)
        abort();
    return 0;
}
