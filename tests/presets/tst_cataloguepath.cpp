/*
 * Checks how a stored name and its folder become one cleaned path: names already in the folder
 * stay, others get the folder in front, absolute ones pass through, and relative ones that climb
 * out give an empty string.
 */
#include "testsupport.h"

#include "presets/cataloguepath.h"

class TestCataloguePath : public QObject {
    Q_OBJECT
private slots:
    void resolve_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << "" << "lut" << "";
        QTest::newRow("catalogue path") << "lut/warm.cube.bin" << "lut" << "lut/warm.cube.bin";
        QTest::newRow("bare name") << "warm.cube.bin" << "lut" << "lut/warm.cube.bin";
        QTest::newRow("sub-folder") << "cliparts/Animals/cat.png" << "cliparts" << "cliparts/Animals/cat.png";
        QTest::newRow("folder with slash") << "Animals/cat.png" << "cliparts/" << "cliparts/Animals/cat.png";
        QTest::newRow("dot segments inside") << "./lut/a/../warm.cube" << "lut" << "lut/warm.cube";
        QTest::newRow("absolute name kept") << "/home/u/My LUTs/x.cube" << "lut" << "/home/u/My LUTs/x.cube";
        QTest::newRow("parent") << ".." << "lut" << "";
        QTest::newRow("climbing out") << "../../etc/passwd" << "lut" << "";
        QTest::newRow("climbing out through the folder") << "lut/../../x" << "lut" << "";
        // Cleaned, the name is "other/x", which no longer begins with the folder, so "lut/" is put
        // in front again.
        QTest::newRow("leaving to a sibling") << "lut/../other/x" << "lut" << "lut/other/x";
        // Sharing the first letters is not enough: the folder matches as a whole path segment, so
        // "lutx/a" still gets "lut/".
        QTest::newRow("similar folder name") << "lutx/a" << "lut" << "lut/lutx/a";
    }

    void resolve()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QCOMPARE(CataloguePath::resolve(name, folder), path);
    }
};

TESSARO_TEST_MAIN(TestCataloguePath)
#include "tst_cataloguepath.moc"
