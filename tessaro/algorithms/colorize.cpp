/*
 * Colorizes a photo along two separate roads, and both report failure by logging a message and
 * returning a null image. One road runs a Caffe network through OpenCV: the network sees only a
 * small lightness plane and predicts two colour planes, which are enlarged and joined with the
 * photo's own full-size lightness. The other hands the RGBA pixels to a plugin library, resolved
 * by name at run time, which fills a second buffer of the same size. Models and plugin are looked
 * up again on each call.
 */
#include "algorithms/colorize.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "algorithms/abclusters.h"
#include "algorithms/opencvimage.h"
#include "algorithms/restorelib.h"
#include "app/logcolors.h"
#include "app/renderfactor.h"

namespace {

using ProgressCallback = void (*)(int);
using InitModule = int (*)(const char16_t *modelPath);
using SetRenderFactor = int (*)(int factor);
using ExecuteImage = int (*)(unsigned char *source, int width, int height, int one,
                             unsigned char *destination, ProgressCallback progress);

constexpr int NetworkSide = 224;

// Returns false only when the file can't be opened; an empty file still counts as read and leaves
// `into` empty.
bool readModel(const QString &fileName, QByteArray &into)
{
    QFile file(modelsPath(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << LogColor::Warning << "cant open" << fileName;
        return false;
    }
    into = file.readAll();
    return true;
}

} // namespace

// Handed to the library as its progress callback; the value is dropped, so a running colorization
// reports nothing.
void colorizeProgress(int value)
{
    Q_UNUSED(value)
}

// Detail survives the small network input because only the colour planes are scaled up; the
// lightness is never reduced in the result.
QImage Colorize::colorize(QImage &image)
{
    const cv::Mat bgr = qImageToCvMat(image, true);
    if (bgr.empty()) {
        qDebug().noquote() << LogColor::Warning << "Can't read image from file: ";
        return QImage();
    }
    QByteArray proto;
    if (!readModel(QStringLiteral("colorization_deploy_v2.prototxt"), proto))
        return QImage();
    QByteArray weights;
    if (!readModel(QStringLiteral("colorization_release_v2.caffemodel"), weights))
        return QImage();

    // A damaged or foreign model (the user-writable models folder wins) fails inside OpenCV.
    try {
        cv::dnn::Net net = cv::dnn::readNetFromCaffe(proto.constData(), size_t(proto.size()),
                                                     weights.constData(), size_t(weights.size()));
        if (net.empty()) {
            qDebug().noquote() << LogColor::Warning << "colorization network failed: the model holds no network";
            return QImage();
        }
        // The centres act as a 1×1 convolution kernel with two outputs, a and b, and one input per
        // cluster. The Mat only wraps the static table. Both blobs must be in place before
        // forward() runs.
        const int centresShape[] = {2, AbClusters::Count, 1, 1};
        net.getLayer("class8_ab")
            ->blobs.push_back(cv::Mat(4, centresShape, CV_32F,
                                      const_cast<float *>(AbClusters::centres)));
        net.getLayer("conv8_313_rh")
            ->blobs.push_back(
                cv::Mat(1, AbClusters::Count, CV_32F, cv::Scalar(AbClusters::Rebalance)));

        // Float input in 0..1 makes OpenCV return true Lab units, so white (255 → 1.0) gets
        // lightness 100.
        cv::Mat unit;
        bgr.convertTo(unit, CV_32F, 1.0 / 255);
        cv::Mat lab;
        cv::cvtColor(unit, lab, cv::COLOR_BGR2Lab);
        cv::Mat lightness;
        cv::extractChannel(lab, lightness, 0);

        cv::Mat small;
        cv::resize(lightness, small, cv::Size(NetworkSide, NetworkSide), 0, 0, cv::INTER_LINEAR);
        // Centres the lightness around zero: 0..100 becomes −50..50.
        small -= 50;
        net.setInput(cv::dnn::blobFromImage(small, 1.0, cv::Size(), cv::Scalar(), false, false,
                                            CV_32F));
        const cv::Mat result = net.forward();
        // The output is batch × channel × height × width; the plane pointers below need at least
        // two channels.
        if (result.dims != 4 || result.size[0] < 1 || result.size[1] < 2) {
            qDebug().noquote() << LogColor::Warning << "colorization network failed: no ab planes in its output";
            return QImage();
        }

        const cv::Size planeSize(result.size[3], result.size[2]);
        // Both planes are views into `result`, without a copy, so it must outlive the resizes.
        cv::Mat a(planeSize, CV_32F, const_cast<float *>(result.ptr<float>(0, 0)));
        cv::Mat b(planeSize, CV_32F, const_cast<float *>(result.ptr<float>(0, 1)));
        cv::Mat fullA, fullB;
        cv::resize(a, fullA, bgr.size(), 0, 0, cv::INTER_LINEAR);
        cv::resize(b, fullB, bgr.size(), 0, 0, cv::INTER_LINEAR);

        const cv::Mat channels[] = {lightness, fullA, fullB};
        cv::merge(channels, 3, lab);
        cv::Mat colour;
        cv::cvtColor(lab, colour, cv::COLOR_Lab2BGR);
        cv::Mat colour8;
        // The conversion rounds and saturates, so a value of 1.02 gives 255 instead of wrapping
        // round.
        colour.convertTo(colour8, CV_8UC3, 255);
        return cvMatToQImage(colour8);
    } catch (const cv::Exception &e) {
        qDebug().noquote() << LogColor::Warning << "colorization network failed:"
                           << QString::fromStdString(e.what());
        return QImage();
    }
}

// May convert the caller's image to RGBA8888 in place.
QImage Colorize::colorizeNew(QImage &image)
{
    QElapsedTimer clock;
    clock.start();
    if (image.isNull())
        return QImage();

    // Never unloaded: the library stays in the process once the first colorization loaded it.
    QLibrary library(pluginPath(QStringLiteral("colorizer")));
    if (!library.load()) {
        qDebug().noquote() << LogColor::Warning << "Error" << library.errorString();
        return QImage();
    }
    auto initModule = reinterpret_cast<InitModule>(library.resolve("initModule"));
    if (!initModule) {
        qDebug().noquote() << LogColor::Warning << "Error initModule";
        return QImage();
    }
    const std::u16string model = modelPathArgument(modelsPath(QStringLiteral("colorizeModel.dat")));
    initModule(model.c_str());

    auto setFactor = reinterpret_cast<SetRenderFactor>(library.resolve("setRenderFactor"));
    if (!setFactor) {
        qDebug().noquote() << LogColor::Warning << "Error setRenderFactor";
        return QImage();
    }
    setFactor(renderFactor.load());

    auto executeImage = reinterpret_cast<ExecuteImage>(library.resolve("executeImage"));
    if (!executeImage) {
        qDebug().noquote() << LogColor::Warning << "Error executeImage";
        return QImage();
    }

    // The library reads 4 bytes per pixel; any other layout would make it read past the buffer.
    if (image.format() != QImage::Format_RGBA8888)
        image = image.convertToFormat(QImage::Format_RGBA8888);
    // The copy shares its pixels until bits() detaches it, so the library gets separate source and
    // destination buffers.
    QImage destination = image;
    qDebug().noquote() << LogColor::Warning << "process:" << clock.elapsed();
    uchar *destinationBits = destination.bits();
    uchar *sourceBits = image.bits();
    if (!destinationBits || !sourceBits)
        return QImage();
    // A nonzero return means success.
    if (executeImage(sourceBits, image.width(), image.height(), 1, destinationBits,
                     colorizeProgress))
        return destination;
    logLibraryError(library);
    return QImage();
}
