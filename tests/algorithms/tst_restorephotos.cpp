// The shipped restoration plugin on real photos made grey: a clean photo keeps its look, a
// scratched and dusty one loses most of its damage while the rest of it stays as it was, and a
// face crossed by scratches is still a face.

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QLineF>
#include <QPainter>
#include <QStandardPaths>

#include "algorithms/facelandmarks.h"
#include "algorithms/restorelib.h"
#include "restorefigures.h"

namespace {

QString photoPath(const QString &name)
{
    return QStringLiteral(TEST_PHOTO_DIR "/") + name;
}

QImage restoredGrey(const QImage &grey)
{
    return RestoreFigures::grey(RestoreLib::restore(grey.convertToFormat(QImage::Format_RGB888)));
}

// How far `p` lies from the nearest point of `segment`.
double fromSegment(const QPointF &p, const QLineF &segment)
{
    const QPointF along = segment.p2() - segment.p1();
    const double t = std::clamp(QPointF::dotProduct(p - segment.p1(), along) / QPointF::dotProduct(along, along), 0.0, 1.0);
    const QPointF off = segment.p1() + t * along - p;
    return std::hypot(off.x(), off.y());
}

} // namespace

class TestRestorePhotos : public QObject {
    Q_OBJECT

    QString previous;

private slots:
    void initTestCase()
    {
        qputenv("OPENCV_LOG_LEVEL", "SILENT");
        previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        setPluginsFolder(QStringLiteral(TEST_BIN_DIR "/plugins"));
        // The shipped parameter file, not one a user might have put in the models folder.
        QDir(QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0) +
             QStringLiteral("/models"))
            .removeRecursively();
    }

    void cleanupTestCase()
    {
        setPluginsFolder(QString());
        QDir::setCurrent(previous);
    }

    // The figures of a clean and a damaged copy of each photo, as stored and scaled to the working
    // size a larger scan reaches the plugin at (the long side 1024, twice the dust on the larger
    // area).
    // The old detector turned a clean astronaut into a 21 dB mosaic and left a damaged one no
    // closer to the undamaged photo. Every goal holds on each photo as stored and at the working
    // size: clean >= 40 dB (the cameraman's thin hanging cord, as narrow and sharp as a drawn
    // scratch, stays), residual <= 25 %, far change <= 1.5 levels, >= 6 dB better.
    void damageGoesThePhotoStays_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<int>("longSide");
        for (const char *name : {"astronaut.png", "coffee.png", "camera.png", "chelsea.png"}) {
            QTest::addRow("%s as stored", name) << QString::fromLatin1(name) << 0;
            QTest::addRow("%s at 1024", name) << QString::fromLatin1(name) << 1024;
        }
        // The motorcycle's chrome and the garage behind it hold faint light and dark strips
        // between two areas (a door's frame, a highlight along a fork), which stay.
        QTest::newRow("motorcycle_left.png at 1024") << QStringLiteral("motorcycle_left.png") << 1024;
    }

    void damageGoesThePhotoStays()
    {
        QFETCH(QString, photo);
        QFETCH(int, longSide);
        const QImage clean = RestoreFigures::greyPhoto(photoPath(photo), longSide);
        if (clean.isNull())
            QSKIP("photo missing: run scripts/install-deps.sh");
        const RestoreFigures::Damaged damaged =
            longSide ? RestoreFigures::damage(clean, 5, 8, 240) : RestoreFigures::damage(clean);
        const QImage cleanRestored = restoredGrey(clean);
        const QImage damagedRestored = restoredGrey(damaged.image);
        QCOMPARE(cleanRestored.size(), clean.size());
        QCOMPARE(damagedRestored.size(), clean.size());

        const RestoreFigures::Figures f =
            RestoreFigures::measure(clean, cleanRestored, damaged, damagedRestored);
        qInfo().noquote() << photo << clean.width() << "x" << clean.height() << f.text();
        QVERIFY2(f.cleanPsnr >= 40.0, qPrintable(f.text()));
        QVERIFY2(f.residualShare() <= 0.25, qPrintable(f.text()));
        QVERIFY2(f.farChange <= 1.5, qPrintable(f.text()));
        QVERIFY2(f.restoredPsnr - f.damagedPsnr >= 6.0, qPrintable(f.text()));
    }

    // The photo's own thin lines and small light things on a clean scan, at the working size the
    // library repairs first: a whisker and a highlight along a chrome fork (the line search took
    // them for faint scratches), a highlight on a cup and a white patch on a suit beside a grey box
    // (the wide-speck search on the picture reduced saw them a reduced pixel or two across, cut by
    // its grid, and took them for dust). None of their pixels moves by more than 8 levels.
    void ownDetailStaysOnACleanScan_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QSize>("scan");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<QRect>("around"); // the detail, at the working size
        QTest::newRow("a whisker") << QStringLiteral("chelsea.png") << QSize(5120, 2880) << true << QRect(224, 502, 127, 74);
        QTest::newRow("a highlight along a chrome fork")
            << QStringLiteral("motorcycle_left.png") << QSize(6000, 4000) << true << QRect(750, 272, 46, 86);
        QTest::newRow("highlight on the cup") << QStringLiteral("coffee.png") << QSize(5120, 2880) << false
                                              << QRect(715 - 16, 484 - 16, 33, 33);
        QTest::newRow("white patch on the suit") << QStringLiteral("astronaut.png") << QSize(6000, 4000) << true
                                                 << QRect(472 - 16, 406 - 16, 33, 33);
    }

    void ownDetailStaysOnACleanScan()
    {
        QFETCH(QString, photo);
        QFETCH(QSize, scan);
        QFETCH(bool, grey);
        QFETCH(QRect, around);
        const QImage stored(photoPath(photo));
        if (stored.isNull())
            QSKIP("photo missing: run scripts/install-deps.sh");
        QImage clean = stored.scaled(scan, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
        if (grey)
            clean = RestoreFigures::grey(clean).convertToFormat(QImage::Format_RGB888);
        // Against the picture the library works on, bounded as it bounds it.
        QImage working;
        const QImage restored = RestoreLib::restore(clean, &working).convertToFormat(QImage::Format_RGB888);
        working = working.convertToFormat(QImage::Format_RGB888);
        QCOMPARE(restored.size(), working.size());
        int changed = 0;
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x)
                changed += RestoreFigures::levelsApart(restored.constScanLine(y) + 3 * x, working.constScanLine(y) + 3 * x) > 8;
        QVERIFY2(changed == 0, qPrintable(QStringLiteral("%1 pixels changed by more than 8 levels").arg(changed)));
    }

    // Wherever the scratches and dust fall: ten layouts of them on each photo at the working size
    // a scan reaches the plugin at. Before the side test allowed a scratch's run-on past a narrow
    // band, a layout could keep 38 % of its damage (a long scratch beside the astronaut's straps).
    void everyLayoutAtTheWorkingSize_data()
    {
        QTest::addColumn<QString>("photo");
        for (const char *name : {"astronaut.png", "coffee.png", "camera.png", "chelsea.png"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void everyLayoutAtTheWorkingSize()
    {
        QFETCH(QString, photo);
        const QImage clean = RestoreFigures::greyPhoto(photoPath(photo), 1024);
        if (clean.isNull())
            QSKIP("photo missing: run scripts/install-deps.sh");
        const RestoreFigures::Spread s = RestoreFigures::spread(clean, restoredGrey, 10, 240);
        qInfo().noquote() << photo << s.text();
        QVERIFY2(s.worstResidual <= 0.25, qPrintable(s.text()));
        QVERIFY2(s.leastGain >= 6.0, qPrintable(s.text()));
        QVERIFY2(s.mostFarChange <= 1.5, qPrintable(s.text()));
    }

    // A scan above the maximum size keeps its size: the damage found on the reduced copy is
    // repaired on the scan itself, and away from it the scan keeps its own pixels. The scan is
    // the damaged photo at the working size scaled up, so its scratches are as wide as that
    // makes them. The repair comes scaled up too, so less of the damage goes than at the
    // working size (about 30 to 38 % is left, against 10 to 14 %).
    void largeScanKeepsItsSize_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<int>("longSide");
        for (const char *name : {"astronaut.png", "coffee.png"})
            for (const int side : {1536, 2048, 3072})
                QTest::addRow("%s at %d", name, side) << QString::fromLatin1(name) << side;
    }

    void largeScanKeepsItsSize()
    {
        QFETCH(QString, photo);
        QFETCH(int, longSide);
        const QImage working = RestoreFigures::greyPhoto(photoPath(photo), 1024);
        if (working.isNull())
            QSKIP("photo missing: run scripts/install-deps.sh");
        const RestoreFigures::Damaged small = RestoreFigures::damage(working, 5, 8, 240);
        auto up = [longSide](const QImage &image) {
            return RestoreFigures::grey(
                image.scaled(longSide, longSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        };
        const QImage clean = up(working);
        RestoreFigures::Damaged damaged{up(small.image), up(small.mask), {}};
        for (int y = 0; y < damaged.mask.height(); ++y) {
            uchar *m = damaged.mask.scanLine(y);
            for (int x = 0; x < damaged.mask.width(); ++x)
                m[x] = m[x] ? 255 : 0;
        }
        auto restored = [](const QImage &grey) {
            return RestoreFigures::grey(RestoreLib::restoreFullSize(grey.convertToFormat(QImage::Format_RGB888)));
        };
        const QImage cleanRestored = restored(clean);
        const QImage damagedRestored = restored(damaged.image);
        QCOMPARE(cleanRestored.size(), clean.size());
        QCOMPARE(damagedRestored.size(), clean.size());
        const RestoreFigures::Figures f = RestoreFigures::measure(clean, cleanRestored, damaged, damagedRestored);
        qInfo().noquote() << photo << clean.width() << "x" << clean.height() << f.text();
        QVERIFY2(f.cleanPsnr >= 40.0, qPrintable(f.text()));
        // Scaled up twice and more, the scratches' and specks' edges are as soft as the photo's own
        // highlights and rims; they go all the same, judged at the size they were found at.
        QVERIFY2(f.residualShare() <= 0.45, qPrintable(f.text()));
        QVERIFY2(f.farChange <= 0.5, qPrintable(f.text()));
        QVERIFY2(f.restoredPsnr - f.damagedPsnr >= 4.5, qPrintable(f.text()));
    }

    // A photo scaled up well above the maximum size has only soft profiles of its own: a rim, a
    // highlight along a spoon are thin at the bounded size but no damage. Scratches 3 to 5 px
    // wide and dust drawn on it at full size go, repaired at full size; the rest stays as it was.
    void damageGoesSoftThinThingsStayAtFullSize()
    {
        const QImage clean = RestoreFigures::greyPhoto(photoPath(QStringLiteral("coffee.png")), 3072);
        if (clean.isNull())
            QSKIP("photo missing: run scripts/install-deps.sh");
        const RestoreFigures::Damaged damaged = RestoreFigures::damage(clean, 3, 8, 80, RestoreFigures::ScanSizes);
        auto restored = [](const QImage &grey) {
            return RestoreFigures::grey(RestoreLib::restoreFullSize(grey.convertToFormat(QImage::Format_RGB888)));
        };
        const QImage cleanRestored = restored(clean);
        const QImage damagedRestored = restored(damaged.image);
        QCOMPARE(damagedRestored.size(), clean.size());
        const RestoreFigures::Figures f = RestoreFigures::measure(clean, cleanRestored, damaged, damagedRestored);
        const RestoreFigures::Diagnosis d = RestoreFigures::diagnose(clean, cleanRestored, damaged, damagedRestored);
        // Pixels changed by more than 8 levels: on the clean photo anywhere, on the damaged one
        // more than 20 px from the damage.
        const double cleanChanged = RestoreFigures::farChangedShare(clean, cleanRestored, QImage(), 0, 8);
        const double farChanged = RestoreFigures::farChangedShare(damaged.image, damagedRestored, damaged.mask, 20, 8);
        const QString text = QStringLiteral("%1; %2; clean changed %3 %, far changed %4 %")
                                 .arg(f.text(), d.text()).arg(100 * cleanChanged, 0, 'f', 3).arg(100 * farChanged, 0, 'f', 3);
        qInfo().noquote() << text;
        QVERIFY2(cleanChanged <= 0.0002, qPrintable(text));
        QVERIFY2(f.residualShare() <= 0.2, qPrintable(text));
        QVERIFY2(d.missed <= d.specks * 3 / 20, qPrintable(text));
        QVERIFY2(farChanged <= 0.0002, qPrintable(text));
    }

    // A 4 or 5 px scratch on a photo at full size, where the photo under it changes: its soft
    // edge stands out by less than its middle, and from sides less alike. It goes all the same,
    // and the photo beside it stays.
    void wideScratchGoesAtFullSize_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QSize>("size");  // the photo scaled to
        QTest::addColumn<QRect>("piece"); // of it, restored whole
        QTest::addColumn<QLineF>("line");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("shade");
        QTest::addColumn<QPointF>("speck"); // of a small black one drawn over it; null: none
        QTest::addColumn<double>("left");  // of it, at most
        QTest::newRow("light 5 px on fur") << QStringLiteral("chelsea.png") << QSize(6000, 4000)
                                           << QRect(3900, 2700, 900, 1000) << QLineF(4063, 2865, 4664, 3587) << 5.0 << 247 << QPointF() << 0.15;
        QTest::newRow("dark 4 px across an engine") << QStringLiteral("motorcycle_left.png") << QSize(5120, 2880)
                                                    << QRect(740, 1700, 1000, 540) << QLineF(800, 1967, 1700, 1967) << 4.0 << 11 << QPointF() << 0.15;
        // A short one is no soft line of the photo either: one tone all along, with a sharp edge.
        QTest::newRow("short light 4 px on orange") << QStringLiteral("coffee.png") << QSize(5120, 2880)
                                                    << QRect(4000, 1500, 640, 600) << QLineF(4310, 1763, 4333, 1849) << 4.0 << 244 << QPointF() << 0.15;
        // A long one crossing a badge's lettering and its dark rim stands out along only part of
        // its length, yet keeps its one tone and its sharp edge all along.
        QTest::newRow("dark 5 px across a badge") << QStringLiteral("astronaut.png") << QSize(5120, 2880)
                                                  << QRect(1280, 2014, 811, 464) << QLineF(1381, 2115, 1990, 2378) << 5.0 << 18 << QPointF() << 0.2;
        // The whole photo, beyond the working size: where a rod glints beside the chrome, the
        // repair made on the halved photo still reaches the part over the chrome.
        QTest::newRow("dark 5 px over chrome beside a rod") << QStringLiteral("motorcycle_left.png") << QSize(6000, 4000)
                                                            << QRect(0, 0, 6000, 4000) << QLineF(2279.1, 2436.0, 3255.7, 2495.3) << 5.0 << 16 << QPointF() << 0.12;
        // A short one with a dark speck over its edge: its soft edge goes too, not only its middle.
        QTest::newRow("short light 4 px with a speck on skin") << QStringLiteral("astronaut.png") << QSize(6000, 4000)
                                                                << QRect(1130, 2240, 400, 400) << QLineF(1320, 2410, 1342, 2461) << 4.0 << 244 << QPointF(1327, 2435.5) << 0.05;
        // A short one crossing a light band of its own tone stands out along only two thirds of
        // its length; a dark speck cuts it there as well.
        QTest::newRow("short light 4 px across a band of its tone") << QStringLiteral("coffee.png") << QSize(5120, 2880)
                                                                    << QRect(2560, 700, 600, 500) << QLineF(2783, 944, 2876, 948) << 4.0 << 230 << QPointF(2830, 950.5) << 0.15;
    }

    void wideScratchGoesAtFullSize()
    {
        QFETCH(QString, photo);
        QFETCH(QSize, size);
        QFETCH(QRect, piece);
        QFETCH(QLineF, line);
        QFETCH(double, width);
        QFETCH(int, shade);
        QFETCH(QPointF, speck);
        QFETCH(double, left);
        const QImage whole(photoPath(photo));
        if (whole.isNull())
            QSKIP("photo missing: run scripts/install-deps.sh");
        const QImage clean = whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .copy(piece)
                                 .convertToFormat(QImage::Format_RGB888);
        QImage damaged = clean.convertToFormat(QImage::Format_RGB32), mask(clean.size(), QImage::Format_RGB32);
        mask.fill(Qt::black);
        for (QImage *on : {&damaged, &mask}) {
            QPainter painter(on);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(on == &mask ? QColor(Qt::white) : QColor(shade, shade, shade), width, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(line.translated(-piece.topLeft()));
            if (!speck.isNull()) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(on == &mask ? QColor(Qt::white) : QColor(18, 18, 18));
                painter.drawEllipse(speck - piece.topLeft(), 2.5, 2.5);
            }
        }
        damaged = damaged.convertToFormat(QImage::Format_RGB888);
        const QImage restored = RestoreLib::restoreFullSize(damaged).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(restored.size(), clean.size());
        // Levels apart from the clean photo on the scratch, and how many pixels changed by more
        // than 8 levels farther than 20 px from it.
        const QLineF onPiece = line.translated(-piece.topLeft());
        double before = 0, after = 0;
        int far = 0;
        for (int y = 0; y < clean.height(); ++y)
            for (int x = 0; x < clean.width(); ++x) {
                auto apart = [&](const QImage &image, int c) {
                    return std::abs(image.constScanLine(y)[3 * x + c] - clean.constScanLine(y)[3 * x + c]);
                };
                if (qRed(mask.pixel(x, y))) {
                    for (int c = 0; c < 3; ++c)
                        before += apart(damaged, c), after += apart(restored, c);
                    continue;
                }
                if (fromSegment(QPointF(x, y), onPiece) > 20 && std::max({apart(restored, 0), apart(restored, 1), apart(restored, 2)}) > 8)
                    ++far;
            }
        const QString text = QStringLiteral("the scratch %1 -> %2, %3 px changed far from it").arg(before).arg(after).arg(far);
        qInfo().noquote() << text;
        QVERIFY2(after <= left * before, qPrintable(text));
        QVERIFY2(far == 0, qPrintable(text));
    }

    // A wide speck on a photo at full size where the photo under it changes: a dark area's soft
    // border crossing its top, so that only three quarters of its height stand clear of it; or a
    // scratch it overlaps, whose fill takes its tone; or an area of its own tone it touches, or
    // one lying close beside it, that the photo reduced blends into its ring. It goes all the
    // same, and the photo beside it stays.
    void wideSpeckGoesAtFullSize_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<bool>("grey");   // the photo made grey
        QTest::addColumn<QSize>("size");  // the photo scaled to
        QTest::addColumn<QRect>("piece"); // of it, restored whole
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<double>("radius");
        QTest::addColumn<int>("shade");
        QTest::addColumn<bool>("soft");
        QTest::addColumn<QLineF>("scratch"); // drawn first, 1.5 px wide, light; null: none
        QTest::addColumn<double>("left");    // of it, at most
        QTest::newRow("dark 25 px soft, on white below a dark fold")
            << QStringLiteral("astronaut.png") << false << QSize(6000, 4000) << QRect(2049, 1644, 600, 600)
            << QPointF(2349.29, 1944.43) << 12.3 << 22 << true << QLineF() << 0.5;
        // As the halved photo shows it: a light scratch along the border of a dark area, and a
        // dark speck over both.
        QTest::newRow("dark 11 px over a light scratch on a dark area's border")
            << QStringLiteral("astronaut.png") << false << QSize(3000, 2000) << QRect(779, 682, 500, 500)
            << QPointF(1029.3, 932.1) << 5.6 << 16 << false << QLineF(694.6, 703.8, 1463.2, 1215.2) << 0.5;
        QTest::newRow("dark 16 px soft, on light cloth touching a dark area's straight edge")
            << QStringLiteral("astronaut.png") << true << QSize(6000, 4000) << QRect(2904, 3264, 600, 600)
            << QPointF(3203.52, 3561.65) << 7.85 << 23 << true << QLineF() << 0.5;
        // As the halved photo shows a soft light speck 25 px across on a straight edge between
        // white and a dark area, bulging from the white.
        QTest::newRow("light 12 px soft, bulging from white into a dark area")
            << QStringLiteral("astronaut.png") << true << QSize(3000, 2000) << QRect(2280, 1166, 600, 600)
            << QPointF(2578.89, 1465.64) << 6.2 << 238 << true << QLineF() << 0.5;
        QTest::newRow("light 18 px on grey metal beside a bright dotted trim")
            << QStringLiteral("motorcycle_left.png") << false << QSize(5120, 2880) << QRect(3253, 14, 600, 600)
            << QPointF(3552.56, 313.70) << 9.19 << 226 << false << QLineF() << 0.5;
        // Near-white areas beside a darker one, whose flat ground shows a speck far fainter than
        // an edge's blend would have to stand out.
        QTest::newRow("light 23 px soft, on white beside a grey arc")
            << QStringLiteral("astronaut.png") << false << QSize(5120, 2880) << QRect(2687, 934, 600, 600)
            << QPointF(2987.1, 1233.7) << 11.6 << 244 << true << QLineF() << 0.5;
        QTest::newRow("light 22 px on a pale area touching brown trim")
            << QStringLiteral("motorcycle_left.png") << false << QSize(6000, 4000) << QRect(1168, 245, 600, 600)
            << QPointF(1467.8, 545.1) << 11.1 << 227 << false << QLineF() << 0.5;
        // Black dust on a dark band touching a light stripe, whose shading roughs its ring by more
        // than a quarter of the step between them; in the piece a 24 MP scan is repaired in.
        QTest::newRow("dark 24 px soft, on a dark band touching shaded chrome")
            << QStringLiteral("motorcycle_left.png") << false << QSize(6000, 4000) << QRect(988, 1988, 1024, 1024)
            << QPointF(1958.58, 2869.53) << 12.2 << 5 << true << QLineF() << 0.5;
        QTest::newRow("dark 24 px soft, on a dark band touching shaded chrome, grey")
            << QStringLiteral("motorcycle_left.png") << true << QSize(6000, 4000) << QRect(988, 1988, 1024, 1024)
            << QPointF(1958.58, 2869.53) << 12.2 << 5 << true << QLineF() << 0.5;
        // Light flecks of the foam reach half its height all round it, none near its tone.
        QTest::newRow("light 21 px on coffee foam")
            << QStringLiteral("coffee.png") << false << QSize(5120, 2880) << QRect(3775, 2280, 600, 600)
            << QPointF(4075.1, 2687.7) << 10.6 << 232 << false << QLineF() << 0.5;
    }

    void wideSpeckGoesAtFullSize()
    {
        QFETCH(QString, photo);
        QFETCH(bool, grey);
        QFETCH(QSize, size);
        QFETCH(QRect, piece);
        QFETCH(QPointF, at);
        QFETCH(double, radius);
        QFETCH(int, shade);
        QFETCH(bool, soft);
        QFETCH(QLineF, scratch);
        QFETCH(double, left);
        const QImage whole(photoPath(photo));
        if (whole.isNull())
            QSKIP("photo missing: run scripts/install-deps.sh");
        QImage clean = whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .copy(piece)
                           .convertToFormat(QImage::Format_RGB888);
        if (grey)
            clean = clean.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB888);
        RestoreFigures::ScanDamage plan;
        const bool scratched = !scratch.isNull();
        plan.specks.push_back({at - piece.topLeft(), radius, QColor(shade, shade, shade), soft, RestoreFigures::AnyGround, scratched});
        const QLineF line = scratch.translated(-piece.topLeft());
        if (scratched)
            plan.scratches.push_back({line.p1(), line.p2(), 1.5, QColor(237, 237, 237)});
        const RestoreFigures::ScanDamaged damaged = RestoreFigures::drawScanDamage(clean, plan);
        const QImage restored = RestoreLib::restoreFullSize(damaged.image).convertToFormat(QImage::Format_RGB888);
        QCOMPARE(restored.size(), clean.size());
        // Levels apart from the clean photo on the speck, and how many pixels changed by more
        // than 8 levels farther than 20 px from it and from the scratch.
        auto fromScratch = [&](int x, int y) { return scratched ? fromSegment(QPointF(x + 0.5, y + 0.5), line) : 1e9; };
        double before = 0, after = 0;
        int far = 0;
        for (int y = 0; y < clean.height(); ++y)
            for (int x = 0; x < clean.width(); ++x) {
                const uchar *c = clean.constScanLine(y) + 3 * x, *r = restored.constScanLine(y) + 3 * x;
                const double fromSpeck = std::hypot(x + 0.5 - (at.x() - piece.x()), y + 0.5 - (at.y() - piece.y()));
                if (damaged.mask.constScanLine(y)[x]) {
                    if (fromSpeck <= 1.3 * radius) {
                        before += RestoreFigures::levelsApart(damaged.image.constScanLine(y) + 3 * x, c);
                        after += RestoreFigures::levelsApart(r, c);
                    }
                } else if (fromSpeck > 1.3 * radius + 20 && fromScratch(x, y) > 20 && RestoreFigures::levelsApart(r, c) > 8) {
                    ++far;
                }
            }
        const QString text = QStringLiteral("the speck %1 -> %2, %3 px changed far from it").arg(before).arg(after).arg(far);
        qInfo().noquote() << text;
        QVERIFY2(after <= left * before, qPrintable(text));
        QVERIFY2(far == 0, qPrintable(text));
    }

    // Scratches across the face and a few specks on it: the editor's face detection still finds
    // the face after the restoration.
    void scratchedFaceIsStillAFace()
    {
        const QImage clean = RestoreFigures::greyPhoto(photoPath(QStringLiteral("astronaut.png")));
        if (clean.isNull())
            QSKIP("astronaut.png missing: run scripts/install-deps.sh");
        if (!QFile::exists(QStringLiteral("faces.dat")))
            QSKIP("faces.dat missing: install libdlib-data");
        FaceLandmarks model;
        QString error;
        QVERIFY2(model.loadPredictor(QStringLiteral("faces.dat"), error), qPrintable(error));
        QVERIFY2(model.loadDetector(error), qPrintable(error));
        // The astronaut's face (the detector may find a second, smaller one in the grey photo).
        auto faceAt = [](const QVector<QPolygon> &faces, QPoint near) {
            for (const QPolygon &face : faces)
                if ((face.boundingRect().center() - near).manhattanLength() <= 12)
                    return face.boundingRect();
            return QRect();
        };
        const QRect expected = faceAt(model.detect(clean), QPoint(226, 134));
        QVERIFY(!expected.isNull());

        // The face spans about x 180–272, y 88–180.
        QImage scratched = clean.convertToFormat(QImage::Format_RGB32);
        {
            QPainter painter(&scratched);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(240, 240, 240), 2));
            painter.drawLine(QPointF(140, 90), QPointF(320, 200));
            painter.setPen(QPen(QColor(15, 15, 15), 1.5));
            painter.drawLine(QPointF(150, 128), QPointF(310, 118));
            painter.setPen(QPen(QColor(230, 230, 230), 1));
            painter.drawLine(QPointF(235, 60), QPointF(215, 230));
            painter.setPen(Qt::NoPen);
            for (int i = 0; i < 12; ++i) {
                painter.setBrush(i % 2 ? QColor(245, 245, 245) : QColor(10, 10, 10));
                painter.drawEllipse(QPointF(190 + 7 * i, 100 + 6 * (i % 5) * 3), 1.8, 1.8);
            }
        }
        const QImage damaged = RestoreFigures::grey(scratched);
        const QImage restored = restoredGrey(damaged);
        // The same face, its landmarks where the clean photo's are.
        const QRect found = faceAt(model.detect(restored), expected.center());
        QVERIFY2(!found.isNull(), "no face after the restoration");
        QVERIFY2((found.center() - expected.center()).manhattanLength() <= 6 &&
                     qAbs(found.width() - expected.width()) <= 6,
                 qPrintable(QStringLiteral("%1,%2 %3 wide vs %4,%5 %6 wide")
                                .arg(found.center().x()).arg(found.center().y()).arg(found.width())
                                .arg(expected.center().x()).arg(expected.center().y()).arg(expected.width())));
        // And the restoration made the face closer to the undamaged one.
        const QRect face(180, 88, 92, 92);
        QVERIFY(RestoreFigures::psnr(restored.copy(face), clean.copy(face)) >
                RestoreFigures::psnr(damaged.copy(face), clean.copy(face)));
    }
};

TESSARO_TEST_MAIN(TestRestorePhotos)
#include "tst_restorephotos.moc"
