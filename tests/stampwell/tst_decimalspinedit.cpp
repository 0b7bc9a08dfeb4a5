/*
 * Exercises the decimal spin field from outside: limiting on focus loss, text in the locale's
 * format, reading of odd text, stepping, key filtering, the suffix and the mouse wheel. Most tests
 * build a fresh field, set it up through limits(), act on it by calls or simulated input and
 * compare its text or Value(). Slots with a _data partner run once per row of that table. Tests
 * that depend on the decimal separator hold a LocaleGuard, which must exist before the field is
 * filled.
 */
#include "testsupport.h"

#include "decimalspinedit.h"

#include <QLineEdit>
#include <QLocale>
#include <QWheelEvent>

namespace {
// Changes the default locale for one scope. saved is initialised before the constructor body runs,
// so it holds the previous default. The destructor puts it back even when a failed check returns
// early from the test.
struct LocaleGuard
{
    QLocale saved;
    explicit LocaleGuard(const QString &name) { QLocale::setDefault(QLocale(name)); }
    ~LocaleGuard() { QLocale::setDefault(saved); }
};

// A field as the formats editor uses it for millimetres.
void limits(TsTolvDecimalSpinEdit &e, double min, double max, double step, int decimals)
{
    e.SetDecimalPlaces(decimals);
    e.setMinValue(min);
    e.setMaxValue(max);
    e.setIncrement(step);
}

// Delivers a wheel event straight to the widget, without a window or pointer. The delta is the
// angle in eighths of a degree, 120 for one usual notch. sendEvent returns after handling, so the
// value can be checked at once.
void wheel(QWidget *w, int delta)
{
    QWheelEvent ev(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &ev);
}
} // namespace

