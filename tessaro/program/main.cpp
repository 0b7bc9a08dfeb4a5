#include "program/startup.h"

#include <cstdlib>

namespace {

// Runs before any shared library's initialisers, so libgomp and the C library see these values
// when they read their environment. Without a caller's own value:
// - OpenMP threads wait passively: libgomp reads the policy once, as it is loaded, and its
//   default spins after every parallel region, burning CPU while the editor idles;
// - the local time zone is read once: with TZ unset the C library checks /etc/localtime on every
//   local time conversion (tens of thousands of stat calls while the window is built).
void presetEnvironment(int, char **, char **)
{
    setenv("OMP_WAIT_POLICY", "passive", 0);
    setenv("TZ", ":/etc/localtime", 0);
}

__attribute__((section(".preinit_array"), used)) void (*const presetEnvironmentEntry)(int, char **, char **) =
    presetEnvironment;

} // namespace

int main(int argc, char *argv[]) { return qMain(argc, argv); }
