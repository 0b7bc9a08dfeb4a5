/*
 * Tests the network road of Colorize together with its cluster table and the QImage to cv::Mat
 * conversions it builds on. Models are searched in the application-data folder before the shipped
 * ones below the current folder, and the tests steer failures through both places. The
 * application-data models are wiped before each test, so a damaged file planted by one cannot
 * reach the next. Failures are recognised by a null image plus the text that was logged.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <opencv2/imgproc.hpp>

#include "algorithms/abclusters.h"
#include "algorithms/colorize.h"
#include "algorithms/opencvimage.h"

namespace {

// The user's writable location comes first in Qt's list, and value(0) gives an empty string
// instead of asserting when the list is empty.
QString appModels()
{
    return QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0) +
           QStringLiteral("/models");
}

// Black on the left, white on the right. At width 1000, x = 0 gives 0, x = 500 gives 127 and x =
// 999 gives 255. The width must be at least 2, or the division is by zero.
QImage greyRamp(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        // scanLine is asked for each row because QImage pads rows to a multiple of four bytes.
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const uchar v = uchar((x * 255) / (width - 1));
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = v;
        }
    }
    return image;
}

// CIE L of every pixel (0 … 100).
cv::Mat lightness(const QImage &rgb888)
{
    cv::Mat bgr = qImageToCvMat(rgb888, true);
    cv::Mat unit, lab, l;
    // For float input OpenCV expects channels from 0 to 1 and then returns L from 0 to 100.
    // Eight-bit input would give L rescaled to 0 to 255 and rounded, too coarse for the
    // comparison.
    bgr.convertTo(unit, CV_32F, 1.0 / 255);
    cv::cvtColor(unit, lab, cv::COLOR_BGR2Lab);
    cv::extractChannel(lab, l, 0);
    return l;
}

// Creates the folder first, since init() has removed it. The file is flushed and closed when the
// function returns, before the network reads it.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

class TestColorize : public QObject {
    Q_OBJECT

    QString previous;

private slots:
    void initTestCase()
    {
        qputenv("OPENCV_LOG_LEVEL", "SILENT");
        previous = QDir::currentPath();
        // The shipped models are found relative to the executable's folder.
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        // A failure in initTestCase makes Qt Test skip the test functions, so a missing model
        // shows up here once and not as many odd errors.
        QVERIFY(QFile::exists(QStringLiteral("models/colorization_deploy_v2.prototxt")));
    }

    void cleanupTestCase() { QDir::setCurrent(previous); }

    // Qt Test calls this before every test function and every data row.
    void init() { QDir(appModels()).removeRecursively(); }

    // The table holds all a values first and then all b values, so entry i is the pair
    // (centres[i], centres[Count + i]). The first six pairs run from (-90, 50) to (-90, 90) and
    // then jump to (-80, 20). Every value lies on a grid of 10.
    void clusterTable()
    {
        const float *a = AbClusters::centres;
        const float *b = AbClusters::centres + AbClusters::Count;
        QCOMPARE(QVector<float>(a, a + 6), QVector<float>({-90, -90, -90, -90, -90, -80}));
        QCOMPARE(QVector<float>(b, b + 6), QVector<float>({50, 60, 70, 80, 90, 20}));
        for (int i = 0; i < 2 * AbClusters::Count; ++i)
            QCOMPARE(std::fmod(AbClusters::centres[i], 10.0f), 0.0f);
    }

    void greyRampGetsColourAndKeepsItsLightness()
    {
        QImage photo = greyRamp(1000, 700);
        // A deep copy, so it stays a separate reference if the call were to write into the photo's
        // pixels.
        const QImage before = photo.copy();
        const QImage result = Colorize::colorize(photo);
        QCOMPARE(result.size(), QSize(1000, 700));
        QCOMPARE(result.format(), QImage::Format_RGB888);
        QCOMPARE(photo, before);

        const cv::Mat lIn = lightness(photo);
        const cv::Mat lOut = lightness(result);
        cv::Mat diff;
        cv::absdiff(lIn, lOut, diff);
        double worst = 0;
        cv::Point where;
        // Ignore the few pixels at pure black and white, where a colour cannot keep L exactly.
        const cv::Mat inner = diff(cv::Rect(20, 0, 960, 700));
        cv::minMaxLoc(inner, nullptr, &worst, nullptr, &where);
        QVERIFY2(worst < 2.0, qPrintable(QString::number(worst)));

        // Takes 100 samples along the middle row. A pixel counts as coloured when its strongest
        // and weakest channel differ by more than 10, and more than half must do so.
        int coloured = 0;
        for (int x = 0; x < 1000; x += 10) {
            const QRgb p = result.pixel(x, 350);
            if (std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 10)
                ++coloured;
        }
        QVERIFY2(coloured > 50, qPrintable(QString::number(coloured)));
    }

    // init() has emptied the application-data models and the current folder is an empty one, so
    // neither place has a description.
    void missingDescription()
    {
        const QString temp = QDir::currentPath();
        QTemporaryDir empty;
        QVERIFY(QDir::setCurrent(empty.path()));
        TestSupport::MessageCatcher messages;
        QImage photo = greyRamp(32, 32);
        const QImage result = Colorize::colorize(photo);
        // Goes back before the checks, because a failing check returns at once and would leave
        // later tests in a deleted folder.
        QDir::setCurrent(temp);
        QVERIFY(result.isNull());
        QVERIFY(messages.contains(QStringLiteral("cant open colorization_deploy_v2.prototxt")));
        // The weights are not looked at.
        QVERIFY(!messages.contains(QStringLiteral("colorization_release_v2.caffemodel")));
    }

    void damagedModelsGiveNull_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("corrupt weights") << QStringLiteral("colorization_release_v2.caffemodel")
                                         << QByteArray("\x0a\xff\xff\xff\xff\x0f garbage", 16);
        // The text breaks off where the value of type should follow, so it cannot be parsed.
        QTest::newRow("foreign description") << QStringLiteral("colorization_deploy_v2.prototxt")
                                             << QByteArray("layer { name: \"x\" type: ");
        // This one is well-formed but has only an input layer, so the failure comes from the
        // missing output layer and not from parsing.
        QTest::newRow("no class8_ab layer")
            << QStringLiteral("colorization_deploy_v2.prototxt")
            << QByteArray("layer { name: \"data_l\" type: \"Input\" top: \"data_l\" "
                          "input_param { shape { dim: 1 dim: 1 dim: 224 dim: 224 } } }\n");
    }

    void damagedModelsGiveNull()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        // The application-data folder wins over the shipped models.
        writeFile(appModels() + QLatin1Char('/') + file, content);
        TestSupport::MessageCatcher messages;
        QImage photo = greyRamp(64, 64);
        QVERIFY(Colorize::colorize(photo).isNull());
        // On failure the collected log is printed, which shows what was reported instead.
        QVERIFY2(messages.contains(QStringLiteral("colorization network failed")),
                 qPrintable(messages.messages().join('|')));
    }

    void unhandledFormat()
    {
        TestSupport::MessageCatcher messages;
        QImage photo(16, 16, QImage::Format_RGB16);
        photo.fill(Qt::gray);
        QVERIFY(Colorize::colorize(photo).isNull());
        const QStringList all = messages.messages();
        // Exactly two messages in this order: the conversion rejects the format, whose enum value
        // is 7, and then colorize reports that it has no image.
        QCOMPARE(all.size(), 2);
        QVERIFY(all[0].contains(QLatin1String("format not handled in switch: 7")));
        QVERIFY(all[1].contains(QLatin1String("Can't read image from file: ")));
    }

    // The conversion between QImage and cv::Mat.
    void conversions()
    {
        QImage red(3, 1, QImage::Format_RGB888);
        red.fill(QColor(255, 0, 0));
        const cv::Mat m = qImageToCvMat(red, true);
        QCOMPARE(m.type(), CV_8UC3);
        // OpenCV keeps blue first, so pure red is stored as 0, 0, 255. The way back has to swap
        // the channels again.
        QCOMPARE(int(m.data[0]), 0);
        QCOMPARE(int(m.data[1]), 0);
        QCOMPARE(int(m.data[2]), 255);
        QCOMPARE(cvMatToQImage(m), red);

        QImage rgb32(4, 2, QImage::Format_RGB32);
        rgb32.fill(QColor(1, 2, 3));
        // RGB32 uses four bytes per pixel, but the unused one is dropped in the conversion.
        QCOMPARE(qImageToCvMat(rgb32, true).channels(), 3);

        QImage argb(4, 2, QImage::Format_ARGB32);
        argb.fill(QColor(10, 20, 30));
        // With false the matrix uses the image's own memory: clearing a matrix element clears the
        // pixel. Such a matrix is valid only as long as the image's buffer.
        cv::Mat shared = qImageToCvMat(argb, false);
        shared.at<cv::Vec4b>(0, 0) = cv::Vec4b(0, 0, 0, 0);
        QCOMPARE(argb.pixel(0, 0), 0u);
        cv::Mat owned = qImageToCvMat(argb, true);
        // at() takes row and column while pixel() takes x and y, so (0, 1) here is pixel(1, 0)
        // below. It keeps its value because the matrix has its own copy.
        owned.at<cv::Vec4b>(0, 1) = cv::Vec4b(0, 0, 0, 0);
        QVERIFY(argb.pixel(1, 0) != 0u);

        // 15 bytes per row, 16 per line.
        QImage odd = TestSupport::gradientImage(5, 4);
        QCOMPARE(cvMatToQImage(qImageToCvMat(odd, true)), odd);

        TestSupport::MessageCatcher messages;
        QVERIFY(qImageToCvMat(QImage(), true).empty());
        // A null image has format 0, and 5 in the message below is OpenCV's type code for
        // CV_32FC1. Both directions answer an unknown type with an empty result and a log line.
        QVERIFY(messages.contains(QStringLiteral("format not handled in switch: 0")));
        QVERIFY(cvMatToQImage(cv::Mat(2, 2, CV_32FC1)).isNull());
        QVERIFY(messages.contains(QStringLiteral("cv::Mat image type not handled in switch: 5")));
        QVERIFY(qImageToCvMat(QImage(2, 2, QImage::Format_Mono), true).empty());
    }
};

TESSARO_TEST_MAIN(TestColorize)
#include "tst_colorize.moc"
