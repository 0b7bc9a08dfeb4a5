// The LUT catalogue loader: display order, names, the converter, previews of damaged tables,
// stopping, and the shipped catalogue.

#include <QSignalSpy>

#include <array>

#include "app/appconfig.h"
#include "app/globals.h"
#include "engine/engine.h"
#include "loaders/lutloader.h"
#include "presets/lutpreset.h"

#include "loaderfixture.h"
#include "testsupport.h"

using namespace LoaderFixture;

// Test cases for the LUT loader. As the loader and convert() work on "lut" below the current
// directory, init() moves into a new temporary folder and each case builds its catalogue there.
// The static helpers are checked on their own; previews and stopping are checked through a real
// run whose signals are collected.
class TestLutLoader : public QObject {
    Q_OBJECT

    QString m_startDir;
    std::unique_ptr<QTemporaryDir> m_dir;

    // An edge of 2 has only the corners 0 and 1, so 1 - r and its like turn black into white and
    // the reverse. The large change makes it plain whether a preview used the table.
    static QByteArray inverting()
    {
        return cube3D([](int r, int g, int b) {
            return std::array<int, 3>{1 - r, 1 - g, 1 - b};
        });
    }

    // convert() takes no file name and works through the folder, so the text file is removed
    // afterwards. Otherwise a later call would convert it again; only the .cube.bin stays for the
    // catalogue.
    void convertInto(const QString &name, const QByteArray &cube)
    {
        writeFile(QStringLiteral("lut/%1.cube").arg(name), cube);
        LutLoader::convert();
        QFile::remove(QStringLiteral("lut/%1.cube").arg(name));
    }

    void prepare(LutLoader &loader)
    {
        loader.previewWidth = 30;
        loader.previewHeight = 20;
        loader.previewScale = 0.1f;
        loader.sourceSize = QSize(300, 200);
        loader.images[2] = TestSupport::gradientImage(30, 20);
    }

private slots:
    void initTestCase()
    {
        registerPresetMetaTypes();
        dpiFactor = 1.0f;
        AppConfig::instance().useGpu = false;
        Engine::instance();
        m_startDir = QDir::currentPath();
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(QDir::setCurrent(m_dir->path()));
    }

    // Leaves the temporary folder before the next init() deletes it.
    void cleanup() { QDir::setCurrent(m_startDir); }

    void displayOrder_data()
    {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QStringList>("expected");
        // Numbers inside names count as numbers, so a2 comes before a10. This is also the order of
        // names that the order file does not mention.
        const QStringList natural{"a2.cube.bin", "a10.cube.bin", "b.cube.bin"};
        QTest::newRow("no order file") << QByteArray() << natural;
        QTest::newRow("b first") << QByteArray("b.cube.bin\n")
                                 << QStringList{"b.cube.bin", "a2.cube.bin", "a10.cube.bin"};
        QTest::newRow("crlf") << QByteArray("b.cube.bin\r\n")
                              << QStringList{"b.cube.bin", "a2.cube.bin", "a10.cube.bin"};
        // An entry has to be the full file name: "b" matches nothing and the natural order stays.
        // A trailing blank spoils the match as well, while the carriage return of a CRLF line end
        // does not.
        QTest::newRow("without suffix") << QByteArray("b\n") << natural;
        QTest::newRow("trailing blank") << QByteArray("b.cube.bin \n") << natural;
        // The repeated name is placed once and the unknown one is ignored; the files left over
        // follow in natural order.
        QTest::newRow("twice and unknown")
            << QByteArray("a10.cube.bin\nzz.cube.bin\na10.cube.bin\n")
            << QStringList{"a10.cube.bin", "a2.cube.bin", "b.cube.bin"};
    }

    void displayOrder()
    {
        QFETCH(QByteArray, order);
        QFETCH(QStringList, expected);
        for (const char *n : {"b", "a10", "a2"})
            writeFile(QStringLiteral("lut/%1.cube.bin").arg(QLatin1String(n)), "x");
        writeFile(QStringLiteral("lut/readme.txt"), "x");
        // Empty data stands for having no order file at all, not for an empty one.
        if (!order.isEmpty())
            writeFile(QStringLiteral("lut/order.dat"), order);
        // Neither readme.txt nor order.dat may show up among the names.
        QCOMPARE(LutLoader::catalogueNames(QStringLiteral("lut")), expected);
    }

    void displayName()
    {
        // The name ends at the first dot, so "Warm.Look" is shortened to "Warm" and more than the
        // suffix is lost.
        QCOMPARE(LutLoader::displayName(QStringLiteral("Warm.Look.cube.bin")), QStringLiteral("Warm"));
        QCOMPARE(LutLoader::displayName(QStringLiteral("b.cube.bin")), QStringLiteral("b"));
    }

