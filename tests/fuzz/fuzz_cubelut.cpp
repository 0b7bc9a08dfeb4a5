// Cube LUT text reader: any input must parse without faults, and a successful read must hold
// exactly the table its size declares and convert into a LUT table.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "presets/cubelut.h"
#include "presets/lutpreset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CubeLUT reader;
    const int status = reader.LoadCubeFile(reinterpret_cast<const char *>(data), size);
    if (status != CubeLUT::Ok)
        return 0;

    if (reader.lut3DSize() > 0) {
        const std::size_t n = std::size_t(reader.lut3DSize());
        if (reader.lut1DSize() != 0 || reader.LUT3D().size() != 3 * n * n * n)
            __builtin_trap();
    } else if (reader.lut1DSize() < CubeLUT::Min1DSize
               || reader.lut1D().size() != 3 * std::size_t(reader.lut1DSize())) {
        __builtin_trap();
    }

    std::ostringstream out;
    if (reader.WriteCubeFile(out) != CubeLUT::Ok)
        __builtin_trap();

    if (reader.lut3DSize() > 0) {
        const int n = reader.lut3DSize();
        if (!LutTable::create(n, reader.takeLUT3D()))
            __builtin_trap();
    }
    return 0;
}