class TestDecimalSpinEdit : public QObject
{
    Q_OBJECT
private slots:
    // Tests show and destroy windows one after another; closing the last one must not ask the
    // application to quit between them.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // A value outside the limits is replaced and formatted, so 5 with 20 to 450 becomes 20,00. A
    // value inside is left alone, so 33 does not turn into 33,00. With minimum and maximum both 7
    // the limits are off and 5000 stays.
    void leavingLimitsTheValue_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<QString>("shown");
        QTest::newRow("below the minimum") << "5" << 20.0 << 450.0 << "20,00";
        QTest::newRow("above the maximum") << "500" << 20.0 << 450.0 << "450,00";
        QTest::newRow("inside stays as typed") << "33" << 20.0 << 450.0 << "33";
        QTest::newRow("equal limits limit nothing") << "5000" << 7.0 << 7.0 << "5000";
    }
    void leavingLimitsTheValue()
    {
        QFETCH(QString, typed);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(QString, shown);
        LocaleGuard ru(QStringLiteral("ru_RU"));
        QWidget window;
        auto *e = new TsTolvDecimalSpinEdit(&window);
        // Exists to take the focus away from the field, which is what triggers the limiting.
        auto *other = new QLineEdit(&window);
        other->move(0, 40);
        limits(*e, min, max, 1, 2);
        window.show();
        // Focus changes reach the widgets only in an active window, so the test must wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        e->setFocus();
        e->lineEdit()->selectAll();
        QTest::keyClicks(e, typed);
        // Limits must not act during typing: on the way to 500 or 33 the text passes through
        // values outside the range.
        QCOMPARE(e->lineEdit()->text(), typed);
        other->setFocus();
        QCOMPARE(e->lineEdit()->text(), shown);
    }

    void formatsWithLocaleAndSuffix()
    {
        LocaleGuard ru(QStringLiteral("ru_RU"));
        TsTolvDecimalSpinEdit e;
        limits(e, 20, 450, 1, 2);
        e.SetValue(20);
        QCOMPARE(e.lineEdit()->text(), QStringLiteral("20,00"));
        e.SetAddChar(QStringLiteral(" мм"));
        QCOMPARE(e.lineEdit()->text(), QStringLiteral("20,00 мм"));
        QCOMPARE(e.TextTrim(), QStringLiteral("20,00"));
        QCOMPARE(e.Value(), 20.0);
        // A suffix of the single character U+0000 means no suffix, so the text goes back to the
        // bare number.
        e.SetAddChar(QString(QChar(0)));
        QCOMPARE(e.lineEdit()->text(), QStringLiteral("20,00"));
        e.SetValue(1234567);
        QCOMPARE(e.lineEdit()->text(), QStringLiteral("450,00")); // no group separators, limited
        e.SetDecimalPlaces(0);
        QCOMPARE(e.lineEdit()->text(), QStringLiteral("450"));
    }

    void unreadableTextFallsBack()
    {
        LocaleGuard ru(QStringLiteral("ru_RU"));
        TsTolvDecimalSpinEdit e;
        limits(e, 20, 450, 1, 1);
        e.lineEdit()->setText(QStringLiteral("33.5"));
        QCOMPARE(e.Value(), 33.5); // "." reads as the separator too
        // Two separators make the text unreadable. Value() then gives the last good number, 33.5,
        // and the field's text is rewritten to match, so this step depends on the one before it.
        e.lineEdit()->setText(QStringLiteral("1,2,3"));
        QCOMPARE(e.Value(), 33.5);
        QCOMPARE(e.lineEdit()->text(), QStringLiteral("33,5"));
        e.lineEdit()->setText(QStringLiteral("abc"));
        QCOMPARE(e.Value(), 20.0); // nothing numeric: the minimum
        e.lineEdit()->clear();
        QCOMPARE(e.Value(), 20.0);
        // With true, points become the locale's comma, the letter goes and a second separator is
        // kept. With false the separators go as well, which joins the digits: +1.5x,2 gives +152.
        QCOMPARE(TsTolvDecimalSpinEdit::NormalizeDecimalText(QStringLiteral("+1.5x,2"), true), QStringLiteral("+1,5,2"));
        QCOMPARE(TsTolvDecimalSpinEdit::NormalizeDecimalText(QStringLiteral("+1.5x,2"), false), QStringLiteral("+152"));
    }

    // From 7 a step of 10 down would reach -3 and is cut to 2; the next step up returns to 7, not
    // 12. Starting at 2 nothing was cut, so up gives 12. In the last row the typed 3 drops the
    // remembered 7, and up gives 13.
    void steps_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("moves"); // d = down, u = up
        QTest::addColumn<QList<double>>("values");
        QTest::newRow("down cut short returns on up") << 2.0 << 10.0 << 7.0 << "du" << QList<double>{2, 7};
        QTest::newRow("at the minimum") << 2.0 << 10.0 << 2.0 << "du" << QList<double>{2, 12};
        QTest::newRow("plain steps") << 2.0 << 10.0 << 40.0 << "ddu" << QList<double>{30, 20, 30};
        QTest::newRow("typing forgets the way back") << 2.0 << 10.0 << 7.0 << "dtu" << QList<double>{2, 3, 13};
    }
    void steps()
    {
        QFETCH(double, min);
        QFETCH(double, step);
        QFETCH(double, start);
        QFETCH(QString, moves);
        QFETCH(QList<double>, values);
        TsTolvDecimalSpinEdit e;
        limits(e, min, 450, step, 0);
        e.SetValue(start);
        // values holds the expected result after each move, so both must have the same length. A
        // letter other than d or u types 3.
        for (int i = 0; i < moves.size(); ++i) {
            if (moves[i] == QLatin1Char('d'))
                e.StepDown();
            else if (moves[i] == QLatin1Char('u'))
                e.StepUp();
            else
                e.lineEdit()->setText(QStringLiteral("3"));
            QCOMPARE(e.Value(), values[i]);
        }
    }

    void stepEventsAndReadOnly()
    {
        TsTolvDecimalSpinEdit e;
        limits(e, 0, 100, 5, 0);
        e.SetValue(10);
        int ups = 0;
        // A handler takes the place of the step: it is called once and the value stays 10.
        e.onUpClick = [&ups] { ++ups; };
        e.StepUp();
        QCOMPARE(ups, 1);
        QCOMPARE(e.Value(), 10.0);
        e.onUpClick = nullptr;
        e.setReadOnly(true);
        e.StepUp();
        e.StepDown();
        QCOMPARE(e.Value(), 10.0);
    }

    // caret is the position where the key arrives, which decides the outcome for signs and
    // separators. With ru_RU the separator key is the comma; a typed point is refused, although
    // text set from code may contain one.
    void keyFilter_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("result");
        QTest::newRow("digit") << "1" << 1 << 2 << "5" << "15";
        QTest::newRow("letter refused") << "1" << 1 << 2 << "a" << "1";
        QTest::newRow("separator") << "1" << 1 << 2 << "," << "1,";
        QTest::newRow("second separator refused") << "1,5" << 3 << 2 << "," << "1,5";
        QTest::newRow("separator without decimals refused") << "1" << 1 << 0 << "," << "1";
        QTest::newRow("separator before a sign refused") << "-1" << 0 << 2 << "," << "-1";
        QTest::newRow("point is not the separator here") << "1" << 1 << 2 << "." << "1";
        QTest::newRow("sign at the start") << "1" << 0 << 2 << "-" << "-1";
        QTest::newRow("sign elsewhere refused") << "1" << 1 << 2 << "-" << "1";
        QTest::newRow("second sign refused") << "-1" << 0 << 2 << "+" << "-1";
    }
    void keyFilter()
    {
        QFETCH(QString, start);
        QFETCH(int, caret);
        QFETCH(int, decimals);
        QFETCH(QString, key);
        QFETCH(QString, result);
        LocaleGuard ru(QStringLiteral("ru_RU"));
        TsTolvDecimalSpinEdit e;
        // Equal limits switch limiting off, so just the key filter shapes the result.
        limits(e, 0, 0, 1, decimals);
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        e.setFocus();
        e.lineEdit()->setText(start);
        e.lineEdit()->setCursorPosition(caret);
        QTest::keyClicks(&e, key);
        QCOMPARE(e.lineEdit()->text(), result);
    }

    void editorSwitchedOff()
    {
        TsTolvDecimalSpinEdit e;
        limits(e, 0, 100, 1, 0);
        e.SetValue(10);
        e.setEditorEnabled(false);
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        e.setFocus();
        e.lineEdit()->setCursorPosition(2);
        QTest::keyClicks(&e, QStringLiteral("5"));
        QTest::keyClick(&e, Qt::Key_Backspace);
        QCOMPARE(e.lineEdit()->text(), QStringLiteral("10"));
        QTest::keyClick(&e, Qt::Key_Up); // the buttons still step
        QCOMPARE(e.Value(), 11.0);
    }

    void suffixFollowsTyping()
    {
        TsTolvDecimalSpinEdit e;
        limits(e, 0, 100, 1, 0);
        e.SetAddChar(QStringLiteral("px"));
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        e.setFocus();
        e.lineEdit()->clear();
        QTest::keyClicks(&e, QStringLiteral("42"));
        QCOMPARE(e.lineEdit()->text(), QStringLiteral("42px"));
        // The caret stays between the number and the suffix, so the next digit would extend 42 and
        // not land after px.
        QCOMPARE(e.lineEdit()->cursorPosition(), 2);
        QCOMPARE(e.Value(), 42.0);
    }

    // With a step of 5 from 10, one notch gives 15 and two notches down give 0. Half a notch is
    // too little for a step and changes nothing.
    void wheelSteps_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("expected");
        QTest::newRow("one notch") << 120 << 15.0;
        QTest::newRow("half a notch") << 60 << 10.0;
        QTest::newRow("two notches down") << -240 << 0.0;
    }
    void wheelSteps()
    {
        QFETCH(int, delta);
        QFETCH(double, expected);
        TsTolvDecimalSpinEdit e;
        limits(e, 0, 100, 5, 0);
        e.SetValue(10);
        wheel(&e, delta);
        QCOMPARE(e.Value(), expected);
    }
};

TESSARO_TEST_MAIN(TestDecimalSpinEdit)
#include "tst_decimalspinedit.moc"
