// The effects catalogue loader: listing and loading order, placeholders, bad files, stopping,
// worker counts, and the shipped catalogue.

#include <QSignalSpy>

#include "app/appconfig.h"
#include "app/globals.h"
#include "engine/engine.h"
#include "loaders/effectsloader.h"
#include "loaders/previewrender.h"
#include "presets/lutpreset.h"

#include "loaderfixture.h"
#include "testsupport.h"

using namespace LoaderFixture;

// Test cases for the effects loader, each on its own small catalogue. init() makes a new temporary
// folder the current directory, so relative paths such as "effects/C/1.json" resolve inside it
// both for writeFile() and for the loader. A case writes its files, fills a loader through
// prepare(), and run() hands back what the loader's thread reported. shippedCatalogue() is the
// exception: it moves to the built program's folder and reads the effects found there.
class TestEffectsLoader : public QObject {
    Q_OBJECT

    QString m_startDir;
    // Replaced by each init(), which deletes the previous case's folder from disk. cleanup() has
    // left that folder by then, so the current directory is not the one being removed.
    std::unique_ptr<QTemporaryDir> m_dir;

    // The data path has to end in a slash, because userFolder() appends "effects/" to it directly.
    // freshLoader() shows the loader joining the same way: "/data/" becomes "/data/effects/".
    Engine *engine() const { return Engine::instance(); }
    QString userFolder() const { return engine()->appDataPath() + QStringLiteral("effects/"); }

    // A loader ready to render 30 x 20 previews of a gradient.
    void prepare(EffectsLoader &loader)
    {
        // The sizes agree with each other: 300 x 200 at scale 0.1 is 30 x 20, which is also the
        // size of images[2]. Change them together, since several cases compare previews with
        // images[2] or expect exactly 30 x 20.
        loader.previewWidth = 30;
        loader.previewHeight = 20;
        loader.previewScale = 0.1f;
        loader.sourceSize = QSize(300, 200);
        loader.images[2] = TestSupport::gradientImage(30, 20);
        // Without this the loader's userFolder() is empty and files written to the user's folder
        // are not listed.
        loader.dataFolder = engine()->appDataPath();
    }

    // Runs the loader to its end; the effects it reported, in order.
    QVector<Effect> run(EffectsLoader &loader, EffectList *dummies = nullptr)
    {
        // Filled on the loader's thread. The direct connections call the lambdas where the signal
        // is emitted, and nothing here reads the vector until wait() has returned, so no lock is
        // needed. Queued calls would not arrive in time, as this thread runs no event loop while
        // it waits.
        QVector<Effect> loaded;
        auto a = connect(&loader, &EffectsLoader::effectLoaded, this,
                         [&](const Effect &e) { loaded << e; }, Qt::DirectConnection);
        // The connection is made even when the caller passes no list; the placeholders are then
        // dropped.
        auto b = connect(&loader, &EffectsLoader::prepareDummy, this,
                         [&](const EffectList &list, QSize) {
                             if (dummies)
                                 *dummies = list;
                         }, Qt::DirectConnection);
        loader.start();
        loader.wait();
        // The lambdas hold references to locals of this call, while the loader belongs to the
        // caller and may outlive them. Both connections therefore have to go before returning.
        disconnect(a);
        disconnect(b);
        return loaded;
    }

private slots:
    void initTestCase()
    {
        dpiFactor = 1.0f;
        // Set before engine() is first called below, so the engine already starts with this
        // choice.
        AppConfig::instance().useGpu = false;
        // QSignalSpy keeps signal arguments as QVariant, which needs the argument types known to
        // Qt's meta type system. emptyCatalogueStillAnnounces() reads an EffectList back that way.
        registerPresetMetaTypes();
        engine();
        m_startDir = QDir::currentPath();
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(QDir::setCurrent(m_dir->path()));
        // The user's folder comes from the engine's data path and not from m_dir, so a new
        // temporary folder does not empty it. Files left by an aborted earlier run would otherwise
        // join the listing and change the counts.
        QDir(userFolder()).removeRecursively();
    }

    void cleanup()
    {
        // Qt Test calls this after a failed case too, so an early return from QVERIFY leaves
        // neither user files nor a changed current directory to the next case.
        QDir(userFolder()).removeRecursively();
        QDir::setCurrent(m_startDir);
    }

