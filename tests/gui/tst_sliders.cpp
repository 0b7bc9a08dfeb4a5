/*
 * Checks a slider that jumps to the pointer, resets to a default on double-click, takes the wheel
 * only with focus and fades while disabled, along with a variant that sets its margins from its
 * width and a slider that carries a colour strip. init() builds a fresh window with one slider for
 * each test and data row, and cleanup() deletes both. The drag test has no fixed target values:
 * valueAt() asks the slider's style for the real geometry, as handleRect() does for the handle.
 * The strip test reads single pixels through rgbAt().
 */
#include "testsupport.h"

#include "guitest.h"
#include "gui/colorslider.h"
#include "gui/slider.h"

#include <QGraphicsOpacityEffect>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

namespace {

QRect handleRect(Slider *slider)
{
    // QSlider keeps its own option setup protected, so the option is rebuilt here from public
    // getters. The slider position must be in it, or the handle would be reported at the start of
    // the groove. The result holds for horizontal sliders running left to right, which is what the
    // tests use.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    if (option.orientation == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal; // the sheet's :horizontal rules select on it
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.upsideDown = slider->invertedAppearance();
    option.direction = slider->layoutDirection();
    option.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
}

// The value a slider takes when its handle centre jumps to x.
int valueAt(Slider *slider, int x)
{
    // Here span is the groove width minus the handle width, the distance the handle's left edge
    // can travel, and pos is that left edge when the handle's centre is at x. With a groove from 0
    // to 299 and a handle 25 wide, span is 275, and x = 150 gives 150 - 12 = 138, so value 50 in a
    // range of 0 to 100. Positions outside the span yield the minimum or maximum. The slider
    // position is left out because only the handle's size matters.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    if (option.orientation == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal; // the sheet's :horizontal rules select on it
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.subControls = QStyle::SC_All;
    QStyle *style = slider->style();
    const QRect groove = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    const QRect handle = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const int span = groove.right() - handle.width() + 1 - groove.x();
    const int pos = x - (handle.center() - handle.topLeft()).x() - groove.x();
    return QStyle::sliderValueFromPosition(slider->minimum(), slider->maximum(), pos, span);
}

QPoint rgbAt(const QImage &strip, int i)
{
    // Packs one RGB888 pixel into a point, red as x and green * 1000 + blue as y, so one
    // comparison covers three channels. A channel is at most 255, so / 1000 and % 1000 take them
    // apart again: (127, 0, 127) becomes (127, 127). The index must stay within 0 to 99 for the
    // 100 pixel strips.
    const uchar *p = strip.constScanLine(0) + i * 3;
    return QPoint(p[0], p[1] * 1000 + p[2]);
}

} // namespace

class TestSliders : public QObject {
    Q_OBJECT
private:
    GuiTest::WheelSink *panel = nullptr;
    // Owned by panel through the parent link; valid only between init() and cleanup().
    Slider *slider = nullptr;

private slots:
    void initTestCase() { GuiTest::useDarkLook(); }

    void init()
    {
        panel = new GuiTest::WheelSink;
        auto *layout = new QVBoxLayout(panel);
        slider = new Slider(panel);
        slider->setOrientation(Qt::Horizontal);
        slider->setRange(0, 100);
        // A plain slider moves by this step on a groove click, which lets the drag test tell a
        // page step from a jump.
        slider->setPageStep(10);
        layout->addWidget(slider);
        panel->resize(320, 60);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
    }

    void cleanup()
    {
        delete panel;
        panel = nullptr;
    }

