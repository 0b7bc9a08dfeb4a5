// Feeds arbitrary bytes to the colorizer plugin's model container reader. An accepted file must
// write back to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "colorizer/colorizemodel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string description, weights, error;
    const char *bytes = reinterpret_cast<const char *>(data);
    if (ColorizeModel::read(bytes, size, description, weights, error)) {
        if (ColorizeModel::write(description, weights) != std::string(bytes, size))
            std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
