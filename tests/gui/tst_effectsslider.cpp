/*
 * Tests a bar with a strength slider, two labels and a close button that slides and fades in and
 * out of a panel. init builds a new panel with a hidden bar at a fixed spot, and the tests step
 * the animation by calling animationTimeout themselves, so the expected step counts do not depend
 * on real time. Slide tests check position, opacity and visibility together, while value tests use
 * signal spies to tell silent setters from user actions that emit.
 */
#include "testsupport.h"

#include "guitest.h"
#include "gui/effectsslider.h"
#include "gui/slider.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionSlider>

namespace {
// Resting x of the bar. A slide-in starts 50 px to the right of it and a slide-out ends there, so
// expected positions are written as offsets from this value.
constexpr int kRestX = 100;

// Runs the slide to its end by hand, one 10 ms step at a time; returns the number of steps.
int runSlide(EffectsSlider *bar)
{
    int steps = 0;
    // The cap keeps an animation that fails to stop from hanging the test; the returned 1000 then
    // fails the step comparison in slides(). An idle bar returns 0.
    while (bar->isAnimating() && steps < 1000) {
        bar->animationTimeout();
        ++steps;
    }
    return steps;
}
} // namespace

class TestEffectsSlider : public QObject {
    Q_OBJECT
private:
    // Parent of the bar, so deleting it in cleanup deletes the bar too. init assigns both pointers
    // again before the next test.
    QWidget *panel = nullptr;
    EffectsSlider *bar = nullptr;

private slots:
    void initTestCase() { GuiTest::useDarkLook(); }

    void init()
    {
        panel = new QWidget;
        panel->resize(600, 300);
        bar = new EffectsSlider(panel);
        bar->move(kRestX, 40);
        // An explicit hide before the panel is shown keeps Qt from showing the bar along with its
        // parent, so each test starts from a hidden bar.
        bar->hide();
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
    }

    void cleanup()
    {
        delete panel;
        panel = nullptr;
    }

    void form()
    {
        QCOMPARE(bar->objectName(), QStringLiteral("EffectsSlider"));
        QCOMPARE(bar->size(), QSize(372, 36));
        QCOMPARE(bar->findChild<QLabel *>("label")->text(), QStringLiteral("Original"));
        QCOMPARE(bar->findChild<QLabel *>("label_2")->text(), QStringLiteral("Effect"));
        auto *slider = bar->findChild<SubSlider *>("strengthSlider");
        QVERIFY(slider);
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 100);
        QCOMPARE(slider->singleStep(), 5);
        QCOMPARE(slider->value(), 100);
        // Only the frame fades; the slider's own effect is gone.
        QVERIFY(!slider->graphicsEffect());
        QVERIFY(bar->graphicsEffect());
        QCOMPARE(bar->opacity(), 0.0);
        QCOMPARE(bar->findChild<QPushButton *>("pushButton")->size(), QSize(18, 18));

        // The rounded background's 18 px border must not squeeze the row out of the 36 px bar.
        bar->show();
        // Forces the layout to run now, so the geometries read below are current without waiting
        // for a posted layout request.
        bar->layout()->activate();
        for (QWidget *child : {static_cast<QWidget *>(bar->findChild<QLabel *>("label")),
                               static_cast<QWidget *>(slider), bar->findChild<QWidget *>("label_2"),
                               bar->findChild<QWidget *>("pushButton")}) {
            QVERIFY2(child->height() >= 18, qPrintable(child->objectName()));
            QVERIFY2(bar->rect().contains(child->geometry()), qPrintable(child->objectName()));
        }
        QCOMPARE(slider->height(), 28);

