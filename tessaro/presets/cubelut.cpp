/*
 * Parses the text of a colour lookup table into flat float arrays and prints it back. The stream
 * overload of LoadCubeFile collects the bytes and passes them to the memory overload, which picks
 * the line separator, reads the keyword lines and then as many rows as the size keyword announced.
 * LineReader cuts the text into lines, and the small readers consume numbers from the front of a
 * string_view. m_status carries the outcome through both phases and gates WriteCubeFile, so check
 * it before using the tables: a failed load can leave some rows behind.
 */
#include "presets/cubelut.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <locale>
#include <new>
#include <string_view>

namespace {

// The line separator is looked for among this many leading characters.
constexpr std::size_t SeparatorProbe = 252;

// The carriage return counts as blank because in a file with \r\n endings lines are cut at \n and
// keep the \r at their end.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void skipBlanks(std::string_view &s)
{
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    s.remove_prefix(i);
}

// The next blank-separated token of `s`; `s` keeps what follows it.
std::string_view takeToken(std::string_view &s)
{
    skipBlanks(s);
    std::size_t i = 0;
    while (i < s.size() && !isBlank(s[i]))
        ++i;
    const std::string_view token = s.substr(0, i);
    s.remove_prefix(i);
    return token;
}

// Skips blanks and an optional plus sign; false when the sign is followed by another sign.
bool skipToNumber(std::string_view &s)
{
    skipBlanks(s);
    // std::from_chars accepts no leading plus, so it is dropped here. Without the second test
    // "+-1" would read as -1.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-'))
            return false;
    }
    return true;
}

// A finite float at the start of `s` (after blanks), read in the C locale's notation.
bool readFloat(std::string_view &s, float &v)
{
    if (!skipToNumber(s))
        return false;
    float value = 0.f;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // from_chars also accepts "inf" and "nan", hence the isfinite test. On failure `v` keeps its
    // value, though `s` may already have lost its blanks and plus sign.
    if (r.ec != std::errc() || !std::isfinite(value))
        return false;
    s.remove_prefix(std::size_t(r.ptr - s.data()));
    v = value;
    return true;
}

// Works like readFloat for decimal integers; digits that overflow long long make it fail instead
// of wrapping.
bool readInteger(std::string_view &s, long long &v)
{
    if (!skipToNumber(s))
        return false;
    long long value = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value, 10);
    if (r.ec != std::errc())
        return false;
    s.remove_prefix(std::size_t(r.ptr - s.data()));
    v = value;
    return true;
}

// Text after the third number is not looked at, so "0 0.5 1 note" passes. On failure the leading
// entries of `v` may already be overwritten.
bool readTriple(std::string_view &s, float v[3])
{
    for (int k = 0; k < 3; ++k)
        if (!readFloat(s, v[k]))
            return false;
    return true;
}

// Hands out the lines of a text one by one, skipping empty lines and comments.
class LineReader {
public:
    LineReader(const char *data, std::size_t size, char separator)
        : m_data(data), m_size(size), m_separator(separator)
    {
    }

    std::size_t position() const { return m_pos; }
    // Expects a value obtained from position(); one beyond the size would make the unsigned
    // subtraction in remaining() wrap.
    void seek(std::size_t pos) { m_pos = pos; }
    std::size_t remaining() const { return m_size - m_pos; }

    // Only a '#' in the first column marks a comment here. The returned view points into the
    // caller's text and stays valid only as long as that text does; at EndOfData `line` is left
    // unchanged.
    int nextDataLine(std::string_view &line)
    {
        for (;;) {
            if (m_pos >= m_size)
                return CubeLUT::EndOfData;
            const char *start = m_data + m_pos;
            const std::size_t left = m_size - m_pos;
            const void *hit = std::memchr(start, m_separator, left);
            const std::size_t length = hit ? std::size_t(static_cast<const char *>(hit) - start) : left;
            // A last line without a separator is taken whole, and the extra step is left out so
            // that m_pos never passes m_size.
            m_pos += length + (hit ? 1 : 0);
            if (length > 0 && start[0] != '#') {
                line = std::string_view(start, length);
                return CubeLUT::Ok;
            }
        }
    }

private:
    const char *m_data;
    std::size_t m_size;
    char m_separator;
    std::size_t m_pos = 0;
};

} // namespace

