#include "testsupport.h"
#include "pluginfixture.h"

#include <QFile>
#include <QPainter>

#include <cmath>
#include <vector>

#include "algorithms/restorelib.h"
#include "app/tuning.h"

namespace {

// A photo with texture at every scale in mid-tones: slow shading, stripes and grain.
QImage texturedPhoto(int width, int height)
{
    QImage photo(width, height, QImage::Format_RGB888);
    quint32 seed = 7;
    for (int y = 0; y < height; ++y) {
        uchar *row = photo.scanLine(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const double base = 80 + 60.0 * x / width + 15 * std::sin(y / 7.0) + 10 * std::sin(x / 23.0 + y / 41.0);
            row[3 * x] = uchar(qBound(0, int(base) + grain, 255));
            row[3 * x + 1] = uchar(qBound(0, int(base * 0.9) + 12 + grain, 255));
            row[3 * x + 2] = uchar(qBound(0, int(base * 0.8) + 20 - grain, 255));
        }
    }
    return photo;
}

// How much of `before`'s fine texture (each green value less the mean of its 5 × 5 neighbourhood)
// `after` still has: 1 less the relative error of it.
double textureKept(const QImage &before, const QImage &after)
{
    auto detail = [](const QImage &image, int x, int y) {
        int sum = 0;
        for (int v = y - 2; v <= y + 2; ++v)
            for (int u = x - 2; u <= x + 2; ++u)
                sum += qGreen(image.pixel(u, v));
        return qGreen(image.pixel(x, y)) - sum / 25.0;
    };
    double error = 0, energy = 0;
    for (int y = 2; y < before.height() - 2; y += 7)
        for (int x = 2; x < before.width() - 2; x += 5) {
            const double b = detail(before, x, y), a = detail(after, x, y);
            error += (a - b) * (a - b);
            energy += b * b;
        }
    return energy > 0 ? 1.0 - std::sqrt(error / energy) : 0.0;
}

// `picture` as the editor hands it to the library at the bounded size.
QImage boundedOf(const QImage &picture, QSize bounded)
{
    return picture.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGBA8888);
}

// How much darker than `ground` the carried photo is left within `reach` pixels of `at`, at most.
int darkLeft(const QImage &carried, QPointF at, int reach, int ground)
{
    int left = 0;
    for (int y = int(at.y()) - reach; y <= int(at.y()) + reach; ++y)
        for (int x = int(at.x()) - reach; x <= int(at.x()) + reach; ++x)
            left = std::max(left, ground - qGreen(carried.pixel(x, y)));
    return left;
}

// The box around the pixels of `picture` darker than `level`.
QRect darkerThan(const QImage &picture, int level)
{
    QRect dark;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGreen(picture.pixel(x, y)) < level)
                dark |= QRect(x, y, 1, 1);
    return dark;
}

} // namespace

class TestRestoreLib : public QObject {
    Q_OBJECT

    FixtureRecord *recording = nullptr;

private slots:
    void initTestCase()
    {
        recording = PluginFixture::record(QStringLiteral("recording"), QStringLiteral("restore"));
        QVERIFY(recording);
    }

    void init()
    {
        PluginFixture::reset(recording);
        setPluginsFolder(PluginFixture::variant(QStringLiteral("recording")));
        Tuning::restoreInitialValues();
        QDir(PluginFixture::appModels()).removeRecursively();
    }

    void cleanupTestCase() { setPluginsFolder(QString()); }

