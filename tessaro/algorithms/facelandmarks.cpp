#include "algorithms/facelandmarks.h"

#include <QFile>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/serialize.h>

struct FaceLandmarks::Model {
    dlib::shape_predictor predictor;
    dlib::frontal_face_detector detector;
};

FaceLandmarks::FaceLandmarks() : model(new Model) {}

FaceLandmarks::~FaceLandmarks() = default;

bool FaceLandmarks::loadPredictor(const QString &path, QString &error)
{
    try {
        dlib::deserialize(QFile::encodeName(path).toStdString()) >> model->predictor;
        return true;
    } catch (const dlib::serialization_error &e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    // A half-read model must not be used.
    model->predictor = dlib::shape_predictor();
    return false;
}

bool FaceLandmarks::loadDetector(QString &error)
{
    try {
        model->detector = dlib::get_frontal_face_detector();
        return true;
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    return false;
}

QVector<QPolygon> FaceLandmarks::detect(const QImage &grey, const std::atomic<bool> *cancel) const
{
    auto cancelled = [cancel] { return cancel && cancel->load(); };
    const QImage image = grey.convertToFormat(QImage::Format_Grayscale8);
    dlib::array2d<dlib::rgb_pixel> dimg(image.height(), image.width());
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            dimg[y][x] = dlib::rgb_pixel(line[x], line[x], line[x]);
    }
    // The detector keeps scratch state: detection on a copy leaves the shared model untouched.
    if (cancelled())
        return {};
    dlib::frontal_face_detector detector = model->detector;
    const std::vector<dlib::rectangle> rects = detector(dimg, 0.0);
    QVector<QPolygon> shapes;
    shapes.reserve(int(rects.size()));
    for (const dlib::rectangle &r : rects) {
        if (cancelled())
            return {};
        const dlib::full_object_detection shape = model->predictor(dimg, r);
        QPolygon points;
        points.reserve(int(shape.num_parts()));
        for (unsigned long i = 0; i < shape.num_parts(); ++i)
            points.append(QPoint(int(shape.part(i).x()), int(shape.part(i).y())));
        shapes.append(points);
    }
    return shapes;
}
