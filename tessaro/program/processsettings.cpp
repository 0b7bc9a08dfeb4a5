#include "program/processsettings.h"

#include "app/memorypolicy.h"

#include <cstdlib>
#include <cstring>

extern char **environ;

// The C library's lookup, with one default of the program's own: libgomp reads OMP_WAIT_POLICY
// once, while it is loaded and before main, and without a value its threads spin after every
// parallel region, burning CPU the editor does not use. Defined in the executable, this lookup is
// the one libgomp calls, so a caller's own value still wins and nothing needs the program started
// twice.
extern "C" char *getenv(const char *name)
{
    if (!*name || !environ)
        return nullptr;
    const size_t length = std::strlen(name);
    for (char **entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=')
            return *entry + length + 1;
    if (std::strcmp(name, "OMP_WAIT_POLICY") == 0)
        return const_cast<char *>("passive");
    return nullptr;
}

namespace ProcessSettings {

void apply(bool memoryPolicy)
{
    // Processes started from here wait passively too.
    setenv("OMP_WAIT_POLICY", "passive", 0);
    // Without TZ the C library checks /etc/localtime on every local time conversion: tens of
    // thousands of stat calls while the window is built (file times of icons and resources).
    setenv("TZ", ":/etc/localtime", 0);
    if (memoryPolicy)
        MemoryPolicy::apply();
}

} // namespace ProcessSettings
