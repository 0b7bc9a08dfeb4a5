#pragma once
// What the restoration and colorizer plugins share: the export macro, the progress callback type,
// the model path conversion and the last-error text.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

using PluginProgress = void (*)(int);

namespace plugin {

// UTF-16 (NUL-terminated) → UTF-8; lone surrogates become U+FFFD.
inline std::string utf8Path(const char16_t *path)
{
    std::string out;
    if (!path)
        return out;
    for (const char16_t *p = path; *p; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Copies the message with its NUL into a buffer of `capacity` bytes, cut to fit.
inline int copyMessage(const std::string &message, char *buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    const size_t n = std::min(message.size(), size_t(capacity) - 1);
    std::memcpy(buffer, message.data(), n);
    buffer[n] = '\0';
    return int(n);
}

} // namespace plugin
