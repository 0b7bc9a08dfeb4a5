#pragma once
// A synthetic upright face of 68 landmarks, drawn to scale on a W × H image.

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <cmath>

#include "presets/face.h"

namespace FaceFixture {

// Landmarks in pixels of a face whose jaw spans `width` pixels, left jaw end at `origin`.
inline QPolygonF pixelLandmarks(QPointF origin = QPointF(100, 170), double width = 200)
{
    const double k = width / 200.0;
    const auto at = [&](double x, double y) { return origin + QPointF(x * k, y * k); };
    QPolygonF p;
    for (int i = 0; i <= 16; ++i) {
        const double t = i / 16.0;
        p << at(100 - 100 * std::cos(M_PI * t), 150 * std::sin(M_PI * t));
    }
    for (int i = 0; i < 5; ++i)
        p << at(20 + i * 16, -20 - 8 * std::sin(M_PI * i / 4));
    for (int i = 0; i < 5; ++i)
        p << at(116 + i * 16, -20 - 8 * std::sin(M_PI * i / 4));
    for (int i = 0; i < 4; ++i)
        p << at(100, -5 + i * 18);
    for (int i = 0; i < 5; ++i)
        p << at(80 + i * 10, 60 + 4 * std::sin(M_PI * i / 4));
    const double eyeX[6] = {-20, -7, 7, 20, 7, -7};
    const double eyeY[6] = {0, -7, -7, 0, 7, 7};
    for (int i = 0; i < 6; ++i)
        p << at(52 + eyeX[i], 5 + eyeY[i]);
    for (int i = 0; i < 6; ++i)
        p << at(148 + eyeX[i], 5 + eyeY[i]);
    for (int i = 0; i < 12; ++i)
        p << at(100 - 35 * std::cos(2 * M_PI * i / 12), 100 - 15 * std::sin(2 * M_PI * i / 12));
    for (int i = 0; i < 8; ++i)
        p << at(100 - 25 * std::cos(2 * M_PI * i / 8), 100 - 5 * std::sin(2 * M_PI * i / 8));
    return p;
}

inline Face faceFromPixels(const QPolygonF &pixels, QSize size)
{
    Face face;
    for (const QPointF &p : pixels)
        face.landmarks << QPointF(p.x() / size.width(), p.y() / size.height());
    face.buildPartPolygons();
    return face;
}

// A skin-coloured photo with darker eyes, brows and lips where the landmarks put them.
inline QImage facePhoto(QSize size, const QPolygonF &pixels)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(QColor(60, 80, 110));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(214, 160, 130));
    QPolygonF jaw = pixels.mid(0, 17);
    // A forehead a little taller than the one the mask builder estimates.
    const double lineY = pixels.at(0).y();
    for (int i = 15; i >= 1; --i)
        jaw << QPointF(pixels.at(i).x(), lineY - 0.85 * (pixels.at(i).y() - lineY));
    painter.drawPolygon(jaw);
    painter.setBrush(QColor(40, 30, 25));
    painter.drawPolygon(pixels.mid(36, 6));
    painter.drawPolygon(pixels.mid(42, 6));
    painter.setBrush(QColor(170, 60, 70));
    painter.drawPolygon(pixels.mid(48, 12));
    painter.setBrush(QColor(235, 230, 215));
    painter.drawPolygon(pixels.mid(60, 8));
    return image;
}

} // namespace FaceFixture
