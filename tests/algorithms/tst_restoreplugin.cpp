#include "testsupport.h"

#include <cstring>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "algorithms/restorelib.h"
#include "restore/restoremodel.h"

namespace {

QString appModels()
{
    return QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0) +
           QStringLiteral("/models");
}

// A smooth picture: two gradients and a few soft discs.
QImage cleanPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            line[3 * x] = uchar(60 + 120 * x / width);
            line[3 * x + 1] = uchar(80 + 100 * y / height);
            line[3 * x + 2] = uchar(120 + 60 * (x + y) / (width + height));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 4; ++i) {
        QRadialGradient g(QPointF(150 + 160 * i, 200 + 50 * i), 90);
        g.setColorAt(0, QColor(200, 150 - 20 * i, 100));
        g.setColorAt(1, QColor(200, 150 - 20 * i, 100, 0));
        painter.fillRect(image.rect(), g);
    }
    return image;
}

// A grey scan of a smooth wave (120 ± 30) with a grain of ± 4 levels.
QImage greyWave(int width, int height)
{
    QImage clean(width, height, QImage::Format_RGB888);
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y) {
        uchar *line = clean.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int v = qBound(0, qRound(120 + 30 * std::sin(x / 23.0) * std::cos(y / 17.0)) + int(random.bounded(9)) - 4, 255);
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = uchar(v);
        }
    }
    return clean;
}

// A flat grey picture and two empty Grayscale8 masks of its size (what the test draws, and what
// it measures on).
struct Flat {
    QImage picture, first, second;
};

Flat flatPicture(int width, int height, int ground)
{
    Flat flat{QImage(width, height, QImage::Format_RGB888), QImage(width, height, QImage::Format_Grayscale8),
              QImage(width, height, QImage::Format_Grayscale8)};
    flat.picture.fill(QColor(ground, ground, ground));
    flat.first.fill(0);
    flat.second.fill(0);
    return flat;
}

// Draws each shape twice: on the picture in its colour, and in white on the mask of the damage.
class DamagePainter {
public:
    DamagePainter(QImage &picture, QImage &mask, bool antialiased = true)
        : onPicture(&picture), onMask(&mask)
    {
        onPicture.setRenderHint(QPainter::Antialiasing, antialiased);
        onMask.setRenderHint(QPainter::Antialiasing, antialiased);
    }

    void line(QPointF a, QPointF b, const QColor &colour, double width, Qt::PenCapStyle cap = Qt::SquareCap)
    {
        for (QPainter *p : {&onPicture, &onMask}) {
            p->setPen(QPen(p == &onPicture ? colour : QColor(Qt::white), width, Qt::SolidLine, cap));
            p->drawLine(a, b);
        }
    }

    void stroke(const QPainterPath &path, const QColor &colour, double width, Qt::PenCapStyle cap)
    {
        for (QPainter *p : {&onPicture, &onMask}) {
            p->setPen(QPen(p == &onPicture ? colour : QColor(Qt::white), width, Qt::SolidLine, cap));
            p->setBrush(Qt::NoBrush);
            p->drawPath(path);
        }
    }

    void disc(QPointF at, double radius, const QColor &colour)
    {
        for (QPainter *p : {&onPicture, &onMask}) {
            p->setPen(Qt::NoPen);
            p->setBrush(p == &onPicture ? colour : QColor(Qt::white));
            p->drawEllipse(at, radius, radius);
        }
    }

    // Dust out of focus: opaque to 55 % of the radius, gone at 130 %; the mask holds the radius.
    void softDisc(QPointF at, double radius, const QColor &colour)
    {
        QRadialGradient fade(at, 1.3 * radius);
        fade.setColorAt(0, colour);
        fade.setColorAt(0.55, colour);
        fade.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 0));
        onPicture.setPen(Qt::NoPen);
        onPicture.setBrush(fade);
        onPicture.drawEllipse(at, 1.3 * radius, 1.3 * radius);
        onMask.setPen(Qt::NoPen);
        onMask.setBrush(QColor(Qt::white));
        onMask.drawEllipse(at, radius, radius);
    }

private:
    QPainter onPicture, onMask;
};

struct Damage {
    QImage image;
    QImage mask; // Grayscale8: 255 where scratches and dust were drawn
};

Damage damage(const QImage &clean)
{
    Damage d{clean.copy(), QImage(clean.size(), QImage::Format_Grayscale8)};
    d.mask.fill(0);
    QRandomGenerator random(7);
    {
        DamagePainter painter(d.image, d.mask, false);
        painter.line({30, 40}, {700, 560}, QColor(250, 250, 245), 2);
        painter.line({100, 500}, {760, 60}, QColor(245, 245, 240), 2);
        painter.line({400, 0}, {420, 599}, QColor(15, 15, 15), 2);
        painter.line({0, 300}, {799, 320}, QColor(240, 240, 240), 2);
        for (int i = 0; i < 60; ++i) {
            const QPointF at(random.bounded(790) + 5, random.bounded(590) + 5);
            painter.disc(at, 1.5, (i % 2) ? QColor(250, 250, 250) : QColor(10, 10, 10));
        }
    }
    // Film grain.
    for (int y = 0; y < d.image.height(); ++y) {
        uchar *row = d.image.scanLine(y);
        for (int x = 0; x < d.image.width() * 3; ++x) {
            const double noise = (random.generateDouble() + random.generateDouble() +
                                  random.generateDouble() - 1.5) * 16.0;
            row[x] = uchar(qBound(0, int(row[x] + noise), 255));
        }
    }
    return d;
}

// Mean absolute channel error against the clean picture, inside and outside the mask.
QPair<double, double> errors(const QImage &picture, const QImage &clean, const QImage &mask)
{
    const QImage p = picture.convertToFormat(QImage::Format_RGB888);
    double inside = 0, outside = 0;
    qint64 nIn = 0, nOut = 0;
    for (int y = 0; y < p.height(); ++y) {
        const uchar *a = p.constScanLine(y);
        const uchar *b = clean.constScanLine(y);
        const uchar *m = mask.constScanLine(y);
        for (int x = 0; x < p.width(); ++x) {
            double e = 0;
            for (int c = 0; c < 3; ++c)
                e += std::abs(int(a[3 * x + c]) - int(b[3 * x + c]));
            if (m[x] > 127) {
                inside += e;
                ++nIn;
            } else {
                outside += e;
                ++nOut;
            }
        }
    }
    return {inside / nIn, outside / nOut};
}

// Grayscale8: 255 wherever `picture` differs from `clean` (both RGB888) outside `inside`: the
// rim of what was drawn on it, however faint.
QImage drawnBeyond(const QImage &picture, const QImage &clean, const QImage &inside)
{
    QImage mask(picture.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < picture.height(); ++y) {
        const uchar *a = picture.constScanLine(y), *b = clean.constScanLine(y), *in = inside.constScanLine(y);
        uchar *m = mask.scanLine(y);
        for (int x = 0; x < picture.width(); ++x)
            m[x] = !in[x] && std::memcmp(a + 3 * x, b + 3 * x, 3) ? 255 : 0;
    }
    return mask;
}

// Restores `picture`: what belongs to the photo (`kept`) changes by at most `limit` levels on
// average, and the damage (`damage`) loses three quarters of its error against `clean`.
void keptAndRepaired(const QImage &picture, const QImage &clean, const QImage &kept, double limit,
                     const QImage &damage, const QString &keptName, const QString &damageName)
{
    const QImage restored = RestoreLib::restore(picture).convertToFormat(QImage::Format_RGB888);
    QCOMPARE(restored.size(), picture.size());
    const auto change = errors(restored, clean, kept);
    const auto damaged = errors(picture, clean, damage), repaired = errors(restored, clean, damage);
    const QString report = QStringLiteral("%1 changed by %2; %3 %4 → %5")
                               .arg(keptName).arg(change.first).arg(damageName).arg(damaged.first).arg(repaired.first);
    qInfo().noquote() << report;
    QVERIFY2(change.first <= limit, qPrintable(report));
    QVERIFY2(repaired.first <= 0.25 * damaged.first, qPrintable(report));
}

// The place of speck `i` of 36 on a 6 × 6 grid (60 × 50 px cells, times `scale`), off the pixel
// grid by a varying fraction, as dust falls.
QPointF gridPlace(int i, double scale = 1)
{
    return QPointF((60 * scale + 0.3) + 60 * scale * (i % 6) + 0.1 * (i % 5),
                   (50 * scale + 0.6) + 50 * scale * (i / 6) + 0.13 * (i % 7));
}

// `picture`, `clean` with the damage `mask` drawn on it, restored (into `restored` if given): at
// most `left` of the damage's error stays, and the rest of the photo comes no further from `clean`.
void expectRepaired(const QImage &picture, const QImage &clean, const QImage &mask, const QString &what,
                    double left, QImage *restored = nullptr)
{
    const QImage result = RestoreLib::restore(picture).convertToFormat(QImage::Format_RGB888);
    QCOMPARE(result.size(), picture.size());
    const auto damaged = errors(picture, clean, mask), repaired = errors(result, clean, mask);
    const QString report = QStringLiteral("%1 %2 → %3, elsewhere %4 → %5")
                               .arg(what).arg(damaged.first).arg(repaired.first).arg(damaged.second).arg(repaired.second);
    qInfo().noquote() << report;
    QVERIFY2(repaired.first <= left * damaged.first, qPrintable(report));
    QVERIFY2(repaired.second <= damaged.second + 0.05, qPrintable(report));
    if (restored)
        *restored = result;
}

} // namespace

class TestRestorePlugin : public QObject {
    Q_OBJECT

    QString previous;

private slots:
    void initTestCase()
    {
        qputenv("OPENCV_LOG_LEVEL", "SILENT");
        previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        setPluginsFolder(QStringLiteral(TEST_BIN_DIR "/plugins"));
    }

    void cleanupTestCase()
    {
        setPluginsFolder(QString());
        QDir::setCurrent(previous);
    }

    void init() { QDir(appModels()).removeRecursively(); }

    void scratchesAndNoiseAreRemoved()
    {
        const QImage clean = cleanPicture(800, 600);
        const Damage d = damage(clean);
        const QImage restored = RestoreLib::restore(d.image);
        QCOMPARE(restored.size(), QSize(800, 600));

        const auto before = errors(d.image, clean, d.mask);
        const auto after = errors(restored, clean, d.mask);
        const QString report = QStringLiteral("scratches %1 → %2, elsewhere %3 → %4")
                                   .arg(before.first).arg(after.first).arg(before.second).arg(after.second);
        qInfo().noquote() << report;
        QVERIFY2(after.first <= 0.3 * before.first, qPrintable(report));
        QVERIFY2(after.second < before.second, qPrintable(report));
    }

    // Nothing to repair and no noise: the photo comes back as it was, not smoothed.
    void cleanPictureIsLeftAlone()
    {
        const QImage clean = cleanPicture(800, 600);
        const QImage restored = RestoreLib::restore(clean).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(restored.size(), clean.size());
        int changed = 0;
        for (int y = 0; y < clean.height(); ++y) {
            const uchar *a = clean.constScanLine(y), *b = restored.constScanLine(y);
            for (int x = 0; x < clean.width() * 3; ++x)
                changed += a[x] != b[x] ? 1 : 0;
        }
        QVERIFY2(changed <= clean.width() * clean.height() * 3 / 1000, qPrintable(QString::number(changed)));
    }

