// Feeds arbitrary bytes to the readers of the extensions catalogue: "count.txt", an item's text file
// (display texts, newness, install keys) and the local install record. The first byte picks which.

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "notices/noticeparsers.h"
#include "notices/safenetwork.h"

namespace {
void silent(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(silent), true);
    (void)quiet;
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    switch (data[0] % 3) {
    case 0: {
        const int count = NoticeText::parseCount(bytes);
        if (count < 0 || count > NoticeLimits::MaxItems)
            abort();
        break;
    }
    case 1: {
        const NoticeText::ItemText item = NoticeText::readItemText(bytes, true);
        if (item.isNew && !item.hasNew)
            abort();
        (void)NoticeText::readInstallKeys(bytes);
        (void)NoticeText::reducedPrice(item.price, item.discount);
        (void)NoticeText::discountTextOrigin(item.discount);
        break;
    }
    default: {
        const NoticeText::UninstallRecord record = NoticeText::parseUninstallRecord(bytes);
        for (const QString &root : record.order.keys())
            for (const QString &entry : record.entries(root))
                (void)record.values(root, entry);
        break;
    }
    }
    return 0;
}
