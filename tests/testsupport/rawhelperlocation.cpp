// The editor finds its RAW helper process beside its own executable; test executables live in
// another folder of the build, so every editor test points it at the build's bin folder before
// main() runs.
#include "io/rawprocess.h"

namespace {

const bool located = [] {
    RawProcess::setHelperDirectory(QStringLiteral(TEST_BIN_DIR));
    return true;
}();

} // namespace