// Call WriteCubeFile before this, not after: the status stays Ok while the size drops to 0 and the
// rows are gone.
std::vector<float> CubeLUT::takeLUT3D()
{
    std::vector<float> table;
    table.swap(m_lut3D);
    m_size3D = 0;
    return table;
}

int CubeLUT::LoadCubeFile(std::istream &in)
{
    std::string data;
    try {
        char chunk[65536];
        // The last, short chunk sets the stream's fail state but still has a non-zero gcount, so
        // it is appended before the loop ends.
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
            data.append(chunk, std::size_t(in.gcount()));
    } catch (const std::bad_alloc &) {
        m_status = OutOfMemory;
        return m_status;
    }
    // Reaching the end also leaves the stream failed; only bad() tells a real read error from
    // that.
    if (in.bad()) {
        m_status = ReadFailed;
        return m_status;
    }
    return LoadCubeFile(data.data(), data.size());
}

int CubeLUT::LoadCubeFile(const char *data, std::size_t size)
{
    // Every result is reset first, so nothing from an earlier load survives a failure further
    // down.
    m_status = Ok;
    m_title.clear();
    std::fill(m_domainMin, m_domainMin + 3, 0.f);
    std::fill(m_domainMax, m_domainMax + 3, 1.f);
    m_size1D = 0;
    m_lut1D.clear();
    m_size3D = 0;
    m_lut3D.clear();
    if (!data)
        size = 0;

    // A lone carriage return is accepted as the separator, with a notice.
    char separator = '\n';
    bool found = false;
    for (std::size_t i = 0; i < std::min(size, SeparatorProbe); ++i) {
        if (data[i] == '\n') {
            found = true;
            break;
        }
        if (data[i] == '\r') {
            found = true;
            // A \r directly followed by \n keeps '\n' as the separator; a \r that is the very last
            // byte counts as a lone one.
            if (i + 1 >= size || data[i + 1] != '\n') {
                separator = '\r';
                std::cerr << "INFO: This file uses non-compliant line separator \\r (0x0D)" << std::endl;
            }
            break;
        }
    }
    // Empty or null input ends here too, since the probe loop never runs.
    if (!found) {
        m_status = NoLineSeparator;
        return m_status;
    }

    LineReader reader(data, size, separator);
    bool seenTitle = false, seenMin = false, seenMax = false, seenSize = false;
    bool is3D = false;
    int n = 0;
    std::string_view line;

    // Keywords, up to the first line that starts like a number.
    while (m_status == Ok) {
        // Remembered so that the first table row, recognised only after it was read, can be handed
        // out again by the row loop.
        const std::size_t mark = reader.position();
        m_status = reader.nextDataLine(line);
        if (m_status != Ok)
            break;
        std::string_view rest = line;
        const std::string_view token = takeToken(rest);
        if (token.empty())
            continue;
        // Compares as strings: tokens starting with a digit, '-' or '.' fall in this range, as
        // does a plus sign with something after it, while letters sort above ':'.
        if (token > std::string_view("+") && token < std::string_view(":")) {
            reader.seek(mark);
            break;
        }
        if (token == "TITLE" && !seenTitle) {
            seenTitle = true;
            skipBlanks(rest);
            if (rest.empty() || rest.front() != '"') {
                m_status = BadTitle;
                break;
            }
            rest.remove_prefix(1);
            // Without a closing quote find() gives npos and the title runs to the end of the line.
            m_title = std::string(rest.substr(0, rest.find('"')));
        } else if (token == "DOMAIN_MIN" && !seenMin) {
            seenMin = true;
            if (!readTriple(rest, m_domainMin))
                m_status = ReadFailed;
        } else if (token == "DOMAIN_MAX" && !seenMax) {
            seenMax = true;
            if (!readTriple(rest, m_domainMax))
                m_status = ReadFailed;
        } else if ((token == "LUT_1D_SIZE" || token == "LUT_3D_SIZE") && !seenSize) {
            seenSize = true;
            is3D = token == "LUT_3D_SIZE";
            long long value = 0;
            const long long lowest = is3D ? Min3DSize : Min1DSize;
            const long long highest = is3D ? Max3DSize : Max1DSize;
            // The range is checked on the 64-bit value, before it is narrowed to int.
            if (!readInteger(rest, value) || value < lowest || value > highest)
                m_status = BadSize;
            else
                n = int(value);
        } else if (token.front() != '#') {
            m_status = BadKeyword;
        }
    }

    if (m_status == Ok) {
        if (!seenSize) {
            m_status = BadSize;
        } else {
            // Checked after all keywords because they may come in any order, and one may be
            // absent: DOMAIN_MIN 1 1 1 alone fails against the default maximum of 1.
            for (int c = 0; c < 3; ++c) {
                if (!(m_domainMin[c] < m_domainMax[c])) {
                    m_status = BadDomain;
                    break;
                }
            }
        }
    }
    if (m_status != Ok)
        return m_status;

    // Rows: red fastest for a 3D table. Memory grows only with what the data can hold: a row
    // takes at least six bytes with its separator.
    const std::size_t rows = is3D ? std::size_t(n) * std::size_t(n) * std::size_t(n) : std::size_t(n);
    std::vector<float> &table = is3D ? m_lut3D : m_lut1D;
    (is3D ? m_size3D : m_size1D) = n;
    try {
        // With 600 bytes left, a declared size of 256 reserves 600 / 6 + 1 = 101 rows, not
        // 16777216. The extra row covers a last line without a separator.
        table.reserve(3 * std::min(rows, reader.remaining() / 6 + 1));
        for (std::size_t i = 0; i < rows; ++i) {
            m_status = reader.nextDataLine(line);
            if (m_status != Ok)
                break;
            float v[3];
            if (!readTriple(line, v)) {
                m_status = BadRow;
                break;
            }
            table.insert(table.end(), v, v + 3);
        }
    } catch (const std::bad_alloc &) {
        m_status = OutOfMemory;
    }
    return m_status;
}

