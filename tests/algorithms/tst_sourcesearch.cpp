// Where spot removal copies from, and what the healing brush may take patches from: no thin line
// or speck near the spot (a scratch, a hair, a fold, of either tone) reaches the spot.
#include "testsupport.h"

#include <QPainter>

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
        QImage line(photo.size(), QImage::Format_Grayscale8);
        line.fill(0);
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
        const QPoint shift = offset.toPoint();
        int copied = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x) {
                const QPoint q = target + shift + QPoint(x, y);
                QVERIFY(photo.rect().contains(q));
                if (mask.constScanLine(y)[x] && line.constScanLine(q.y())[q.x()])
                    ++copied;
            }
        QCOMPARE(copied, 0);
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
