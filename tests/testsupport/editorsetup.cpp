// What the editor's start-up sets, for its tests, before main() runs: the RAW helper is found
// beside the editor's executable, but test executables live in another folder of the build, so
// they point it at the build's bin folder; and edit states read without an engine stamp their
// regions' masks with the editor's brush, as the engine has them do.
#include "io/rawprocess.h"
#include "presets/regionpreset.h"
#include "render/brushstamp.h"

namespace {

const bool located = [] {
    RawProcess::setHelperDirectory(QStringLiteral(TEST_BIN_DIR));
    RegionPreset::setMaskStamp(&BrushStamp::stampRegionMask);
    return true;
}();

} // namespace
