/*
 * Checks that a list of clip-art layers survives a trip through a flat QVariantMap, that
 * incomplete or odd maps read as defined results, and that comparison allows tiny differences. The
 * map holds one count key plus nine indexed keys per layer, spelled by key(), and sampleLayer()
 * supplies layers that differ by index. Tests that expect a message, or silence, keep a
 * MessageCatcher alive around the call they check.
 */
#include "testsupport.h"

#include "presets/clipartpreset.h"

namespace {

// The suffix brings its own dot: key(2, ".angle") gives "clipartPreset[2].angle".
QString key(int i, const char *suffix)
{
    return QStringLiteral("clipartPreset[%1]%2").arg(i).arg(QLatin1String(suffix));
}

// Most members shift with i, so swapped layers are noticed. The fractions used (.25, .5, .75) are
// exact in binary, which keeps rounding out of the comparisons.
ClipartPreset sampleLayer(int i)
{
    ClipartPreset c;
    c.image = QStringLiteral("cliparts/Animals/cat%1.png").arg(i);
    c.pos = QPointF(10.25 + i, -3.5);
    c.size = QSizeF(200.5, 100 + i);
    c.angle = -12.5f + i;
    c.opacity = 80 - i;
    c.shadowOpacity = 40 + i;
    c.shadowSoftness = 5 + i;
    c.shadowAngle = 200.75f;
    c.shadowShift = 3 + i;
    return c;
}

} // namespace

class TestClipartPreset : public QObject {
    Q_OBJECT
private slots:
    void defaults()
    {
        const ClipartPreset c;
        QVERIFY(c.image.isEmpty());
        QCOMPARE(c.pos, QPointF(0, 0));
        QCOMPARE(c.size, QSizeF(0, 0));
        QCOMPARE(c.angle, 0.f);
        QCOMPARE(c.opacity, 100);
        QCOMPARE(c.shadowOpacity, 0);
        QCOMPARE(c.shadowSoftness, 30);
        QCOMPARE(c.shadowAngle, 135.f);
        QCOMPARE(c.shadowShift, 10);
        QVERIFY(c.isEqual(ClipartPreset(), true));
        // Travels in queued signals.
        QCOMPARE(QVariant::fromValue(sampleLayer(1)).value<ClipartPreset>().image, sampleLayer(1).image);
    }

    void roundTrip()
    {
        // The third layer has an absolute picture path, which must come back unchanged although
        // reading resolves relative names against the catalogue.
        const QVector<ClipartPreset> layers{sampleLayer(0), sampleLayer(1),
                                            [] { ClipartPreset c = sampleLayer(2); c.image = QStringLiteral("/tmp/cache/clipboard_1.png"); return c; }()};
        QVariantMap map;
        ClipartPreset::toVariantMap(map, layers);
        // One count and nine members for three layers make 28 entries; storing another member
        // changes this sum.
        QCOMPARE(map.size(), 1 + 3 * 9);
        QCOMPARE(map.value(QStringLiteral("clipartPreset.size")), QVariant(3));
        QCOMPARE(map.value(key(2, ".angle")).userType(), int(QMetaType::Float));
        QCOMPARE(map.value(key(2, ".shadowAngle")).userType(), int(QMetaType::Float));
        // The size travels as a point, width in x and height in y, so layer 1 is stored as (200.5,
        // 101).
        QCOMPARE(map.value(key(1, ".size")), QVariant(QPointF(200.5, 101)));
        QCOMPARE(map.value(key(1, ".pos")).userType(), int(QMetaType::QPointF));
        QCOMPARE(map.value(key(0, ".opacity")).userType(), int(QMetaType::Int));

        // The list starts with a layer of its own, so reading must replace the content; appending
        // would give four.
        QVector<ClipartPreset> back{ClipartPreset()};
        ClipartPreset::fromVariantMap(map, back);
        QCOMPARE(back.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(back[i].isEqual(layers[i], true), qPrintable(QString::number(i)));
        QCOMPARE(back[2].image, QStringLiteral("/tmp/cache/clipboard_1.png"));
    }

    void reading_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<int>("count");
        QVariantMap sparse{{QStringLiteral("clipartPreset.size"), 1},
                           {key(0, ".image"), QStringLiteral("cliparts/a.png")},
                           {key(0, ".shadowAngle"), QVariant(90.f)}};
        // Without the count key the reader leaves the list alone, even if the map has an indexed
        // key.
        QTest::newRow("no count keeps the list") << QVariantMap{{key(0, ".opacity"), 5}} << 2;
        QTest::newRow("count 0 empties") << QVariantMap{{QStringLiteral("clipartPreset.size"), 0}} << 0;
        QTest::newRow("shrinks to one") << sparse << 1;
        // A count that is negative, huge or not a number empties the list. Using it as a size
        // would ask for an impossible vector or, for 2 to the power of 40, not even fit an int.
        QTest::newRow("negative count") << QVariantMap{{QStringLiteral("clipartPreset.size"), -3}} << 0;
        QTest::newRow("absurd count") << QVariantMap{{QStringLiteral("clipartPreset.size"), 2000000000}} << 0;
        QTest::newRow("count beyond int") << QVariantMap{{QStringLiteral("clipartPreset.size"), qint64(1) << 40}} << 0;
        QTest::newRow("count not a number") << QVariantMap{{QStringLiteral("clipartPreset.size"), QStringLiteral("many")}} << 0;
    }