    void freshLoader()
    {
        EffectsLoader loader;
        QCOMPARE(loader.folder, QStringLiteral("effects"));
        QCOMPARE(QSize(loader.previewWidth, loader.previewHeight), QSize(-1, -1));
        QCOMPARE(loader.sourceSize, QSize(-1, -1));
        QVERIFY(loader.effects.isEmpty());
        QVERIFY(!loader.stop);
        // Without a data folder there is no user's folder to list.
        QVERIFY(loader.userFolder().isEmpty());
        loader.dataFolder = QStringLiteral("/data/");
        QCOMPARE(loader.userFolder(), QStringLiteral("/data/effects/"));
        for (const QImage &image : loader.images)
            QVERIFY(image.isNull());
    }

    void categoriesAndInterleavedOrder()
    {
        // Four categories result, in key order: the empty one for files directly in the folder,
        // "Light", "My effects" and "Vintage". The listing takes one file from each per round.
        // Round one gives a, Light/1, the user's 1 and Vintage/1; in round two "My effects" has
        // run out, leaving b, Light/2 and Vintage/2.
        for (const char *f : {"effects/Vintage/1.json", "effects/Vintage/2.json", "effects/Light/1.json",
                              "effects/Light/2.json", "effects/a.json", "effects/b.json"})
            writeFile(QLatin1String(f), effectJson("x"));
        writeFile(userFolder() + QStringLiteral("1.json"), effectJson("mine"));

        QStringList paths, categories;
        EffectsLoader::listFiles(QStringLiteral("effects"), userFolder(), paths, categories);
        QCOMPARE(paths, (QStringList{QStringLiteral("effects/a.json"), QStringLiteral("effects/Light/1.json"),
                                     userFolder() + QStringLiteral("1.json"),
                                     QStringLiteral("effects/Vintage/1.json"), QStringLiteral("effects/b.json"),
                                     QStringLiteral("effects/Light/2.json"),
                                     QStringLiteral("effects/Vintage/2.json")}));
        QCOMPARE(categories, (QStringList{QString(), QStringLiteral("Light"), QStringLiteral("My effects"),
                                          QStringLiteral("Vintage"), QString(), QStringLiteral("Light"),
                                          QStringLiteral("Vintage")}));
    }

    void numericOrderInCategoriesOnly()
    {
        // The same three names go to both places. A category folder sorts them as numbers, 1, 2,
        // 10, while the user's folder sorts them as text, 1, 10, 2.
        for (const char *n : {"2", "10", "1"}) {
            writeFile(QStringLiteral("effects/C/%1.json").arg(QLatin1String(n)), effectJson("x"));
            writeFile(userFolder() + QStringLiteral("%1.json").arg(QLatin1String(n)), effectJson("x"));
        }
        QStringList paths, categories;
        EffectsLoader::listFiles(QStringLiteral("effects"), userFolder(), paths, categories);
        QStringList category, user;
        // The rounds mix both folders as C/1, user 1, C/2, user 10, C/10, user 2. Splitting by
        // category gives back each folder's own order; paths and categories run in parallel, so
        // one index serves both.
        for (int i = 0; i < paths.size(); ++i)
            (categories.at(i) == QLatin1String("C") ? category : user) << paths.at(i);
        // Categories come in key order "C" < "My effects"; within each the listing order holds.
        QCOMPARE(fileNames(category), (QStringList{"1", "2", "10"}));
        QCOMPARE(fileNames(user), (QStringList{"1", "10", "2"}));
    }

