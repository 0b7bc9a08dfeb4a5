#include "program/startup.h"

#include <cstdlib>
#include <unistd.h>

int main(int argc, char *argv[])
{
    // libgomp reads OMP_WAIT_POLICY once, when it is loaded, which is before main. Without a
    // caller's own value its threads spin after every parallel region and burn a core while the
    // editor idles: start again with the passive policy in place. Should exec fail, run on.
    if (!std::getenv("OMP_WAIT_POLICY")) {
        setenv("OMP_WAIT_POLICY", "passive", 1);
        execv("/proc/self/exe", argv);
    }
    return qMain(argc, argv);
}
