/*
 * Checks the defaults, validity and equality rules of CropPreset and GeometryPreset with Qt Test.
 * A slot ending in _data fills a table, and the slot of the same name without that suffix runs
 * once for each row, fetching the columns by name. The crop tests copy the columns straight into
 * fields, while the geometry test turns words into field changes and also captures what isEqual
 * logs.
 */
#include "testsupport.h"

#include "presets/framingpresets.h"

class TestFramingPresets : public QObject {
    Q_OBJECT
private slots:
    void defaults()
    {
        const CropPreset crop;
        QCOMPARE(crop.rect, QRectF(0, 0, 0, 0));
        QCOMPARE(crop.angle, 0.0f);
        QVERIFY(!crop.verticalProportion);
        const GeometryPreset geometry;
        QVERIFY(geometry.constrainCrop);
        QVERIFY(!geometry.showGrid && !geometry.flipHorizontal && !geometry.flipVertical);
    }

    void cropIsValid_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<bool>("valid");
        // A crop that was never set has no area, so a default record must count as invalid.
        QTest::newRow("default") << QRectF(0, 0, 0, 0) << false;
        QTest::newRow("zero width") << QRectF(10, 10, 0, 50) << false;
        QTest::newRow("negative height") << QRectF(10, 10, 20, -5) << false;
        // A height of 0.5 is enough: the size must not be cut to whole pixels before it is tested.
        QTest::newRow("set") << QRectF(10, 10, 20, 0.5) << true;
    }
    void cropIsValid()
    {
        QFETCH(QRectF, rect);
        QFETCH(bool, valid);
        CropPreset crop;
        crop.rect = rect;
        QCOMPARE(crop.isValid(), valid);
    }

    void cropEquality_data()
    {
        QTest::addColumn<QRectF>("a");
        QTest::addColumn<QRectF>("b");
        QTest::addColumn<float>("angleA");
        QTest::addColumn<float>("angleB");
        QTest::addColumn<bool>("equal");
        // A tolerance that scales with the operands shrinks to nothing against 0, so even 1e-13
        // counts as a difference here.
        QTest::newRow("zero equals only zero")
            << QRectF(0, 0, 100, 100) << QRectF(1e-13, 0, 100, 100) << 0.0f << 0.0f << false;
        // The two x values are one double step apart, about 1.4e-14, which is far inside a
        // relative tolerance at 100.
        QTest::newRow("relative tolerance")
            << QRectF(100, 50, 400, 300) << QRectF(100.00000000000001, 50, 400, 300) << 0.0f << 0.0f << true;
        QTest::newRow("visible difference")
            << QRectF(100, 50, 400, 300) << QRectF(100, 50, 400.001, 300) << 0.0f << 0.0f << false;
        // The null rectangles match, so the angle decides. Its tolerance is absolute: a gap of 0.1
        // passes and the next row's 0.2 fails.
        QTest::newRow("angles within 0.15") << QRectF() << QRectF() << 2.0f << 2.1f << true;
        QTest::newRow("angles beyond 0.15") << QRectF() << QRectF() << 2.0f << 2.2f << false;
        QTest::newRow("negative angles") << QRectF() << QRectF() << -45.0f << -45.1f << true;
    }
    void cropEquality()
    {
        QFETCH(QRectF, a);
        QFETCH(QRectF, b);
        QFETCH(float, angleA);
        QFETCH(float, angleB);
        QFETCH(bool, equal);
        CropPreset first, second;
        first.rect = a;
        first.angle = angleA;
        second.rect = b;
        second.angle = angleB;
        // The proportion choice never takes part.
        second.ratioIndex = 3;
        second.verticalProportion = true;
        second.customWidth = 16;
        second.customHeight = 9;
        QCOMPARE(first.isEqual(second), equal);
        // Asked from the other side too, because a tolerance scaled by one operand alone could
        // make the answer depend on the order.
        QCOMPARE(second.isEqual(first), equal);
    }

    // The first difference in the fixed order decides, and verbose names only that member.
    void geometryEquality_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("equal");
        QTest::addColumn<QString>("logged");
        QTest::newRow("none") << "" << true << QString();
        // The message ends with the value in a, left at 0, and the value in b, set to 12. The
        // other rows expect the member name alone.
        QTest::newRow("distortion carries values") << "distortion" << false << "\033[0m    distortion 0 12";
        // Both members differ, but vertical is tested before angle, so angle must not appear in
        // the log.
        QTest::newRow("vertical and angle") << "vertical angle" << false << "\033[0m    vertical";
        QTest::newRow("horizontal") << "horizontal" << false << "\033[0m    horizontal";
        QTest::newRow("aspect") << "aspect" << false << "\033[0m    aspect";
        // 0.1 is within the angle tolerance, so the records are equal and nothing is logged. The
        // next row uses 0.2 to cross it.
        QTest::newRow("small angle") << "smallAngle" << true << QString();
        QTest::newRow("angle") << "angle" << false << "\033[0m    angle";
        QTest::newRow("flipHorizontal") << "flipHorizontal" << false << "\033[0m    flipHorizontal";
        QTest::newRow("flipVertical") << "flipVertical" << false << "\033[0m    flipVertical";
        QTest::newRow("constrainCrop") << "constrainCrop" << false << "\033[0m    constrainCrop";
        QTest::newRow("showGrid") << "showGrid" << false << "\033[0m    showGrid";
    }
    void geometryEquality()
    {
        QFETCH(QString, change);
        QFETCH(bool, equal);
        QFETCH(QString, logged);
        GeometryPreset a, b;
        const QStringList changes = change.split(' ', Qt::SkipEmptyParts);
        for (const QString &c : changes) {
            // A word that matches no branch leaves b at its defaults, so a misspelt change shows
            // up as a failure in a row that expects false.
            if (c == "distortion")
                b.distortion = 12;
            else if (c == "vertical")
                b.vertical = -3;
            else if (c == "horizontal")
                b.horizontal = 4;
            else if (c == "aspect")
                b.aspect = 5;
            else if (c == "smallAngle")
                b.angle = 0.1f;
            else if (c == "angle")
                b.angle = 0.2f;
            else if (c == "flipHorizontal")
                b.flipHorizontal = true;
            else if (c == "flipVertical")
                b.flipVertical = true;
            else if (c == "constrainCrop")
                b.constrainCrop = false;
            else if (c == "showGrid")
                b.showGrid = true;
        }
        // Must exist before the comparisons to see their messages: the plain call has to stay
        // silent, and only then does the verbose call log.
        TestSupport::MessageCatcher catcher;
        QCOMPARE(a.isEqual(b), equal);
        QVERIFY(catcher.messages().isEmpty());
        QCOMPARE(a.isEqual(b, true), equal);
        QCOMPARE(catcher.messages(), logged.isEmpty() ? QStringList() : QStringList({logged}));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file,
// not in a header.
TESSARO_TEST_MAIN(TestFramingPresets)
#include "tst_framingpresets.moc"
