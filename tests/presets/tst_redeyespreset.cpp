/*
 * Checks how a list of red-eye regions is written to a QVariantMap, read back from it and
 * compared. The helpers build grey masks, regions, map keys and encoded pictures, so that each
 * test can put together a stored state by hand and spoil one part of it. The tests that read into
 * a preset start with a region already in its list, which tells a list that was replaced from one
 * that was kept or added to. For the table-driven tests, QtTest runs the _data slot first and then
 * the test once per row.
 */
#include "testsupport.h"

#include <QBuffer>
#include <QtEndian>

#include "presets/redeyespreset.h"

namespace {

const QString SizeKey = QStringLiteral("RedEyesPreset.regions.size");

// The first arg() fills %1 and the second %2, so key(1, "mask.pos") gives
// "RedEyesPreset.regions[1].mask.pos".
QString key(int i, const char *field)
{
    return QStringLiteral("RedEyesPreset.regions[%1].%2").arg(i).arg(QLatin1String(field));
}

// A grey square with a brighter centre, as a click makes it.
QImage eyeMask(int side)
{
    QImage mask(side, side, QImage::Format_Grayscale8);
    mask.fill(0);
    // For side 30 the bright square covers rows and columns 7 to 22, since 30 / 4 is 7 in integer
    // division.
    for (int y = side / 4; y < side - side / 4; ++y)
        for (int x = side / 4; x < side - side / 4; ++x)
            mask.scanLine(y)[x] = 255;
    // One corner pixel is neither black nor white, so a mask that comes back blank or thresholded
    // fails the check in roundTrip.
    mask.scanLine(0)[0] = 77;
    return mask;
}

RedEyesRegion region(QPointF pos, QImage mask)
{
    RedEyesRegion r;
    r.mask.pos = pos;
    r.mask.mask = mask;
    return r;
}

QByteArray encoded(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    // The buffer writes straight into bytes, and it has to be open for writing before save() can
    // use it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

class TestRedEyesPreset : public QObject {
    Q_OBJECT
private slots:
    void defaults()
    {
        const RedEyesPreset p;
        QVERIFY(p.regions.isEmpty());
        QCOMPARE(p.size, 15);
    }

    void writesKeys()
    {
        RedEyesPreset p;
        p.size = 40;
        p.regions << region(QPointF(120, 45), eyeMask(30)) << region(QPointF(7.5, 8), QImage());
        QVariantMap map;
        map.insert(QStringLiteral("other"), 1);
        // Region 1 gets a null mask below, so this planted value shows whether the writer touches
        // a mask key it has nothing to store under.
        map.insert(key(1, "mask.mask"), QByteArray("stale"));
        RedEyesPreset::toVariantMap(map, p);

        // The stored type is checked as well as the value, because toInt() would also accept a
        // number held as a string.
        QCOMPARE(map.value(SizeKey).userType(), int(QMetaType::Int));
        QCOMPARE(map.value(SizeKey).toInt(), 2);
        QCOMPARE(map.value(key(0, "mask.pos")).userType(), int(QMetaType::QPointF));
        QCOMPARE(map.value(key(0, "mask.pos")).toPointF(), QPointF(120, 45));
        QVERIFY(map.value(key(0, "mask.mask")).toByteArray().startsWith("\x89PNG"));
        QCOMPARE(map.value(key(1, "mask.pos")).toPointF(), QPointF(7.5, 8));
        // A null mask is not written; keys of others are left alone; the brush size is not stored.
        QCOMPARE(map.value(key(1, "mask.mask")).toByteArray(), QByteArray("stale"));
        QCOMPARE(map.value(QStringLiteral("other")).toInt(), 1);
        // Six entries: the count, two positions, one mask, the planted mask and the foreign key. A
        // stored brush size would make it seven.
        QCOMPARE(map.size(), 6);

        // An empty list still writes its count of 0. Without that key a reader would keep its old
        // regions, as the "size absent" row shows.
        QVariantMap empty;
        RedEyesPreset::toVariantMap(empty, RedEyesPreset());
        QCOMPARE(empty.size(), 1);
        QCOMPARE(empty.value(SizeKey).toInt(), 0);
    }

    void roundTrip()
    {
        RedEyesPreset p;
        p.regions << region(QPointF(120, 45), eyeMask(30)) << region(QPointF(0.25, 1e6), eyeMask(8));
        QVariantMap map;
        RedEyesPreset::toVariantMap(map, p);

        RedEyesPreset back;
        // The target already holds a region, so appending instead of replacing would give three
        // regions, not two.
        back.regions << region(QPointF(1, 1), eyeMask(4));
        RedEyesPreset::fromVariantMap(map, back);
        QCOMPARE(back.regions.size(), 2);
        // isEqual looks at mask sizes and not at pixels, so the loop below has to check the
        // picture contents itself.
        QVERIFY(back.isEqual(p));
        for (int i = 0; i < 2; ++i) {
            const QImage &mask = back.regions.at(i).mask.mask;
            // The mask was written as Grayscale8 but comes back as RGB888, so grey 77 is expected
            // as the same value in all three channels.
            QCOMPARE(mask.format(), QImage::Format_RGB888);
            QCOMPARE(mask.size(), p.regions.at(i).mask.mask.size());
            QCOMPARE(mask.pixelColor(0, 0), QColor(77, 77, 77));
            QCOMPARE(mask.pixelColor(mask.width() / 2, mask.height() / 2), QColor(255, 255, 255));
        }
    }

    void reads_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<int>("count"); // -1: the old list is kept
        QTest::addColumn<bool>("firstMaskNull");
        QTest::addColumn<bool>("secondMaskNull");

        const QByteArray mask = encoded(eyeMask(6));
        // Region 1 is counted but has no keys of its own, which makes it the case for a missing
        // position and a missing mask.
        QVariantMap one{{SizeKey, 2}, {key(0, "mask.pos"), QPointF(3, 4)}, {key(0, "mask.mask"), mask}};
        QTest::newRow("size absent") << QVariantMap{{key(0, "mask.mask"), mask}} << -1 << false << false;
        QTest::newRow("two regions, one mask") << one << 2 << false << true;
        // A mask that can't be decoded costs only the mask: the region still counts and its mask
        // is null.
        QTest::newRow("undecodable mask") << QVariantMap{{SizeKey, 1}, {key(0, "mask.mask"), QByteArray("nope")}} << 1
                                          << true << true;
        // Masks follow the state file's picture rules: only the formats written, only up to the
        // largest photo.
        QTest::newRow("bmp mask") << QVariantMap{{SizeKey, 1}, {key(0, "mask.mask"), encoded(eyeMask(6), "BMP")}} << 1
                                  << true << true;
        QByteArray huge = encoded(eyeMask(8).convertToFormat(QImage::Format_RGB888), "JPG");
        // FF C0 is the marker of a baseline JPEG frame header. After it come two bytes of length
        // and one of precision, so the height starts at offset 5 and the width at offset 7, both
        // big-endian. Only the declared size changes to 60000 by 60000; the picture data is still
        // that of an 8 by 8 image.
        const int frame = huge.indexOf("\xff\xc0");
        QVERIFY(frame > 0);
        qToBigEndian<quint16>(60000, huge.data() + frame + 5);
        qToBigEndian<quint16>(60000, huge.data() + frame + 7);
        QTest::newRow("huge mask header") << QVariantMap{{SizeKey, 1}, {key(0, "mask.mask"), huge}} << 1 << true << true;
        QTest::newRow("zero") << QVariantMap{{SizeKey, 0}} << 0 << true << true;
        // A negative, absurd or non-numeric count empties the list, even if a valid mask is
        // present. Only an absent count keeps the old regions.
        QTest::newRow("negative") << QVariantMap{{SizeKey, -3}, {key(0, "mask.mask"), mask}} << 0 << true << true;
        QTest::newRow("absurd") << QVariantMap{{SizeKey, 2000000000}} << 0 << true << true;
        QTest::newRow("not a number") << QVariantMap{{SizeKey, QStringLiteral("many")}} << 0 << true << true;
    }
    void reads()
    {
        QFETCH(QVariantMap, map);
        QFETCH(int, count);
        QFETCH(bool, firstMaskNull);
        QFETCH(bool, secondMaskNull);

        RedEyesPreset p;
        // The brush size isn't part of the map, so this value must survive every row.
        p.size = 33;
        p.regions << region(QPointF(9, 9), eyeMask(4));
        const RedEyesPreset old = p;
        RedEyesPreset::fromVariantMap(map, p);
        QCOMPARE(p.size, 33);
        if (count < 0) {
            QCOMPARE(p.regions.size(), 1);
            // Comparing the buffer addresses, not the pixels, shows that the old mask was left in
            // place and not decoded or copied again.
            QCOMPARE(p.regions.first().mask.mask.constBits(), old.regions.first().mask.mask.constBits());
            return;
        }
        QCOMPARE(p.regions.size(), count);
        if (count > 0)
            QCOMPARE(p.regions.at(0).mask.mask.isNull(), firstMaskNull);
        // Only the "two regions, one mask" row gets here, which is why the expected positions can
        // be fixed values.
        if (count > 1) {
            QCOMPARE(p.regions.at(1).mask.mask.isNull(), secondMaskNull);
            QCOMPARE(p.regions.at(1).mask.pos, QPointF(0, 0)); // missing position
            QCOMPARE(p.regions.at(0).mask.pos, QPointF(3, 4));
        }
    }

    void equality_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QImage>("mask");
        QTest::addColumn<int>("extraRegions");
        QTest::addColumn<bool>("equal");

        const QPointF base(100, 50);
        QImage otherPixels = eyeMask(30);
        otherPixels.fill(3);
        QTest::newRow("same") << base << eyeMask(30) << 0 << true;
        // The two sizes of shift bracket the tolerance. One part in 1e12 of 100 would be 1e-10 and
        // would let 1e-11 pass, so the comparison has to be stricter than a relative one.
        QTest::newRow("x by 1e-13") << base + QPointF(1e-13, 0) << eyeMask(30) << 0 << true;
        QTest::newRow("y by 1e-11") << base + QPointF(0, 1e-11) << eyeMask(30) << 0 << false;
        QTest::newRow("x by 1e-11") << base + QPointF(1e-11, 0) << eyeMask(30) << 0 << false;
        QTest::newRow("mask pixels differ") << base << otherPixels << 0 << true;
        QTest::newRow("mask as RGB888") << base << eyeMask(30).convertToFormat(QImage::Format_RGB888) << 0 << true;
        QTest::newRow("mask size differs") << base << eyeMask(31) << 0 << false;
        QTest::newRow("mask null") << base << QImage() << 0 << false;
        QTest::newRow("count differs") << base << eyeMask(30) << 1 << false;
    }
    void equality()
    {
        QFETCH(QPointF, pos);
        QFETCH(QImage, mask);
        QFETCH(int, extraRegions);
        QFETCH(bool, equal);

        RedEyesPreset a;
        // The first regions match, so any difference sits in the second and a comparison that
        // stops early is caught.
        a.regions << region(QPointF(10, 10), eyeMask(8)) << region(QPointF(100, 50), eyeMask(30));
        RedEyesPreset b;
        b.size = 99; // the brush size takes no part
        b.regions << region(QPointF(10, 10), eyeMask(8)) << region(pos, mask);
        for (int i = 0; i < extraRegions; ++i)
            b.regions << region(QPointF(), QImage());
        QCOMPARE(a.isEqual(b), equal);
        // Comparing both ways also covers the row where one list is longer, whichever side it is
        // on.
        QCOMPARE(b.isEqual(a), equal);
    }
};

TESSARO_TEST_MAIN(TestRedEyesPreset)
#include "tst_redeyespreset.moc"
