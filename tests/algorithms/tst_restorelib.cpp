#include "testsupport.h"
#include "pluginfixture.h"

#include <QFile>

#include "algorithms/restorelib.h"
#include "app/tuning.h"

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
        QCOMPARE(recording->width, handed.width());
        QCOMPARE(recording->height, handed.height());
        // Inverted, as the library returned it, a corner away from any edge of the gradient.
        const QPoint at(input.width() / 2, input.height() / 2);
        QVERIFY(qAbs(qRed(thread.output.pixel(at)) - (255 - qRed(photo.pixel(at)))) <= 3);
        if (photo.hasAlphaChannel())
            QCOMPARE(qAlpha(thread.output.pixel(5, 5)), 40);
    }

    // The carry alone: a repair that changed nothing, or only noise-sized amounts, leaves the
    // photo as it was; one that changed a spot changes the photo there and nowhere far from it.
    void carryReachesOnlyTheRepair()
    {
        const QImage full = TestSupport::gradientImage(800, 600);
        const QImage handed = full.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_RGBA8888);
        QCOMPARE(TestSupport::maxChannelDifference(RestoreLib::carryRepair(full, handed, handed), full), 0);

        QImage nudged = handed.copy();
        for (int y = 0; y < nudged.height(); ++y) {
            uchar *row = nudged.scanLine(y);
            for (int x = 0; x < nudged.width(); ++x)
                row[4 * x] = uchar(qMin(255, row[4 * x] + ((x + y) % 3)));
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
};

TESSARO_TEST_MAIN(TestRestoreLib)
#include "tst_restorelib.moc"
