/*
 * Tests a skin tone picker in which a strip chooses a base tone, a pad generated from that tone
 * chooses a shade, and the picker's colour is the pad's. Both positions are fractions of the
 * widget's size, kept in QSettings and read when a widget is constructed, so a test that needs a
 * stored position writes it before building the widget. Mouse input moves a position, stores it
 * and signals a change, while setCoords() stores without signalling. Settings are emptied before
 * each test so that no position carries over.
 */
#include "testsupport.h"

#include <QSettings>

#include <limits>

#include "panels/skintonepickerwidget.h"

namespace {

// These must match the keys the widgets use, since the tests read and write the stored positions
// directly.
const QString StripKey = QStringLiteral("SkinTonePickerWidget/SkinToneWidget.currPos");
const QString PadKey = QStringLiteral("SkinTonePickerWidget/SkinLightningWidget.currPos");

bool same(rgb8 a, rgb8 b) { return a == b; }

} // namespace

class TestSkinTonePicker : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QSettings settings;
        settings.clear();
    }

    void stripResource()
    {
        const QImage strip(QStringLiteral(":/resources/skinTone.png"));
        QCOMPARE(strip.size(), QSize(277, 21));
        // This is the pixel under the default position: int(277 * 0.35) = 96, and
        // defaultPosition() expects the same colour.
        QCOMPARE(strip.pixel(96, 0), qRgb(223, 161, 133));
        QCOMPARE(strip.pixel(0, 0), qRgb(246, 219, 205));
        QCOMPARE(strip.pixel(276, 20), qRgb(90, 59, 43));
    }

    void defaultPosition()
    {
        SkinToneWidget strip;
        QCOMPARE(strip.position, 0.35f);
        QVERIFY(same(strip.color(), rgb8{223, 161, 133}));
    }

    // The position is kept as stored, 1.5, but the colour lookup stops at the strip's last column,
    // so it equals the corner pixel checked in stripResource().
    void storedPositionTakenUnbounded()
    {
        QSettings().setValue(StripKey, 1.5f);
        SkinToneWidget strip;
        QCOMPARE(strip.position, 1.5f);
        QVERIFY(same(strip.color(), rgb8{90, 59, 43}));
    }

    // A stored position that is no number leaves the default; one far off is read, and the
    // strip, the pad and the whole picker still take a colour and paint.
    void storedPositionsMadeSound_data()
    {
        QTest::addColumn<QVariant>("strip");
        QTest::addColumn<QVariant>("pad");
        QTest::addColumn<float>("stripPosition");
        QTest::addColumn<QPointF>("padPosition");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const double dnan = std::numeric_limits<double>::quiet_NaN();
        const double dinf = std::numeric_limits<double>::infinity();
        // One bad coordinate discards the whole pad position: (NaN, 0.2) gives (0.5, 0.5), not
        // (0.5, 0.2).
        QTest::newRow("not a number") << QVariant(nan) << QVariant(QPointF(dnan, 0.2)) << 0.35f << QPointF(0.5, 0.5);
        QTest::newRow("infinite") << QVariant(-inf) << QVariant(QPointF(0.2, dinf)) << 0.35f << QPointF(0.5, 0.5);
        // 3e38 is still below the largest float, so it is a finite number and is kept, unlike the
        // infinity in the row above.
        QTest::newRow("far off") << QVariant(3e38f) << QVariant(QPointF(-1e300, 1e300)) << 3e38f
                                 << QPointF(-1e300, 1e300);
    }
    void storedPositionsMadeSound()
    {
        QFETCH(QVariant, strip);
        QFETCH(QVariant, pad);
        QFETCH(float, stripPosition);
        QFETCH(QPointF, padPosition);
        QSettings().setValue(StripKey, strip);
        QSettings().setValue(PadKey, pad);
        // Beyond an end, the colour is that of the end.
        const auto index = [](double fraction, int size) {
            // The ends are tested before multiplying, because converting a product such as 3e38 *
            // 277 to int would be undefined. Inside the range the index is truncated: 0.35 of 277
            // gives 96.
            return fraction <= 0 ? 0 : fraction >= 1 ? size - 1 : int(size * fraction);
        };
        SkinToneWidget stripWidget;
        QCOMPARE(stripWidget.position, stripPosition);
        stripWidget.resize(200, 45);
        const QImage stripImage(QStringLiteral(":/resources/skinTone.png"));
        const QRgb end = stripImage.pixel(index(stripPosition, stripImage.width()), 0);
        QVERIFY(same(stripWidget.color(), rgb8{quint8(qRed(end)), quint8(qGreen(end)), quint8(qBlue(end))}));
        QVERIFY(!stripWidget.grab().isNull());
        SkinLightningWidget padWidget;
        QCOMPARE(QPointF(padWidget.positionX, padWidget.positionY), padPosition);
        padWidget.resize(200, 100);
        // The pad's image depends on both its size and the tone, so both are set before the image
        // and colour are read.
        padWidget.setSkinTone(rgb8{200, 150, 120});
        const QImage &image = padWidget.padImage();
        // Pixels are three bytes, red first. Going through constScanLine() allows for the padding
        // QImage may put at the end of a row.
        const uchar *p = image.constScanLine(index(padPosition.y(), image.height())) + 3 * index(padPosition.x(), image.width());
        QVERIFY(same(padWidget.color(), rgb8{p[0], p[1], p[2]}));
        QVERIFY(!padWidget.grab().isNull());
        // Built while the bad settings are still stored, so its own strip and pad start from them
        // too.
        SkinTonePickerWidget picker;
        QVERIFY(!picker.grab().isNull());
    }

    void clicksAtTheEnds_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<float>("expected");
        // A mouse pick is held between 0.01 and 0.99, unlike a stored position, which is taken as
        // it is.
        QTest::newRow("left") << false << 0.01f;
        QTest::newRow("right") << true << 0.99f;
    }
    void clicksAtTheEnds()
    {
        QFETCH(bool, right);
        QFETCH(float, expected);
        SkinTonePickerWidget picker;
        picker.resize(314, 174);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QSignalSpy changed(&picker, &SkinTonePickerWidget::valueChanged);
        SkinToneWidget *strip = picker.skinToneWidget;
        // The last column inside the widget is width - 1; a press at width would fall outside it.
        const QPoint at(right ? strip->width() - 1 : 0, strip->height() / 2);
        QTest::mousePress(strip, Qt::LeftButton, {}, at);
        QCOMPARE(strip->position, expected);
        // The press moves the position without storing it. The setting is written on release.
        QVERIFY(!QSettings().contains(StripKey));
        QTest::mouseRelease(strip, Qt::LeftButton, {}, at);
        QCOMPARE(QSettings().value(StripKey).toFloat(), expected);
        // One change per mouse event, the pad regenerated from the new tone.
        QCOMPARE(changed.count(), 2);
        QVERIFY(same(picker.color(), picker.skinLightningWidget->color()));
    }

    void padPickStoresPosition()
    {
        SkinTonePickerWidget picker;
        picker.resize(314, 174);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        SkinLightningWidget *pad = picker.skinLightningWidget;
        // A quarter across and a fifth down are different fractions, so swapped axes would show up
        // in the stored point.
        const QPoint at(pad->width() / 4, pad->height() / 5);
        QTest::mouseClick(pad, Qt::LeftButton, {}, at);
        const QPointF stored = QSettings().value(PadKey).toPointF();
        QCOMPARE(stored.x(), double(at.x()) / pad->width());
        QCOMPARE(stored.y(), double(at.y()) / pad->height());
        // The pad is lighter towards the top.
        const QImage &image = pad->padImage();
        // Samples the middle column just inside the top and bottom edges, comparing brightness as
        // grey values.
        QVERIFY(qGray(image.pixel(image.width() / 2, 2)) > qGray(image.pixel(image.width() / 2, image.height() - 3)));
    }

    void setCoords()
    {
        SkinTonePickerWidget picker;
        picker.resize(314, 174);
        QSignalSpy changed(&picker, &SkinTonePickerWidget::valueChanged);
        // Negative coordinates are ignored: the strip keeps its default and neither key is
        // written.
        picker.setCoords(-1, -1, -1);
        QVERIFY(!QSettings().contains(StripKey));
        QVERIFY(!QSettings().contains(PadKey));
        QCOMPARE(picker.skinToneWidget->position, 0.35f);

        // Zero is a real position and not an "unset" mark, so it must be applied and stored like
        // the other two.
        picker.setCoords(0, 0.25f, 0.75f);
        float x, y, z;
        picker.coords(x, y, z);
        QCOMPARE(x, 0.f);
        QCOMPARE(y, 0.25f);
        QCOMPARE(z, 0.75f);
        QCOMPARE(QSettings().value(StripKey).toFloat(), 0.f);
        // The spy has been listening since before both calls, so neither the ignored nor the
        // applied coordinates may signal.
        QCOMPARE(changed.count(), 0);
    }

    void zeroSizePadHasNoImage()
    {
        SkinLightningWidget pad;
        // With no area there is no image to sample, and the colour must fall back to black even
        // though a tone was set.
        pad.resize(0, 0);
        pad.setSkinTone(rgb8{200, 150, 120});
        QVERIFY(pad.padImage().isNull());
        QVERIFY(same(pad.color(), rgb8{0, 0, 0}));
    }
};

TESSARO_TEST_MAIN(TestSkinTonePicker)
#include "tst_skintonepicker.moc"
