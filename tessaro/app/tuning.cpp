/*
 * Defines the tuning values and resets them, both from the one table in the header, so a value
 * added there is declared, defined and restored without further edits. The three arrays stand
 * outside the table and are reset by hand.
 */
#include "app/tuning.h"

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<float>::is_always_lock_free
                  && std::atomic<bool>::is_always_lock_free && std::atomic<double>::is_always_lock_free,
              "tuning values are read by render threads without locks");

namespace Tuning {

#define TESSARO_TUNING_DEFINE(type, name, initial) std::atomic<type> name{initial};
TESSARO_TUNING_VALUES(TESSARO_TUNING_DEFINE)
#undef TESSARO_TUNING_DEFINE

std::atomic<int> autoCorrectOrder[AutoCorrectSteps] = {{0}, {1}, {2}, {3}};
std::atomic<float> facePlasticK[FacePlasticCount] = {};
std::atomic<float> eyePlasticK[EyePlasticCount] = {};

// Each store is atomic but the whole is not: a concurrent reader may see some values restored and
// others not yet.
void restoreInitialValues()
{
#define TESSARO_TUNING_RESTORE(type, name, initial) name.store(initial);
    TESSARO_TUNING_VALUES(TESSARO_TUNING_RESTORE)
#undef TESSARO_TUNING_RESTORE
    for (int i = 0; i < AutoCorrectSteps; ++i)
        autoCorrectOrder[i].store(i);
    for (auto &k : facePlasticK)
        k.store(0.0f);
    for (auto &k : eyePlasticK)
        k.store(0.0f);
}

} // namespace Tuning