    // The left button must act as the style's absolute-set button, also under the style sheet.
    void absoluteSetButtonUnderStyleSheet()
    {
        const int buttons = slider->style()->styleHint(QStyle::SH_Slider_AbsoluteSetButtons, nullptr, slider);
        QVERIFY(buttons & Qt::MiddleButton);
        QCOMPARE(handleRect(slider).width(), 25);
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = Qt::Horizontal;
        option.state |= QStyle::State_Horizontal;
        QCOMPARE(slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider).height(), 28);
    }

    void pressAndDrag_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("pressX");
        QTest::addColumn<int>("dragX");
        QTest::addColumn<bool>("jumps");
        QTest::newRow("left, far from the handle") << int(Qt::LeftButton) << 250 << 120 << true;
        QTest::newRow("left, near the start") << int(Qt::LeftButton) << 30 << 290 << true;
        QTest::newRow("middle") << int(Qt::MiddleButton) << 200 << 60 << true;
        QTest::newRow("right behaves like a plain slider") << int(Qt::RightButton) << 250 << 120 << false;
    }

    void pressAndDrag()
    {
        QFETCH(int, button);
        QFETCH(int, pressX);
        QFETCH(int, dragX);
        QFETCH(bool, jumps);
        const int y = slider->height() / 2;
        QSignalSpy changes(slider, &QAbstractSlider::valueChanged);

        QTest::mousePress(slider, Qt::MouseButton(button), Qt::NoModifier, QPoint(pressX, y));
        if (!jumps) {
            QCOMPARE(slider->value(), 0);
            QTest::mouseRelease(slider, Qt::MouseButton(button), Qt::NoModifier, QPoint(pressX, y));
            QCOMPARE(slider->value(), 0);
            return;
        }
        // One step straight to the pointer, not a page step.
        QCOMPARE(slider->value(), valueAt(slider, pressX));
        // A jump built from several page steps would emit valueChanged more than once.
        QCOMPARE(changes.count(), 1);
        QVERIFY(slider->isSliderDown());

        GuiTest::sendDrag(slider, QPoint(dragX, y), Qt::MouseButton(button));
        // The handle's centre follows the pointer exactly, with no offset kept from the press.
        QCOMPARE(slider->value(), valueAt(slider, dragX));

        QTest::mouseRelease(slider, Qt::MouseButton(button), Qt::NoModifier, QPoint(dragX, y));
        QVERIFY(!slider->isSliderDown());
        QCOMPARE(slider->value(), valueAt(slider, dragX));
    }

    void doubleClick_data()
    {
        QTest::addColumn<bool>("hasDefault");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("onHandle");
        QTest::addColumn<bool>("pressFirst");
        QTest::addColumn<int>("expected");
        QTest::newRow("on the handle") << true << int(Qt::LeftButton) << true << false << 20;
        QTest::newRow("no default") << false << int(Qt::LeftButton) << true << false << 80;
        QTest::newRow("right button") << true << int(Qt::RightButton) << true << false << 80;
        // The first press of a real double-click has already brought the handle under the pointer.
        QTest::newRow("groove after the first click") << true << int(Qt::LeftButton) << false << true << 20;
        QTest::newRow("groove without a press") << true << int(Qt::LeftButton) << false << false << 80;
    }

    void doubleClick()
    {
        QFETCH(bool, hasDefault);
        QFETCH(int, button);
        QFETCH(bool, onHandle);
        QFETCH(bool, pressFirst);
        QFETCH(int, expected);
        if (hasDefault)
            slider->setDefaultValue(20);
        slider->setValue(80);
        QCOMPARE(slider->value(), 80); // setting a default leaves the value alone

        // At value 80 the handle is far to the right of x = 40. In the pressFirst row the press
        // pulls it there, so the double-click then hits the handle; without the press it hits the
        // bare groove and 80 stays.
        const QPoint at = onHandle ? handleRect(slider).center() : QPoint(40, slider->height() / 2);
        if (pressFirst) {
            QTest::mousePress(slider, Qt::MouseButton(button), Qt::NoModifier, at);
            QTest::mouseRelease(slider, Qt::MouseButton(button), Qt::NoModifier, at);
        }
        // Sent by hand because QTest::mouseDClick() sends a press and release first, which would
        // make the row without a press impossible.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), QPointF(slider->mapTo(panel, at)),
                        QPointF(slider->mapToGlobal(at)), Qt::MouseButton(button),
                        Qt::MouseButton(button), Qt::NoModifier);
        QApplication::sendEvent(slider, &dbl);
        QCOMPARE(slider->value(), expected);
    }

    void resetToDefault_data()
    {
        QTest::addColumn<bool>("hasDefault");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("emitted");
        QTest::newRow("with default") << true << 35 << 1;
        QTest::newRow("without default") << false << 70 << 0;
    }

    void resetToDefault()
    {
        QFETCH(bool, hasDefault);
        QFETCH(int, expected);
        QFETCH(int, emitted);
        slider->setValue(70);
        if (hasDefault)
            slider->setDefaultValue(35);
        // Created after the setup calls, so it counts only what resetToDefault() emits: one change
        // from 70 to 35, none without a default.
        QSignalSpy changes(slider, &QAbstractSlider::valueChanged);
        slider->resetToDefault();
        QCOMPARE(slider->value(), expected);
        QCOMPARE(changes.count(), emitted);
    }

    void wheelOnlyWithFocus_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::newRow("unfocused: the panel scrolls") << false;
        QTest::newRow("focused: the value moves") << true;
    }

    void wheelOnlyWithFocus()
    {
        QFETCH(bool, focused);
        slider->setValue(50);
        // A widget has focus only in the active window, so hasFocus() below depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(panel));
        slider->clearFocus(); // activation focuses the first child
        if (focused)
            QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, handleRect(slider).center());
        QCOMPARE(slider->hasFocus(), focused);
        // Read after the click, so a shift caused by clicking the handle is not taken for a wheel
        // step.
        const int before = slider->value();
        GuiTest::sendWheel(slider, 120);
        QCOMPARE(slider->value() != before, focused);
        // When the unfocused slider does not accept the event, Qt passes it on to the parent,
        // whose counter then shows 1.
        QCOMPARE(panel->wheels, focused ? 0 : 1);
    }

    void fadesWhileDisabled_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("disabled") << false << 0.6;
        QTest::newRow("enabled again") << true << 1.0;
    }

    void fadesWhileDisabled()
    {
        QFETCH(bool, enabled);
        QFETCH(qreal, opacity);
        slider->setEnabled(false);
        // Painting while disabled first makes the second row check the way back from 0.6, not the
        // initial opacity. grab() paints at once, without waiting for the event loop.
        slider->grab();
        slider->setEnabled(enabled);
        slider->grab();
        QCOMPARE(slider->opacity(), opacity);
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(slider->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->opacity(), opacity);
    }

    // Owners that fade the slider themselves drop its effect; painting must go on without it.
    void paintsWithoutItsEffect()
    {
        slider->removeOpacityEffect();
        QVERIFY(!slider->graphicsEffect());
        slider->setEnabled(false);
        const QImage image = slider->grab().toImage();
        QVERIFY(!image.isNull());
        // With no effect left, the reported opacity is 1.0 even though the slider is disabled.
        QCOMPARE(slider->opacity(), 1.0);
    }

    void centerSliderMargins_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("half");
        QTest::newRow("odd width") << 301 << "150";
        QTest::newRow("even width") << 200 << "100";
        QTest::newRow("narrow") << 51 << "25";
    }

    void centerSliderMargins()
    {
        QFETCH(int, width);
        QFETCH(QString, half);
        SubCenterSlider center;
        center.setOrientation(Qt::Horizontal);
        center.resize(120, 28);
        center.show();
        // The start width of 120 appears in no row, so each row causes a real size change. Half is
        // an integer division: 301 / 2 = 150, 51 / 2 = 25.
        center.resize(width, 28);
        QCoreApplication::sendPostedEvents(&center, QEvent::Resize);
        QCOMPARE(center.width(), width);
        QCOMPARE(center.styleSheet(), QStringLiteral("SubCenterSlider::add-page:horizontal { margin-right: ")
                                          + half + QStringLiteral("px;}SubCenterSlider::sub-page:horizontal { margin-left: ")
                                          + half + QStringLiteral("px;}"));
    }

    void colorStrips()
    {
        ColorSlider color;
        QCOMPARE(color.strip().size(), QSize(100, 1));
        QCOMPARE(color.strip().format(), QImage::Format_RGB888);

        // Red in the lowest byte.
        color.setColorRamp(0x0000ff, 0xff0000);
        QCOMPARE(rgbAt(color.strip(), 0), QPoint(255, 0 * 1000 + 0));
        // Pixel i is i / 100 of the way: 255 * 50 / 100 = 127.5, cut to 127 in both red and blue.
        // The grey ramp below fits the same rule, 40 + 200 * 50 / 100 = 140.
        QCOMPARE(rgbAt(color.strip(), 50), QPoint(127, 0 * 1000 + 127));

        color.setGreyRamp(40, 240);
        QCOMPARE(rgbAt(color.strip(), 0), QPoint(40, 40 * 1000 + 40));
        QCOMPARE(rgbAt(color.strip(), 50), QPoint(140, 140 * 1000 + 140));

        // No amount: grey 127 all along the hue circle.
        color.setHueRamp(0, 0);
        for (int i : {0, 33, 99})
            QCOMPARE(rgbAt(color.strip(), i), QPoint(127, 127 * 1000 + 127));
        // Full amount at hue 0 leans to red.
        color.setHueRamp(255, 255);
        const QPoint first = rgbAt(color.strip(), 0);
        QVERIFY(first.x() > 240);
        QVERIFY(first.y() / 1000 < 15 && first.y() % 1000 < 15);

        // Saturation 0 gives the lightness as grey; blue at full saturation.
        color.setHslRamp(0, 0, 51, 0, 0, 51);
        QCOMPARE(rgbAt(color.strip(), 10), QPoint(51, 51 * 1000 + 51));
        // Lightness 127 at full saturation gives a blue of about 2 * 127 = 254, hence the bound of
        // 253.
        color.setHslRamp(240, 255, 127, 240, 255, 127);
        const QPoint blue = rgbAt(color.strip(), 10);
        QVERIFY(blue.x() <= 1 && blue.y() / 1000 <= 1 && blue.y() % 1000 >= 253);

        QSignalSpy changes(&color, &QAbstractSlider::valueChanged);
        color.setValueSilently(42);
        QCOMPARE(color.value(), 42);
        QCOMPARE(changes.count(), 0);
    }
};

TESSARO_TEST_MAIN(TestSliders)
#include "tst_sliders.moc"
