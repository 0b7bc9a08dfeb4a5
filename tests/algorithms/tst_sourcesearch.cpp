// Where spot removal copies from, and what the healing brush may take patches from: no thin line
// or speck near the spot (a scratch, a hair, a fold, of either tone) reaches the spot.
#include "testsupport.h"

#include <QPainter>

#include <array>
#include <cmath>
#include <functional>

#include "algorithms/spotremoval/sourcesearch.h"

namespace {

// A smooth photo with a little grain.
QImage plainPhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    quint32 seed = 4242;
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 29) - 4;
            row[3 * x] = uchar(std::clamp(110 + x / 4 + grain, 0, 255));
            row[3 * x + 1] = uchar(std::clamp(100 + y / 5 + grain, 0, 255));
            row[3 * x + 2] = uchar(std::clamp(90 + grain, 0, 255));
        }
    }
    return image;
}

QImage disc(int radius)
{
    QImage mask(2 * radius, 2 * radius, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(0, 0, 2 * radius, 2 * radius));
    return mask;
}

// Draws a line into the photo (tone added to every channel) and marks it, wider, in `where`.
void drawLine(QImage &photo, QImage &where, const QLineF &line, int width, int tone)
{
    QImage marks(photo.size(), QImage::Format_Grayscale8);
    marks.fill(0);
    {
        QPainter painter(&marks);
        painter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(line);
    }
    for (int y = 0; y < photo.height(); ++y) {
        uchar *row = photo.scanLine(y);
        for (int x = 0; x < photo.width(); ++x)
            if (marks.constScanLine(y)[x])
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = uchar(std::clamp(row[3 * x + c] + tone, 0, 255));
    }
    QPainter painter(&where);
    painter.setPen(QPen(Qt::white, width + 4, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(line);
}

void drawSpeck(QImage &photo, QPoint centre, int radius, int tone)
{
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x)
            if (x * x + y * y <= radius * radius) {
                uchar *px = photo.scanLine(centre.y() + y) + 3 * (centre.x() + x);
                for (int c = 0; c < 3; ++c)
                    px[c] = uchar(std::clamp(px[c] + tone, 0, 255));
            }
}

// A brush's mask as the region tools paint it with full feather: solid to half the radius, then
// fading to nothing at the radius.
QImage softDisc(int radius)
{
    QImage mask(2 * radius, 2 * radius, QImage::Format_Grayscale8);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            const double d = std::hypot(x + 0.5 - radius, y + 0.5 - radius) / radius;
            mask.scanLine(y)[x] = uchar(std::clamp(int(std::lround(255 * (1 - d) / 0.5)), 0, 255));
        }
    return mask;
}

// The photo with a spot repaired as the render does it: the toned source under the mask.
QImage repaired(const QImage &photo, const QImage &mask, const QPoint &target, const QPoint &offset)
{
    QImage source = SpotSource::tonedSource(photo, QRect(target + offset, mask.size()), target, mask);
    source.setAlphaChannel(mask);
    QImage out = photo.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&out);
    painter.drawImage(target, source);
    return out;
}

// A map of marks of the photo's size with nothing marked yet (see drawLine).
QImage noMarks(const QImage &photo)
{
    QImage marks(photo.size(), QImage::Format_Grayscale8);
    marks.fill(0);
    return marks;
}

// How many pixels under the mask, placed at `target`, would copy a marked pixel from `offset`
// away; -1 when the source leaves the photo.
int copiedMarks(const QImage &mask, const QPoint &target, const QPoint &offset, const QImage &marks)
{
    int copied = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            const QPoint q = target + offset + QPoint(x, y);
            if (!marks.rect().contains(q))
                return -1;
            copied += mask.constScanLine(y)[x] && marks.constScanLine(q.y())[q.x()];
        }
    return copied;
}

// Mean grey of `image` over the pixels where `where` (a map of the image's size) says so.
double meanGrey(const QImage &image, const std::function<bool(int, int)> &where)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (where(x, y)) {
                sum += qGray(image.pixel(x, y));
                ++n;
            }
    return n ? sum / n : -1;
}

} // namespace

