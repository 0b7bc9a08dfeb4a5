// The colorizer plugin: runs the small Caffe network of "colorizeModel.dat" through OpenCV's dnn
// module on the photo's lightness at a working size that grows with the render factor, and keeps
// the photo's own lightness at full size.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "colorizer/colorizemodel.h"
#include "common/pluginexport.h"

namespace {

// The one network and its settings, shared by the exported functions. Each of them holds the lock
// for its whole run, since setInput and forward change the network. A successful load is what
// clears lastError; a successful picture leaves it alone.
struct State {
    std::mutex lock;
    cv::dnn::Net net;
    bool ready = false;
    int factor = 33;
    std::string lastError;
};

State &state()
{
    static State s;
    return s;
}

// Runs on the caller's thread with the lock held. The mutex is not recursive, so a callback must
// not call the plugin's exports.
void report(PluginProgress progress, int value)
{
    if (progress)
        progress(value);
}

// Pixels per render-factor step of the network's working side; the pooling layer needs a
// multiple of 4.
constexpr int SidePerFactor = 8;

} // namespace

PLUGIN_EXPORT int initModule(const char16_t *modelPath)
{
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    const std::string path = plugin::utf8Path(modelPath);
    // The old network goes first: after a failed reload, executeImage refuses to run instead of
    // using the earlier model.
    s.ready = false;
    s.net = cv::dnn::Net();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        s.lastError = "cannot open the colorize model " + path;
        return 0;
    }
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string description, weights, error;
    if (!ColorizeModel::read(data.data(), data.size(), description, weights, error)) {
        s.lastError = error;
        return 0;
    }
    try {
        s.net = cv::dnn::readNetFromCaffe(description.data(), description.size(), weights.data(),
                                          weights.size());
    } catch (const cv::Exception &e) {
        s.lastError = std::string("colorize model is damaged: ") + e.what();
        return 0;
    }
    if (s.net.empty()) {
        s.lastError = "colorize model holds no network";
        return 0;
    }
    s.ready = true;
    s.lastError.clear();
    return 1;
}

// Needs no reload: the next picture reads the factor. The clamp keeps the network's side between 4
// × 8 = 32 and 128 × 8 = 1024 pixels; the default 33 gives 264.
PLUGIN_EXPORT int setRenderFactor(int factor)
{
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.factor = std::clamp(factor, 4, 128);
    return 1;
}

PLUGIN_EXPORT int executeImage(unsigned char *source, int width, int height, int one,
                               unsigned char *destination, PluginProgress progress)
{
    (void)one;
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.ready) {
        // A failed load has already left its reason here, which says more than this general text.
        if (s.lastError.empty())
            s.lastError = "the colorize model is not loaded";
        return 0;
    }
    if (!source || !destination || width <= 0 || height <= 0) {
        s.lastError = "no picture to colorize";
        return 0;
    }
    try {
        report(progress, 0);
        // Wraps the caller's pixels without a copy, so rows must be packed, width × 4 bytes each.
        const cv::Mat rgba(height, width, CV_8UC4, source);
        cv::Mat bgr;
        cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
        cv::Mat unit, lab, lightness;
        // For float input the Lab conversion expects channels from 0 to 1 and gives lightness from
        // 0 to 100.
        bgr.convertTo(unit, CV_32F, 1.0 / 255);
        cv::cvtColor(unit, lab, cv::COLOR_BGR2Lab);
        cv::extractChannel(lab, lightness, 0);
        report(progress, 20);

        const int side = s.factor * SidePerFactor;
        cv::Mat small;
        // The photo is squeezed into a square whatever its proportions; resizing the colour planes
        // to the full size later undoes that.
        cv::resize(lightness, small, cv::Size(side, side), 0, 0, cv::INTER_AREA);
        // Centres lightness on zero, from -50 to 50. This touches only the small copy; the
        // full-size plane is merged back unchanged.
        small -= 50;
        s.net.setInput(cv::dnn::blobFromImage(small, 1.0, cv::Size(), cv::Scalar(), false, false,
                                              CV_32F));
        const cv::Mat result = s.net.forward();
        // The output is batch, channels, rows, columns; the first two channels are read as Lab's a
        // and b.
        if (result.dims != 4 || result.size[1] < 2) {
            s.lastError = "the colorize network gave no colour planes";
            return 0;
        }
        report(progress, 60);

        const cv::Size planeSize(result.size[3], result.size[2]);
        // Both planes are views into the memory of `result`, which must stay alive until they are
        // resized.
        const cv::Mat a(planeSize, CV_32F, const_cast<float *>(result.ptr<float>(0, 0)));
        const cv::Mat b(planeSize, CV_32F, const_cast<float *>(result.ptr<float>(0, 1)));
        cv::Mat fullA, fullB;
        cv::resize(a, fullA, bgr.size(), 0, 0, cv::INTER_LINEAR);
        cv::resize(b, fullB, bgr.size(), 0, 0, cv::INTER_LINEAR);
        const cv::Mat channels[] = {lightness, fullA, fullB};
        cv::merge(channels, 3, lab);
        cv::Mat colour, colour8;
        // To RGB, although the Lab came from BGR: the destination's byte order is RGBA.
        cv::cvtColor(lab, colour, cv::COLOR_Lab2RGB);
        colour.convertTo(colour8, CV_8UC3, 255);
        report(progress, 90);

        cv::Mat out(height, width, CV_8UC4, destination);
        cv::Mat alpha;
        // Alpha is copied out before anything is written, and the colours were read earlier, so
        // source and destination may be the same buffer.
        cv::extractChannel(rgba, alpha, 3);
        const cv::Mat parts[] = {colour8, alpha};
        // Pairs of source and target channel, counted across both parts: 0 to 2 are the colours, 3
        // is alpha.
        const int fromTo[] = {0, 0, 1, 1, 2, 2, 3, 3};
        cv::mixChannels(parts, 2, &out, 1, fromTo, 4);
        report(progress, 100);
        return 1;
    } catch (const cv::Exception &e) {
        s.lastError = std::string("colorization failed: ") + e.what();
        return 0;
    }
}

// Returns the bytes copied without the closing NUL, or 0 for a null buffer or no capacity. It
// waits while a picture is being processed.
PLUGIN_EXPORT int getLastError(char *buffer, int capacity)
{
    State &s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return plugin::copyMessage(s.lastError, buffer, capacity);
}
