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

    void threadRunsOneRestoration()
    {
        RestoreLibThread thread;
        thread.input = TestSupport::gradientImage(100, 50);
        thread.start(QThread::InheritPriority);
        QVERIFY(thread.wait(20000));
        QCOMPARE(thread.output.size(), QSize(100, 50));
        QCOMPARE(thread.output.format(), QImage::Format_RGBA8888);
        QCOMPARE(thread.input.format(), QImage::Format_RGB888);
    }
};

TESSARO_TEST_MAIN(TestRestoreLib)
#include "tst_restorelib.moc"
