/*
 * Checks the sunrays settings record: its starting values, its member-by-member comparison with an
 * optional message, and its trip through a QVariantMap. Qt Test runs each private slot as a test,
 * and a slot with a _data partner runs once per row of that table. The cases build their records
 * as locals, so no state passes from one to the next. The map tests rely on isEqual() to judge
 * what was read back, so a fault in the comparison can show up there as well.
 */
#include "testsupport.h"

#include "presets/sunrayspreset.h"

class TestSunraysPreset : public QObject {
    Q_OBJECT
private slots:
    void defaults()
    {
        const SunraysPreset s;
        // The two arrays are matched by index only, so adding or moving a member means changing
        // both of them and the loop bound of 12.
        const int expected[] = {0, 30, 30, 60, 90, 30, 15, 70, 60, 30, 70, 0};
        const int actual[] = {s.amount, s.smooth, s.look, s.number, s.length, s.raysTemp,
                              s.radius, s.glowAmount, s.glowRadius, s.sunTemp, s.penetration, s.random};
        for (int i = 0; i < 12; ++i)
            QCOMPARE(actual[i], expected[i]);
        QCOMPARE(s.pos, QPointF(0, 0));
    }

    void isEqual_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("member");   // empty when the records are equal
        QTest::newRow("same") << "" << "";
        // This row and the next bracket the position tolerance: a shift of 1e-13 counts as equal,
        // one of 1e-11 does not.
        QTest::newRow("pos x by 1e-13") << "posx-13" << "";
        QTest::newRow("pos x by 1e-11") << "posx-11" << "pos";
        QTest::newRow("pos y by 1e-11") << "posy-11" << "pos";
        // At 120 a relative tolerance of 1e-12 would allow about 1.2e-10 and hide this shift, so
        // the row requires an absolute one.
        QTest::newRow("pos far from origin by 1e-11") << "far-11" << "pos";
        QTest::newRow("negative zero") << "negzero" << "";
        // Two members differ but one name is expected, so the comparison has to stop at the first
        // difference, with smooth checked before length. The "random and pos" row fixes random
        // before pos in the same way.
        QTest::newRow("smooth and length") << "smooth+length" << "smooth";
        QTest::newRow("amount") << "amount" << "amount";
        QTest::newRow("random and pos") << "random+pos" << "random";
        QTest::newRow("penetration") << "penetration" << "penetration";
    }

    void isEqual()
    {
        QFETCH(QString, change);
        QFETCH(QString, member);
        SunraysPreset a;
        a.amount = 40;
        a.pos = QPointF(0.25, 0.75);
        // Copied after amount and pos are set, so each branch below adds just its own difference;
        // "same" matches no branch and leaves the copies identical.
        SunraysPreset b = a;
        if (change == QLatin1String("posx-13"))
            b.pos.rx() += 1e-13;
        else if (change == QLatin1String("posx-11"))
            b.pos.rx() += 1e-11;
        else if (change == QLatin1String("posy-11"))
            b.pos.ry() -= 1e-11;
        else if (change == QLatin1String("far-11")) {
            a.pos = QPointF(-3.5, 120.0);
            b.pos = QPointF(-3.5, 120.0 + 1e-11);
        } else if (change == QLatin1String("negzero")) {
            a.pos = QPointF(0.0, 0.0);
            b.pos = QPointF(-0.0, -0.0);
        } else if (change == QLatin1String("smooth+length")) {
            b.smooth = 31;
            b.length = 10;
        } else if (change == QLatin1String("amount"))
            b.amount = 0;
        else if (change == QLatin1String("random+pos")) {
            b.random = 7;
            b.pos = QPointF(1, 1);
        } else if (change == QLatin1String("penetration"))
            b.penetration = 71;

        {
            // The inner scope destroys this catcher before the next one is created, so the silent
            // call and the reporting call are observed separately.
            TestSupport::MessageCatcher quiet;
            QCOMPARE(a.isEqual(b, false), member.isEmpty());
            QVERIFY(quiet.messages().isEmpty());
        }
        TestSupport::MessageCatcher catcher;
        QCOMPARE(a.isEqual(b, true), member.isEmpty());
        if (member.isEmpty()) {
            QVERIFY(catcher.messages().isEmpty());
        } else {
            // Comparing the whole list also proves that exactly one message was sent: the colour
            // sequence, the class prefix and the member name.
            QCOMPARE(catcher.messages(), QStringList{QStringLiteral("\033[38;5;14mSunraysPreset::") + member});
        }
    }

    void variantMapRoundTrip()
    {
        SunraysPreset s;
        int v = 1;
        // Gives the members the distinct values 1 to 12 in this order, so two swapped keys would
        // be noticed; glowRadius is ninth, hence the 9 expected below.
        for (int *m : {&s.amount, &s.smooth, &s.look, &s.number, &s.length, &s.raysTemp, &s.radius,
                       &s.glowAmount, &s.glowRadius, &s.sunTemp, &s.penetration, &s.random})
            *m = v++;
        s.pos = QPointF(0.123456789012345, -1.5);

        QVariantMap map{{QStringLiteral("other"), 5}};
        s.toVariantMap(map);
        // Twelve integers, the position and the unrelated "other" entry, which the writer must
        // leave in place.
        QCOMPARE(map.size(), 14);
        QCOMPARE(map.value(QStringLiteral("sunraysPreset.glowRadius")), QVariant(9));
        QCOMPARE(map.value(QStringLiteral("sunraysPreset.random")).userType(), int(QMetaType::Int));
        QCOMPARE(map.value(QStringLiteral("sunraysPreset.pos")).userType(), int(QMetaType::QPointF));

        SunraysPreset back;
        back.fromVariantMap(map);
        QVERIFY(back.isEqual(s, true));
        QCOMPARE(back.pos, s.pos);
    }

    void variantMapReading_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<bool>("changes");
        // The amount key decides whether the map holds this record at all: without it, smooth and
        // pos are ignored although both are present.
        QTest::newRow("no amount key") << QVariantMap{{QStringLiteral("sunraysPreset.smooth"), 99},
                                                      {QStringLiteral("sunraysPreset.pos"), QPointF(0.5, 0.5)}}
                                       << false;
        QTest::newRow("amount only") << QVariantMap{{QStringLiteral("sunraysPreset.amount"), 20}} << true;
    }

    void variantMapReading()
    {
        QFETCH(QVariantMap, map);
        QFETCH(bool, changes);
        SunraysPreset s;
        s.pos = QPointF(0.3, 0.4);
        const SunraysPreset before = s;
        s.fromVariantMap(map);
        if (!changes) {
            QVERIFY(s.isEqual(before, true));
            return;
        }
        // Absent keys read as 0, the position as (0, 0): the tool will place the sun again.
        QCOMPARE(s.amount, 20);
        // The record started with a smooth of 30, so a 0 here shows that an absent key overwrites
        // the old value instead of keeping it.
        QCOMPARE(s.smooth, 0);
        QCOMPARE(s.penetration, 0);
        QCOMPARE(s.pos, QPointF(0, 0));
    }
};

TESSARO_TEST_MAIN(TestSunraysPreset)
#include "tst_sunrayspreset.moc"
