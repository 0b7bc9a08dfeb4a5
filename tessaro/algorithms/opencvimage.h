#pragma once
// Pixels between QImage and cv::Mat. Three-channel matrices are always blue, green, red, so
// OpenCV routines that assume that order work on them unchanged.

#include <QDebug>
#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/logcolors.h"

// ARGB32 (plain or premultiplied) → 4 channels, RGB32 and RGB888 → 3 channels (B, G, R, always a
// new buffer), Indexed8 and Grayscale8 → 1 channel (the indices, no palette). Without `clone` the
// 4- and 1-channel results share the image's buffer: the image must outlive them. Any other
// format gives an empty matrix.
inline cv::Mat qImageToCvMat(const QImage &image, bool clone)
{
    auto wrap = [&image](int type) {
        return cv::Mat(image.height(), image.width(), type, const_cast<uchar *>(image.constBits()),
                       size_t(image.bytesPerLine()));
    };
    switch (image.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return clone ? wrap(CV_8UC4).clone() : wrap(CV_8UC4);
    case QImage::Format_RGB32: {
        if (!clone)
            qDebug().noquote() << LogColor::Warning
                               << "QImageToCvMat() - Conversion requires cloning so we don't modify "
                                  "the original QImage data";
        cv::Mat bgr;
        cv::cvtColor(wrap(CV_8UC4), bgr, cv::COLOR_BGRA2BGR);
        return bgr;
    }
    case QImage::Format_RGB888: {
        if (!clone)
            qDebug().noquote() << LogColor::Warning
                               << "QImageToCvMat() - Conversion requires cloning so we don't modify "
                                  "the original QImage data";
        const QImage swapped = image.rgbSwapped();
        return cv::Mat(swapped.height(), swapped.width(), CV_8UC3,
                       const_cast<uchar *>(swapped.constBits()), size_t(swapped.bytesPerLine()))
            .clone();
    }
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
        return clone ? wrap(CV_8UC1).clone() : wrap(CV_8UC1);
    default:
        qDebug().noquote() << LogColor::Warning
                           << "QImageToCvMat() - QImage format not handled in switch:"
                           << int(image.format());
        return cv::Mat();
    }
}

// 3 channels → RGB888, 4 → ARGB32, 1 → Grayscale8; the image always owns its pixels. Any other
// matrix type gives a null image.
inline QImage cvMatToQImage(const cv::Mat &mat)
{
    switch (mat.type()) {
    case CV_8UC3: {
        const QImage view(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_RGB888);
        return view.rgbSwapped();
    }
    case CV_8UC4: {
        const QImage view(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_ARGB32);
        return view.copy();
    }
    case CV_8UC1: {
        const QImage view(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_Grayscale8);
        return view.copy();
    }
    default:
        qDebug().noquote() << LogColor::Warning
                           << "cvMatToQImage() - cv::Mat image type not handled in switch:"
                           << mat.type();
        return QImage();
    }
}
