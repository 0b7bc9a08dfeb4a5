// The restoration plugin: finds scratches and dust at the working size, fills only them, and
// smooths as much as the photo's measured noise calls for (damagerepair.cpp does the work).

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "common/pluginexport.h"
#include "restore/damagerepair.h"
#include "restore/restoremodel.h"

namespace {

struct State {
    std::mutex lock;
    bool ready = false;
    RestoreParameters parameters;
    // What the bridge passes; the damage mask is always made at the working size, since a
    // scratch one pixel wide must stay one pixel wide, so neither changes the result.
    int maskSize = 512;
    int maxImageSize = 1024;
    std::string lastError;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

PLUGIN_EXPORT int initModule(const char16_t *modelPath, int scratchesMaskSize, int maxImageSize)
{
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.ready = false;
    s.maskSize = scratchesMaskSize;
    s.maxImageSize = maxImageSize;
    const std::string path = plugin::utf8Path(modelPath);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        s.lastError = "cannot open the restore model " + path;
        return 0;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string error;
    RestoreParameters parameters;
    if (!parseRestoreModel(text.data(), text.size(), parameters, error)) {
        s.lastError = error;
        return 0;
    }
    s.parameters = parameters;
    s.ready = true;
    s.lastError.clear();
    return 1;
}

// Each executeImage call works on its own copies of the parameters and pixels: calls may run at
// the same time (the bridge repairs pieces of a large photo side by side).
PLUGIN_EXPORT int concurrentCalls()
{
    return 64;
}

PLUGIN_EXPORT int executeImage(unsigned char *source, int width, int height, int one,
                               unsigned char *destination, PluginProgress progress)
{
    (void)one;
    State &s = state();
    RestoreParameters parameters;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.ready) {
            if (s.lastError.empty())
                s.lastError = "the restore model is not loaded";
            return 0;
        }
        if (!source || !destination || width <= 0 || height <= 0) {
            s.lastError = "no picture to restore";
            return 0;
        }
        parameters = s.parameters;
    }
    try {
        if (progress)
            progress(0);
        const cv::Mat rgba(height, width, CV_8UC4, source);
        cv::Mat rgb;
        cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
        const cv::Mat result = repairPhoto(rgb, parameters, nullptr, progress);

        cv::Mat out(height, width, CV_8UC4, destination);
        cv::Mat alpha;
        cv::extractChannel(rgba, alpha, 3);
        const cv::Mat channels[] = {result, alpha};
        const int fromTo[] = {0, 0, 1, 1, 2, 2, 3, 3};
        cv::mixChannels(channels, 2, &out, 1, fromTo, 4);
        if (progress)
            progress(100);
        return 1;
    } catch (const cv::Exception &e) {
        std::lock_guard<std::mutex> guard(s.lock);
        s.lastError = std::string("restoration failed: ") + e.what();
        return 0;
    }
}

PLUGIN_EXPORT int getLastError(char *buffer, int capacity)
{
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return plugin::copyMessage(s.lastError, buffer, capacity);
}