class TestSourceSearch : public QObject {
    Q_OBJECT

private slots:
    // A spot (dark, light or no speck) with a line across its usual source place, 22 pixels
    // from the spot's centre: the copy takes none of the line.
    void lineNearTheSpotIsNotCopied_data()
    {
        QTest::addColumn<int>("speck");
        QTest::addColumn<int>("lineWidth");
        QTest::addColumn<int>("lineTone");
        QTest::newRow("dark speck, light scratch") << -70 << 2 << 70;
        QTest::newRow("dark speck, dark hair") << -70 << 1 << -60;
        QTest::newRow("light speck, dark fold") << 80 << 3 << -50;
        QTest::newRow("light speck, light hair") << 80 << 1 << 60;
        QTest::newRow("clean spot, dark hair") << 0 << 1 << -60;
        QTest::newRow("no line keeps the usual place") << -70 << 0 << 0;
    }
    void lineNearTheSpotIsNotCopied()
    {
        QFETCH(int, speck);
        QFETCH(int, lineWidth);
        QFETCH(int, lineTone);
        QImage photo = plainPhoto(220, 180);
        QImage line = noMarks(photo);
        const int radius = 8;
        const QImage mask = disc(radius);
        const QPoint target(80, 70);
        const QPoint centre = target + QPoint(radius, radius);
        const QPointF preferred(2 * radius, 2 * radius);
        if (speck)
            drawSpeck(photo, centre, 3, speck);
        // Across the usual source place, at right angles to the way to it.
        const QPointF there = QPointF(centre) + preferred;
        if (lineWidth)
            drawLine(photo, line, QLineF(there + QPointF(-70, 70), there + QPointF(70, -70)), lineWidth, lineTone);

        const QPointF offset = SpotSource::chooseOffset(photo, mask, target, preferred, radius);
        QCOMPARE(copiedMarks(mask, target, offset.toPoint(), line), 0);
        if (!lineWidth)
            QCOMPARE(offset, preferred);
    }

    // A busy texture with sharp features all over (small cells whose colours wrap around every
    // 37 pixels) is the photo's own, not damage: the usual place keeps its texture edge although
    // the spot's rim happens to hold none, and the source does not wander off.
    void busyTextureKeepsTheUsualPlace()
    {
        QImage photo(800, 400, QImage::Format_RGB888);
        for (int y = 0; y < photo.height(); ++y) {
            uchar *row = photo.scanLine(y);
            for (int x = 0; x < photo.width(); ++x) {
                const bool cell = ((x / 3) + (y / 5)) % 2 == 0;
                row[3 * x] = uchar(cell ? (x * 7) % 256 : x * 255 / 1599);
                row[3 * x + 1] = uchar(cell ? 40 + (y * 3) % 200 : y * 255 / 1199);
                row[3 * x + 2] = uchar(cell ? 90 : (x + y) * 7 % 256);
            }
        }
        const int radius = 8;
        const QImage mask = disc(radius);
        const QPoint target(592, 142);
        const QPointF preferred(-2 * radius, 2 * radius);
        const SpotSource::Judgement there = SpotSource::judge(photo, mask, target, preferred.toPoint(), radius);
        QVERIFY(there.valid);
        QVERIFY2(there.lines > 0.02 && there.rimLines == 0.0,
                 qPrintable(QStringLiteral("%1 %2").arg(there.lines).arg(there.rimLines)));
        QVERIFY2(there.areaLines > there.lines, qPrintable(QString::number(there.areaLines)));
        QCOMPARE(SpotSource::chooseOffset(photo, mask, target, preferred, radius), preferred);
    }

