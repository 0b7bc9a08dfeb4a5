#pragma once
// What the RAW helper process (rawhelper/) and the editor say to each other. The editor starts
// "tessaro-raw <command> <path> <memory bytes> [bounds...]"; the helper writes one RawReply to its
// standard output, followed by `dataSize` bytes: pixels for "decode" and "thumb", text lines
// "key=value" for "meta". When the editor hands it a memory file as descriptor 3 (SharedFd), the
// pixels go there instead (`shared`), so tens of megabytes need no pipe round trips; the helper
// seals that file against resizing and writing before it replies, and the editor maps only a
// sealed file. Both sides are built together, so the layout is the host's own.

#include <cstdint>

namespace RawProtocol {

constexpr char HelperName[] = "tessaro-raw";
constexpr char Magic[8] = {'T', 'S', 'R', 'A', 'W', '0', '2', '\0'};
constexpr int SharedFd = 3;

// Commands.
constexpr char Decode[] = "decode"; // bounds: max RGB bytes, max declared pixels, decode budget bytes
constexpr char Thumb[] = "thumb";   // bounds: decode budget bytes, cover width, cover height
constexpr char Meta[] = "meta";     // no bounds

enum Status : int32_t {
    Done = 0,
    Failed = 1,  // LibRaw gave `code` at `failedStep`
    Refused = 2, // the declared size is beyond the bounds: nothing was unpacked
};

// The decode's steps, in order; their names are the editor's log entries.
enum Step : int32_t { OpenFile = 0, Unpack = 1, Process = 2, MakeImage = 3, StepCount = 4 };

enum PixelKind : int32_t {
    Bitmap = 0,   // rows of width * colors samples of `bits` bits, no gaps (LibRaw's memory image)
    Upright = 1,  // a bitmap that already stands upright (a whole decode)
};

struct RawReply {
    char magic[8];
    int32_t status;
    int32_t code;          // LibRaw's code of the failing step
    int32_t failedStep;    // a Step, or -1
    int32_t stepMs[StepCount]; // time since the start after each step done, -1 for steps not done
    int32_t declaredWidth; // the size the file declares (after open_file)
    int32_t declaredHeight;
    int32_t halfSize;      // 1 when decoded at half size
    int32_t width;         // the pixels that follow
    int32_t height;
    int32_t colors;
    int32_t bits;
    int32_t kind;          // a PixelKind
    int32_t flip;          // LibRaw's flip of the file, for a preview that is not yet upright
    int32_t shared;        // 1: the data are in the memory file, from its start
    int64_t dataSize;
    char message[160];     // LibRaw's text for `code`, or why the file was refused
};

// The seals a shared memory file carries once the helper has written it.
constexpr int SharedSeals = 0x0002 | 0x0004 | 0x0008; // F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE

// LibRaw's sizes are 16-bit: no side of a bitmap it makes is longer.
constexpr int64_t MaxSide = 65535;

// The bytes of a packed bitmap, or -1 when a factor is outside what LibRaw makes (1 to 65535
// pixels a side, 1 to 4 colours, 1 to 16 bits, each sample in whole bytes). Each factor is
// bounded before the product, so it cannot overflow.
constexpr int64_t bitmapBytes(int64_t width, int64_t height, int64_t colors, int64_t bits)
{
    return width < 1 || width > MaxSide || height < 1 || height > MaxSide || colors < 1 || colors > 4 || bits < 1 ||
                   bits > 16
               ? -1
               : width * height * colors * ((bits + 7) / 8);
}

// A thumbnail reply's sides never exceed this multiple of the cover's longer side: the helper
// reduces a preview to the smallest whole fraction of its size that still covers what was asked
// for, and further when one side would pass this bound (a panorama).
constexpr int64_t ThumbnailCoverFactor = 4;

} // namespace RawProtocol