int CubeLUT::WriteCubeFile(std::ostream &out) const
{
    if (m_status != Ok)
        return m_status;
    // The classic locale guarantees a decimal point, and nine significant digits are enough for a
    // float to read back unchanged.
    const std::locale oldLocale = out.imbue(std::locale::classic());
    const std::streamsize oldPrecision = out.precision(9);

    if (!m_title.empty())
        out << "TITLE \"" << m_title << "\"\n";
    out << "# Created by CubeLUT.cpp\n";
    out << "DOMAIN_MIN " << m_domainMin[0] << ' ' << m_domainMin[1] << ' ' << m_domainMin[2] << '\n';
    out << "DOMAIN_MAX " << m_domainMax[0] << ' ' << m_domainMax[1] << ' ' << m_domainMax[2] << '\n';
    const bool is1D = m_size1D > 0;
    const std::vector<float> &table = is1D ? m_lut1D : m_lut3D;
    out << (is1D ? "LUT_1D_SIZE " : "LUT_3D_SIZE ") << (is1D ? m_size1D : m_size3D) << '\n';
    for (std::size_t i = 0; i + 2 < table.size() && out; i += 3)
        out << table[i] << ' ' << table[i + 1] << ' ' << table[i + 2] << '\n';
    // Flushing first brings buffered write errors to light before the stream state is tested.
    out.flush();

    const bool failed = !out;
    out.precision(oldPrecision);
    out.imbue(oldLocale);
    return failed ? WriteFailed : Ok;
}
