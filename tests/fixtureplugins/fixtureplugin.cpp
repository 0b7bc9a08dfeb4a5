// Test-only stand-ins of the restoration and colorizer libraries. One source, built per variant:
//   FIXTURE_COLORIZER  colorizer exports (one-argument initModule, setRenderFactor); else restore
//   FIXTURE_NO_FACTOR  no setRenderFactor
//   FIXTURE_FAIL       executeImage fails
//   FIXTURE_NO_ERROR   no getLastError
// A successful executeImage writes the inverted source, so a test sees that it ran.

#include <cstring>

#include "../../plugins/common/pluginexport.h"
#include "fixturerecord.h"

namespace {

// Static storage starts zeroed, so the counters begin at 0 and calls as an empty string. Nothing
// here resets it, so values build up while the library stays loaded.
FixtureRecord record;

void called(char what)
{
    const size_t n = std::strlen(record.calls);
    // The last byte stays zero, which keeps strlen in bounds: 255 letters fit and later calls are
    // dropped.
    if (n + 1 < sizeof(record.calls))
        record.calls[n] = what;
}

} // namespace

PLUGIN_EXPORT FixtureRecord *fixtureRecord()
{
    // Points at the live record, not a snapshot, so later calls show through it.
    return &record;
}

#ifdef FIXTURE_COLORIZER
// This variant leaves maskSize and maxImageSize at 0.
PLUGIN_EXPORT int initModule(const char16_t *modelPath)
{
    called('i');
    ++record.initCalls;
    const std::string path = plugin::utf8Path(modelPath);
    plugin::copyMessage(path, record.modelPath, sizeof(record.modelPath));
    return 1;
}
#else
PLUGIN_EXPORT int initModule(const char16_t *modelPath, int maskSize, int maxImageSize)
{
    called('i');
    ++record.initCalls;
    const std::string path = plugin::utf8Path(modelPath);
    plugin::copyMessage(path, record.modelPath, sizeof(record.modelPath));
    record.maskSize = maskSize;
    record.maxImageSize = maxImageSize;
    return 1;
}
#endif

#if defined(FIXTURE_COLORIZER) && !defined(FIXTURE_NO_FACTOR)
PLUGIN_EXPORT int setRenderFactor(int factor)
{
    called('f');
    ++record.factorCalls;
    record.factor = factor;
    return 1;
}
#endif

PLUGIN_EXPORT int executeImage(unsigned char *source, int width, int height, int one,
                               unsigned char *destination, PluginProgress progress)
{
    called('e');
    ++record.executeCalls;
    record.width = width;
    record.height = height;
    // The counter is already incremented, so 1 means the first call.
    if (record.executeCalls == 1) {
        record.firstWidth = width;
        record.firstHeight = height;
    }
    // The maximum spans calls: 640x480 followed by 300x900 leaves 900.
    if (width > record.longestSide)
        record.longestSide = width;
    if (height > record.longestSide)
        record.longestSide = height;
    record.one = one;
    if (progress)
        progress(50);
#ifdef FIXTURE_FAIL
    (void)source;
    (void)destination;
    // The call is already recorded and progress reported, but destination stays untouched.
    return 0;
#else
    // Widening before multiplying avoids int overflow on large images; each pixel takes 4 bytes.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    // Every fourth byte is copied unchanged; the others invert, so 10 becomes 245.
    for (size_t i = 0; i < bytes; ++i)
        destination[i] = (i % 4 == 3) ? source[i] : static_cast<unsigned char>(255 - source[i]);
    return 1;
#endif
}

#ifndef FIXTURE_NO_ERROR
PLUGIN_EXPORT int getLastError(char *buffer, int capacity)
{
    called('g');
    return plugin::copyMessage("fixture: the model is broken", buffer, capacity);
}
#endif
