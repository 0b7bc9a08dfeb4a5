// The picture-catalogue loader: category and file order, names and paths, tiles, bad pictures,
// and the shipped textures.

#include "app/globals.h"
#include "loaders/tonetexturesloader.h"

#include "loaderfixture.h"
#include "testsupport.h"

using namespace LoaderFixture;

// Runs each test inside a fresh temporary folder made the current directory, because the loader is
// handed no path and looks for "Textures" relative to wherever the process stands. Tests write
// pictures there, set the loader's options, then read what run() returns.
class TestToneTextures : public QObject {
    Q_OBJECT

    QString m_startDir;
    // Resetting this pointer deletes the previous test's folder. By then cleanup() has moved the
    // process back to m_startDir, so the current directory is not the one being removed.
    std::unique_ptr<QTemporaryDir> m_dir;

    // The format is passed explicitly, so the extension has no say in the content: notes.txt below
    // holds a real PNG.
    static void writePicture(const QString &path, int w = 60, int h = 40, const char *format = "PNG")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QVERIFY(TestSupport::gradientImage(w, h).save(path, format));
    }

    // The items are read only after wait() returns, when the loader's work is over.
    QVector<Effect> run(ToneTexturesLoader &loader)
    {
        loader.start();
        loader.wait();
        return loader.items;
    }

    static QStringList names(const QVector<Effect> &items)
    {
        QStringList list;
        for (const Effect &e : items)
            list << e.name;
        return list;
    }

private slots:
    void initTestCase()
    {
        dpiFactor = 1.0f;
        m_startDir = QDir::currentPath();
    }

    void init()
    {
        // tiles() changes this global, so it is put back before each test; otherwise a 1.25 row
        // would alter the tile sizes expected later.
        dpiFactor = 1.0f;
        m_dir.reset(new QTemporaryDir);
        QVERIFY(QDir::setCurrent(m_dir->path()));
    }

    void cleanup() { QDir::setCurrent(m_startDir); }

    void orderNamesAndPaths()
    {
        writePicture(QStringLiteral("Textures/vintage/paper.old.jpg"), 60, 40, "JPG");
        writePicture(QStringLiteral("Textures/Classic/10.png"));
        writePicture(QStringLiteral("Textures/Classic/2.png"));
        writePicture(QStringLiteral("Textures/Classic/1.png"));
        writePicture(QStringLiteral("Textures/colored/PHOTO.PNG"));
        writePicture(QStringLiteral("Textures/colored/notes.txt"));
        writePicture(QStringLiteral("Textures/loose.png"));
        ToneTexturesLoader loader;
        const QVector<Effect> items = run(loader);
        // Numeric names sort by value, so 2 precedes 10. "paper.old.jpg" becomes "paper", cut at
        // the first dot. notes.txt and the picture lying directly in Textures yield no item.
        QCOMPARE(names(items), (QStringList{"1", "2", "10", "PHOTO", "paper"}));
        QCOMPARE(items.at(0).category, QStringLiteral("Classic"));
        QCOMPARE(items.at(3).category, QStringLiteral("colored"));
        QCOMPARE(items.at(4).path, QStringLiteral("Textures/vintage/paper.old.jpg"));
        QCOMPARE(items.at(4).category, QStringLiteral("vintage"));
        QCOMPARE(items.at(0).preview.size(), QSize(122, 81));
    }

    void tiles_data()
    {
        QTest::addColumn<bool>("fit");
        QTest::addColumn<float>("dpi");
        QTest::addColumn<QSize>("size");
        QTest::newRow("stretched") << false << 1.0f << QSize(122, 81);
        QTest::newRow("fitted") << true << 1.0f << QSize(122, 81);
        // 122 x 1.25 is 152.5 and 81 x 1.25 is 101.25; the expected 152 x 101 shows that fractions
        // are dropped, not rounded.
        QTest::newRow("stretched 1.25") << false << 1.25f << QSize(152, 101);
    }

    void tiles()
    {
        QFETCH(bool, fit);
        QFETCH(float, dpi);
        QFETCH(QSize, size);
        dpiFactor = dpi;
        writePicture(QStringLiteral("Textures/A/wide.png"), 200, 100);
        ToneTexturesLoader loader;
        loader.fitInTile = fit;
        const QVector<Effect> items = run(loader);
        QCOMPARE(items.size(), 1);
        const QImage &tile = items.at(0).preview;
        QCOMPARE(tile.size(), size);
        // A 200 x 100 picture keeps its 2:1 shape at width 122, giving height 61; (81 - 61) / 2
        // puts it at row 10, so its last row is 70.
        if (fit) {
            // 122 x 61 at (0, 10): transparent bands above and below.
            QCOMPARE(qAlpha(tile.pixel(60, 9)), 0);
            QCOMPARE(qAlpha(tile.pixel(60, 10)), 255);
            QCOMPARE(qAlpha(tile.pixel(60, 70)), 255);
            QCOMPARE(qAlpha(tile.pixel(60, 71)), 0);
        }
    }

    void corruptPictureSkipped()
    {
        writePicture(QStringLiteral("Textures/A/1.png"));
        writeFile(QStringLiteral("Textures/A/2.png"), "not a picture");
        writePicture(QStringLiteral("Textures/A/3.png"));
        TestSupport::MessageCatcher log;
        ToneTexturesLoader loader;
        QCOMPARE(names(run(loader)), (QStringList{"1", "3"}));
        // Exactly one complaint for the one bad file, and the load still runs through to its
        // closing message.
        QCOMPARE(log.messages().filter(QStringLiteral("cant open img")).size(), 1);
        QVERIFY(log.contains(QStringLiteral("loaded")));
    }

    void shippedTextures()
    {
        // Leaves the empty temporary folder for the one holding the shipped textures; cleanup()
        // restores the start directory.
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        ToneTexturesLoader loader;
        const QVector<Effect> items = run(loader);
        QCOMPARE(items.size(), 10);
        QStringList categories;
        for (const Effect &e : items)
            if (!categories.contains(e.category))
                categories << e.category;
        // Categories are collected in order of first appearance, so this checks their sequence as
        // well as their names.
        QCOMPARE(categories, (QStringList{"Classic", "Colored", "Highlight", "Other", "Vintage"}));
    }
};

TESSARO_TEST_MAIN(TestToneTextures)
#include "tst_tonetextures.moc"
