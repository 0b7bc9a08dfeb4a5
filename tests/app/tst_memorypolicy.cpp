#include "testsupport.h"

#include "app/memorypolicy.h"

#include <malloc.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr size_t MB = size_t(1) << 20;

// Resident memory in MB, from /proc/self/statm.
double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * 4096 / double(MB);
}

void touch(char *block, size_t bytes)
{
    for (size_t at = 0; at < bytes; at += 4096)
        block[at] = 1;
}

} // namespace

class TestMemoryPolicy : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MemoryPolicy::apply(); }

    // A picture of a few megabytes comes from the heaps, whose freed pages the next one reuses
    // without a fault each; only larger ones get mappings of their own.
    void blockSizes_data()
    {
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<bool>("mapped");
        QTest::newRow("tile") << 1 << false;
        QTest::newRow("view buffer") << 6 << false;
        QTest::newRow("24 MP mask") << 24 << false;
        QTest::newRow("24 MP photo") << 72 << true;
    }
    void blockSizes()
    {
        QFETCH(int, megabytes);
        QFETCH(bool, mapped);
        const size_t before = mallinfo2().hblks;
        void *block = std::malloc(size_t(megabytes) * MB);
        QVERIFY(block);
        const size_t during = mallinfo2().hblks;
        std::free(block);
        QCOMPARE(during > before, mapped);
    }

    // Blocks freed behind a block still in use stay with the process until a release gives their
    // pages back, at once or from the pool a moment after the last call.
    void releaseGivesFreedPagesBack_data()
    {
        QTest::addColumn<bool>("soon");
        QTest::newRow("release") << false;
        QTest::newRow("releaseSoon") << true;
    }
    void releaseGivesFreedPagesBack()
    {
        QFETCH(bool, soon);
        std::vector<char *> large, pins;
        for (int i = 0; i < 24; ++i) {
            large.push_back(static_cast<char *>(std::malloc(8 * MB)));
            touch(large.back(), 8 * MB);
            pins.push_back(static_cast<char *>(std::malloc(64 * 1024)));
            touch(pins.back(), 64 * 1024);
        }
        const double held = residentMb();
        for (char *block : large)
            std::free(block);
        // Kept: the library returns nothing on its own below its trim threshold.
        QVERIFY2(residentMb() > held - 64, qPrintable(QString::number(held - residentMb())));
        if (soon)
            MemoryPolicy::releaseSoon();
        else
            MemoryPolicy::release();
        QTRY_VERIFY_WITH_TIMEOUT(residentMb() < held - 150, 60000);
        for (char *pin : pins)
            std::free(pin);
    }
};

TESSARO_TEST_MAIN(TestMemoryPolicy)
#include "tst_memorypolicy.moc"
