/*
 * Compares pathKey() with fixed keys of 32 hexadecimal digits, so a change in how a key is derived
 * shows up as a failed row.
 */
#include "testsupport.h"

#include "app/pathkey.h"

class TestPathKey : public QObject {
    Q_OBJECT
private slots:
    void keys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QString() << "d41d8cd98f00b204e9800998ecf8427e";
        QTest::newRow("ascii") << "abc" << "900150983cd24fb0d6963f7d28e17f72";
        QTest::newRow("path as written") << "C:/Photos/IMG_0001.JPG" << "3852da0311e05d7db3a3edc713b3a2af";
        // Differs from the row above in letter case alone, so the text must not be case-folded
        // first.
        QTest::newRow("other case is another key") << "c:/photos/img_0001.jpg" << "41574c77df371bc442338be7c24b71cb";
        // Non-ASCII letters tie the key to one encoding, whatever the system's locale.
        QTest::newRow("utf-8 bytes") << QString::fromUtf8("Фото/снимок 1.jpg") << "77697aee1e5d93923249cda437584f98";
        QTest::newRow("question text")
            << "You have already worked with this photo.\nContinue editing?\n"
            << "4da5f4c6f629a420c54857bc85166849";
    }
    void keys()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(pathKey(text), key);
    }
};

TESSARO_TEST_MAIN(TestPathKey)
#include "tst_pathkey.moc"
