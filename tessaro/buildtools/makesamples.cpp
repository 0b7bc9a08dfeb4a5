// Writes the sample photos the guided tour opens: "sample.jpg" and "sample_ru.jpg" in the folder
// given. The picture is drawn here (a faded landscape print), so nothing is taken from elsewhere.

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>

namespace {
// Paints the landscape back to front, then ages it pixel by pixel in place, so the grain and sepia
// cover everything drawn before. The scratches come last and keep their own pale colour.
QImage drawSample()
{
    const int w = 1200, h = 800;
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient ends at 60 % of the height (y = 480); below that the fill keeps the last
    // colour.
    QLinearGradient sky(0, 0, 0, h * 0.6);
    sky.setColorAt(0, QColor(150, 178, 196));
    sky.setColorAt(1, QColor(226, 214, 186));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(246, 226, 170));
    painter.drawEllipse(QPointF(880, 190), 60, 60);

    const QColor hills[] = {QColor(120, 132, 118), QColor(92, 108, 84), QColor(70, 84, 62)};
    // Far hills first, since each nearer layer paints over the one behind. The mean heights are y
    // = 360, 456 and 552, with waves of 40 pixels either way.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath path;
        path.moveTo(0, h);
        for (int x = 0; x <= w; x += 20)
            path.lineTo(x, h * (0.45 + 0.12 * layer) + 40 * std::sin(x / (140.0 + 60 * layer) + layer * 1.7));
        path.lineTo(w, h);
        painter.setBrush(hills[layer]);
        painter.drawPath(path);
    }
    painter.setBrush(QColor(96, 70, 52));
    painter.drawRect(QRectF(300, 470, 16, 120));
    painter.setBrush(QColor(60, 86, 56));
    painter.drawEllipse(QPointF(308, 450), 60, 70);
    // The painter has to let go of the image before the loop below writes its scan lines directly.
    painter.end();

    // Age the print: a sepia cast, faded contrast, grain and a few scratches.
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QColor c(line[x]);
            const double grey = 0.3 * c.red() + 0.59 * c.green() + 0.11 * c.blue();
            // Lifts black to about 60 and lowers white to about 238, plus grain of −8 to 8. White
            // can reach 246.5, and times 1.08 that is 266, hence the clamping.
            const double faded = 60 + grey * 0.7 + (random.bounded(17) - 8);
            line[x] = qRgb(qBound(0, int(faded * 1.08), 255), qBound(0, int(faded * 0.98), 255),
                           qBound(0, int(faded * 0.82), 255));
        }
    }
    QPainter scratches(&image);
    scratches.setRenderHint(QPainter::Antialiasing);
    scratches.setPen(QPen(QColor(235, 228, 210), 1.5));
    for (int i = 0; i < 6; ++i) {
        const double x = 100 + random.bounded(1000);
        scratches.drawLine(QPointF(x, random.bounded(200)), QPointF(x + random.bounded(60) - 30, 400 + random.bounded(400)));
    }
    return image;
}
} // namespace

int main(int argc, char *argv[])
{
    // Qt chooses its platform plugin while the application object is constructed, so this must
    // come first; it lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: makesamples <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path()))
        return 1;
    const QImage sample = drawSample();
    // Both names get the same picture. The first failed save ends the run, leaving a file already
    // written in place.
    for (const char *name : {"sample.jpg", "sample_ru.jpg"}) {
        if (!sample.save(folder.filePath(QString::fromLatin1(name)), "JPG", 90)) {
            std::fprintf(stderr, "makesamples: can't write %s\n", name);
            return 1;
        }
    }
    return 0;
}
