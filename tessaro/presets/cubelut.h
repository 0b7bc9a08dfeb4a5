#pragma once
// Reader (and writer) of the Cube LUT text format: an optional title and input domain, then either
// a 1D table or a 3D table of RGB rows, red index fastest.
//
// One object serves one read. The parsed tables are kept flat: the 3D table holds 3 * N^3 floats,
// entry (r, g, b) at 3 * (r + N * (g + N * b)), the same order as the binary table files.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

class CubeLUT {
public:
    // Result codes; the numbers appear in the log.
    enum Status {
        Ok = 0,
        NothingRead = 1,       // initial value only
        ReadFailed = 10,       // a line or a keyword's values cannot be read
        WriteFailed = 11,      // the writer's output stream failed
        EndOfData = 12,        // the data ended before a needed line
        NoLineSeparator = 13,  // no line separator within the first 252 characters
        BadKeyword = 20,       // unrecognised or repeated keyword
        BadTitle = 21,         // the TITLE value does not start with a double quote
        BadDomain = 22,        // a DOMAIN_MIN value is not below its DOMAIN_MAX value
        BadSize = 23,          // no size keyword, or the size is out of range
        BadRow = 24,           // a table row does not hold three numbers
        OutOfMemory = 30,      // the table cannot be held in memory
    };

    static constexpr int Min3DSize = 2;
    static constexpr int Max3DSize = 256;
    static constexpr int Min1DSize = 2;
    static constexpr int Max1DSize = 65536;

    // Parses Cube text from a stream (read whole) or from memory; returns the status.
    int LoadCubeFile(std::istream &in);
    int LoadCubeFile(const char *data, std::size_t size);
    // Writes the parsed content back as Cube text; returns the status.
    int WriteCubeFile(std::ostream &out) const;

    int status() const { return m_status; }
    const std::string &title() const { return m_title; }
    const float *domainMin() const { return m_domainMin; }
    const float *domainMax() const { return m_domainMax; }

    // Rows of the 1D table (0 when the file holds a 3D table) and its 3 * rows floats.
    int lut1DSize() const { return m_size1D; }
    const std::vector<float> &lut1D() const { return m_lut1D; }
    // Edge length N of the 3D table (0 when the file holds none) and its 3 * N^3 floats.
    int lut3DSize() const { return m_size3D; }
    const std::vector<float> &LUT3D() const { return m_lut3D; }
    // Hands the 3D table over without copying; the reader keeps an empty one.
    std::vector<float> takeLUT3D();

private:
    int m_status = NothingRead;
    std::string m_title;
    float m_domainMin[3] = {0.f, 0.f, 0.f};
    float m_domainMax[3] = {1.f, 1.f, 1.f};
    int m_size1D = 0;
    std::vector<float> m_lut1D;
    int m_size3D = 0;
    std::vector<float> m_lut3D;
};