    void pluginsComeOnlyFromTheExecutablesFolder()
    {
        setPluginsFolder(QString());
        QCOMPARE(pluginPath(QStringLiteral("restore")),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/librestore.so"));
        QVERIFY(QDir::isAbsolutePath(pluginPath(QStringLiteral("colorizer"))));
    }

    void nullInputLoadsNothing()
    {
        setPluginsFolder(QStringLiteral("/nonexistent"));
        TestSupport::MessageCatcher messages;
        QVERIFY(RestoreLib::restore(QImage()).isNull());
        QVERIFY(messages.messages().isEmpty());
        setPluginsFolder(PluginFixture::variant(QStringLiteral("recording")));
        QVERIFY(RestoreLib::restore(QImage()).isNull());
        QCOMPARE(recording->initCalls, 0);
    }

    void workingSize_data()
    {
        QTest::addColumn<QSize>("input");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QSize>("handed");
        QTest::newRow("1024x768 unscaled") << QSize(1024, 768) << 1024 << QSize(1024, 768);
        QTest::newRow("1025x768 scaled") << QSize(1025, 768) << 1024 << QSize(1024, 767);
        QTest::newRow("3000x4000 portrait") << QSize(3000, 4000) << 1024 << QSize(768, 1024);
        QTest::newRow("maximum 512") << QSize(3000, 2000) << 512 << QSize(512, 341);
        QTest::newRow("small") << QSize(40, 30) << 1024 << QSize(40, 30);
    }

    void workingSize()
    {
        QFETCH(QSize, input);
        QFETCH(int, maximum);
        QFETCH(QSize, handed);
        Tuning::restoreMaxImageSize = maximum;
        const QImage photo = TestSupport::gradientImage(input.width(), input.height());
        const QImage result = RestoreLib::restore(photo);
        QCOMPARE(result.size(), handed);
        QCOMPARE(result.format(), QImage::Format_RGBA8888);
        QCOMPARE(recording->width, handed.width());
        QCOMPARE(recording->height, handed.height());
        QCOMPARE(recording->one, 1);
        QCOMPARE(recording->maskSize, 512);
        QCOMPARE(recording->maxImageSize, maximum);
        QCOMPARE(QByteArray(recording->calls), QByteArray("ie"));
        // The library's pixels come back: the fixture inverts colour and keeps alpha.
        const QImage working =
            photo.scaled(handed, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGBA8888);
        QCOMPARE(qRed(result.pixel(0, 0)), 255 - qRed(working.pixel(0, 0)));
        QCOMPARE(qAlpha(result.pixel(0, 0)), 255);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QByteArray>("calls");
        QTest::newRow("absent library") << QStringLiteral("/nonexistent")
                                        << QStringList({QStringLiteral("Error"), QStringLiteral("librestore.so")})
                                        << QByteArray();
        QTest::newRow("executeImage fails")
            << PluginFixture::variant(QStringLiteral("failing"))
            << QStringList({QStringLiteral("Error in executeImage fixture: the model is broken")})
            << QByteArray("ieg");
        QTest::newRow("no getLastError")
            << PluginFixture::variant(QStringLiteral("noerror"))
            << QStringList({QStringLiteral("Error getLastError"), QStringLiteral("Error in executeImage")})
            << QByteArray("ie");
    }

    void failures()
    {
        QFETCH(QString, variant);
        QFETCH(QStringList, expected);
        QFETCH(QByteArray, calls);
        FixtureRecord *record = PluginFixture::record(QFileInfo(variant).fileName(),
                                                      QStringLiteral("restore"));
        PluginFixture::reset(record);
        setPluginsFolder(variant);
        TestSupport::MessageCatcher messages;
        QVERIFY(RestoreLib::restore(TestSupport::gradientImage(64, 48)).isNull());
        for (const QString &text : expected)
            QVERIFY2(messages.contains(text), qPrintable(messages.messages().join('|')));
        if (expected.size() == 2 && expected[0] == QLatin1String("Error getLastError")) {
            // Two separate entries, in that order.
            const QStringList all = messages.messages();
            int first = -1, second = -1;
            for (int i = 0; i < all.size(); ++i) {
                if (all[i].contains(QLatin1String("Error getLastError")))
                    first = i;
                else if (all[i].contains(QLatin1String("Error in executeImage")))
                    second = i;
            }
            QVERIFY(first >= 0 && second > first);
        }
        if (record)
            QCOMPARE(QByteArray(record->calls), calls);
    }

    void userModelWins()
    {
        QVERIFY(RestoreLib::restore(TestSupport::gradientImage(8, 8)).isNull() == false);
        QCOMPARE(QString::fromUtf8(recording->modelPath), QStringLiteral("models/restoreModel.dat"));

        QVERIFY(QDir().mkpath(PluginFixture::appModels()));
        const QString own = PluginFixture::appModels() + QStringLiteral("/restoreModel.dat");
        QFile file(own);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(!RestoreLib::restore(TestSupport::gradientImage(8, 8)).isNull());
        QCOMPARE(QString::fromUtf8(recording->modelPath), own);
        QCOMPARE(modelsPath(QStringLiteral("restoreModel.dat")), own);
        QCOMPARE(modelsPath(QStringLiteral("other.dat")), QStringLiteral("models/other.dat"));
    }

    void modelPathKeepsNonLatinLetters()
    {
        const QString path = QStringLiteral("models/модель 😀.dat");
        const std::u16string argument = modelPathArgument(path);
        QCOMPARE(argument.size(), size_t(path.size()));
        QCOMPARE(argument.c_str()[argument.size()], u'\0');
        QCOMPARE(QString::fromUtf16(argument.c_str()), path);
    }

    // The thread hands back the photo at its own size: within the maximum the library's result
    // as it is, above it the repair carried to the photo (the fixture's inversion is a repair
    // everywhere), in the photo's channels. The library still gets the bounded picture.
    void threadKeepsThePhotosSize_data()
    {
        QTest::addColumn<QSize>("input");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QSize>("handed");
        QTest::addColumn<QImage::Format>("output");
        QTest::newRow("within") << QSize(100, 50) << QImage::Format_RGB888 << QSize(100, 50)
                                << QImage::Format_RGBA8888;
        QTest::newRow("1536 wide") << QSize(1536, 1024) << QImage::Format_RGB888 << QSize(1024, 682)
                                   << QImage::Format_RGB888;
        QTest::newRow("portrait, 32-bit") << QSize(600, 2100) << QImage::Format_RGB32 << QSize(292, 1024)
                                          << QImage::Format_RGB888;
        QTest::newRow("with alpha") << QSize(1300, 700) << QImage::Format_ARGB32 << QSize(1024, 551)
                                    << QImage::Format_RGBA8888;
    }

    void threadKeepsThePhotosSize()
    {
        QFETCH(QSize, input);
        QFETCH(QImage::Format, format);
        QFETCH(QSize, handed);
        QFETCH(QImage::Format, output);
        QImage photo = TestSupport::gradientImage(input.width(), input.height(), format);
        if (photo.hasAlphaChannel())
            photo.setPixel(5, 5, qRgba(10, 20, 30, 40));
        RestoreLibThread thread;
        thread.input = photo;
        thread.start(QThread::InheritPriority);
        QVERIFY(thread.wait(60000));
        QCOMPARE(thread.output.size(), input);
        QCOMPARE(thread.output.format(), output);
        QCOMPARE(thread.input.format(), format);
        // The bounded photo first; every later call (a piece of the photo) within the bound too.
        QCOMPARE(recording->firstWidth, handed.width());
        QCOMPARE(recording->firstHeight, handed.height());
        QVERIFY(recording->longestSide <= qMax(handed.width(), handed.height()));
        // Inverted, as the library returned it, a corner away from any edge of the gradient.
        const QPoint at(input.width() / 2, input.height() / 2);
        QVERIFY(qAbs(qRed(thread.output.pixel(at)) - (255 - qRed(photo.pixel(at)))) <= 3);
        if (photo.hasAlphaChannel())
            QCOMPARE(qAlpha(thread.output.pixel(5, 5)), 40);
    }

    // The carry alone: a repair that changed nothing leaves the photo as it was; one that painted
    // over a speck changes the photo there and nowhere far from it.
    void carryReachesOnlyTheRepair()
    {
        QImage full = TestSupport::gradientImage(800, 600);
        {
            QPainter painter(&full);
            painter.fillRect(QRect(400, 200, 8, 8), Qt::black);
        }
        const QImage handed = full.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_RGBA8888);
        QCOMPARE(TestSupport::maxChannelDifference(RestoreLib::carryRepair(full, handed, handed), full), 0);
        // Noise of a level either way around no change is the library's smoothing, not a repair.
        QImage nudged = handed.copy();
        for (int y = 0; y < nudged.height(); ++y) {
            uchar *row = nudged.scanLine(y);
            for (int x = 0; x < nudged.width(); ++x)
                row[4 * x] = uchar(qBound(0, row[4 * x] + (x + y) % 3 - 1, 255));
        }
        QCOMPARE(TestSupport::maxChannelDifference(RestoreLib::carryRepair(full, handed, nudged), full), 0);

        QImage spotted = handed.copy();
        for (int y = 100; y < 104; ++y)
            for (int x = 200; x < 204; ++x)
                spotted.setPixel(x, y, qRgba(255, 0, 255, 255));
        const QImage carried = RestoreLib::carryRepair(full, handed, spotted);
        QCOMPARE(carried.size(), full.size());
        QCOMPARE(carried.format(), QImage::Format_RGB888);
        // The spot's middle takes the repair whole; beyond its rim nothing moved.
        QCOMPARE(carried.pixel(404, 204), qRgb(255, 0, 255));
        const QRect rim(390, 190, 28, 28);
        for (int y = 0; y < full.height(); y += 3)
            for (int x = 0; x < full.width(); x += 3)
                if (!rim.contains(x, y))
                    QVERIFY2(carried.pixel(x, y) == full.pixel(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }

    // Whatever the library's repair at the bounded size is, it reaches the full-size photo: a
    // change spread over the picture (a uniform lift, a ramp) arrives as that change with the
    // photo's own texture, and a speck the repair painted over goes, the rest of the photo
    // untouched beyond the spread change.
    void carryTakesEveryKindOfRepair_data()
    {
        QTest::addColumn<int>("lift");
        QTest::addColumn<int>("ramp");
        QTest::addColumn<bool>("speck");
        QTest::newRow("speck") << 0 << 0 << true;
        QTest::newRow("+8") << 8 << 0 << false;
        QTest::newRow("+15") << 15 << 0 << false;
        QTest::newRow("ramp 0..20") << 0 << 20 << false;
        QTest::newRow("speck on a ramp") << 0 << 20 << true;
        QTest::newRow("speck and +8") << 8 << 0 << true;
    }

    void carryTakesEveryKindOfRepair()
    {
        QFETCH(int, lift);
        QFETCH(int, ramp);
        QFETCH(bool, speck);
        const QImage clean = texturedPhoto(2048, 1200);
        QImage full = clean.copy();
        const QPointF centre(700.3, 500.6);
        const double radius = 9;
        if (speck) {
            QPainter painter(&full);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(20, 18, 15));
            painter.drawEllipse(centre, radius, radius);
        }
        const QSize bounded(1024, 600);
        const QImage handed = full.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_RGBA8888);
        // The library's result: the speck painted over with the photo beneath it, then the change.
        QImage repaired = handed.copy();
        if (speck) {
            const QImage under = clean.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                     .convertToFormat(QImage::Format_RGBA8888);
            const QRect area = QRect(QPoint(int(centre.x() / 2) - 8, int(centre.y() / 2) - 8), QSize(17, 17));
            QPainter painter(&repaired);
            painter.drawImage(area.topLeft(), under.copy(area));
        }
        auto change = [&](double x) { return lift + ramp * x / (bounded.width() - 1); };
        for (int y = 0; y < repaired.height(); ++y) {
            uchar *row = repaired.scanLine(y);
            for (int x = 0; x < repaired.width(); ++x)
                for (int c = 0; c < 3; ++c)
                    row[4 * x + c] = uchar(qBound(0, int(std::lround(row[4 * x + c] + change(x))), 255));
        }

        const QImage carried = RestoreLib::carryRepair(full, handed, repaired);
        QCOMPARE(carried.size(), full.size());
        // Away from the speck: the photo's own pixels moved by the change, within 2 levels.
        qint64 off = 0, counted = 0;
        int worst = 0;
        for (int y = 0; y < full.height(); ++y) {
            const uchar *f = full.constScanLine(y), *o = carried.constScanLine(y);
            for (int x = 0; x < full.width(); ++x) {
                if (speck && std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) < radius + 20)
                    continue;
                const double expected = change((x + 0.5) * bounded.width() / full.width() - 0.5);
                for (int c = 0; c < 3; ++c) {
                    const int e = int(std::lround(std::abs(o[3 * x + c] - f[3 * x + c] - expected)));
                    worst = std::max(worst, e);
                    off += e > 2 ? 1 : 0;
                    ++counted;
                }
            }
        }
        QVERIFY2(off == 0, qPrintable(QStringLiteral("%1 of %2 channel values more than 2 levels off (worst %3)")
                                          .arg(off).arg(counted).arg(worst)));
        const double texture = textureKept(full, carried);
        QVERIFY2(texture >= 0.9, qPrintable(QString::number(texture)));
        if (speck) {
            // The speck is gone: its pixels close to the photo beneath it (moved by the change).
            double before = 0, after = 0;
            int n = 0;
            for (int y = int(centre.y() - radius); y <= int(centre.y() + radius); ++y)
                for (int x = int(centre.x() - radius); x <= int(centre.x() + radius); ++x) {
                    if (std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) > radius - 1)
                        continue;
                    const double expected = change((x + 0.5) * bounded.width() / full.width() - 0.5);
                    const int c = qGreen(clean.pixel(x, y));
                    before += std::abs(qGreen(full.pixel(x, y)) - c);
                    after += std::abs(qGreen(carried.pixel(x, y)) - c - expected);
                    ++n;
                }
            QVERIFY2(after <= 0.15 * before, qPrintable(QStringLiteral("speck error %1 -> %2 per pixel")
                                                           .arg(before / n).arg(after / n)));
        }
    }

    // The library at the bounded size took a soft highlight of the photo with dust in it for one
    // blemish and painted it over. At full size only the specks are sharp, the highlight's own
    // edge is soft: the highlight stays.
    void carryKeepsAHighlightWithDustInIt_data()
    {
        QTest::addColumn<int>("dust");
        QTest::newRow("dark dust") << 20;
        QTest::newRow("light dust") << 250;
    }

    void carryKeepsAHighlightWithDustInIt()
    {
        QFETCH(int, dust);
        const QImage clean = texturedPhoto(2048, 1200);
        const QPointF centre(700.5, 500.5);
        QImage full = clean.copy();
        for (int y = 440; y < 560; ++y) {
            uchar *row = full.scanLine(y);
            for (int x = 640; x < 760; ++x) {
                const double r2 = (x + 0.5 - centre.x()) * (x + 0.5 - centre.x()) + (y + 0.5 - centre.y()) * (y + 0.5 - centre.y());
                const int lift = int(std::lround(120 * std::exp(-r2 / (2 * 14.0 * 14.0))));
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = uchar(qBound(0, row[3 * x + c] + lift, 255));
            }
        }
        std::vector<QPointF> specks;
        for (int i = 0; i < 12; ++i) {
            const double a = 2.4 * i, r = 6 + 1.6 * i;
            specks.push_back(centre + QPointF(r * std::cos(a), r * std::sin(a)));
        }
        {
            QPainter painter(&full);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(dust, dust, dust));
            for (const QPointF &at : specks)
                painter.drawEllipse(at, 1.5, 1.5);
        }
        const QSize bounded(1024, 600);
        const QImage handed = full.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_RGBA8888);
        const QImage repaired = clean.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_RGBA8888);

        const QImage carried = RestoreLib::carryRepair(full, handed, repaired);
        QCOMPARE(carried.size(), full.size());
        // The highlight clear of the specks is the photo's as it was.
        int worst = 0;
        for (int y = 480; y < 520; ++y)
            for (int x = 680; x < 720; ++x) {
                bool nearSpeck = false;
                for (const QPointF &at : specks)
                    nearSpeck = nearSpeck || std::hypot(x + 0.5 - at.x(), y + 0.5 - at.y()) < 5;
                if (!nearSpeck)
                    worst = std::max(worst, std::abs(qGreen(carried.pixel(x, y)) - qGreen(full.pixel(x, y))));
            }
        QVERIFY2(worst <= 6, qPrintable(QStringLiteral("the highlight moved by %1 levels").arg(worst)));
    }

    // The progress of a carried restoration moves with its pieces: each piece sees more done than
    // the one before, and the end shows all of it.
    void progressFollowsThePieces()
    {
        const QImage full = texturedPhoto(2400, 1300);
        const QImage handed = full.scaled(1024, 555, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_RGBA8888);
        std::vector<int> seen;
        auto repairPiece = [&seen](const QImage &piece) {
            seen.push_back(RestoreLib::progress());
            return piece.convertToFormat(QImage::Format_RGBA8888);
        };
        QVERIFY(!RestoreLib::carryRepair(full, handed, handed, repairPiece, 700, 1).isNull());
        QVERIFY2(seen.size() >= 6, qPrintable(QString::number(seen.size())));
        for (size_t i = 1; i < seen.size(); ++i)
            QVERIFY2(seen[i] > seen[i - 1], qPrintable(QStringLiteral("piece %1 saw %2 after %3").arg(i).arg(seen[i]).arg(seen[i - 1])));
        QVERIFY(seen.back() < 90);
        QCOMPARE(RestoreLib::progress(), 100);
    }

    // The pieces repaired a scratch at full size; the bounded repair took it too, with what its
    // coarser picture joined to it: a speck touching the scratch that the pieces missed goes, so
    // does a small one lying on the scratch (the pieces took most of what lies around it), and a
    // soft light line of the photo crossing it (which the bounded repair took for damage) stays.
    // A speck under the scratch that the pieces took and the bounded repair left (filling the
    // scratch across it in the speck's tone) stays taken.
    void carryJudgesWhatThePiecesLeft_data()
    {
        QTest::addColumn<bool>("speck");
        QTest::addColumn<bool>("takesLine");
        QTest::addColumn<bool>("onScratch");
        QTest::addColumn<bool>("piecesTake");
        QTest::newRow("speck beside a repaired scratch") << true << false << false << false;
        QTest::newRow("photo line across a repaired scratch") << false << true << false << false;
        QTest::newRow("small speck on a repaired scratch") << true << false << true << false;
        QTest::newRow("speck under a scratch only the pieces saw") << true << false << false << true;
    }

    void carryJudgesWhatThePiecesLeft()
    {
        QFETCH(bool, speck);
        QFETCH(bool, takesLine);
        QFETCH(bool, onScratch);
        QFETCH(bool, piecesTake);
        const QImage plain = texturedPhoto(2048, 1200);
        // The photo's own line: 900 px long, light, with a soft profile across it.
        QImage clean = plain.copy();
        for (int y = 588; y <= 612; ++y) {
            uchar *row = clean.scanLine(y);
            for (int x = 600; x < 1500; ++x) {
                const double fade = std::min(1.0, std::min(x - 600, 1499 - x) / 20.0);
                const int lift = int(std::lround(75 * fade * std::exp(-(y - 600) * (y - 600) / 32.0)));
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = uchar(qBound(0, row[3 * x + c] + lift, 255));
            }
        }
        // The scratch in a colour nothing else has, so the pieces' repair knows it; the speck
        // touches its right edge, or a small light one in a tone of its own lies on it.
        const QColor scratch(60, 60, 200), lightSpeck(235, 235, 230), darkSpeck(40, 40, 120);
        QImage full = clean.copy();
        const QPointF centre = onScratch || piecesTake ? QPointF(1006.5, 400.5) : QPointF(1013, 400);
        const double radius = onScratch ? 1.4 : piecesTake ? 7 : 6;
        // Under the scratch, in a tone of its own.
        auto drawDarkSpeck = [&](QImage &on) {
            QPainter painter(&on);
            painter.setPen(Qt::NoPen);
            painter.setBrush(darkSpeck);
            painter.drawEllipse(centre, radius, radius);
        };
        if (piecesTake)
            drawDarkSpeck(full);
        {
            QPainter painter(&full);
            painter.setPen(QPen(scratch, 4));
            painter.drawLine(QPointF(1000, 350), QPointF(1060, 850));
            if (onScratch) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(lightSpeck);
                painter.drawEllipse(centre, radius, radius);
            } else if (speck && !piecesTake) {
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(20, 18, 15));
                painter.drawEllipse(centre, radius, radius);
            }
        }
        // The pieces: the scratch's pixels filled across each row, the rest left as it is; they
        // see the light speck on it as part of the scratch's run but leave it; the dark one under it
        // they take.
        auto repairPiece = [&](const QImage &piece) {
            QImage out = piece.convertToFormat(QImage::Format_RGBA8888);
            auto marked = [&](int x, int y) {
                const QColor colour(piece.pixel(x, y));
                return colour == scratch || colour == lightSpeck || colour == darkSpeck;
            };
            for (int y = 0; y < piece.height(); ++y)
                for (int x = 0; x < piece.width(); ++x) {
                    if (!marked(x, y))
                        continue;
                    int a = x, b = x;
                    while (a >= 0 && marked(a, y))
                        --a;
                    while (b < piece.width() && marked(b, y))
                        ++b;
                    const QRgb left = piece.pixel(std::max(a, 0), y), right = piece.pixel(std::min(b, piece.width() - 1), y);
                    for (int u = a + 1; u < b; ++u) {
                        const QColor here(piece.pixel(u, y));
                        if (here != scratch && here != darkSpeck)
                            continue;
                        const double t = double(u - a) / (b - a);
                        out.setPixel(u, y, qRgb(int(std::lround(qRed(left) + t * (qRed(right) - qRed(left)))),
                                                int(std::lround(qGreen(left) + t * (qGreen(right) - qGreen(left)))),
                                                int(std::lround(qBlue(left) + t * (qBlue(right) - qBlue(left))))));
                    }
                    x = b;
                }
            return out;
        };
        const QSize bounded(1024, 600);
        const QImage handed = full.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_RGBA8888);
        // The bounded repair took the scratch and left the dark speck.
        QImage boundedRepair = (takesLine ? plain : clean).copy();
        if (piecesTake)
            drawDarkSpeck(boundedRepair);
        const QImage repaired = boundedRepair.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_RGBA8888);

        const QImage carried = RestoreLib::carryRepair(full, handed, repaired, repairPiece, 1024);
        QCOMPARE(carried.size(), full.size());
        // The line more than 20 px from the scratch is the photo's as it was.
        int worst = 0;
        for (int y = 594; y <= 606; ++y)
            for (int x = 600; x < 1500; ++x)
                if (std::abs(x - 1030) > 20)
                    worst = std::max(worst, std::abs(qGreen(carried.pixel(x, y)) - qGreen(full.pixel(x, y))));
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("the line moved by %1 levels").arg(worst)));
        if (speck) {
            // The speck's pixels clear of the scratch, or all of one on or under it (drawn in one
            // tone, without a soft rim), are close to the photo beneath them.
            const double core = onScratch || piecesTake ? radius : radius - 1;
            double before = 0, after = 0;
            for (int y = int(centre.y() - radius); y <= int(centre.y() + radius); ++y)
                for (int x = int(centre.x() - (piecesTake ? radius : 2)); x <= int(centre.x() + radius); ++x) {
                    if (std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) > core)
                        continue;
                    const int c = qGreen(clean.pixel(x, y));
                    before += std::abs(qGreen(full.pixel(x, y)) - c);
                    after += std::abs(qGreen(carried.pixel(x, y)) - c);
                }
            QVERIFY2(after <= 0.2 * before, qPrintable(QStringLiteral("speck error %1 -> %2").arg(before).arg(after)));
        }
    }
    // A soft speck the bounded repair found lies just inside a piece whose border cuts the ring
    // the library judges it on: it goes all the same, judged again with its ring whole.
    void carryJudgesASpeckABorderCuts_data()
    {
        QTest::addColumn<QPointF>("at");
        // With pieces of 1024 px, 2048 × 1200 is cut at x = 682 and 1365 and at y = 600.
        QTest::newRow("right of a column border") << QPointF(702.5, 300.5);
        QTest::newRow("below a row border") << QPointF(1000.5, 620.5);
    }

    void carryJudgesASpeckABorderCuts()
    {
        QFETCH(QPointF, at);
        constexpr int ground = 150, depth = 45;
        const QSize size(2048, 1200);
        QImage clean(size, QImage::Format_RGB888);
        clean.fill(QColor(ground, ground, ground));
        QImage full = clean.copy();
        for (int y = int(at.y()) - 20; y <= int(at.y()) + 20; ++y)
            for (int x = int(at.x()) - 20; x <= int(at.x()) + 20; ++x) {
                const double r2 = std::pow(x + 0.5 - at.x(), 2) + std::pow(y + 0.5 - at.y(), 2);
                const int v = ground - int(std::lround(depth * std::exp(-r2 / 32.0)));
                full.setPixel(x, y, qRgb(v, v, v));
            }
        // The library: a speck goes only where the piece holds its ring, 40 px around its core.
        auto repairPiece = [&](const QImage &piece) {
            QImage out = piece.convertToFormat(QImage::Format_RGBA8888);
            QRect core;
            for (int y = 0; y < out.height(); ++y) {
                const uchar *row = out.constScanLine(y);
                for (int x = 0; x < out.width(); ++x)
                    if (row[4 * x + 1] < ground - 15)
                        core |= QRect(x, y, 1, 1);
            }
            if (core.isEmpty() || !out.rect().contains(core.adjusted(-40, -40, 40, 40)))
                return out;
            const QPointF middle = QRectF(core).center();
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    if (std::hypot(x + 0.5 - middle.x(), y + 0.5 - middle.y()) <= 16)
                        out.setPixel(x, y, qRgb(ground, ground, ground));
            return out;
        };
        const QSize bounded(1024, 600);
        const QImage handed = boundedOf(full, bounded);
        const QImage repaired = boundedOf(clean, bounded);
        const QImage carried = RestoreLib::carryRepair(full, handed, repaired, repairPiece, 1024);
        QCOMPARE(carried.size(), full.size());
        const int left = darkLeft(carried, at, 20, ground);
        QVERIFY2(left <= 8, qPrintable(QStringLiteral("the speck left by %1 levels").arg(left)));
    }

    // A speck lies across a border between pieces: the piece holding most of it repairs it, the
    // one beside it sees too little of it to know it. The speck goes whole, not only the part on
    // the first piece's side of the border.
    void carryRepairsASpeckAcrossABorderWhole_data()
    {
        QTest::addColumn<QPointF>("at");
        // With pieces of 1024 px, 2048 × 1200 is cut at x = 682 and 1365 and at y = 600.
        QTest::newRow("across a column border") << QPointF(675.5, 300.5);
        QTest::newRow("across a row border") << QPointF(1000.5, 593.5);
    }

    void carryRepairsASpeckAcrossABorderWhole()
    {
        QFETCH(QPointF, at);
        constexpr int ground = 150, radius = 10;
        const QSize size(2048, 1200);
        QImage clean(size, QImage::Format_RGB888);
        clean.fill(QColor(ground, ground, ground));
        QImage full = clean.copy();
        {
            QPainter painter(&full);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(40, 40, 40));
            painter.drawEllipse(at, radius, radius);
        }
        // The library: a dark speck goes when the piece shows nearly all of its width and height.
        auto repairPiece = [&](const QImage &piece) {
            QImage out = piece.convertToFormat(QImage::Format_RGBA8888);
            const QRect dark = darkerThan(out, ground - 15);
            if (dark.isEmpty() || std::min(dark.width(), dark.height()) < 0.9 * std::max(dark.width(), dark.height()))
                return out;
            for (int y = dark.top() - 1; y <= dark.bottom() + 1; ++y)
                for (int x = dark.left() - 1; x <= dark.right() + 1; ++x)
                    if (out.rect().contains(x, y))
                        out.setPixel(x, y, qRgb(ground, ground, ground));
            return out;
        };
        const QSize bounded(1024, 600);
        const QImage handed = boundedOf(full, bounded);
        const QImage carried = RestoreLib::carryRepair(full, handed, handed, repairPiece, 1024);
        QCOMPARE(carried.size(), full.size());
        int left = 0;
        for (int y = int(at.y()) - radius - 2; y <= int(at.y()) + radius + 2; ++y)
            for (int x = int(at.x()) - radius - 2; x <= int(at.x()) + radius + 2; ++x)
                left = std::max(left, ground - qGreen(carried.pixel(x, y)));
        QVERIFY2(left <= 8, qPrintable(QStringLiteral("the speck left by %1 levels").arg(left)));
    }

    // A soft speck too wide for the library at full size, found on the halved photo: wider there than
    // a cell of the bounded picture, it is carried all the same.
    void carryTakesAWideSoftSpeckFoundHalved()
    {
        constexpr int ground = 150, depth = 110;
        const QPointF at(1500.5, 700.5);
        const QSize size(4096, 2304);
        QImage clean(size, QImage::Format_RGB888);
        clean.fill(QColor(ground, ground, ground));
        QImage full = clean.copy();
        // Dark to 8 px from its middle, fading out over the next 6.
        for (int y = int(at.y()) - 16; y <= int(at.y()) + 16; ++y)
            for (int x = int(at.x()) - 16; x <= int(at.x()) + 16; ++x) {
                const double r = std::hypot(x + 0.5 - at.x(), y + 0.5 - at.y());
                const int v = ground - int(std::lround(depth * std::clamp((14 - r) / 6, 0.0, 1.0)));
                full.setPixel(x, y, qRgb(v, v, v));
            }
        // The library: a dark blob at most 16 px across goes, with a pixel around it.
        auto repairPiece = [&](const QImage &piece) {
            QImage out = piece.convertToFormat(QImage::Format_RGBA8888);
            const QRect dark = darkerThan(out, ground - 15);
            if (dark.isEmpty() || std::max(dark.width(), dark.height()) > 16)
                return out;
            for (int y = dark.top() - 1; y <= dark.bottom() + 1; ++y)
                for (int x = dark.left() - 1; x <= dark.right() + 1; ++x)
                    out.setPixel(x, y, qRgb(ground, ground, ground));
            return out;
        };
        const QSize bounded(1024, 576);
        const QImage handed = boundedOf(full, bounded);
        const QImage carried = RestoreLib::carryRepair(full, handed, handed, repairPiece, 1024);
        QCOMPARE(carried.size(), full.size());
        const int left = darkLeft(carried, at, 8, ground);
        QVERIFY2(left <= 20, qPrintable(QStringLiteral("the speck left by %1 levels").arg(left)));
    }

    // A soft speck lying across an edge of the photo, too wide for the library at full size, found
    // on the halved photo: its height differs on either side of the edge, its own tone does not.
    void carryTakesASoftSpeckAcrossAnEdge_data()
    {
        QTest::addColumn<int>("leftGround");
        QTest::addColumn<int>("rightGround");
        QTest::addColumn<int>("tone");
        QTest::newRow("light on dark | mid") << 40 << 110 << 230;
        QTest::newRow("dark on light | mid") << 215 << 140 << 25;
    }

    void carryTakesASoftSpeckAcrossAnEdge()
    {
        QFETCH(int, leftGround);
        QFETCH(int, rightGround);
        QFETCH(int, tone);
        const QPointF at(1500.5, 700.5);
        const QSize size(4096, 2304);
        QImage clean(size, QImage::Format_RGB888);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const int g = x < int(at.x()) ? leftGround : rightGround;
                clean.setPixel(x, y, qRgb(g, g, g));
            }
        QImage full = clean.copy();
        // Its tone to 8 px from its middle, fading out over the next 6.
        for (int y = int(at.y()) - 16; y <= int(at.y()) + 16; ++y)
            for (int x = int(at.x()) - 16; x <= int(at.x()) + 16; ++x) {
                const double r = std::hypot(x + 0.5 - at.x(), y + 0.5 - at.y());
                const double share = std::clamp((14 - r) / 6, 0.0, 1.0);
                const int g = qGreen(clean.pixel(x, y));
                const int v = int(std::lround(g + share * (tone - g)));
                full.setPixel(x, y, qRgb(v, v, v));
            }
        // The library: a blob at most 16 px across, apart from the ground above it, goes, with a
        // pixel around it; the ground of each column is at the top of the piece.
        auto repairPiece = [&](const QImage &piece) {
            QImage out = piece.convertToFormat(QImage::Format_RGBA8888);
            QRect blob;
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    if (std::abs(qGreen(out.pixel(x, y)) - qGreen(out.pixel(x, 0))) > 15)
                        blob |= QRect(x, y, 1, 1);
            if (blob.isEmpty() || std::max(blob.width(), blob.height()) > 16)
                return out;
            for (int y = blob.top() - 1; y <= blob.bottom() + 1; ++y)
                for (int x = blob.left() - 1; x <= blob.right() + 1; ++x)
                    out.setPixel(x, y, out.pixel(x, 0));
            return out;
        };
        const QImage handed = boundedOf(full, QSize(1024, 576));
        const QImage carried = RestoreLib::carryRepair(full, handed, handed, repairPiece, 1024);
        QCOMPARE(carried.size(), full.size());
        int left = 0;
        for (int y = int(at.y()) - 8; y <= int(at.y()) + 8; ++y)
            for (int x = int(at.x()) - 8; x <= int(at.x()) + 8; ++x)
                if (std::abs(x - int(at.x())) > 2)
                    left = std::max(left, std::abs(qGreen(carried.pixel(x, y)) - qGreen(clean.pixel(x, y))));
        QVERIFY2(left <= 30, qPrintable(QStringLiteral("the speck left by %1 levels").arg(left)));
    }

    // The pieces took a light speck at full size; the bounded repair took a dark one touching it
    // and left the light one in its picture, within the dark one's rim. Carrying the dark one
    // must not bring the light one back.
    void carryKeepsWhatThePiecesTook()
    {
        const QImage clean = texturedPhoto(2048, 1200);
        const QPointF darkAt(1000, 600), lightAt(1021, 600);
        QImage full = clean.copy();
        {
            QPainter painter(&full);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(20, 18, 15));
            painter.drawEllipse(darkAt, 10, 10);
            painter.setBrush(QColor(240, 238, 235));
            painter.drawEllipse(lightAt, 6, 6);
        }
        // The pieces: the light speck's pixels (and its soft edge) back to the photo beneath.
        auto repairPiece = [&](const QImage &piece) {
            QImage out = piece.convertToFormat(QImage::Format_RGBA8888);
            // A piece is handed with its place unknown: find the light speck by its tone.
            for (int y = 0; y < piece.height(); ++y)
                for (int x = 0; x < piece.width(); ++x)
                    if (qGreen(piece.pixel(x, y)) > 200)
                        out.setPixel(x, y, qRgb(110, 110, 110));
            return out;
        };
        const QSize bounded(1024, 600);
        const QImage handed = full.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_RGBA8888);
        // The bounded repair: the dark speck painted over with the photo beneath, the light one
        // only half taken (its fill read the light tone around it).
        QImage repaired = handed.copy();
        {
            const QImage cleanBounded = clean.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                            .convertToFormat(QImage::Format_RGBA8888);
            for (int y = 292; y <= 308; ++y)
                for (int x = 492; x <= 506; ++x)
                    if (std::hypot(x + 0.5 - darkAt.x() / 2, y + 0.5 - darkAt.y() / 2) <= 6.5)
                        repaired.setPixel(x, y, cleanBounded.pixel(x, y));
            for (int y = 295; y <= 305; ++y)
                for (int x = 505; x <= 516; ++x)
                    if (std::hypot(x + 0.5 - lightAt.x() / 2, y + 0.5 - lightAt.y() / 2) <= 4) {
                        const QRgb a = handed.pixel(x, y), b = cleanBounded.pixel(x, y);
                        repaired.setPixel(x, y, qRgb((qRed(a) + qRed(b)) / 2, (qGreen(a) + qGreen(b)) / 2, (qBlue(a) + qBlue(b)) / 2));
                    }
        }
        const QImage carried = RestoreLib::carryRepair(full, handed, repaired, repairPiece, 1024);
        QCOMPARE(carried.size(), full.size());
        int lightLeft = 0, darkLeft = 0;
        for (int y = 590; y <= 610; ++y)
            for (int x = 985; x <= 1030; ++x) {
                const int apart = qGreen(carried.pixel(x, y)) - qGreen(clean.pixel(x, y));
                if (std::hypot(x + 0.5 - lightAt.x(), y + 0.5 - lightAt.y()) <= 5)
                    lightLeft = std::max(lightLeft, apart);
                else if (std::hypot(x + 0.5 - darkAt.x(), y + 0.5 - darkAt.y()) <= 8)
                    darkLeft = std::max(darkLeft, -apart);
            }
        QVERIFY2(darkLeft <= 30, qPrintable(QStringLiteral("the dark speck left by %1 levels").arg(darkLeft)));
        QVERIFY2(lightLeft <= 30, qPrintable(QStringLiteral("the light speck came back by %1 levels").arg(lightLeft)));
    }
};

TESSARO_TEST_MAIN(TestRestoreLib)
#include "tst_restorelib.moc"