    void reading()
    {
        QFETCH(QVariantMap, map);
        QFETCH(int, count);
        // Two filled layers let the rows tell kept, shrunk and emptied lists apart, and show
        // whether old values linger in a layer that is read again.
        QVector<ClipartPreset> layers{sampleLayer(0), sampleLayer(1)};
        const QVector<ClipartPreset> before = layers;
        ClipartPreset::fromVariantMap(map, layers);
        QCOMPARE(layers.size(), count);
        if (!map.contains(QStringLiteral("clipartPreset.size"))) {
            for (int i = 0; i < count; ++i)
                QVERIFY(layers[i].isEqual(before[i], true));
        }
        if (map.contains(key(0, ".image"))) {
            // Absent keys read as empty values, not as the defaults.
            const ClipartPreset &c = layers[0];
            QCOMPARE(c.image, QStringLiteral("cliparts/a.png"));
            QCOMPARE(c.pos, QPointF(0, 0));
            QCOMPARE(c.size, QSizeF(0, 0));
            QCOMPARE(c.angle, 0.f);
            // A new layer has opacity 100, softness 30 and shift 10, so the zeros here can come
            // neither from the defaults nor from sampleLayer(0).
            QCOMPARE(c.opacity, 0);
            QCOMPARE(c.shadowOpacity, 0);
            QCOMPARE(c.shadowSoftness, 0);
            QCOMPARE(c.shadowAngle, 90.f);
            QCOMPARE(c.shadowShift, 0);
        }
    }

    void emptyListWritesCountOnly()
    {
        QVariantMap map;
        ClipartPreset::toVariantMap(map, {});
        // The count is written even when it is 0, because a map without it would leave the
        // reader's old layers in place. The parentheses keep the commas of the braces away from
        // the macro.
        QCOMPARE(map, (QVariantMap{{QStringLiteral("clipartPreset.size"), 0}}));
    }