    // Light damage is only darkened and dark damage only brightened, nothing away from the
    // damage moves, and hard straight edges (one side light, the other dark) are no scratches.
    void repairOnlyTowardTheSurroundings_data()
    {
        QTest::addColumn<int>("shade");     // of the damage; -1: no damage
        QTest::addColumn<bool>("edges");    // hard straight edges across the picture
        QTest::newRow("light damage") << 245 << false;
        QTest::newRow("dark damage") << 12 << false;
        QTest::newRow("edges only") << -1 << true;
        QTest::newRow("light damage by edges") << 245 << true;
    }

    void repairOnlyTowardTheSurroundings()
    {
        QFETCH(int, shade);
        QFETCH(bool, edges);
        QImage picture = cleanPicture(640, 480);
        if (edges) {
            QPainter painter(&picture);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(30, 30, 35));
            painter.drawRect(QRect(0, 0, 200, 480));
            painter.drawPolygon(QPolygon({QPoint(640, 100), QPoint(380, 480), QPoint(640, 480)}));
        }
        const QImage clean = picture.copy();
        QImage mask(picture.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        if (shade >= 0) {
            DamagePainter painter(picture, mask);
            const QColor c(shade, shade, shade);
            painter.line({20, 30}, {600, 420}, c, 2);
            painter.line({300, 10}, {330, 470}, c, 1);
            painter.line({60, 400}, {110, 370}, c, 1.5);
            for (int i = 0; i < 12; ++i)
                painter.disc(QPointF(250 + 30 * (i % 4), 80 + 90 * (i / 4)), 1.5, c);
        }
        const QImage restored = RestoreLib::restore(picture).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(restored.size(), picture.size());

        // Pixels within 3 px of the damage may change, and only toward the surroundings.
        QImage near = mask.copy();
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                if (mask.constScanLine(y)[x])
                    for (int v = qMax(0, y - 3); v <= qMin(mask.height() - 1, y + 3); ++v)
                        for (int u = qMax(0, x - 3); u <= qMin(mask.width() - 1, x + 3); ++u)
                            near.scanLine(v)[u] = 255;
        int wrongWay = 0, farAway = 0;
        for (int y = 0; y < picture.height(); ++y) {
            const uchar *before = picture.constScanLine(y), *after = restored.constScanLine(y);
            for (int x = 0; x < picture.width() * 3; ++x) {
                if (before[x] == after[x])
                    continue;
                if (!near.constScanLine(y)[x / 3])
                    ++farAway;
                else if (shade > 128 ? after[x] > before[x] : after[x] < before[x])
                    ++wrongWay;
            }
        }
        QCOMPARE(wrongWay, 0);
        QCOMPARE(farAway, 0);
        if (shade >= 0) {
            const auto damaged = errors(picture, clean, mask), repaired = errors(restored, clean, mask);
            QVERIFY2(repaired.first <= 0.3 * damaged.first,
                     qPrintable(QStringLiteral("%1 → %2").arg(damaged.first).arg(repaired.first)));
        }
    }

    // A model that widens the damage before it is filled: where a light scratch crosses a dark
    // one beside a dark speck, the dark scratch stays dark damage when what lies next to the speck
    // is filled again, and comes back to the ground rather than staying a little darker.
    void widenedDamageKeepsItsDirection()
    {
        QFile shipped(QStringLiteral("models/restoreModel.dat"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        QByteArray model = shipped.readAll();
        QVERIFY(model.contains("dilate 0"));
        model.replace("dilate 0", "dilate 3");
        QVERIFY(QDir().mkpath(appModels()));
        QFile own(appModels() + QStringLiteral("/restoreModel.dat"));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write(model);
        own.close();
        Flat flat = flatPicture(400, 300, 128);
        {
            DamagePainter painter(flat.picture, flat.first, false);
            painter.line({150, 0}, {150, 299}, QColor(235, 235, 235), 2);
            painter.line({0, 150}, {399, 150}, QColor(25, 25, 25), 2);
            painter.disc({166, 164}, 11, QColor(25, 25, 25));
        }
        const QImage restored = RestoreLib::restore(flat.picture).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(restored.size(), flat.picture.size());
        int worst = 0;
        QPoint at;
        for (int y = 149; y <= 154; ++y)
            for (int x = 145; x <= 160; ++x)
                for (int c = 0; c < 3; ++c)
                    if (const int off = std::abs(restored.constScanLine(y)[3 * x + c] - 128); off > worst)
                        worst = off, at = QPoint(x, y);
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("%1 levels off the ground at %2, %3").arg(worst).arg(at.x()).arg(at.y())));
    }

