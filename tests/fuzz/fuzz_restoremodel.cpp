// Feeds arbitrary bytes to the restoration plugin's parameter reader. An accepted file must hold
// every parameter inside its range, with an odd kernel.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "restore/restoremodel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RestoreParameters parameters;
    std::string error;
    if (parseRestoreModel(reinterpret_cast<const char *>(data), size, parameters, error)) {
        if (parameters.kernel < 3 || parameters.kernel > 31 || parameters.kernel % 2 == 0 ||
            parameters.threshold < 1 || parameters.threshold > 255 || parameters.dilate < 0 ||
            parameters.dilate > 8 || parameters.inpaintRadius < 1 || parameters.inpaintRadius > 20 ||
            parameters.denoise < 0 || parameters.denoise > 100 || parameters.contrast < 10 ||
            parameters.contrast > 200 || parameters.minLength < 4 || parameters.minLength > 400 ||
            parameters.maxDamage < 1 || parameters.maxDamage > 200)
            std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
