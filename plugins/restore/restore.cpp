// The restoration plugin: finds scratches and dust by morphology at the scratches-mask size,
// fills them by inpainting and finishes with a moderate, edge-keeping noise reduction.

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "common/pluginexport.h"
#include "restore/restoremodel.h"

namespace {

struct State {
    std::mutex lock;
    bool ready = false;
    RestoreParameters parameters;
    int maskSize = 512;
    int maxImageSize = 1024;
    std::string lastError;
};

State &state()
{
    static State s;
    return s;
}

void report(PluginProgress progress, int value)
{
    if (progress)
        progress(value);
}

// Lines and specks brighter or darker than their surroundings, as a full-size 0/255 mask.
cv::Mat damageMask(const cv::Mat &grey, const RestoreParameters &p, int maskSize)
{
    const int longSide = std::max(grey.cols, grey.rows);
    cv::Mat small = grey;
    if (maskSize > 0 && longSide > maskSize) {
        const double scale = double(maskSize) / longSide;
        cv::resize(grey, small,
                   cv::Size(std::max(1, int(grey.cols * scale + 0.5)),
                            std::max(1, int(grey.rows * scale + 0.5))),
                   0, 0, cv::INTER_AREA);
    }
    const cv::Mat kernel =
        cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(p.kernel, p.kernel));
    cv::Mat bright, dark;
    cv::morphologyEx(small, bright, cv::MORPH_TOPHAT, kernel);
    cv::morphologyEx(small, dark, cv::MORPH_BLACKHAT, kernel);
    cv::Mat strength = cv::max(bright, dark);
    cv::Mat mask;
    cv::threshold(strength, mask, p.threshold, 255, cv::THRESH_BINARY);
    if (mask.size() != grey.size())
        cv::resize(mask, mask, grey.size(), 0, 0, cv::INTER_NEAREST);
    if (p.dilate > 0) {
        const int d = 2 * p.dilate + 1;
        cv::dilate(mask, mask, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(d, d)));
    }
    return mask;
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

PLUGIN_EXPORT int executeImage(unsigned char *source, int width, int height, int one,
                               unsigned char *destination, PluginProgress progress)
{
    (void)one;
    State &s = state();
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
    try {
        report(progress, 0);
        const cv::Mat rgba(height, width, CV_8UC4, source);
        cv::Mat rgb, grey;
        cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
        cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
        const cv::Mat mask = damageMask(grey, s.parameters, s.maskSize);
        report(progress, 30);

        cv::Mat filled;
        if (cv::countNonZero(mask) > 0)
            cv::inpaint(rgb, mask, filled, s.parameters.inpaintRadius, cv::INPAINT_TELEA);
        else
            filled = rgb;
        report(progress, 70);

        cv::Mat result;
        if (s.parameters.denoise > 0) {
            cv::bilateralFilter(filled, result, 5, s.parameters.denoise * 3.0,
                                2.0 + s.parameters.denoise / 10.0);
        } else {
            result = filled;
        }
        report(progress, 90);

        cv::Mat out(height, width, CV_8UC4, destination);
        cv::Mat alpha;
        cv::extractChannel(rgba, alpha, 3);
        const cv::Mat channels[] = {result, alpha};
        const int fromTo[] = {0, 0, 1, 1, 2, 2, 3, 3};
        cv::mixChannels(channels, 2, &out, 1, fromTo, 4);
        report(progress, 100);
        return 1;
    } catch (const cv::Exception &e) {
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
