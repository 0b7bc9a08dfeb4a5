// The editor's reading of the RAW helper's reply: the input's first bytes are the reply after its
// magic, the rest the data that follow it. Each command's bounds decide whether the reply can be
// taken (RawProcess::replyProblem); a reply taken must announce exactly the bytes of its picture,
// within the bounds, and the pixels that arrived turn into an image of its size or into nothing.
// The reply alone must never lead to an allocation it does not pay for with data: run with
// -malloc_limit_mb=64 (the largest image a small input can carry stays far below).

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <cstring>

#include "io/rawprocess.h"
#include "io/rawreader.h"
#include "io/rawthumbnailreader.h"

using namespace RawProtocol;

namespace {

void check(const RawReply &reply, const RawProcess::Bounds &bounds, const uint8_t *data, size_t size)
{
    if (!RawProcess::replyProblem(reply, bounds).isEmpty() || reply.status != Done || !bounds.pixels)
        return;
    const int64_t bytes = bitmapBytes(reply.width, reply.height, reply.colors, reply.bits);
    if (bytes < 0 || bytes != reply.dataSize || reply.dataSize > bounds.maxData || reply.width > bounds.maxWidth ||
        reply.height > bounds.maxHeight)
        __builtin_trap();
    if (size < size_t(reply.dataSize))
        return;
    const QImage decoded = LibRawImageToQImage(data, qint64(size), reply.width, reply.height, reply.colors, reply.bits);
    const QImage thumbnail =
        RawThumbnailReader::toImage(data, int(size), reply.width, reply.height, reply.colors, reply.bits);
    const QSize expected(reply.width, reply.height);
    if ((!decoded.isNull() && decoded.size() != expected) || (!thumbnail.isNull() && thumbnail.size() != expected))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RawReply reply;
    std::memset(&reply, 0, sizeof reply);
    std::memcpy(reply.magic, Magic, sizeof reply.magic);
    const size_t header = sizeof reply - sizeof reply.magic;
    const size_t taken = size < header ? size : header;
    std::memcpy(reinterpret_cast<char *>(&reply) + sizeof reply.magic, data, taken);
    data += taken;
    size -= taken;

    check(reply, RawProcess::decodeBounds(), data, size);
    check(reply, RawProcess::thumbnailBounds(QSize(80, 60)), data, size);
    check(reply, RawProcess::thumbnailBounds(RawProcess::DefaultCover), data, size);
    check(reply, RawProcess::metadataBounds(), data, size);
    return 0;
}