    void convertWritesOnly3DTables()
    {
        writeFile(QStringLiteral("lut/x.cube"), inverting());
        // A one-dimensional table leaves the 3D part empty. It is logged and passed over, and
        // x.cube next to it is still converted.
        writeFile(QStringLiteral("lut/y.cube"), "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
        TestSupport::MessageCatcher log;
        LutLoader::convert();
        QVERIFY(QFile::exists(QStringLiteral("lut/x.cube.bin")));
        QVERIFY(!QFile::exists(QStringLiteral("lut/y.cube.bin")));
        QVERIFY(log.contains(QStringLiteral("lutReader.LUT3D.isEmpty()")));
        QVERIFY(log.contains(QStringLiteral("LutLoader convert:")));
        LutPreset lut;
        QVERIFY(lut.load(QStringLiteral("lut/x.cube.bin")));
        QCOMPARE(lut.size(), 2);
    }

    // A table that fails to load gives a preview without any table, not the one before it.
    void damagedTablePreviewsWithoutTable()
    {
        // The order matters: "a" loads a good table first, so a table wrongly kept for the damaged
        // "b" would show up as an inverted second preview.
        convertInto(QStringLiteral("a"), inverting());
        writeFile(QStringLiteral("lut/b.cube.bin"), "damaged");
        LutLoader loader;
        prepare(loader);
        QVector<Effect> loaded;
        EffectList dummies;
        connect(&loader, &LutLoader::lutLoaded, this, [&](const Effect &e) { loaded << e; },
                Qt::DirectConnection);
        connect(&loader, &LutLoader::prepareDummy, this,
                [&](const EffectList &list, QSize) { dummies = list; }, Qt::DirectConnection);
        TestSupport::MessageCatcher log;
        loader.start();
        loader.wait();

        QCOMPARE(dummies.size(), 2);
        QCOMPARE(dummies.at(0).path, QStringLiteral("lut/a.cube.bin"));
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded.at(0).name, QStringLiteral("a"));
        const QImage &source = loader.images[2];
        QVERIFY(TestSupport::maxChannelDifference(loaded.at(0).preview, source) > 100);
        // Up to 2 levels are allowed for rounding in the rendering, far below the more than 100
        // that the inverting table causes.
        QVERIFY(TestSupport::maxChannelDifference(loaded.at(1).preview, source) <= 2);
        QVERIFY(log.contains(QStringLiteral("LutLoader: preview without table")));
        QVERIFY(log.contains(QStringLiteral("LutLoader:")));
    }

    void stopEndsAfterTheCurrentTable()
    {
        for (int i = 1; i <= 5; ++i)
            convertInto(QString::number(i), inverting());
        LutLoader loader;
        prepare(loader);
        QStringList names;
        connect(&loader, &LutLoader::lutLoaded, this, [&](const Effect &e) {
            names << e.name;
            // Set on the loader's thread while table 2 is being reported, hence before table 3 is
            // begun. The tables are named 1 to 5, so the names also prove the order.
            if (names.size() == 2)
                loader.stop = true;
        }, Qt::DirectConnection);
        loader.start();
        loader.wait();
        QCOMPARE(names, (QStringList{"1", "2"}));
    }

    void missingFolder()
    {
        LutLoader loader;
        prepare(loader);
        // No file is written here, so "lut" does not exist. The loader still announces its
        // placeholders once and then ends without reporting a table.
        QSignalSpy dummies(&loader, &LutLoader::prepareDummy);
        QSignalSpy loaded(&loader, &LutLoader::lutLoaded);
        loader.start();
        loader.wait();
        QCOMPARE(dummies.count(), 1);
        QCOMPARE(loaded.count(), 0);
    }

    void shippedCatalogue()
    {
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        const QStringList names = LutLoader::catalogueNames(QStringLiteral("lut"));
        QCOMPARE(names.size(), 6);
        // "Sepia" before "Faded" is not the natural order, so this shows the shipped order file at
        // work. The remaining names are left unchecked.
        QCOMPARE(names.mid(0, 2), (QStringList{"Sepia.cube.bin", "Faded.cube.bin"}));
        for (const QString &name : names) {
            LutPreset lut;
            QVERIFY2(lut.load(QStringLiteral("lut/") + name), qPrintable(name));
            // The shipped tables all have 33 steps per edge; one with another size would need this
            // check changed.
            QCOMPARE(lut.size(), 33);
        }
    }
};

TESSARO_TEST_MAIN(TestLutLoader)
#include "tst_lutloader.moc"
