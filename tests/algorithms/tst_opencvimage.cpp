/*
 * Sends images from QImage to cv::Mat and back and compares pixel values, formats and matrix
 * types. Small patterned pictures go through qImageToCvMat, with and without cloning, and return
 * through cvMatToQImage. Other tests write into a matrix to see whether the image changes with it,
 * which shows who owns the pixels. Input that neither function handles must give an empty result
 * and a message with the number of the format or type.
 */
#include "testsupport.h"

#include <opencv2/core.hpp>

#include "algorithms/opencvimage.h"

namespace {

// An image whose every pixel differs, so a row or channel mix-up shows.
QImage patterned(int width, int height, QImage::Format format)
{
    // Painted as ARGB32 and converted last: setPixel takes a colour there, while on an indexed
    // format such as Mono it takes a palette index.
    QImage image(width, height, QImage::Format_ARGB32);
    // Widths up to 7 and heights up to 8 keep each channel within 255; beyond that qRgba would
    // wrap. At x = 4, y = 2 the colour is red 170, green 80, blue 50, alpha 204.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(10 + 40 * x, 20 + 30 * y, 7 * x + 11 * y, 200 + x));
    return image.convertToFormat(format);
}

} // namespace

class TestOpenCvImage : public QObject {
    Q_OBJECT

private slots:
    void redRoundTrip()
    {
        QImage red(3, 1, QImage::Format_RGB888);
        red.fill(QColor(255, 0, 0));
        const cv::Mat mat = qImageToCvMat(red, true);
        QCOMPARE(mat.type(), CV_8UC3);
        // OpenCV's usual order is blue, green, red, so the red of the image must land in the third
        // byte.
        QCOMPARE(int(mat.data[0]), 0);
        QCOMPARE(int(mat.data[1]), 0);
        QCOMPARE(int(mat.data[2]), 255);
        const QImage back = cvMatToQImage(mat);
        QCOMPARE(back.format(), QImage::Format_RGB888);
        QCOMPARE(back.pixel(2, 0), qRgb(255, 0, 0));
    }

    // Every format both ways, with rows whose length is not a multiple of four.
    void formats_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("backFormat");
        // Five pixels take 15 bytes, which QImage pads to 16; a conversion that ignored the stride
        // would shift each following row by one byte.
        QTest::newRow("RGB888 5 wide") << int(QImage::Format_RGB888) << CV_8UC3 << int(QImage::Format_RGB888);
        // RGB32 stores four bytes per pixel but has no alpha to keep, so three channels arrive and
        // the way back gives RGB888, not RGB32.
        QTest::newRow("RGB32 drops alpha") << int(QImage::Format_RGB32) << CV_8UC3 << int(QImage::Format_RGB888);
        QTest::newRow("ARGB32") << int(QImage::Format_ARGB32) << CV_8UC4 << int(QImage::Format_ARGB32);
        QTest::newRow("Grayscale8") << int(QImage::Format_Grayscale8) << CV_8UC1
                                    << int(QImage::Format_Grayscale8);
    }
    void formats()
    {
        QFETCH(int, format);
        QFETCH(int, type);
        QFETCH(int, backFormat);
        const QImage image = patterned(5, 3, QImage::Format(format));
        for (bool clone : {true, false}) {
            // The image has to outlive the matrix here, since without cloning the matrix uses the
            // image's own pixels.
            const cv::Mat mat = qImageToCvMat(image, clone);
            QCOMPARE(mat.type(), type);
            QCOMPARE(mat.cols, 5);
            QCOMPARE(mat.rows, 3);
            const QImage back = cvMatToQImage(mat);
            QCOMPARE(int(back.format()), backFormat);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    // Read from the converted image, not from the pattern's formula, so what
                    // convertToFormat itself changed does not count as an error.
                    const QRgb want = image.pixel(x, y);
                    const QRgb got = back.pixel(x, y);
                    if (type == CV_8UC1) {
                        QCOMPARE(qGray(got), qGray(want));
                    } else {
                        QCOMPARE(qRed(got), qRed(want));
                        QCOMPARE(qGreen(got), qGreen(want));
                        QCOMPARE(qBlue(got), qBlue(want));
                        if (type == CV_8UC4)
                            QCOMPARE(qAlpha(got), qAlpha(want));
                    }
                }
        }
    }

    void sharingFollowsTheCloneFlag()
    {
        QImage image = patterned(4, 2, QImage::Format_ARGB32);
        const QRgb before = image.pixel(0, 0);
        cv::Mat copy = qImageToCvMat(image, true);
        // Flipping all the bits is sure to change the byte: the blue of the first pixel goes from
        // 0 to 255.
        copy.data[0] = uchar(copy.data[0] ^ 0xff);
        QCOMPARE(image.pixel(0, 0), before);
        cv::Mat shared = qImageToCvMat(image, false);
        // constBits() does not detach, so it gives the address of the pixels in use.
        QCOMPARE(shared.data, image.constBits());
        shared.data[0] = uchar(shared.data[0] ^ 0xff);
        QVERIFY(image.pixel(0, 0) != before);
        // The image keeps its own pixels once the matrix is gone.
        const QImage back = cvMatToQImage(copy);
        // If the image still pointed into the matrix's buffer, the read below would find freed
        // memory; it must give 0 ^ 0xff = 255.
        copy.release();
        QCOMPARE(qBlue(back.pixel(0, 0)), qBlue(before) ^ 0xff);
    }

    void unhandled_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("format");
        // A null image reports Format_Invalid, which is 0, and the message carries that number.
        QTest::newRow("null") << QImage() << 0;
        QTest::newRow("RGB16") << patterned(3, 2, QImage::Format_RGB16) << int(QImage::Format_RGB16);
        QTest::newRow("Mono") << patterned(3, 2, QImage::Format_Mono) << int(QImage::Format_Mono);
    }
    void unhandled()
    {
        QFETCH(QImage, image);
        QFETCH(int, format);
        TestSupport::MessageCatcher messages;
        QVERIFY(qImageToCvMat(image, true).empty());
        QVERIFY(messages.contains(QStringLiteral("QImageToCvMat() - QImage format not handled in switch: ")
                                  + QString::number(format)));
    }

    void floatMatrixIsRefused()
    {
        TestSupport::MessageCatcher messages;
        // Filled and not empty, so the null image can only come from the type.
        const cv::Mat mat(2, 2, CV_32FC1, cv::Scalar(0.5));
        QVERIFY(cvMatToQImage(mat).isNull());
        QVERIFY(messages.contains(QStringLiteral("cvMatToQImage() - cv::Mat image type not handled in switch: ")
                                  + QString::number(CV_32FC1)));
    }
};

TESSARO_TEST_MAIN(TestOpenCvImage)
#include "tst_opencvimage.moc"