    // Dust from a pixel to 25 across (beyond the detector's width, as on a large scan) is filled
    // whole, light or dark, hard- or soft-edged, on smooth ground, close to the texture of a photo,
    // on steep shading (the soft edge of something nearby on a large scan), where the photo's own
    // soft dots on the same shading stay, and where it touches a scratch.
    void specksAreFilled_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<int>("shade");
        QTest::addColumn<int>("gap");     // from the speck's edge to a textured patch; 0: none
        QTest::addColumn<int>("shading"); // amplitude of waves of shading across the ground
        QTest::addColumn<bool>("soft");   // the edge fades out over the outer part of the radius
        QTest::addColumn<bool>("scratch"); // each speck touches a scratch 2 px wide
        QTest::addColumn<int>("grain");    // amplitude of a wood grain the ground is made of; 0: none
        QTest::addColumn<int>("edge");     // 1: two flat areas meet across each speck; 2: a darker band of
                                           // the photo runs along each speck's top on orange; 3: each speck
                                           // lies in the corner of a lighter area; 4: slanting stripes of
                                           // red, pink and white; 5: each speck bulges from a band of
                                           // nearly its own tone into a ground far from it; 6: such a
                                           // band with a soft border that each speck touches; 7: one
                                           // whose wider soft border runs across each speck; 8: a band of a
                                           // tone between the speck's and the ground's that each speck
                                           // touches from the ground; 9: a narrow band of nearly its tone
                                           // whose lower border runs through each speck's middle, a ground
                                           // far from it below; 0: none of them
        QTest::newRow("small light specks") << 1.0 << 245 << 0 << 0 << false << false << 0 << 0;
        QTest::newRow("small dark specks") << 1.0 << 15 << 0 << 0 << false << false << 0 << 0;
        QTest::newRow("large light specks") << 2.5 << 240 << 0 << 0 << false << false << 0 << 0;
        QTest::newRow("large dark specks") << 2.5 << 20 << 0 << 0 << false << false << 0 << 0;
        QTest::newRow("small light specks by texture") << 1.0 << 245 << 4 << 0 << false << false << 0 << 0;
        QTest::newRow("large light specks by texture") << 2.5 << 240 << 4 << 0 << false << false << 0 << 0;
        QTest::newRow("large dark specks by texture") << 2.5 << 20 << 4 << 0 << false << false << 0 << 0;
        QTest::newRow("large light specks on shading") << 3.0 << 240 << 0 << 45 << false << false << 0 << 0;
        QTest::newRow("large dark specks on shading") << 3.0 << 20 << 0 << 45 << false << false << 0 << 0;
        QTest::newRow("large dark specks on shading by texture") << 3.0 << 20 << 4 << 45 << false << false << 0 << 0;
        QTest::newRow("widest light specks") << 3.4 << 240 << 0 << 0 << false << false << 0 << 0;
        QTest::newRow("widest dark specks") << 3.4 << 20 << 0 << 0 << false << false << 0 << 0;
        QTest::newRow("widest dark specks on shading") << 3.4 << 20 << 0 << 45 << false << false << 0 << 0;
        // Wider than the detector: dust, mould spots and holes on a large scan.
        QTest::newRow("9 px dark specks") << 4.5 << 20 << 0 << 0 << false << false << 0 << 0;
        QTest::newRow("13 px light specks") << 6.5 << 240 << 0 << 0 << false << false << 0 << 0;
        QTest::newRow("17 px dark specks by texture") << 8.5 << 20 << 4 << 0 << false << false << 0 << 0;
        QTest::newRow("25 px light specks") << 12.5 << 240 << 0 << 0 << false << false << 0 << 0;
        QTest::newRow("15 px soft dark specks") << 7.5 << 20 << 0 << 0 << true << false << 0 << 0;
        QTest::newRow("11 px dark specks touching a scratch") << 5.5 << 20 << 0 << 0 << false << true << 0 << 0;
        QTest::newRow("21 px soft light specks") << 10.5 << 240 << 0 << 0 << true << false << 0 << 0;
        QTest::newRow("25 px soft dark specks") << 12.5 << 20 << 0 << 0 << true << false << 0 << 0;
        QTest::newRow("19 px soft dark specks by texture") << 9.5 << 20 << 4 << 0 << true << false << 0 << 0;
        // Soft ones found on the reduced photo keep their soft edge in the rim next to them.
        QTest::newRow("11 px soft dark specks by texture") << 5.5 << 20 << 2 << 0 << true << false << 0 << 0;
        QTest::newRow("13 px soft light specks by texture") << 6.5 << 240 << 4 << 0 << true << false << 0 << 0;
        // White dust on a busy colour ground: its grain is nearly as rough as the speck stands
        // out, but nothing in it comes near the speck's tone.
        QTest::newRow("19 px light specks on wood grain") << 9.5 << 245 << 0 << 0 << false << false << 40 << 0;
        // Dust over an edge of the photo: a little darker than one side, far darker than the other.
        QTest::newRow("17 px dark specks across an edge") << 8.5 << 25 << 0 << 0 << false << false << 0 << 1;
        // Nearly as dark as the band it touches, far darker than the ground on its other side.
        QTest::newRow("15 px dark specks beside a darker band") << 7.5 << 20 << 0 << 0 << false << false << 0 << 2;
        // A step a few pixels off on two sides: the ring is darker farther out there, as around a
        // highlight, but next to the speck no lighter than the ground it lies on.
        QTest::newRow("17 px light specks in a corner") << 8.5 << 230 << 0 << 0 << false << false << 0 << 3;
        // Black dust on a flag's stripes: the luma holds them as strong texture, the brightest
        // channel hardly any.
        QTest::newRow("17 px dark specks on coloured stripes") << 8.5 << 20 << 0 << 0 << false << false << 0 << 4;
        // Black dust touching a dark area of nearly its tone: half its height runs on into it, and
        // only the part bulging into the ground beyond stands out.
        QTest::newRow("11 px dark specks bulging from a dark area") << 5.5 << 20 << 0 << 0 << false << false << 0 << 5;
        QTest::newRow("15 px dark specks bulging from a dark area") << 7.5 << 20 << 0 << 0 << false << false << 0 << 5;
        // White dust beside a white area, touching the blend of its soft border: only the ground
        // beyond stands out around it.
        QTest::newRow("10 px light specks touching a white area's soft edge") << 5.0 << 240 << 0 << 0 << false << false << 0 << 6;
        QTest::newRow("10 px light specks across a white area's soft edge") << 5.0 << 240 << 0 << 0 << false << false << 0 << 7;
        // Dust lying mostly on a ground far from its tone, over the edge of an area nearer it but
        // still far from it (white dust on black touching a grey plate): it stands whole from
        // neither at half its height.
        QTest::newRow("21 px light specks touching a grey area") << 10.5 << 240 << 0 << 0 << false << false << 0 << 8;
        QTest::newRow("21 px dark specks touching a grey area") << 10.5 << 15 << 0 << 0 << false << false << 0 << 8;
        // Dust across the border of a band of the photo only a little wider than itself: a ring
        // far enough out to hold a bulging speck reaches past the band's other border.
        QTest::newRow("8 px light specks across a light band's border") << 4.0 << 240 << 0 << 0 << false << false << 0 << 9;
        QTest::newRow("8 px dark specks across a dark band's border") << 4.0 << 20 << 0 << 0 << false << false << 0 << 9;
    }

    void specksAreFilled()
    {
        QFETCH(double, radius);
        QFETCH(int, shade);
        QFETCH(int, gap);
        QFETCH(int, shading);
        QFETCH(bool, soft);
        QFETCH(bool, scratch);
        QFETCH(int, grain);
        QFETCH(int, edge);
        // Wide specks on a larger photo, as they come on a large scan: 36 of them on the small
        // one would cover more of it than damage may.
        const int grow = radius > 4 ? 2 : 1;
        QImage clean = cleanPicture(480 * grow, 360 * grow);
        // Every pixel of the clean picture from its place.
        auto paint = [&clean](auto colourAt) {
            for (int y = 0; y < clean.height(); ++y) {
                uchar *line = clean.scanLine(y);
                for (int x = 0; x < clean.width(); ++x) {
                    const QRgb colour = colourAt(x, y);
                    line[3 * x] = uchar(qRed(colour));
                    line[3 * x + 1] = uchar(qGreen(colour));
                    line[3 * x + 2] = uchar(qBlue(colour));
                }
            }
        };
        if (grain) {
            // Brown wood: slanting bands about 40 px apart that wander, with light streaks.
            paint([grain](int x, int y) {
                const double t = 0.8 * x + 0.6 * y + 6.0 * std::sin(2 * M_PI * y / 90.0);
                const double band = std::sin(2 * M_PI * t / 40.0) + 0.4 * std::sin(2 * M_PI * t / 11.0);
                return qRgb(qBound(0, qRound(160 + grain * band), 255), qBound(0, qRound(100 + 0.7 * grain * band), 255),
                            qBound(0, qRound(55 + 0.4 * grain * band), 255));
            });
        }
        if (edge == 1) {
            // Bands 50 px high, alternately light and dark, whose borders run through the specks'
            // middles, slanting a little within each speck's cell.
            paint([](int x, int y) {
                const double along = 0.3 * (x - 60.3 - 60 * std::floor((x - 30) / 60.0));
                const bool light = int(std::floor((y - 50.6 - along) / 50.0)) % 2 == 0;
                return light ? qRgb(195, 185, 170) : qRgb(70, 62, 58);
            });
        }
        if (edge == 2) {
            // Orange ground with a dark brown band 16 px high whose lower border runs along the
            // specks' tops, slanting a little within each speck's cell.
            paint([radius](int x, int y) {
                const double centreX = 60.3 + 60 * std::floor((x - 30) / 60.0);
                const double row = std::floor((y - 25.6 + radius) / 50.0);
                const double top = 50.6 + 50 * row - radius + 0.2 * (x - centreX);
                const bool band = y < top && y >= top - 16;
                return band ? qRgb(95, 58, 30) : qRgb(205, 112, 40);
            });
        }
        if (edge == 3) {
            // Grey areas whose darker borders run 7 px beyond the specks' left and top edges.
            paint([radius](int x, int y) {
                const double dx = x + 0.5 - (60.3 + 60 * std::floor((x - 30) / 60.0));
                const double dy = y + 0.5 - (50.6 + 50 * std::floor((y - 25.6) / 50.0));
                const bool darker = dx < -radius - 7 || dy < -radius - 7;
                return darker ? qRgb(100, 100, 100) : qRgb(148, 148, 148);
            });
        }
        if (edge == 4) {
            // Stripes 12 px wide, red, pink and white in turn, slanting across the picture.
            static const QRgb stripe[3] = {qRgb(170, 20, 20), qRgb(220, 180, 180), qRgb(220, 220, 220)};
            paint([](int x, int y) { return stripe[int(std::floor((x + 0.3 * y) / 12.0)) % 3]; });
        }
        if (edge == 5 || edge == 8) {
            // Bands 25 px high of nearly the specks' tone over a ground far from it, alternately;
            // each band's lower border runs straight across, slanting a little, about a third of
            // the radius above the specks' middles. (8: bands between the two tones, their border
            // half the radius above.)
            const bool light = shade > 128, between = edge == 8;
            const QRgb band = between ? (light ? qRgb(170, 170, 170) : qRgb(75, 75, 75))
                                      : (light ? qRgb(245, 245, 245) : qRgb(42, 42, 42));
            const QRgb ground = between ? (light ? qRgb(30, 30, 30) : qRgb(185, 185, 185))
                                        : (light ? qRgb(95, 95, 95) : qRgb(175, 175, 175));
            paint([=](int x, int y) {
                const double border = 50.6 - (between ? 0.5 : 0.4) * radius + 0.01 * (x - 210);
                const double row = std::floor((y - border + 25) / 50.0);
                return y < border + 50 * row ? band : ground;
            });
        }
        if (edge == 6 || edge == 7) {
            // Bands 15 px high of nearly the specks' tone above a ground far from it; each band's
            // lower border fades into the ground over 6 px ending at the specks' tops (6), or over
            // 16 px whose middle runs 2 px above the specks' middles (7).
            const int band = shade > 128 ? 245 : 42, ground = shade > 128 ? 95 : 175;
            const double blend = edge == 6 ? 6 : 16, middle = edge == 6 ? radius + 3 : 2;
            paint([=](int x, int y) {
                const double border = 50.6 - middle + 0.01 * (x - 210);
                const double d = y + 0.5 - border - 50 * std::floor((y + 0.5 - border + 15) / 50.0);
                const int v = qRound(ground + (band - ground) * qBound(0.0, 0.5 - d / blend, 1.0));
                return qRgb(v, v, v);
            });
        }
        if (edge == 9) {
            // Bands 7 px high, slanting a little within each speck's cell, halfway between the
            // grounds above them.
            const int band = shade > 128 ? 215 : 45, below = shade > 128 ? 45 : 205, above = (band + below) / 2;
            paint([=](int x, int y) {
                const double centreX = 60.3 + 60 * std::floor((x - 30) / 60.0);
                const double border = 50.6 + 50 * std::floor((y - 25.6) / 50.0) + 0.05 * (x - centreX);
                const int v = y + 0.5 >= border ? below : y + 0.5 >= border - 7 ? band : above;
                return qRgb(v, v, v);
            });
        }
        if (shading) {
            // Waves of shading 60 px long, steepest where the specks fall (x = 60, 120 …); on
            // the opposite slopes the photo has soft dots of the specks' tone, which stay.
            for (int y = 0; y < clean.height(); ++y) {
                uchar *line = clean.scanLine(y);
                for (int x = 0; x < clean.width(); ++x) {
                    const int wave = qRound(shading * std::sin(2 * M_PI * x / 60.0));
                    for (int c = 0; c < 3; ++c)
                        line[3 * x + c] = uchar(qBound(0, line[3 * x + c] + wave, 255));
                }
            }
            for (int i = 0; i < 36; ++i) {
                const QPointF at(90.3 + 60 * (i % 6), 50.6 + 50 * (i / 6));
                for (int y = int(at.y()) - 5; y <= int(at.y()) + 5; ++y) {
                    uchar *line = clean.scanLine(y);
                    for (int x = int(at.x()) - 5; x <= int(at.x()) + 5; ++x) {
                        // Full up to a pixel from the middle, then down to the ground over three.
                        const double share = qBound(0.0, (4.0 - std::hypot(x + 0.5 - at.x(), y + 0.5 - at.y())) / 3.0, 1.0);
                        for (int c = 0; c < 3; ++c)
                            line[3 * x + c] = uchar(qRound(line[3 * x + c] + (shade - line[3 * x + c]) * share));
                    }
                }
            }
        }
        QRandomGenerator random(3);
        QVector<QPointF> specks;
        for (int i = 0; i < 36; ++i) {
            specks.push_back(gridPlace(i));
            if (!gap)
                continue;
            // A patch of fine texture to the left of the speck.
            const int right = int(specks.back().x() - radius) - gap;
            for (int y = int(specks.back().y()) - 8; y <= int(specks.back().y()) + 8; ++y) {
                uchar *line = clean.scanLine(y);
                for (int x = right - 12; x <= right; ++x)
                    for (int c = 0; c < 3; ++c)
                        line[3 * x + c] = uchar(qBound(0, line[3 * x + c] + random.bounded(-45, 46), 255));
            }
        }
        QImage picture = clean.copy();
        QImage mask(picture.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        {
            DamagePainter painter(picture, mask);
            for (const QPointF &at : specks)
                painter.disc(at, radius, QColor(shade, shade, shade));
            if (scratch) {
                // Down each column of specks, touching their right edges.
                for (int column = 0; column < 6; ++column) {
                    const double x = specks[column].x() + radius + 1.0;
                    painter.line({x, 10}, {x, 350}, QColor(shade, shade, shade), 2);
                }
            }
        }
        if (soft) {
            // The same specks faded out: opaque to 55 % of the radius, gone at 130 %.
            picture = clean.copy();
            mask.fill(0);
            DamagePainter painter(picture, mask);
            for (const QPointF &at : specks)
                painter.softDisc(at, radius, QColor(shade, shade, shade));
        }
        // Filled across or beside an edge (or stripes), a speck takes some of the side beyond the
        // edge along.
        QImage restored;
        expectRepaired(picture, clean, mask, QStringLiteral("on the specks"),
                       edge == 1 || edge == 2 || edge >= 4 ? 0.5 : 0.15, &restored);
        if (QTest::currentTestFailed())
            return;
        if (soft) {
            // The faded rim beyond the radius goes too: left beside the fill, it shows as a ring.
            const QImage rim = drawnBeyond(picture, clean, mask);
            const double before = errors(picture, clean, rim).first, after = errors(restored, clean, rim).first;
            const QString left = QStringLiteral("on the rims %1 → %2").arg(before).arg(after);
            qInfo().noquote() << left;
            QVERIFY2(after <= 0.1 * before, qPrintable(left));
        }
    }

    // Wide dust on a steady slope of the photo, as a speck lies on shading across a face or sky:
    // the fill takes the slope through it, not the ground beside it on the slope's lighter
    // (darker) side, where the photo with dust taken out by a disc sees it.
    void specksOnASlopeGoWhole_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<int>("shade");
        QTest::addColumn<bool>("soft");
        QTest::addColumn<double>("slope"); // levels per pixel
        QTest::newRow("13 px dark specks") << 6.5 << 20 << false << 2.0;
        QTest::newRow("17 px light specks") << 8.5 << 240 << false << 2.0;
        QTest::newRow("21 px soft dark specks") << 10.5 << 20 << true << 2.0;
        QTest::newRow("19 px soft light specks") << 9.5 << 240 << true << 1.5;
    }

    void specksOnASlopeGoWhole()
    {
        QFETCH(double, radius);
        QFETCH(int, shade);
        QFETCH(bool, soft);
        QFETCH(double, slope);
        // Ramps up and down, 60 px long, the specks in the middle of each.
        QImage clean(960, 720, QImage::Format_RGB888);
        for (int y = 0; y < clean.height(); ++y) {
            uchar *line = clean.scanLine(y);
            for (int x = 0; x < clean.width(); ++x) {
                const double u = (x + 0.5 - 30) / 120.0;
                const double v = 128 + 30 * slope * (4 * std::abs(u - std::floor(u + 0.5)) - 1);
                line[3 * x] = uchar(qRound(v + 10));
                line[3 * x + 1] = uchar(qRound(v));
                line[3 * x + 2] = uchar(qRound(v - 12));
            }
        }
        QImage picture = clean.copy(), mask(clean.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        {
            DamagePainter painter(picture, mask);
            for (int i = 0; i < 36; ++i) {
                const QPointF at(60.3 + 120 * (i % 6) + 0.1 * (i % 5), 60.6 + 100 * (i / 6) + 0.13 * (i % 7));
                if (soft)
                    painter.softDisc(at, radius, QColor(shade, shade, shade));
                else
                    painter.disc(at, radius, QColor(shade, shade, shade));
            }
        }
        expectRepaired(picture, clean, mask, QStringLiteral("on the specks"), 0.02);
    }

    // Soft dust a little way from a patch of coarse texture, which keeps its rim from growing to
    // the end of its fade, or on ripples of the ground (wood, cloth) that stand out beside it as
    // much as the end of its fade does: that end is filled too, and the fill draws little of the
    // dust's tone in from it over the middle.
    void softDustFadesOutWhole_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<int>("shade");
        QTest::addColumn<int>("gap");           // from the speck's edge to the texture; 0: none
        QTest::addColumn<int>("ripples");       // their height in red (less in green and blue); 0: none
        QTest::addColumn<double>("apart");      // the specks' grid, in cells of 60 × 50 px
        QTest::addColumn<double>("specksLeft"); // the share of the error that may stay on the specks
        QTest::addColumn<double>("rimsLeft");   // and on their rims
        QTest::newRow("15 px soft light dust 2 px from texture") << 7.5 << 240 << 2 << 0 << 1.0 << 0.02 << 0.08;
        // Far apart, as dust falls on a large scan: each speck is filled on its own.
        QTest::newRow("21 px soft light dust on ripples") << 10.5 << 240 << 0 << 35 << 2.0 << 0.04 << 0.25;
        QTest::newRow("23 px soft dark dust on ripples") << 11.5 << 20 << 0 << 35 << 2.0 << 0.06 << 0.3;
    }

    void softDustFadesOutWhole()
    {
        QFETCH(double, radius);
        QFETCH(int, shade);
        QFETCH(int, gap);
        QFETCH(int, ripples);
        QFETCH(double, apart);
        QFETCH(double, specksLeft);
        QFETCH(double, rimsLeft);
        QImage clean = cleanPicture(960, 720);
        if (ripples) {
            // Brown, slanting, 40 px apart.
            for (int y = 0; y < clean.height(); ++y) {
                uchar *line = clean.scanLine(y);
                for (int x = 0; x < clean.width(); ++x) {
                    const double v = ripples * std::sin(2 * M_PI * (0.8 * x + 0.6 * y) / 40.0);
                    line[3 * x] = uchar(qRound(160 + v));
                    line[3 * x + 1] = uchar(qRound(100 + 0.7 * v));
                    line[3 * x + 2] = uchar(qRound(55 + 0.4 * v));
                }
            }
        }
        QRandomGenerator random(3);
        QVector<QPointF> specks;
        for (int i = 0; i < 36; ++i) {
            specks.push_back(gridPlace(i, apart));
            if (!gap)
                continue;
            const int right = int(specks.back().x() - radius) - gap;
            for (int y = int(specks.back().y()) - 8; y <= int(specks.back().y()) + 8; ++y) {
                uchar *line = clean.scanLine(y);
                for (int x = right - 12; x <= right; ++x)
                    for (int c = 0; c < 3; ++c)
                        line[3 * x + c] = uchar(qBound(0, line[3 * x + c] + random.bounded(-45, 46), 255));
            }
        }
        QImage picture = clean.copy(), mask(clean.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        {
            DamagePainter painter(picture, mask);
            for (const QPointF &at : specks)
                painter.softDisc(at, radius, QColor(shade, shade, shade));
        }
        const QImage restored = RestoreLib::restore(picture).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(restored.size(), picture.size());
        const QImage rim = drawnBeyond(picture, clean, mask);
        const double onSpecks = errors(picture, clean, mask).first, onRims = errors(picture, clean, rim).first;
        const double specksAfter = errors(restored, clean, mask).first, rimsAfter = errors(restored, clean, rim).first;
        const QString report = QStringLiteral("on the specks %1 → %2, on the rims %3 → %4")
                                   .arg(onSpecks).arg(specksAfter).arg(onRims).arg(rimsAfter);
        qInfo().noquote() << report;
        QVERIFY2(specksAfter <= specksLeft * onSpecks, qPrintable(report));
        QVERIFY2(rimsAfter <= rimsLeft * onRims, qPrintable(report));
    }

    // Wide dust beside an edge goes wherever it falls on the grid of the reduced photo that finds
    // it: every speck on its own loses most of what it drew, not only most of them. (Across the
    // band's border the grid decides how the speck's pixels are shared between the two sides.)
    void wideSpecksBesideABandGoAnywhere()
    {
        constexpr double radius = 10.25;
        QVector<QPointF> specks;
        for (int i = 0; i < 36; ++i)
            specks.push_back(gridPlace(i));
        // Orange ground with a dark brown band 16 px high whose lower border runs along each
        // speck's top, slanting a little, on a picture as large as such dust comes on (damage may
        // cover only so much of it).
        QImage clean(960, 720, QImage::Format_RGB888);
        for (int y = 0; y < clean.height(); ++y) {
            uchar *line = clean.scanLine(y);
            for (int x = 0; x < clean.width(); ++x) {
                const int column = qBound(0, int(std::floor((x - 30) / 60.0)), 5);
                const int row = qBound(0, int(std::floor((y - 25.6 + radius) / 50.0)), 5);
                const QPointF at = specks[row * 6 + column];
                const double top = at.y() - radius + 0.2 * (x - at.x());
                const bool band = y < top && y >= top - 16;
                line[3 * x] = band ? 95 : 205;
                line[3 * x + 1] = band ? 58 : 112;
                line[3 * x + 2] = band ? 30 : 40;
            }
        }
        QImage picture = clean.copy(), mask(clean.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        {
            DamagePainter painter(picture, mask);
            for (const QPointF &at : specks)
                painter.disc(at, radius, QColor(20, 20, 20));
        }
        const QImage restored = RestoreLib::restore(picture).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(restored.size(), picture.size());
        for (const QPointF &at : specks) {
            QImage own(mask.size(), QImage::Format_Grayscale8);
            own.fill(0);
            const QRect box = QRectF(at - QPointF(radius + 1, radius + 1), QSizeF(2 * radius + 2, 2 * radius + 2)).toRect();
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    own.scanLine(y)[x] = mask.constScanLine(y)[x];
            const double before = errors(picture, clean, own).first, after = errors(restored, clean, own).first;
            QVERIFY2(after <= 0.5 * before, qPrintable(QStringLiteral("speck at %1,%2: %3 → %4")
                                                        .arg(at.x()).arg(at.y()).arg(before).arg(after)));
        }
    }

    // Wide dust on a ground of fine slanting ripples (cloth, corduroy, a halftone): the fill carries
    // the ripples through each speck instead of smoothing them into a flat patch.
    void specksOnRipplesKeepTheRipples_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<int>("shade");
        QTest::addColumn<double>("period");
        QTest::addColumn<int>("twin"); // a second speck this many px beyond each one's right edge; 0: none
        QTest::newRow("15 px dark specks") << 7.5 << 20 << 12.0 << 0;
        QTest::newRow("21 px light specks") << 10.5 << 240 << 16.0 << 0;
        // Close enough for the two to be repaired in one window, each as if alone.
        QTest::newRow("21 px light specks in pairs") << 10.5 << 240 << 16.0 << 20;
        QTest::newRow("21 px dark specks in pairs") << 10.5 << 20 << 12.0 << 20;
    }

    void specksOnRipplesKeepTheRipples()
    {
        QFETCH(double, radius);
        QFETCH(int, shade);
        QFETCH(double, period);
        QFETCH(int, twin);
        QImage clean(960, 720, QImage::Format_RGB888);
        for (int y = 0; y < clean.height(); ++y) {
            uchar *line = clean.scanLine(y);
            for (int x = 0; x < clean.width(); ++x) {
                const int v = qRound(128 + 40 * std::sin(2 * M_PI * (0.8 * x + 0.6 * y) / period));
                line[3 * x] = uchar(v);
                line[3 * x + 1] = uchar(v - 10);
                line[3 * x + 2] = uchar(v - 20);
            }
        }
        QImage picture = clean.copy();
        QImage mask(picture.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        {
            DamagePainter painter(picture, mask);
            // As many specks in pairs: more damage than that is not taken for dust.
            for (int i = 0; i < (twin ? 18 : 36); ++i) {
                painter.disc(gridPlace(i, 2), radius, QColor(shade, shade, shade));
                if (twin)
                    painter.disc(gridPlace(i, 2) + QPointF(2 * radius + twin, 0), radius, QColor(shade, shade, shade));
            }
        }
        expectRepaired(picture, clean, mask, QStringLiteral("on the specks"), 0.1);
    }

    // Dust on pale wood whose light streaks come nearer its tone than the ground around a speck
    // may, but are far narrower than it: most of it goes, and nothing of the wood farther off
    // changes.
    void dustAcrossLightWoodStreaks_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<int>("streak"); // width of the light streaks, px
        QTest::newRow("23 px light dust, 8 px streaks") << 11.5 << 8;
    }

    void dustAcrossLightWoodStreaks()
    {
        QFETCH(double, radius);
        QFETCH(int, streak);
        QImage clean(960, 720, QImage::Format_RGB888);
        // Brown, with streaks of nearly the dust's tone 30 px apart that wander.
        for (int y = 0; y < clean.height(); ++y) {
            uchar *line = clean.scanLine(y);
            for (int x = 0; x < clean.width(); ++x) {
                const double t = 0.8 * x + 0.6 * y + 5.0 * std::sin(2 * M_PI * y / 70.0);
                const double off = std::abs(t - 30.0 * std::round(t / 30.0));
                const double share = off < streak / 2.0 ? std::pow(std::cos(M_PI * off / streak), 2) : 0.0;
                line[3 * x] = uchar(qRound(185 + 60 * share));
                line[3 * x + 1] = uchar(qRound(125 + 90 * share));
                line[3 * x + 2] = uchar(qRound(70 + 130 * share));
            }
        }
        // The dust drawn, and where it lies with 20 px around it.
        QImage picture = clean.copy(), mask(clean.size(), QImage::Format_Grayscale8);
        QImage near(clean.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        near.fill(0);
        {
            DamagePainter painter(picture, mask);
            QPainter around(&near);
            around.setPen(Qt::NoPen);
            around.setBrush(Qt::white);
            for (int i = 0; i < 36; ++i) {
                const QPointF at = gridPlace(i);
                painter.disc(at, radius, QColor(245, 245, 245));
                around.drawEllipse(at, radius + 20, radius + 20);
            }
        }
        const QImage restored = RestoreLib::restore(picture).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(restored.size(), picture.size());
        const double damaged = errors(picture, clean, mask).first, repaired = errors(restored, clean, mask).first;
        int far = 0;
        for (int y = 0; y < clean.height(); ++y) {
            const uchar *a = restored.constScanLine(y), *b = clean.constScanLine(y);
            for (int x = 0; x < 3 * clean.width(); ++x)
                far += !near.constScanLine(y)[x / 3] && std::abs(a[x] - b[x]) > 8 ? 1 : 0;
        }
        const QString report = QStringLiteral("on the dust %1 → %2; %3 channels changed farther off")
                                   .arg(damaged).arg(repaired).arg(far);
        qInfo().noquote() << report;
        QVERIFY2(repaired <= 0.5 * damaged, qPrintable(report));
        QVERIFY2(far == 0, qPrintable(report));
    }

    // Foxing on a print: brown spots with a darker middle fading over a paler halo about as wide
    // again, not quite round, on a light ground with a fine texture. The spots go, core and halo,
    // on a colour scan and on one made grey, and the ground away from them stays as it was.
    void stainsWithAHaloGo_data()
    {
        QTest::addColumn<bool>("grey");
        QTest::newRow("brown stains on light texture") << false;
        QTest::newRow("stains on light texture, grey") << true;
    }

    void stainsWithAHaloGo()
    {
        QFETCH(bool, grey);
        QImage clean(640, 480, QImage::Format_RGB888);
        QRandomGenerator random(5);
        for (int y = 0; y < clean.height(); ++y) {
            uchar *line = clean.scanLine(y);
            for (int x = 0; x < clean.width(); ++x) {
                const double weave = 4.0 * std::sin(x / 3.1) * std::cos(y / 4.3) + random.bounded(5) - 2;
                line[3 * x] = uchar(qRound(208 + weave));
                line[3 * x + 1] = uchar(qRound(204 + weave));
                line[3 * x + 2] = uchar(qRound(196 + weave));
            }
        }
        QImage picture = clean.copy();
        QImage near(clean.size(), QImage::Format_Grayscale8);
        near.fill(0);
        {
            QPainter painter(&picture), onNear(&near);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            onNear.setPen(Qt::NoPen);
            onNear.setBrush(Qt::white);
            for (int i = 0; i < 6; ++i) {
                const QPointF at(90 + 220 * (i % 3) + 7 * (i % 2), 130 + 220 * (i / 3) + 5 * (i % 3));
                const double reach = 16 + 3 * i;
                auto shade = [](int r, int g, int b, int alpha) { return QColor(r, g, b, alpha); };
                QRadialGradient fade(QPointF(0, 0), reach);
                fade.setColorAt(0, shade(118, 80, 44, 215));
                fade.setColorAt(0.28, shade(128, 88, 50, 185));
                fade.setColorAt(0.45, shade(172, 142, 98, 105));
                fade.setColorAt(0.75, shade(172, 142, 98, 35));
                fade.setColorAt(1, shade(172, 142, 98, 0));
                painter.save();
                painter.translate(at);
                painter.rotate(30 * i);
                painter.scale(1.0, 0.85 + 0.05 * (i % 3));
                painter.setBrush(fade);
                painter.drawEllipse(QPointF(0, 0), reach, reach);
                painter.restore();
                onNear.drawEllipse(at, reach + 12, reach + 12);
            }
        }
        if (grey) {
            clean = clean.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB888);
            picture = picture.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB888);
        }
        QImage blank(clean.size(), QImage::Format_Grayscale8);
        blank.fill(0);
        QImage kept = near;
        kept.invertPixels();
        keptAndRepaired(picture, clean, kept, 0.5, drawnBeyond(picture, clean, blank), QStringLiteral("the ground"),
                        QStringLiteral("stains"));
    }

    // Wide dust on a grey scan is filled in grey: near the photo's edges too, where the fill sees
    // its ground on few sides.
    void greyScanStaysGrey()
    {
        const QImage clean = greyWave(720, 540);
        QImage picture = clean.copy();
        QImage mask(clean.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        {
            DamagePainter painter(picture, mask);
            for (int i = 0; i < 40; ++i) {
                const double radius = 5 + 1.1 * (i % 8);
                // Half of them by the photo's left or bottom edge, the rest inside it.
                const double along = 30 + 67.3 * (i / 4) + 5 * (i % 3);
                const QPointF at = i % 4 == 0   ? QPointF(radius + 1 + i % 3, along * 0.75)
                                   : i % 4 == 1 ? QPointF(along, clean.height() - radius - 8)
                                                : gridPlace(2 * (i / 4) + i % 2, 1.3);
                painter.disc(at, radius, i % 2 ? QColor(235, 235, 235) : QColor(25, 25, 25));
            }
        }
        const QImage restored = RestoreLib::restore(picture).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(restored.size(), picture.size());
        int tinted = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < restored.height(); ++y) {
            const uchar *p = restored.constScanLine(y);
            for (int x = 0; x < restored.width(); ++x)
                if (p[3 * x] != p[3 * x + 1] || p[3 * x + 1] != p[3 * x + 2]) {
                    if (!tinted++)
                        first = QPoint(x, y);
                }
        }
        QVERIFY2(tinted == 0, qPrintable(QStringLiteral("%1 pixels tinted, the first at %2,%3")
                                             .arg(tinted).arg(first.x()).arg(first.y())));
        expectRepaired(picture, clean, mask, QStringLiteral("wide dust on a grey scan"), 0.3);
    }

    // Dust touching the photo's edge goes on every side alike: the right and bottom edges are the
    // left and top ones mirrored, so the same specks on the same ground. Wide specks (filled with
    // the ground's texture) and small ones (fast marching) fail differently at an edge.
    void specksTouchingTheEdgeGo_data()
    {
        QTest::addColumn<bool>("small");
        QTest::addColumn<bool>("acrossTop");
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<int>("shade");
        for (const bool small : {false, true})
            for (const int shade : {235, 25})
                for (const bool acrossTop : {false, true})
                    for (const bool mirrored : {false, true}) {
                        const char *edge = acrossTop ? (mirrored ? "bottom" : "top") : (mirrored ? "right" : "left");
                        QTest::addRow("%s, %s, %s", edge, shade > 128 ? "light" : "dark", small ? "small" : "wide")
                            << small << acrossTop << mirrored << shade;
                    }
    }

    void specksTouchingTheEdgeGo()
    {
        QFETCH(bool, small);
        QFETCH(bool, acrossTop);
        QFETCH(bool, mirrored);
        QFETCH(int, shade);
        QImage clean = greyWave(720, 540);
        QImage picture = clean.copy();
        QImage mask(clean.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        std::vector<QRect> specks;
        {
            DamagePainter painter(picture, mask);
            for (int i = 0; i < 10; ++i) {
                // 10 to 25 px across, 1.5 to 2.5 px from the edge; small ones 3 to 7 px across,
                // on it or up to a pixel from it.
                const double radius = small ? 1.5 + 0.3 * (i % 8) : 5 + 1.1 * (i % 8);
                const double off = small ? radius + 0.5 * (i % 3) : radius + 1.5 + i % 2;
                const double along = 30 + (acrossTop ? 67.3 : 50.3) * i + 5 * (i % 3);
                const QPointF at = acrossTop ? QPointF(along, off) : QPointF(off, along);
                painter.disc(at, radius, QColor(shade, shade, shade));
                specks.push_back(QRectF(at - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)).toAlignedRect());
            }
        }
        if (mirrored) {
            clean = clean.mirrored(!acrossTop, acrossTop);
            picture = picture.mirrored(!acrossTop, acrossTop);
            mask = mask.mirrored(!acrossTop, acrossTop);
            for (QRect &r : specks)
                r = acrossTop ? QRect(r.x(), clean.height() - 1 - r.bottom(), r.width(), r.height())
                              : QRect(clean.width() - 1 - r.right(), r.y(), r.width(), r.height());
        }
        const QImage restored = RestoreLib::restore(picture).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(restored.size(), picture.size());
        // Each speck on its own: one left whole among nine repaired is a fault. What a small one's
        // fill leaves is judged on those found (the search misses a few touching any edge alike).
        const double most = small ? 0.1 : 0.3;
        QStringList left;
        for (const QRect &r : specks) {
            const auto damaged = errors(picture.copy(r), clean.copy(r), mask.copy(r));
            const auto repaired = errors(restored.copy(r), clean.copy(r), mask.copy(r));
            if (repaired.first > most * damaged.first && !(small && repaired.first == damaged.first))
                left << QStringLiteral("%1,%2 (%3 → %4)").arg(r.center().x()).arg(r.center().y())
                            .arg(damaged.first, 0, 'f', 1).arg(repaired.first, 0, 'f', 1);
        }
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("specks left at ") + left.join(QStringLiteral(", "))));
        expectRepaired(picture, clean, mask, QStringLiteral("dust on the edge"), 0.3);
    }

    // Out-of-focus dots of the photo (lights, buttons, catchlights, chrome dots) fade out over a
    // few pixels, or peak in their middle over many, and stay; dust of the same contrast beside
    // them has a sharp edge and goes.
    void softDotsOfThePhotoStay_data()
    {
        QTest::addColumn<int>("ground");
        QTest::addColumn<int>("contrast");
        QTest::addColumn<int>("reach");   // where the dot meets the ground, px from its middle
        QTest::addColumn<double>("dustRadius");
        QTest::newRow("light dots") << 100 << 100 << 4 << 2.5;
        QTest::newRow("dark dots") << 170 << -100 << 4 << 2.5;
        QTest::newRow("wide light highlights") << 90 << 140 << 10 << 8.0;
        QTest::newRow("wide dark dots") << 180 << -120 << 10 << 8.0;
        QTest::newRow("chrome dots on dark ground") << 30 << 200 << 7 << 5.0;
    }

    void softDotsOfThePhotoStay()
    {
        QFETCH(int, ground);
        QFETCH(int, contrast);
        QFETCH(int, reach);
        QFETCH(double, dustRadius);
        Flat flat = flatPicture(480, 360, ground);
        QImage &picture = flat.picture, &soft = flat.first, &sharp = flat.second;
        QVector<QPointF> dust;
        for (int i = 0; i < 48; ++i) {
            const QPointF at(40.3 + 40 * (i % 11) + 0.1 * (i % 5), 40.6 + 40 * (i / 11) * 1.6 + 0.13 * (i % 7));
            if (i % 2) {
                dust.push_back(at);
                continue;
            }
            // A small dot full up to a pixel from the middle, then a ramp down to the ground over
            // three; a wide one peaks in its middle and falls as a cosine.
            for (int y = int(at.y()) - reach - 1; y <= int(at.y()) + reach + 1; ++y) {
                uchar *line = picture.scanLine(y);
                for (int x = int(at.x()) - reach - 1; x <= int(at.x()) + reach + 1; ++x) {
                    const double d = std::hypot(x + 0.5 - at.x(), y + 0.5 - at.y());
                    const double cosine = std::cos(M_PI / 2 * std::min(1.0, d / reach));
                    const double share = reach <= 4 ? qBound(0.0, (reach - d) / 3.0, 1.0) : cosine * cosine;
                    for (int c = 0; c < 3; ++c)
                        line[3 * x + c] = uchar(qRound(ground + contrast * share));
                    soft.scanLine(y)[x] = 255;
                }
            }
        }
        const QImage clean = picture.copy();
        {
            DamagePainter painter(picture, sharp);
            for (const QPointF &at : dust)
                painter.disc(at, dustRadius, QColor(ground + contrast, ground + contrast, ground + contrast));
        }
        keptAndRepaired(picture, clean, soft, 1.0, sharp, QStringLiteral("soft dots"), QStringLiteral("dust"));
    }

    // A scratch across a smooth, strongly coloured surface (a red cup, a blue car) is repaired as
    // on grey: the surface stays as it was, up to 5 px wide (a photo the library repairs in one
    // piece has no halved picture to find it on), the widest leaving no trace of its soft edge.
    // From 3 px wide, the pixels of its soft edge see the scratch itself on one side; it is judged
    // again with its sides taken past its width. Specks of the scratch's tone that it runs through
    // off their middle go with it. A long light scratch on a light ground (a helmet) stands out by
    // little, yet plainly, and goes as well; so does a long dark one on a dark ground that nowhere
    // stands out by the least contrast asked of a short one. A grey scratch as bright as the ochre
    // it crosses differs from it in colour alone, and goes too.
    void scratchAcrossSaturatedColour_data()
    {
        QTest::addColumn<QColor>("surface");
        QTest::addColumn<int>("shade");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("speck"); // radius of the specks on the scratch's course; 0: none
        QTest::addColumn<double>("left");  // largest share of the scratch's error left
        QTest::newRow("thin dark scratch across red") << QColor(200, 35, 30) << 15 << 2.0 << 0.0 << 0.25;
        QTest::newRow("dark scratch across red") << QColor(200, 35, 30) << 15 << 3.0 << 0.0 << 0.25;
        QTest::newRow("light scratch across deep blue") << QColor(20, 40, 150) << 240 << 3.0 << 0.0 << 0.25;
        QTest::newRow("wider dark scratch across orange") << QColor(230, 120, 20) << 25 << 4.0 << 0.0 << 0.25;
        QTest::newRow("5 px dark scratch across orange") << QColor(230, 120, 20) << 25 << 5.0 << 0.0 << 0.03;
        QTest::newRow("5 px light scratch across deep blue") << QColor(20, 40, 150) << 240 << 5.0 << 0.0 << 0.03;
        QTest::newRow("dark scratch through dark specks on orange") << QColor(230, 120, 20) << 25 << 3.0 << 3.4 << 0.25;
        QTest::newRow("faint light scratch across shaded light grey") << QColor(216, 216, 216) << 230 << 4.0 << 0.0 << 0.25;
        QTest::newRow("faint dark scratch across dark grey") << QColor(44, 44, 44) << 32 << 3.0 << 0.0 << 0.25;
        QTest::newRow("grey scratch across ochre of its brightness") << QColor(150, 120, 60) << 119 << 3.0 << 0.0 << 0.25;
    }

    void scratchAcrossSaturatedColour()
    {
        QFETCH(QColor, surface);
        QFETCH(int, shade);
        QFETCH(double, width);
        QFETCH(double, speck);
        QFETCH(double, left);
        Flat flat = flatPicture(640, 480, 0);
        QImage &picture = flat.picture, &kept = flat.first, &scratch = flat.second;
        // Shaded as a curved surface is, lighter to the upper left.
        for (int y = 0; y < picture.height(); ++y) {
            uchar *line = picture.scanLine(y);
            for (int x = 0; x < picture.width(); ++x) {
                const double light = 1.1 - 0.25 * (x + y) / double(picture.width() + picture.height());
                line[3 * x] = uchar(qBound(0, qRound(surface.red() * light), 255));
                line[3 * x + 1] = uchar(qBound(0, qRound(surface.green() * light), 255));
                line[3 * x + 2] = uchar(qBound(0, qRound(surface.blue() * light), 255));
            }
        }
        kept.fill(255);
        const QImage clean = picture.copy();
        const QPointF from(40, 300), to(600, 170);
        {
            DamagePainter painter(picture, scratch);
            painter.line(from, to, QColor(shade, shade, shade), width, Qt::FlatCap);
        }
        QImage specks(picture.size(), QImage::Format_Grayscale8);
        specks.fill(0);
        if (speck > 0) {
            // Along the scratch, their middles off its middle by under half their radius, by turns
            // on either side.
            DamagePainter painter(picture, specks);
            const QPointF along = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
            const QPointF across(-along.y(), along.x());
            for (int i = 1; i <= 9; ++i)
                painter.disc(from + (to - from) * (i / 10.0) + across * ((i % 2 ? 1 : -1) * 0.45 * speck),
                             speck, QColor(shade, shade, shade));
        }
        for (int y = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x)
                if (scratch.scanLine(std::clamp(y, 0, kept.height() - 1))[x])
                    for (int v = std::max(0, y - 6); v <= std::min(kept.height() - 1, y + 6); ++v)
                        kept.scanLine(v)[x] = 0;
        const QImage restored = RestoreLib::restore(picture).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(restored.size(), picture.size());
        const auto change = errors(restored, clean, kept);
        const auto damaged = errors(picture, clean, scratch), repaired = errors(restored, clean, scratch);
        const QString report = QStringLiteral("the surface changed by %1; the scratch %2 → %3")
                                   .arg(change.first).arg(damaged.first).arg(repaired.first);
        qInfo().noquote() << report;
        QVERIFY2(change.first <= 0.5, qPrintable(report));
        QVERIFY2(repaired.first <= left * damaged.first, qPrintable(report));
        if (speck > 0) {
            const auto specksBefore = errors(picture, clean, specks), specksAfter = errors(restored, clean, specks);
            const QString left = QStringLiteral("the specks %1 → %2").arg(specksBefore.first).arg(specksAfter.first);
            qInfo().noquote() << left;
            QVERIFY2(specksAfter.first <= 0.04 * specksBefore.first, qPrintable(left));
        }
    }

    // Specks of a scratch's own tone touching it from the side: the scratch's fill must not draw
    // them in along it and leave them as a pale smear joined to the photo's detail beyond it. So
    // do specks lying on the edge of a soft streak of the photo, part way to their tone, and soft
    // specks side by side that break it into pieces.
    void specksBesideAScratchGo_data()
    {
        QTest::addColumn<int>("ground");
        QTest::addColumn<int>("shade");  // of the scratch and the specks
        QTest::addColumn<int>("streak"); // a soft streak of the photo across the scratch from them: its tone, 0 none
        QTest::addColumn<bool>("beyond"); // the streak lies beyond the specks instead
        QTest::addColumn<double>("radius");
        QTest::addColumn<bool>("soft");
        QTest::addColumn<double>("off"); // of the specks' middles from the scratch's, to its left
        QTest::addColumn<bool>("pair");  // two specks side by side along it, in two places
        QTest::newRow("light specks beside a white scratch on grey") << 120 << 245 << 0 << false << 4.5 << false << 6.6 << false;
        QTest::newRow("light specks beside a white scratch by a light streak") << 30 << 245 << 170 << false << 4.5 << false << 6.6 << false;
        QTest::newRow("dark specks beside a black scratch by a dark streak") << 200 << 12 << 70 << false << 4.5 << false << 6.6 << false;
        QTest::newRow("dark specks beside a black scratch on a grey streak") << 200 << 12 << 110 << true << 4.5 << false << 6.6 << false;
        QTest::newRow("light specks beside a white scratch on a grey streak") << 40 << 245 << 140 << true << 4.5 << false << 6.6 << false;
        QTest::newRow("soft dark specks in pairs breaking a black scratch") << 200 << 12 << 0 << false << 8.0 << true << 8.1 << true;
        QTest::newRow("soft light specks in pairs breaking a white scratch") << 120 << 245 << 0 << false << 5.0 << true << 6.0 << true;
    }

    void specksBesideAScratchGo()
    {
        QFETCH(int, ground);
        QFETCH(int, shade);
        QFETCH(int, streak);
        QFETCH(bool, beyond);
        QFETCH(double, radius);
        QFETCH(bool, soft);
        QFETCH(double, off);
        QFETCH(bool, pair);
        QImage clean(640, 480, QImage::Format_RGB888);
        // A soft streak about 15 px wide along the scratch's right side (its left, beyond the
        // specks), its middle 17 px from the scratch's.
        const QPointF from(120, 20), to(200, 460);
        const QPointF along = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
        const QPointF across(along.y(), -along.x());
        for (int y = 0; y < clean.height(); ++y) {
            uchar *line = clean.scanLine(y);
            for (int x = 0; x < clean.width(); ++x) {
                const QPointF d = QPointF(x + 0.5, y + 0.5) - from;
                const double off = d.x() * across.x() + d.y() * across.y() + (beyond ? 17 : -17);
                const double share = streak ? std::exp(-off * off / 50.0) : 0.0;
                std::memset(line + 3 * x, qRound(ground + (streak - ground) * share), 3);
            }
        }
        QImage picture = clean.copy();
        QImage scratch(picture.size(), QImage::Format_Grayscale8), specks(picture.size(), QImage::Format_Grayscale8);
        scratch.fill(0);
        specks.fill(0);
        DamagePainter(picture, scratch).line(from, to, QColor(shade, shade, shade), 5, Qt::FlatCap);
        {
            // On its left side, `off` from its middle (a 9 px one 6.6 px off touches its edge).
            DamagePainter painter(picture, specks);
            const QColor colour(shade, shade, shade);
            const int places = pair ? 2 : 5;
            for (int i = 1; i <= places; ++i)
                for (int j = 0; j < (pair ? 2 : 1); ++j) {
                    const QPointF at = from + (to - from) * (i / (places + 1.0)) - across * off + along * (j * 1.9 * radius);
                    if (soft)
                        painter.softDisc(at, radius, colour);
                    else
                        painter.disc(at, radius, colour);
                }
        }
        expectRepaired(picture, clean, specks, QStringLiteral("the specks"), 0.005);
    }

    // A light scratch across slanting ripples (cloth, a halftone) or across bars with soft edges
    // (a fence, a roof's tiles) is filled with the ripples and the bars' edges carried through it
    // from either side, not smeared along it; across a bumpy ground (two ripples crossing) with
    // each bump's curve, not cut flat between its sides.
    void scratchAcrossRipplesKeepsThem_data()
    {
        QTest::addColumn<double>("period"); // of the ripples, px
        QTest::addColumn<bool>("bars");     // the ripples squared off into bars
        QTest::addColumn<bool>("bumps");    // a second, finer ripple across the first
        QTest::addColumn<double>("left");   // largest share of the scratch's error left
        QTest::newRow("across ripples") << 48.0 << false << false << 0.056;
        QTest::newRow("across bars") << 64.0 << true << false << 0.045;
        QTest::newRow("across bumps") << 32.0 << false << true << 0.018;
    }

    void scratchAcrossRipplesKeepsThem()
    {
        QFETCH(double, period);
        QFETCH(bool, bars);
        QFETCH(bool, bumps);
        QFETCH(double, left);
        QImage clean(640, 480, QImage::Format_RGB888);
        for (int y = 0; y < clean.height(); ++y) {
            uchar *line = clean.scanLine(y);
            for (int x = 0; x < clean.width(); ++x) {
                double wave = std::sin(2 * M_PI * (0.6 * x + 0.8 * y) / period);
                if (bumps)
                    wave = 0.5 * (wave + std::sin(2 * M_PI * (0.95 * x - 0.3 * y) / (0.7 * period)));
                const int v = qRound(128 + 50 * (bars ? std::tanh(3 * wave) : wave));
                line[3 * x] = uchar(v + 10);
                line[3 * x + 1] = uchar(v);
                line[3 * x + 2] = uchar(v - 10);
            }
        }
        QImage picture = clean.copy();
        QImage scratch(picture.size(), QImage::Format_Grayscale8);
        scratch.fill(0);
        DamagePainter(picture, scratch).line(QPointF(40, 150), QPointF(600, 330), QColor(235, 235, 235), 4,
                                             Qt::FlatCap);
        expectRepaired(picture, clean, scratch, QStringLiteral("the scratch"), left);
    }

    // A long scratch crossing a band of fine texture as busy as itself is repaired across the band
    // too, light or dark; so is one crossing wider stripes (an engine's fins, a fence) that are in
    // places as light or as dark as the scratch, so that there it does not stand out.
    void scratchIsFollowedAcrossTexture_data()
    {
        QTest::addColumn<int>("shade");
        QTest::addColumn<double>("period"); // of the stripes, px
        QTest::addColumn<int>("middle");    // of the stripes' tones
        QTest::newRow("light scratch") << 248 << 5.0 << 120;
        QTest::newRow("dark scratch") << 8 << 5.0 << 120;
        QTest::newRow("light scratch across stripes as light") << 248 << 16.0 << 150;
        QTest::newRow("light scratch across wider stripes as light") << 248 << 24.0 << 150;
        QTest::newRow("dark scratch across stripes as dark") << 8 << 16.0 << 105;
    }

    void scratchIsFollowedAcrossTexture()
    {
        QFETCH(int, shade);
        QFETCH(double, period);
        QFETCH(int, middle);
        QImage clean(640, 480, QImage::Format_RGB888);
        clean.fill(QColor(120, 120, 120));
        // Upright stripes in a band across the middle.
        for (int y = 0; y < clean.height(); ++y) {
            uchar *line = clean.scanLine(y);
            for (int x = 260; x < 380; ++x)
                for (int c = 0; c < 3; ++c)
                    line[3 * x + c] = uchar(qRound(middle + 95 * std::sin(2 * M_PI * x / period)));
        }
        QImage picture = clean.copy();
        QImage band(picture.size(), QImage::Format_Grayscale8);
        band.fill(0);
        DamagePainter(picture, band).line(QPointF(20, 200), QPointF(620, 260), QColor(shade, shade, shade), 2,
                                          Qt::FlatCap);
        // Only the stretch inside the band.
        for (int y = 0; y < band.height(); ++y) {
            uchar *line = band.scanLine(y);
            for (int x = 0; x < band.width(); ++x)
                line[x] = (x >= 266 && x < 374) ? line[x] : 0;
        }
        const QImage restored = RestoreLib::restore(picture).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(restored.size(), picture.size());
        // The pixels the scratch covered fully: how many still have its tone where the stripes
        // themselves do not (where they do, a faithful fill has it too).
        int covered = 0, left = 0;
        for (int y = 0; y < band.height(); ++y)
            for (int x = 0; x < band.width(); ++x) {
                if (band.constScanLine(y)[x] < 250)
                    continue;
                ++covered;
                left += std::abs(restored.constScanLine(y)[3 * x] - shade) <= 20 &&
                                std::abs(clean.constScanLine(y)[3 * x] - shade) > 20
                            ? 1
                            : 0;
            }
        const QString report = QStringLiteral("%1 of %2 pixels of the scratch across the band left").arg(left).arg(covered);
        qInfo().noquote() << report;
        QVERIFY(covered >= 100);
        QVERIFY2(left <= covered / 10, qPrintable(report));
    }

    // A long scratch runs on into a smooth area near its own tone, where it stands out by a few
    // levels only, or even the other way (a light one over a lighter ground looks dark); that part
    // goes with the rest.
    void faintStretchOfAScratchGoes_data()
    {
        QTest::addColumn<int>("shade");
        QTest::addColumn<int>("near"); // the ground's tone where the scratch is faint
        QTest::newRow("light scratch darker than a white ground") << 230 << 236;
        QTest::newRow("light scratch over a ground nearly as light") << 230 << 224;
        QTest::newRow("dark scratch lighter than a black ground") << 16 << 10;
    }

    void faintStretchOfAScratchGoes()
    {
        QFETCH(int, shade);
        QFETCH(int, near);
        // A flat ground far from the scratch's tone on the left, a ramp, and a flat ground near it
        // from x = 300 on.
        const int far = shade > 128 ? 120 : 140;
        QImage clean(640, 480, QImage::Format_RGB888);
        for (int y = 0; y < clean.height(); ++y) {
            uchar *line = clean.scanLine(y);
            for (int x = 0; x < clean.width(); ++x) {
                const double t = std::clamp((x - 200) / 100.0, 0.0, 1.0);
                std::memset(line + 3 * x, qRound(far + (near - far) * t), 3);
            }
        }
        QImage picture = clean.copy();
        QImage drawn(picture.size(), QImage::Format_Grayscale8);
        drawn.fill(0);
        DamagePainter(picture, drawn).line(QPointF(20, 200), QPointF(620, 260), QColor(shade, shade, shade), 4,
                                           Qt::FlatCap);
        const QImage restored = RestoreLib::restore(picture).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(restored.size(), picture.size());
        // On the faint stretch, the pixels the scratch covered fully: how many are still as far
        // from the ground as it made them.
        int covered = 0, left = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 320; x < 600; ++x) {
                if (drawn.constScanLine(y)[x] < 250)
                    continue;
                ++covered;
                left += std::abs(restored.constScanLine(y)[3 * x] - near) > std::abs(shade - near) / 2 ? 1 : 0;
            }
        const QString report = QStringLiteral("%1 of %2 pixels of the faint stretch left").arg(left).arg(covered);
        qInfo().noquote() << report;
        QVERIFY(covered >= 500);
        QVERIFY2(left <= covered / 10, qPrintable(report));
    }

    // A thin cord or wire of the photo sags by under a pixel; straight scratches of its tone, width
    // and length drawn beside it go while the cords stay.
    void saggingCordsStay_data()
    {
        QTest::addColumn<int>("ground");
        QTest::addColumn<int>("shade");
        QTest::newRow("light cords on dark") << 30 << 210;
        QTest::newRow("dark cords on light") << 200 << 25;
    }

    void saggingCordsStay()
    {
        QFETCH(int, ground);
        QFETCH(int, shade);
        Flat flat = flatPicture(560, 420, ground);
        QImage &picture = flat.picture, &cords = flat.first, &scratches = flat.second;
        // 60 px long at several angles; a cord sags 0.85 px in the middle (a quadratic curve's
        // control point lies twice the sag off its chord).
        auto draw = [&](QImage &target, QImage &mask, bool sagging) {
            DamagePainter painter(target, mask);
            const double angles[] = {80, 30, -45, 10};
            for (int i = 0; i < 4; ++i) {
                const double a = qDegreesToRadians(angles[i]);
                const QPointF along(30 * std::cos(a), 30 * std::sin(a)), across(-std::sin(a), std::cos(a));
                const QPointF centre(90 + 125 * i, sagging ? 110 : 300);
                QPainterPath path(centre - along);
                path.quadTo(centre + (sagging ? 1.7 : 0.0) * across, centre + along);
                painter.stroke(path, QColor(shade, shade, shade), 2, Qt::FlatCap);
            }
        };
        draw(picture, cords, true);
        const QImage clean = picture.copy();
        draw(picture, scratches, false);

        keptAndRepaired(picture, clean, cords, 3.0, scratches, QStringLiteral("cords"), QStringLiteral("scratches"));
    }

    // Hairs on a scan bend once or twice, keep their tone and stop short: they go, whole, and
    // nothing around them changes. Across broad light and dark bands a hair stands out less where
    // the ground comes nearer its tone, and takes on some of the ground's tone where it is thin.
    void curvedHairsGo_data()
    {
        QTest::addColumn<int>("ground");
        QTest::addColumn<int>("shade");
        QTest::addColumn<int>("bands"); // how far the ground swings either way across broad bands
        QTest::newRow("dark hairs on light") << 200 << 25 << 0;
        QTest::newRow("light hairs on dark") << 40 << 225 << 0;
        QTest::newRow("dark hairs across light and dark bands") << 160 << 25 << 70;
    }

    void curvedHairsGo()
    {
        QFETCH(int, ground);
        QFETCH(int, shade);
        QFETCH(int, bands);
        Flat flat = flatPicture(560, 420, ground);
        QImage &picture = flat.picture, &hairs = flat.first;
        for (int y = 0; bands && y < picture.height(); ++y) {
            uchar *line = picture.scanLine(y);
            for (int x = 0; x < 3 * picture.width(); ++x)
                line[x] = uchar(qRound(ground + bands * std::sin(2 * M_PI * (0.8 * (x / 3) + 0.6 * y) / 110)));
        }
        const QImage clean = picture.copy();
        {
            // One bend, two bends, a short one, and a long one bending gently.
            const QPointF courses[4][4] = {{{40, 30}, {150, 60}, {150, 150}, {60, 180}},
                                           {{220, 140}, {330, 100}, {250, 300}, {380, 270}},
                                           {{430, 160}, {470, 170}, {500, 200}, {490, 250}},
                                           {{60, 350}, {200, 390}, {360, 390}, {500, 350}}};
            DamagePainter painter(picture, hairs);
            for (const auto &at : courses) {
                QPainterPath path(at[0]);
                path.cubicTo(at[1], at[2], at[3]);
                painter.stroke(path, QColor(shade, shade, shade), 2, Qt::RoundCap);
            }
        }
        const QImage restored = RestoreLib::restore(picture).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(restored.size(), picture.size());
        const auto damaged = errors(picture, clean, hairs), repaired = errors(restored, clean, hairs);
        const QString report = QStringLiteral("hairs %1 → %2, elsewhere changed by %3")
                                   .arg(damaged.first).arg(repaired.first).arg(repaired.second);
        qInfo().noquote() << report;
        QVERIFY2(repaired.first <= 0.1 * damaged.first, qPrintable(report));
        QVERIFY2(repaired.second <= 0.05, qPrintable(report));
    }

    // A light or dark strip along the border between two areas of the photo (the trim of a
    // badge, a window's frame) stays; scratches of its tone and width across either area go.
    void stripsBetweenTwoAreasStay_data()
    {
        QTest::addColumn<int>("above");
        QTest::addColumn<int>("below");
        QTest::addColumn<int>("shade");
        // How far the area above reaches in from either end: past it the strip lies on one ground.
        QTest::addColumn<int>("inset");
        QTest::newRow("light strip") << 130 << 60 << 230 << 0;
        QTest::newRow("dark strip") << 200 << 130 << 25 << 0;
        QTest::newRow("light strip running on past the area") << 130 << 60 << 230 << 80;
    }

    void stripsBetweenTwoAreasStay()
    {
        QFETCH(int, above);
        QFETCH(int, below);
        QFETCH(int, shade);
        QFETCH(int, inset);
        Flat flat = flatPicture(560, 420, below);
        QImage &picture = flat.picture, &strip = flat.first, &scratches = flat.second;
        const QPointF left(0, 190), right(559, 230);
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(above, above, above));
            const QPointF slope = (right - left) / (right.x() - left.x());
            painter.drawPolygon(QPolygonF({QPointF(inset, 0), QPointF(560 - inset, 0), right - slope * inset,
                                           left + slope * inset}));
        }
        const QColor tone(shade, shade, shade);
        DamagePainter(picture, strip).line(left, right, tone, 3, Qt::FlatCap);
        const QImage clean = picture.copy();
        {
            DamagePainter painter(picture, scratches);
            painter.line({40, 60}, {500, 120}, tone, 3, Qt::FlatCap);
            painter.line({60, 330}, {520, 390}, tone, 3, Qt::FlatCap);
        }
        keptAndRepaired(picture, clean, strip, 3.0, scratches, QStringLiteral("the strip"), QStringLiteral("scratches"));
    }

    // Round shapes of the photo that bulge from an area of their tone into the ground beyond it
    // (a stripe's rounded tip, a knob on a bar's end) stay: the area does not run on straight
    // past them, or they reach out from it farther than they are wide. So do rivets across the
    // border of a narrow band of their tone (trim): they are shaded across.
    void bulgesOfThePhotoStay_data()
    {
        QTest::addColumn<int>("area");
        QTest::addColumn<int>("ground");
        QTest::addColumn<int>("shade");
        QTest::addColumn<bool>("band"); // the area a band 7 px high, rivets 10 px across on its border
        QTest::newRow("light shapes on a white area's edge") << 245 << 95 << 238 << false;
        QTest::newRow("dark shapes on a dark area's edge") << 42 << 175 << 22 << false;
        QTest::newRow("light rivets on a light band's border") << 215 << 45 << 245 << true;
        QTest::newRow("dark rivets on a dark band's border") << 45 << 205 << 15 << true;
    }

    void bulgesOfThePhotoStay()
    {
        QFETCH(int, area);
        QFETCH(int, ground);
        QFETCH(int, shade);
        QFETCH(bool, band);
        Flat flat = flatPicture(560, 420, ground);
        QImage &picture = flat.picture, &shapes = flat.first;
        if (band) {
            // Halfway between the grounds above the band; each rivet lit in its middle, its rim in
            // shadow.
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            const int above = (area + ground) / 2;
            painter.fillRect(QRectF(0, 0, 560, 193), QColor(above, above, above));
            painter.fillRect(QRectF(0, 193, 560, 7), QColor(area, area, area));
            QPainter mask(&shapes);
            mask.setRenderHint(QPainter::Antialiasing);
            mask.setPen(Qt::NoPen);
            mask.setBrush(QColor(Qt::white));
            for (int i = 0; i < 8; ++i) {
                const QPointF at(40.3 + 60 * i + 0.1 * i, 200.2);
                QRadialGradient lit(at, 5);
                lit.setColorAt(0, QColor(shade, shade, shade));
                lit.setColorAt(1, QColor(ground, ground, ground));
                painter.setBrush(lit);
                painter.drawEllipse(at, 5, 5);
                mask.drawEllipse(at, 5, 5);
            }
        }
        if (!band) {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(area, area, area));
            painter.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(560, 0), QPointF(560, 206), QPointF(0, 194)}));
        }
        const QColor tone(shade, shade, shade);
        auto edgeAt = [](double x) { return 194 + x * 12 / 560; };
        if (!band) {
            DamagePainter painter(picture, shapes);
            for (int i = 0; i < 8; ++i) {
                const double x = 40.3 + 60 * i + 0.1 * i;
                if (i % 2 == 0) {
                    // A stripe 8 px wide with a rounded tip 12 px below the edge.
                    QPainterPath path(QPointF(x, edgeAt(x) - 4));
                    path.lineTo(x, edgeAt(x) + 8);
                    painter.stroke(path, tone, 8, Qt::RoundCap);
                } else {
                    // A knob 9 px across on a bar 3 px wide.
                    painter.line({x, edgeAt(x) - 2}, {x, edgeAt(x) + 10}, tone, 3, Qt::FlatCap);
                    painter.disc({x, edgeAt(x) + 13}, 4.5, tone);
                }
            }
        }
        const QImage restored = RestoreLib::restore(picture).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(restored.size(), picture.size());
        const double change = errors(restored, picture, shapes).first;
        QVERIFY2(change <= 3.0, qPrintable(QStringLiteral("the shapes changed by %1").arg(change)));
    }

    // The library works on the photo bounded by the maximum size (aspect kept, rounded down);
    // the thread gives the photo back at its own size.
    void largePhotoKeepsItsSize()
    {
        const QImage photo = damage(cleanPicture(800, 600)).image.scaled(3000, 2000);
        const QImage bounded = RestoreLib::restore(photo);
        QCOMPARE(bounded.size(), QSize(1024, 682));
        QCOMPARE(bounded.format(), QImage::Format_RGBA8888);
        RestoreLibThread thread;
        thread.input = photo;
        thread.start(QThread::InheritPriority);
        QVERIFY(thread.wait(60000));
        QCOMPARE(thread.output.size(), QSize(3000, 2000));
        QCOMPARE(thread.output.format(), QImage::Format_RGB888);
    }

    void brokenModel_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no header") << QByteArray("kernel 7\n") << QStringLiteral("no \"tessaro-restore 1\" header");
        QTest::newRow("out of range") << QByteArray("tessaro-restore 1\nkernel 7\nthreshold 900\n")
                                      << QStringLiteral("value of \"threshold\" is out of range");
        QTest::newRow("missing key")
            << QByteArray("tessaro-restore 1\nkernel 7\nthreshold 20\ndilate 1\ninpaintRadius 3\n")
            << QStringLiteral("lacks \"denoise\"");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("restore model is empty");
    }

    void brokenModel()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QVERIFY(QDir().mkpath(appModels()));
        QFile file(appModels() + QStringLiteral("/restoreModel.dat"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        TestSupport::MessageCatcher messages;
        QVERIFY(RestoreLib::restore(cleanPicture(64, 48)).isNull());
        QVERIFY2(messages.contains(QStringLiteral("Error in executeImage")) && messages.contains(reason),
                 qPrintable(messages.messages().join('|')));
    }

    void missingModel()
    {
        const QString here = QDir::currentPath();
        QTemporaryDir empty;
        QVERIFY(QDir::setCurrent(empty.path()));
        TestSupport::MessageCatcher messages;
        const QImage result = RestoreLib::restore(cleanPicture(64, 48));
        QDir::setCurrent(here);
        QVERIFY(result.isNull());
        QVERIFY(messages.contains(QStringLiteral("cannot open the restore model models/restoreModel.dat")));
    }

    void parameterFile_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        const QByteArray good = "tessaro-restore 1\nkernel 7\nthreshold 20\ndilate 1\ninpaintRadius 3\ndenoise 5\n";
        QTest::newRow("good") << good << true;
        QTest::newRow("comments and blanks")
            << QByteArray("# mine\n\ntessaro-restore 1  \n kernel 9 # wide\nthreshold 20\ndilate 0\n"
                          "inpaintRadius 1\ndenoise 0")
            << true;
        QTest::newRow("even kernel") << QByteArray(good).replace("kernel 7", "kernel 8") << false;
        QTest::newRow("repeated key") << good + "denoise 5\n" << false;
        QTest::newRow("unknown key") << good + "sharpen 5\n" << false;
        QTest::newRow("not a number") << QByteArray(good).replace("dilate 1", "dilate x") << false;
        QTest::newRow("huge number") << QByteArray(good).replace("dilate 1", "dilate 99999999999") << false;
        QTest::newRow("negative") << QByteArray(good).replace("dilate 1", "dilate -1") << false;
        QTest::newRow("NUL byte") << QByteArray(good).replace("denoise 5", QByteArray("denoise 5\0", 10)) << false;
        // The optional keys, inside and outside their ranges.
        QTest::newRow("optional keys") << good + "contrast 45\nminLength 12\nmaxDamage 40\n" << true;
        QTest::newRow("contrast too low") << good + "contrast 9\n" << false;
        QTest::newRow("minLength too long") << good + "minLength 401\n" << false;
        QTest::newRow("maxDamage zero") << good + "maxDamage 0\n" << false;
        QTest::newRow("optional key repeated") << good + "minLength 12\nminLength 12\n" << false;
    }

    void parameterFile()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        RestoreParameters parameters;
        std::string error;
        QCOMPARE(parseRestoreModel(text.constData(), size_t(text.size()), parameters, error), valid);
        QCOMPARE(error.empty(), valid);
    }

    // A file without the optional keys gets their defaults, also when the structure it is read
    // into held other values before.
    void optionalKeysDefault()
    {
        const QByteArray old = "tessaro-restore 1\nkernel 7\nthreshold 20\ndilate 1\ninpaintRadius 3\ndenoise 5\n";
        RestoreParameters parameters;
        parameters.contrast = 150;
        parameters.minLength = 300;
        parameters.maxDamage = 150;
        std::string error;
        QVERIFY2(parseRestoreModel(old.constData(), size_t(old.size()), parameters, error), error.c_str());
        const RestoreParameters defaults;
        QCOMPARE(parameters.contrast, defaults.contrast);
        QCOMPARE(parameters.minLength, defaults.minLength);
        QCOMPARE(parameters.maxDamage, defaults.maxDamage);
        const QByteArray given = old + "contrast 60\nmaxDamage 7\n";
        QVERIFY(parseRestoreModel(given.constData(), size_t(given.size()), parameters, error));
        QCOMPARE(parameters.contrast, 60);
        QCOMPARE(parameters.maxDamage, 7);
        QCOMPARE(parameters.minLength, defaults.minLength);
    }

    void shippedModelIsValid()
    {
        QFile file(QStringLiteral("models/restoreModel.dat"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        RestoreParameters parameters;
        std::string error;
        QVERIFY2(parseRestoreModel(text.constData(), size_t(text.size()), parameters, error),
                 error.c_str());
    }
};

TESSARO_TEST_MAIN(TestRestorePlugin)
#include "tst_restoreplugin.moc"
