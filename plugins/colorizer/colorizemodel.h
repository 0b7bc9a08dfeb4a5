#pragma once
// "colorizeModel.dat", the colorizer plugin's model: a Caffe network description and its weights
// in one file. Layout: the 8 bytes "TSCLRZ01", then the description (a 32-bit little-endian byte
// count and the text), then the weights (the same way), and nothing after them.

#include <cstdint>
#include <string>

namespace ColorizeModel {

constexpr char Magic[] = "TSCLRZ01";
constexpr size_t MagicSize = 8;
// Far above the plugin's own model; guards against absurd counts.
constexpr uint32_t MaxPart = 64u * 1024u * 1024u;

inline void appendPart(std::string &out, const std::string &part)
{
    const uint32_t n = uint32_t(part.size());
    for (int i = 0; i < 4; ++i)
        out += char((n >> (8 * i)) & 0xFF);
    out += part;
}

inline std::string write(const std::string &description, const std::string &weights)
{
    std::string out(Magic, MagicSize);
    appendPart(out, description);
    appendPart(out, weights);
    return out;
}

// False with a reason in `error` when the data is not a model file.
inline bool read(const char *data, size_t size, std::string &description, std::string &weights,
                 std::string &error)
{
    if (!data || size < MagicSize || std::string(data, MagicSize) != std::string(Magic, MagicSize)) {
        error = "colorize model has no TSCLRZ01 header";
        return false;
    }
    size_t pos = MagicSize;
    auto part = [&](std::string &into, const char *what) {
        if (size - pos < 4) {
            error = std::string("colorize model ends before its ") + what;
            return false;
        }
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n |= uint32_t(static_cast<unsigned char>(data[pos + i])) << (8 * i);
        pos += 4;
        if (n > MaxPart || n > size - pos) {
            error = std::string("colorize model's ") + what + " is cut short";
            return false;
        }
        into.assign(data + pos, n);
        pos += n;
        return true;
    };
    if (!part(description, "network description") || !part(weights, "weights"))
        return false;
    if (pos != size) {
        error = "colorize model has trailing bytes";
        return false;
    }
    if (description.empty()) {
        error = "colorize model has an empty network description";
        return false;
    }
    return true;
}

} // namespace ColorizeModel