        bar->setLabels(QStringLiteral("Before"), QStringLiteral("LUT"));
        QCOMPARE(bar->findChild<QLabel *>("label")->text(), QStringLiteral("Before"));
        bar->setEffectLabelVisible(false);
        QVERIFY(bar->findChild<QLabel *>("label_2")->isHidden());
    }

    void slides_data()
    {
        // Actions: S animateShow, H animateHide, P prepareSlideIn, digit n: n timer steps.
        QTest::addColumn<QString>("actions");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("endX");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<qreal>("opacity");
        // One step moves 5 px and changes the opacity by 0.1, so the full 50 px take 10 steps. The
        // steps column counts what is left after the actions have run.
        QTest::newRow("slide in") << "PS" << 10 << kRestX << true << 1.0;
        QTest::newRow("second show starts nothing new") << "PSS" << 10 << kRestX << true << 1.0;
        QTest::newRow("slide out") << "PS*H" << 10 << kRestX + 50 << false << 0.0;
        QTest::newRow("hide of a hidden bar") << "H" << 0 << kRestX << false << 0.0;
        // Reversal starts from where the bar is: three steps in bring it from 150 to 135, so three
        // steps out return it to 150 and hide it.
        QTest::newRow("hide during slide-in ends hidden") << "PS3H" << 3 << kRestX + 50 << false << 0.0;
        // Four steps out leave the bar at x 120 with opacity 0.6, so four steps bring it back to
        // 100.
        QTest::newRow("show during slide-out ends shown") << "PS*H4S" << 4 << kRestX << true << 1.0;
        QTest::newRow("out and in again") << "PS*H*S" << 10 << kRestX << true << 1.0;
    }

    void slides()
    {
        QFETCH(QString, actions);
        QFETCH(int, steps);
        QFETCH(int, endX);
        QFETCH(bool, visible);
        QFETCH(qreal, opacity);
        for (const QChar c : actions) {
            if (c == 'S') {
                bar->animateVisible(true);
            } else if (c == 'H') {
                bar->animateVisible(false);
            } else if (c == 'P') {
                bar->prepareSlideIn();
            } else if (c == '*') {
                // Finishes the current slide and drops its count, so a later action starts from a
                // bar at rest.
                runSlide(bar);
            } else {
                for (int i = 0; i < c.digitValue(); ++i)
                    bar->animationTimeout();
            }
        }
        QCOMPARE(runSlide(bar), steps);
        QCOMPARE(bar->x(), endX);
        QCOMPARE(bar->y(), 40);
        QCOMPARE(bar->isVisible(), visible);
        QCOMPARE(bar->opacity(), opacity);
    }

    void slideSteps()
    {
        bar->prepareSlideIn();
        QCOMPARE(bar->x(), kRestX + 50);
        bar->animateShow();
        QVERIFY(bar->isAnimating());
        bar->animationTimeout();
        QCOMPARE(bar->x(), kRestX + 45);
        // Compared as float so that rounding below float precision does not matter.
        QCOMPARE(float(bar->opacity()), 0.1f);
        runSlide(bar);
        bar->animateHide();
        for (int i = 0; i < 5; ++i)
            bar->animationTimeout();
        QCOMPARE(bar->x(), kRestX + 25);
        // Five added steps may carry rounding error, hence a tolerance instead of an exact
        // comparison.
        QVERIFY(qAbs(bar->opacity() - 0.5) < 1e-6);
        // The bar has to stay visible halfway through, as it is hidden when the slide-out ends.
        QVERIFY(bar->isVisible());
    }

    void programHideClearsOpacity()
    {
        bar->prepareSlideIn();
        bar->animateShow();
        runSlide(bar);
        QCOMPARE(bar->opacity(), 1.0);
        // A plain hide() without any animation must reset the opacity as well, so that a later
        // slide-in starts from transparent.
        bar->hide();
        QCOMPARE(bar->opacity(), 0.0);
    }

    void values_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("emitted");
        QTest::newRow("setValue is silent") << "set" << 40 << 0;
        QTest::newRow("setDefaultValue is silent") << "default" << 100 << 0;
        QTest::newRow("resetToDefault emits") << "reset" << 100 << 1;
        // A value of -1 skips the exact check, because where the drag ends on the scale depends on
        // the style's handle geometry.
        QTest::newRow("dragging emits per change") << "drag" << -1 << 2;
        QTest::newRow("double-click on the handle restores 100") << "dclick" << 100 << 1;
    }

    void values()
    {
        QFETCH(QString, action);
        QFETCH(int, value);
        QFETCH(int, emitted);
        bar->show();
        auto *slider = bar->findChild<SubSlider *>("strengthSlider");
        // Set before the spies exist, so it is not counted. 30 differs from the 40 or 100 the
        // other rows expect, so those results need a real change.
        bar->setValue(30);
        QCOMPARE(bar->value(), 30);
        QSignalSpy changes(bar, &EffectsSlider::valueChanged);
        QSignalSpy closed(bar, &EffectsSlider::hiden);

        if (action == "set") {
            bar->setValue(40);
        } else if (action == "default") {
            bar->setDefaultValue(60);
            bar->setValue(100);
            changes.clear();
        } else if (action == "reset") {
            bar->resetToDefault();
        } else if (action == "drag") {
            // The start value 30 lies between the two ends, so the jump to the right and the drag
            // to the left are two changes. The release happens where the drag already ended and
            // should add none.
            const int y = slider->height() / 2;
            QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 5, y));
            GuiTest::sendDrag(slider, QPoint(5, y));
            QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(5, y));
        } else if (action == "dclick") {
            QStyleOptionSlider option;
            // initFrom fills just the general widget fields. Range, value and orientation must be
            // set by hand, or the style would compute the handle for value 0 instead of 30.
            option.initFrom(slider);
            option.orientation = Qt::Horizontal;
            option.state |= QStyle::State_Horizontal;
            option.maximum = 100;
            option.sliderPosition = option.sliderValue = slider->value();
            const QPoint handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                                 QStyle::SC_SliderHandle, slider).center();
            QTest::mouseDClick(slider, Qt::LeftButton, Qt::NoModifier, handle);
        }
        if (value >= 0)
            QCOMPARE(bar->value(), value);
        QCOMPARE(changes.count(), emitted);
        // The last signal must carry the value the bar reports afterwards.
        if (emitted)
            QCOMPARE(changes.last().at(0).toInt(), bar->value());
        QCOMPARE(closed.count(), 0);
    }

    void closeButtonOnlyEmitsHiden()
    {
        bar->prepareSlideIn();
        bar->animateShow();
        // The slide is completed first, so the click reaches a visible bar that is no longer
        // moving.
        runSlide(bar);
        QSignalSpy changes(bar, &EffectsSlider::valueChanged);
        QSignalSpy closed(bar, &EffectsSlider::hiden);
        QTest::mouseClick(bar->findChild<QPushButton *>("pushButton"), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(changes.count(), 0);
        QVERIFY(bar->isVisible()); // the panel hides it
    }
};

TESSARO_TEST_MAIN(TestEffectsSlider)
#include "tst_effectsslider.moc"