    void placeholdersThenEffects()
    {
        // The file directly in the folder has an empty category, which sorts before "Light". So
        // "Top" is item 0 and "Glow" item 1 in both lists below.
        writeFile(QStringLiteral("effects/Light/1.json"), effectJson("Glow", "\"contrast\": 20"));
        writeFile(QStringLiteral("effects/top.json"), effectJson("Top"));
        EffectsLoader loader;
        prepare(loader);
        EffectList dummies;
        const QVector<Effect> loaded = run(loader, &dummies);

        QCOMPARE(dummies.size(), 2);
        QCOMPARE(dummies.at(0).path, QStringLiteral("effects/top.json"));
        // A placeholder knows its path and category from the listing alone. The name comes from
        // the JSON, so it is still empty, while the preview already has the final size to keep the
        // layout steady.
        QVERIFY(dummies.at(0).name.isEmpty());
        QCOMPARE(dummies.at(0).preview.size(), QSize(30, 20));
        QCOMPARE(dummies.at(1).category, QStringLiteral("Light"));

        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded.at(1).name, QStringLiteral("Glow"));
        QCOMPARE(loaded.at(1).preset.contrast.value, 20);
        QCOMPARE(loaded.at(1).preview.size(), QSize(30, 20));
        QCOMPARE(loader.effects.size(), 2);
    }

    // The owner's hooks run for every item: the improvement at the preview size when the item
    // asks for one, the face warp, then the caption, whose drawing the reported item carries.
    void hooksRunForEveryItem()
    {
        writeFile(QStringLiteral("effects/1.json"), effectJson("One"));
        writeFile(QStringLiteral("effects/2.json"), effectJson("Two"));
        EffectsLoader loader;
        prepare(loader);
        // The two files hold only a name, so this base value is what makes both items ask for the
        // improvement.
        loader.secondPreset.autoImprove.value = 1;
        QStringList calls; // the run is over before it is read
        loader.hooks.autoImprove = [&](Preset &, QSize size, QImage &) {
            calls << QStringLiteral("improve %1x%2").arg(size.width()).arg(size.height());
        };
        loader.hooks.warpFaces = [&](QImage &, Preset &) { calls << QStringLiteral("warp"); };
        loader.hooks.drawCaption = [&](Effect &item) {
            calls << QStringLiteral("caption ") + item.name;
            // Painting the whole preview red makes the order visible: the pixel tested below is
            // red only if the caption is drawn before the effect is reported.
            item.preview.fill(Qt::red);
        };
        const QVector<Effect> loaded = run(loader);
        // The calls of the first item all come before those of the second, so the hooks see one
        // item at a time.
        QCOMPARE(calls, (QStringList{"improve 30x20", "warp", "caption One",
                                     "improve 30x20", "warp", "caption Two"}));
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded.at(1).preview.pixelColor(3, 3), QColor(Qt::red));
    }

    void badFilesAreSkipped()
    {
        // Five files, three outcomes: 1 and 2 (empty and cut off) are logged as empty JSON, 3
        // parses but lacks a name and is logged as such, and 4 and 5 become effects. That accounts
        // for the two, one and two counted below.
        writeFile(QStringLiteral("effects/C/1.json"), QByteArray());
        writeFile(QStringLiteral("effects/C/2.json"), "{\"name\": ");
        writeFile(QStringLiteral("effects/C/3.json"), "{\"contrast\": 4}");
        writeFile(QStringLiteral("effects/C/4.json"), effectJson("Good"));
        writeFile(QStringLiteral("effects/C/5.json"), "{\"name\": 5}");

        TestSupport::MessageCatcher log;
        EffectsLoader loader;
        prepare(loader);
        // A value other than the default gives the isEqual() check at the end its meaning: an
        // effect built from a fresh preset instead of secondPreset would fail it.
        loader.secondPreset.exposure.value = 12;
        const QVector<Effect> loaded = run(loader);

        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded.at(0).name, QStringLiteral("Good"));
        // A name that is not a string still gives an effect, without a name.
        QVERIFY(loaded.at(1).name.isEmpty());
        QCOMPARE(log.messages().filter(QStringLiteral("Json is empty:")).size(), 2);
        QCOMPARE(log.messages().filter(QStringLiteral("Json: missed name:")).size(), 1);
        QVERIFY(log.contains(QStringLiteral("loadEffects from")));
        // A name-only file lays nothing over the base.
        QVERIFY(loaded.at(0).preset.isEqual(loader.secondPreset));
    }

    void stopDuringAFile()
    {
        for (int i = 1; i <= 6; ++i)
            writeFile(QStringLiteral("effects/C/%1.json").arg(i), effectJson(QByteArray::number(i)));
        TestSupport::MessageCatcher log;
        EffectsLoader loader;
        prepare(loader);
        QStringList names;
        // Raised while file 3 is being finished: file 3 still arrives, nothing after it.
        connect(&loader, &EffectsLoader::effectLoaded, this, [&](const Effect &e) {
            names << e.name;
            // The slot runs on the loader's thread inside the emit, so the flag is up before the
            // loader can turn to file 4. With a queued connection the cut-off point would depend
            // on timing.
            if (e.name == QLatin1String("3"))
                loader.stop = true;
        }, Qt::DirectConnection);
        loader.start();
        loader.wait();
        QCOMPARE(names, (QStringList{"1", "2", "3"}));
        QVERIFY(log.contains(QStringLiteral("loadEffects from")));
    }

    void emptyCatalogueStillAnnounces()
    {
        EffectsLoader loader;
        prepare(loader);
        QSignalSpy dummies(&loader, &EffectsLoader::prepareDummy);
        TestSupport::MessageCatcher log;
        QVERIFY(run(loader).isEmpty());
        // The announcement comes once even with nothing to list, so a receiver also learns that
        // the catalogue is empty.
        QCOMPARE(dummies.count(), 1);
        QVERIFY(dummies.at(0).at(0).value<EffectList>().isEmpty());
        QVERIFY(log.contains(QStringLiteral("loadEffects from")));
    }

    // A preview side below 1 renders nothing; the placeholders still go out.
    void noPreviewSizeRendersNothing()
    {
        writeFile(QStringLiteral("effects/C/1.json"), effectJson("One"));
        EffectsLoader loader;
        prepare(loader);
        loader.previewHeight = 0;
        EffectList dummies;
        const QVector<Effect> loaded = run(loader, &dummies);
        QCOMPARE(dummies.size(), 1);
        QCOMPARE(loaded.size(), 1);
        // The effect is still reported, carrying images[2] unchanged as its preview.
        QCOMPARE(loaded.at(0).preview, loader.images[2]);
    }

    void workerCounts_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("workers");
        // The rows fit half the cores, rounded down and held between 1 and 4: 1 core gives 0,
        // raised to 1; 5 give 2; 16 give 8, lowered to 4.
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 1;
        QTest::newRow("3") << 3 << 1;
        QTest::newRow("5") << 5 << 2;
        QTest::newRow("8") << 8 << 4;
        QTest::newRow("16") << 16 << 4;
    }

    void workerCounts()
    {
        QFETCH(int, cores);
        QFETCH(int, workers);
        QCOMPARE(CataloguePreview::workerCount(cores), workers);
    }

    // The destructor ends a run still going instead of freeing what it reads.
    void destroyedWhileRunning()
    {
        // Forty files give the run enough work to be still going when the loader is deleted.
        for (int i = 1; i <= 40; ++i)
            writeFile(QStringLiteral("effects/C/%1.json").arg(i), effectJson("x", "\"contrast\": 30"));
        auto *loader = new EffectsLoader;
        prepare(*loader);
        QSignalSpy first(loader, &EffectsLoader::prepareDummy);
        loader->start();
        // The placeholders go out before the effects, so this signal tells that the thread has
        // started and listed its files. The case then has nothing to compare: it passes if the
        // destructor returns without a crash or a hang.
        QTRY_VERIFY_WITH_TIMEOUT(first.count() == 1, 10000);
        delete loader;
    }

    void shippedCatalogue()
    {
        // cleanup() returns from here to the start directory. init() has emptied the user's
        // folder, so the count below covers shipped effects only.
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        TestSupport::MessageCatcher log;
        EffectsLoader loader;
        prepare(loader);
        const QVector<Effect> loaded = run(loader);
        // Counts and categories are fixed here on purpose: adding or removing a shipped effect
        // means changing them too.
        QCOMPARE(loaded.size(), 13);
        QVERIFY(!log.contains(QStringLiteral("Can't open:")));
        QVERIFY(!log.contains(QStringLiteral("Json is empty:")));
        QVERIFY(!log.contains(QStringLiteral("Json: missed name:")));

        QSet<QString> categories;
        const Effect *lut = nullptr;
        for (const Effect &e : loaded) {
            categories << e.category;
            // The pointer goes into loaded, which must stay unchanged while lut is in use. With
            // several effects that carry a table, the last one is kept.
            if (e.preset.lutPreset.isSet())
                lut = &e;
        }
        QCOMPARE(categories, (QSet<QString>{QString(), "Popular", "Vintage", "Toning", "Light"}));
        QVERIFY(lut);
        QCOMPARE(lut->preset.lutPreset.size(), 33);
        // Both pictures are 30 x 20. A difference above 10 shows that the table was really applied
        // and not merely loaded.
        QVERIFY(TestSupport::maxChannelDifference(lut->preview, loader.images[2]) > 10);
    }
};

TESSARO_TEST_MAIN(TestEffectsLoader)
#include "tst_effectsloader.moc"