    void pictureNamesStayInCatalogue_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("image");
        QTest::newRow("catalogue") << "cliparts/Animals/cat.png" << "cliparts/Animals/cat.png";
        QTest::newRow("bare name") << "cat.png" << "cliparts/cat.png";
        QTest::newRow("absolute") << "/home/u/Pictures/me.png" << "/home/u/Pictures/me.png";
        // Such a name reads as empty, but the layer itself stays in the list.
        QTest::newRow("climbing out") << "../../home/u/.ssh/id_rsa" << "";
        QTest::newRow("climbing out of the catalogue") << "cliparts/../../x.png" << "";
    }

    void pictureNamesStayInCatalogue()
    {
        QFETCH(QString, stored);
        QFETCH(QString, image);
        const QVariantMap map{{QStringLiteral("clipartPreset.size"), 1}, {key(0, ".image"), stored}};
        QVector<ClipartPreset> layers;
        // The catcher has to exist before the read, since the message is given during it.
        TestSupport::MessageCatcher catcher;
        ClipartPreset::fromVariantMap(map, layers);
        QCOMPARE(layers.size(), 1);
        QCOMPARE(layers[0].image, image);
        // The message must appear exactly when the name was dropped, so accepted names are also
        // checked for silence.
        QCOMPARE(catcher.contains(QStringLiteral("outside the cliparts folder")), image.isEmpty());
    }

    void isEqual_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("member");   // empty when equal
        QTest::newRow("same") << "" << "";
        // The limit for position and size lies between these two rows: 1e-12 still counts as
        // equal, 2e-12 does not. For the angles it lies between 0.1 and 0.2.
        QTest::newRow("x by 1e-12") << "x1" << "";
        QTest::newRow("x by 2e-12") << "x2" << "pos";
        QTest::newRow("height by 2e-12") << "h2" << "size";
        QTest::newRow("angle by 0.1") << "angle0.1" << "";
        QTest::newRow("angle by 0.2") << "angle0.2" << "angle";
        QTest::newRow("shadow angle by 0.2") << "shadowAngle" << "shadowAngle";
        QTest::newRow("image") << "image" << "image";
        // Both opacities differ but only shadowOpacity is reported, so the comparison must reach
        // it before opacity and stop there.
        QTest::newRow("opacity and shadow opacity") << "opacities" << "shadowOpacity";
        QTest::newRow("opacity") << "opacity" << "opacity";
        QTest::newRow("softness") << "softness" << "shadowSoftness";
        QTest::newRow("shift") << "shift" << "shadowShift";
    }

    void isEqual()
    {
        QFETCH(QString, change);
        QFETCH(QString, member);
        ClipartPreset a = sampleLayer(0);
        // From zero the difference is exactly the number set below; next to 10.25 rounding would
        // blur a step of 1e-12 and with it the limit case.
        a.pos.setX(0);
        a.size.setHeight(0);
        ClipartPreset b = a;
        if (change == QLatin1String("x1"))
            b.pos.setX(1e-12);
        else if (change == QLatin1String("x2"))
            b.pos.setX(2e-12);
        else if (change == QLatin1String("h2"))
            b.size.setHeight(-2e-12);
        else if (change == QLatin1String("angle0.1"))
            b.angle += 0.1f;
        else if (change == QLatin1String("angle0.2"))
            b.angle -= 0.2f;
        else if (change == QLatin1String("shadowAngle"))
            b.shadowAngle += 0.2f;
        else if (change == QLatin1String("image"))
            b.image = a.image.toUpper();
        else if (change == QLatin1String("opacities")) {
            b.opacity = 1;
            b.shadowOpacity = 1;
        } else if (change == QLatin1String("opacity"))
            b.opacity = 1;
        else if (change == QLatin1String("softness"))
            b.shadowSoftness = 0;
        else if (change == QLatin1String("shift"))
            b.shadowShift = 11;

        {
            // With false as second argument a difference must go unreported. The block ends this
            // catcher before the next one is created.
            TestSupport::MessageCatcher quiet;
            QCOMPARE(a.isEqual(b, false), member.isEmpty());
            QVERIFY(quiet.messages().isEmpty());
        }
        TestSupport::MessageCatcher catcher;
        // The operands are swapped against the first call, so the result is checked in both
        // directions.
        QCOMPARE(b.isEqual(a, true), member.isEmpty());
        // A mismatch gives exactly one message: a terminal colour code, the type and the member's
        // name.
        if (member.isEmpty())
            QVERIFY(catcher.messages().isEmpty());
        else
            QCOMPARE(catcher.messages(), QStringList{QStringLiteral("\033[38;5;14mClipartPreset::") + member});
    }
};

TESSARO_TEST_MAIN(TestClipartPreset)
#include "tst_clipartpreset.moc"