    // A light speck beside a light scratch that crosses the brush's soft edge, and a second
    // scratch across the usual source place: the repair brings no piece of the second scratch
    // and carries the first one on through the spot, without a gap. The scratches run upright,
    // and at slants that lie between the directions of the rings of candidates around a spot:
    // there no ring candidate carries the first scratch on where it runs.
    void speckBesideAScratch_data()
    {
        QTest::addColumn<double>("slope"); // of the scratches, x per y
        QTest::newRow("upright scratches") << 0.0;
        QTest::newRow("leaning scratches") << 0.3;
        QTest::newRow("scratches at 11 degrees") << 0.2;
        QTest::newRow("scratches at 22 degrees the other way") << -0.4;
    }
    void speckBesideAScratch()
    {
        QFETCH(double, slope);
        QImage photo = plainPhoto(220, 180);
        const QImage plain = photo.copy();
        QImage first = noMarks(photo), second = noMarks(photo);
        const int radius = 8;
        const QImage mask = softDisc(radius);
        const QPoint target(80, 70);
        const QPoint centre = target + QPoint(radius, radius);
        const QPointF preferred(2 * radius, 2 * radius);
        drawSpeck(photo, centre, 2, 80);
        const auto scratch = [&](QImage &marks, double x) {
            const QPointF at(centre.x() + x, centre.y());
            drawLine(photo, marks, QLineF(at + QPointF(-100 * slope, -100), at + QPointF(100 * slope, 100)), 2, 70);
        };
        scratch(first, 0.75 * radius);
        scratch(second, 2.0 * radius);
        const QImage clean = photo.copy();

        const QPoint offset = SpotSource::chooseOffset(photo, mask, target, preferred, radius).toPoint();
        const QImage out = repaired(photo, mask, target, offset);
        // No pixel of the second scratch is copied.
        QCOMPARE(copiedMarks(mask, target, offset, second), 0);
        // The first scratch's own pixels under the mask: as light after the repair as before, not
        // broken off (a source that misses it by a pixel or two puts plain photo there and the
        // scratch beside it).
        const auto maskAt = [&](int x, int y) {
            const QPoint p = QPoint(x, y) - target;
            return QRect(QPoint(), mask.size()).contains(p) ? int(mask.constScanLine(p.y())[p.x()]) : 0;
        };
        const auto lineInSpot = [&](int x, int y) {
            return maskAt(x, y) > 0 && clean.pixel(x, y) != plain.pixel(x, y) && first.pixelColor(x, y).value()
                && !second.pixelColor(x, y).value() && std::hypot(x - centre.x(), y - centre.y()) > 3;
        };
        int onLine = 0, broken = 0;
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                if (lineInSpot(x, y)) {
                    ++onLine;
                    // The scratch lost more than a third of its lift over the plain photo.
                    const int lift = qGray(clean.pixel(x, y)) - qGray(plain.pixel(x, y));
                    broken += qGray(out.pixel(x, y)) - qGray(plain.pixel(x, y)) < lift * 2 / 3;
                }
        QVERIFY(onLine > 0);
        QVERIFY2(broken * 5 <= onLine, qPrintable(QStringLiteral("%1 of the scratch's %2 pixels in the spot lost "
                                                                 "their light (source offset %3, %4)")
                                                      .arg(broken).arg(onLine).arg(offset.x()).arg(offset.y())));
        // The speck is gone.
        const int speck = qGray(out.pixel(centre)), unspoilt = qGray(plain.pixel(centre));
        QVERIFY2(std::abs(speck - unspoilt) < 20, qPrintable(QStringLiteral("%1 against %2").arg(speck).arg(unspoilt)));
    }

    // A light speck in a shadow near its edge: the repaired spot is as dark as the shadow around
    // it, both where the search puts the source and where the user drags it to, out of the
    // shadow.
    void speckInAShadowKeepsItsTone_data()
    {
        QTest::addColumn<bool>("dragged");
        QTest::newRow("source as found") << false;
        QTest::newRow("source dragged into the light") << true;
    }
    void speckInAShadowKeepsItsTone()
    {
        QFETCH(bool, dragged);
        QImage photo = plainPhoto(220, 180);
        // The shadow: left of x = 100, 60 levels darker, with a soft edge.
        for (int y = 0; y < photo.height(); ++y) {
            uchar *row = photo.scanLine(y);
            for (int x = 0; x < photo.width(); ++x) {
                const int dim = int(60 * std::clamp((104 - x) / 8.0, 0.0, 1.0));
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = uchar(std::max(0, row[3 * x + c] - dim));
            }
        }
        const int radius = 10;
        const QImage mask = softDisc(radius);
        const QPoint target(72, 80);
        const QPoint centre = target + QPoint(radius, radius);
        drawSpeck(photo, centre, 3, 90);
        const QPointF preferred(2 * radius, -2 * radius);
        const QPoint offset = dragged ? QPoint(50, 0)
                                      : SpotSource::chooseOffset(photo, mask, target, preferred, radius).toPoint();
        const QImage out = repaired(photo, mask, target, offset);
        // The solid part of the spot against the ring just around it.
        const auto core = [&](int x, int y) { return std::hypot(x - centre.x(), y - centre.y()) <= radius / 2.0; };
        const auto around = [&](int x, int y) {
            const double d = std::hypot(x - centre.x(), y - centre.y());
            return d > radius + 1 && d <= radius + 5 && x < 96;
        };
        const double spot = meanGrey(out, core), surroundings = meanGrey(photo, around);
        QVERIFY2(std::abs(spot - surroundings) < 6,
                 qPrintable(QStringLiteral("spot %1, surroundings %2").arg(spot).arg(surroundings)));
    }

    // Where source and target have the same tone (the grain aside) nothing is shifted.
    void sameToneIsNotShifted()
    {
        const QImage photo = plainPhoto(120, 100);
        const QImage mask = softDisc(8);
        const auto shift = SpotSource::toneShift(photo, mask, QPoint(40, 40), QPoint(44, 40));
        QCOMPARE(shift, (std::array<int, 3>{0, 0, 0}));
        const QImage same = SpotSource::tonedSource(photo, QRect(QPoint(44, 40), mask.size()), QPoint(40, 40), mask);
        QCOMPARE(same.pixel(3, 8), photo.pixel(47, 48));
        // Outside the picture the source stays transparent.
        const QImage edge = SpotSource::tonedSource(photo, QRect(QPoint(112, 40), mask.size()), QPoint(40, 40), mask);
        QCOMPARE(qAlpha(edge.pixel(15, 8)), 0);
        QCOMPARE(qAlpha(edge.pixel(0, 8)), 255);
    }

    // The healing brush's exclusions: the lines around a stroke, not the stroke, not the grain.
    void defectsAroundAStroke()
    {
        QImage photo = plainPhoto(120, 100);
        QImage line(photo.size(), QImage::Format_Grayscale8);
        line.fill(0);
        drawLine(photo, line, QLineF(10, 90, 110, 10), 3, -50);
        drawSpeck(photo, QPoint(30, 30), 3, 80);
        QImage stroke(photo.size(), QImage::Format_Grayscale8);
        stroke.fill(0);
        {
            QPainter painter(&stroke);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawEllipse(QPointF(30, 30), 6, 6);
        }
        const QImage found = SpotSource::defects(photo, stroke, 200);
        QCOMPARE(found.size(), photo.size());
        int onLine = 0, lineFound = 0, elsewhere = 0, inStroke = 0;
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x) {
                const bool flagged = found.constScanLine(y)[x] != 0;
                const bool core = line.constScanLine(y)[x] != 0;
                if (stroke.constScanLine(y)[x])
                    inStroke += flagged;
                else if (core) {
                    ++onLine;
                    lineFound += flagged;
                } else {
                    elsewhere += flagged;
                }
            }
        QCOMPARE(inStroke, 0);
        // Most of the widened marks (all of the line itself) are found, and next to nothing of
        // the grain.
        QVERIFY2(lineFound > onLine / 2, qPrintable(QStringLiteral("%1 of %2").arg(lineFound).arg(onLine)));
        QVERIFY2(elsewhere < photo.width() * photo.height() / 100, qPrintable(QString::number(elsewhere)));

        // Nothing beyond the reach.
        const QImage near = SpotSource::defects(photo, stroke, 40);
        int beyond = 0, close = 0;
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                if (near.constScanLine(y)[x]) {
                    const bool inReach = QLineF(QPointF(30, 30), QPointF(x, y)).length() <= 6 + 40 + 2;
                    beyond += !inReach;
                    close += inReach;
                }
        QCOMPARE(beyond, 0);
        QVERIFY(close > 0);
    }
};

TESSARO_TEST_MAIN(TestSourceSearch)
#include "tst_sourcesearch.moc"
