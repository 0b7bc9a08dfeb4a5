/*
 * Drives input widgets, item delegates and button styles as a user or a view would, and checks the
 * values, focus, size hints and pixels that come out. Each test with a matching `_data` slot runs
 * once per row of that table and reads its row through QFETCH. The widget tests that depend on
 * focus show a panel, wait until its window is active and only then send clicks, keys or wheel
 * steps. The delegate and style tests show no window: they paint into an image and inspect either
 * the pixels or what a recording style was asked to draw.
 */
#include "testsupport.h"

#include "guitest.h"
#include "gui/centerbtnstyle.h"
#include "gui/combobox.h"
#include "gui/itemdelegates.h"
#include "gui/labelspinbox.h"
#include "gui/listwidget.h"
#include "gui/scrollarea.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Remembers the state and font of the last item view row it was asked to draw.
class RecordingStyle : public QProxyStyle {
public:
    // The fields are mutable because drawControl is const in QStyle and still has to leave its
    // findings here.
    mutable QStyle::State itemState;
    mutable QFont itemFont;
    // Counts the item draws, so a test can tell a row drawn with no state flags from a row that
    // was not drawn, since both leave itemState empty.
    mutable int items = 0;
    // A fixed Fusion base keeps the results independent of the desktop's own style. QProxyStyle
    // takes ownership of the style passed to it.
    RecordingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        // Only this element is recorded. The cast holds because Qt passes a QStyleOptionViewItem
        // with CE_ItemViewItem.
        if (element == CE_ItemViewItem) {
            ++items;
            itemState = option->state;
            itemFont = static_cast<const QStyleOptionViewItem *>(option)->font;
        }
        // The real drawing still takes place, so a delegate sees a style that behaves like Fusion.
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// Asks the box's own style where an arrow goes, using an option filled from the outside because
// the spin box's initStyleOption is protected. The rectangle is in the box's coordinates and has
// no width when the style gives no button.
QRect arrowRect(QAbstractSpinBox *box, QStyle::SubControl arrow = QStyle::SC_SpinBoxUp)
{
    QStyleOptionSpinBox option;
    option.initFrom(box);
    // initFrom fills in only what all widgets share, so the symbols and the frame must be copied
    // by hand. Without the symbols the style could not tell a resting box from a hovered one.
    option.buttonSymbols = box->buttonSymbols();
    option.subControls = QStyle::SC_All;
    option.frame = box->hasFrame();
    return box->style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, box);
}

// Delivers a hover event straight to the widget without moving any pointer, so underMouse() is not
// a thing to test after it.
void sendHover(QWidget *widget, QEvent::Type type)
{
    // The point (-1, -1) stands for outside: an enter goes from there to the centre, and a leave
    // goes from the centre back to there.
    const QPoint inside = widget->rect().center();
    QHoverEvent hover(type, type == QEvent::HoverEnter ? inside : QPoint(-1, -1),
                      type == QEvent::HoverEnter ? QPoint(-1, -1) : inside);
    QApplication::sendEvent(widget, &hover);
}

// The columns of `image` that differ from its top-left pixel (the background) by more than a
// faint shade: where the box drew its text, its selection or its cursor.
int drawnWidth(const QImage &image)
{
    // One known pixel format for both images lets the colour and alpha thresholds below mean the
    // same for each. The image must not be empty, as its first pixel is read next.
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb background = rgb.pixel(0, 0);
    int first = -1, last = -1;
    for (int x = 0; x < rgb.width(); ++x)
        for (int y = 0; y < rgb.height(); ++y) {
            const QRgb p = rgb.pixel(x, y);
            // Differences up to 40 of 255 are passed over. On a background of grey 51, a pixel of
            // grey 85 is ignored and one of grey 95 counts.
            if (qAbs(qGray(p) - qGray(background)) > 40 || qAbs(qAlpha(p) - qAlpha(background)) > 40) {
                if (first < 0)
                    first = x;
                last = x;
                // One differing pixel is enough to mark the column, so the rest of it is skipped.
                break;
            }
        }
    // The result is the span from the first to the last marked column, gaps between digits
    // included: 10 to 21 gives 12. An image with nothing drawn gives 0.
    return first < 0 ? 0 : last - first + 1;
}

} // namespace

class TestInputs : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so all the widgets below are created under the same look.
    void initTestCase() { GuiTest::useDarkLook(); }

    void spinBoxesShowArrowsOnHover_data()
    {
        QTest::addColumn<bool>("isDouble");
        QTest::newRow("LabelSpinBox") << false;
        QTest::newRow("LabelDoubleSpinBox") << true;
    }

    // Takes a box through rest, hover and rest again, checking both the symbols property and the
    // geometry that the style derives from it.
    void spinBoxesShowArrowsOnHover()
    {
        QFETCH(bool, isDouble);
        QWidget panel;
        auto *layout = new QVBoxLayout(&panel);
        // The cast on one branch gives the conditional a common type, as the two classes are not
        // related to each other by inheritance.
        QAbstractSpinBox *box = isDouble ? static_cast<QAbstractSpinBox *>(new LabelDoubleSpinBox(&panel))
                                         : new LabelSpinBox(&panel);
        layout->addWidget(box);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        QCOMPARE(box->focusPolicy(), Qt::ClickFocus);
        // Qt sends hover events for a real pointer only to widgets with this attribute. It is
        // checked here because sendHover would reach the box without it.
        QVERIFY(box->testAttribute(Qt::WA_Hover));
        panel.resize(200, 80); // room for the number beside the arrows
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Like a label at rest: the sheet gives no arrow buttons.
        QVERIFY(arrowRect(box).width() <= 0);

        // sendEvent returns after the box has handled the event, so the checks that follow see its
        // result with no turn of the event loop between.
        sendHover(box, QEvent::HoverEnter);
        QCOMPARE(box->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
        QCOMPARE(arrowRect(box).size(), QSize(22, 14)); // re-polished at once

        sendHover(box, QEvent::HoverLeave);
        QCOMPARE(box->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QVERIFY(arrowRect(box).width() <= 0);
    }

    // Builds six rows, each of three kinds of widget once without and once with the focus.
    void wheelNeedsFocus_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("focused");
        for (const char *kind : {"LabelSpinBox", "LabelDoubleSpinBox", "ComboBox"}) {
            // newRow copies the name, so the temporary string behind qPrintable may go at the end
            // of the statement.
            QTest::newRow(qPrintable(QString::fromLatin1(kind) + " unfocused")) << kind << false;
            QTest::newRow(qPrintable(QString::fromLatin1(kind) + " focused")) << kind << true;
        }
    }

    // A wheel step over an unfocused box must leave its value alone and reach the panel behind it,
    // while a focused box must take the step itself. The panel counts the wheel events that get
    // through to it.
    void wheelNeedsFocus()
    {
        QFETCH(QString, kind);
        QFETCH(bool, focused);
        GuiTest::WheelSink panel;
        auto *layout = new QVBoxLayout(&panel);
        auto *first = new QLineEdit(&panel); // takes the focus when the window activates
        layout->addWidget(first);
        QWidget *box = nullptr;
        // Reduces an int value, a double value and a combo index to one number, so the checks at
        // the end need not know the kind.
        std::function<double()> value;
        if (kind == "LabelSpinBox") {
            auto *spin = new LabelSpinBox(&panel);
            spin->setRange(0, 100);
            // The starting values lie inside their ranges (50 of 0 to 100, 5 of 0 to 10, index 1
            // of three), so a step in either direction would show as a change.
            spin->setValue(50);
            value = [spin] { return spin->value(); };
            box = spin;
        } else if (kind == "LabelDoubleSpinBox") {
            auto *spin = new LabelDoubleSpinBox(&panel);
            spin->setRange(0, 10);
            spin->setValue(5);
            value = [spin] { return spin->value(); };
            box = spin;
        } else {
            auto *combo = new ComboBox(&panel);
            combo->addItems({"a", "b", "c"});
            combo->setCurrentIndex(1);
            // Unlike the spin boxes, the combo box does accept Tab, which is why the Tab check
            // below leaves it out.
            QCOMPARE(combo->focusPolicy(), Qt::StrongFocus);
            value = [combo] { return combo->currentIndex(); };
            box = combo;
        }
        layout->addWidget(box);
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QVERIFY(!box->hasFocus());

        // Tab order skips the click-focus spin boxes.
        if (!focused && kind != "ComboBox") {
            // Tab has to start from a known place, so the line edit gets the focus explicitly
            // before the key is sent.
            first->setFocus();
            QTest::keyClick(first, Qt::Key_Tab);
            QVERIFY(!box->hasFocus());
        }
        // Each kind is focused by a route its policy allows. The combo box is focused directly
        // because a click would open its popup, and the spin boxes are clicked 4 px from their
        // left edge.
        if (focused) {
            if (kind == "ComboBox")
                box->setFocus(Qt::TabFocusReason);
            else
                QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
            QVERIFY(box->hasFocus());
        }
        const double before = value();
        // A delta of 120 is one notch of an ordinary wheel, and the minus sign turns it towards
        // the user.
        GuiTest::sendWheel(box, -120);
        // The comparison works both ways: the value must change when the box is focused and must
        // stay when it is not.
        QCOMPARE(value() != before, focused);
        // Exactly one of the two receives the step, so a focused box must not pass it on to the
        // panel as well.
        QCOMPARE(panel.wheels, focused ? 0 : 1);
        QCOMPARE(box->hasFocus(), focused); // the wheel never focuses
    }

    // A value typed into a narrow box of a panel row, the pointer then taken to an empty part of the
    // panel and clicked there: the box reads like a label again and shows its whole number, as a
    // box never touched does (it showed a sliver of it until hovered again).
    void typedBoxShowsItsNumberAfterThePointerLeaves_data()
    {
        QTest::addColumn<bool>("isDouble");
        QTest::addColumn<int>("width");
        // The number is text because it is sent key by key. With one decimal set, the "150" of the
        // last row is shown with its decimal, which makes it the longest text here.
        QTest::addColumn<QString>("typed");
        QTest::newRow("tone row") << false << 33 << "20";
        QTest::newRow("tone row, negative") << false << 33 << "-45";
        QTest::newRow("brush size") << true << 45 << "150";
    }
    // Two boxes are built alike; the first is typed into and the second only has its value set.
    // The test then compares how wide a span each of them draws.
    void typedBoxShowsItsNumberAfterThePointerLeaves()
    {
        QFETCH(bool, isDouble);
        QFETCH(int, width);
        QFETCH(QString, typed);

        QWidget panel;
        QPalette dark = panel.palette();
        dark.setColor(QPalette::Window, QColor(49, 51, 55));
        panel.setPalette(dark);
        panel.setAutoFillBackground(true);
        auto *grid = new QGridLayout(&panel);
        QAbstractSpinBox *boxes[2] = {};
        for (int row = 0; row < 2; ++row) {
            grid->addWidget(new QLabel(QStringLiteral("Highlights"), &panel), row, 0);
            QAbstractSpinBox *box = nullptr;
            if (isDouble) {
                // The range and the decimals belong to the concrete class, so they are set before
                // the box is kept as a plain QAbstractSpinBox.
                auto *d = new LabelDoubleSpinBox(&panel);
                d->setDecimals(1);
                d->setRange(0.1, 150);
                box = d;
            } else {
                auto *i = new LabelSpinBox(&panel);
                i->setRange(-100, 100);
                box = i;
            }
            box->setButtonSymbols(QAbstractSpinBox::NoButtons);
            box->setFrame(false);
            box->setAlignment(Qt::AlignCenter);
            box->setMinimumHeight(28);
            box->setFixedWidth(width);
            grid->addWidget(box, row, 1);
            boxes[row] = box;
        }
        // Row 2 holds no widget and takes the spare height, which leaves an empty strip at the
        // bottom of the panel for the pointer to go to.
        grid->setRowStretch(2, 1);
        grid->setColumnStretch(0, 1);
        panel.resize(260, 160);
        panel.show();
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QWindow *window = panel.windowHandle();
        QAbstractSpinBox *typedBox = boxes[0];
        QAbstractSpinBox *untouched = boxes[1];
        // The untouched box shows the same number, set the way the panel sets it.
        if (isDouble)
            static_cast<QDoubleSpinBox *>(untouched)->setValue(typed.toDouble());
        else
            static_cast<QSpinBox *>(untouched)->setValue(typed.toInt());

        // The pointer comes over the panel first, then onto the box.
        const QPoint empty(panel.width() / 2, panel.height() - 10);
        // These moves go to the window, not to a widget, so Qt works out enter and leave itself
        // and underMouse() follows them.
        QTest::mouseMove(window, QPoint(2, 2));
        QTest::mouseMove(window, empty);
        const QPoint onBox = typedBox->mapTo(&panel, typedBox->rect().center());
        QTest::mouseMove(window, onBox);
        // Enter and focus changes may arrive a little later, so QTRY_VERIFY keeps the event loop
        // turning until the condition holds or its time runs out.
        QTRY_VERIFY(typedBox->underMouse());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, onBox);
        QTRY_VERIFY(typedBox->hasFocus());
        // Selecting all first makes the typed number replace the old text instead of joining it.
        QTest::keyClick(typedBox, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(typedBox, typed);
        QTest::keyClick(typedBox, Qt::Key_Return);
        // The pointer leaves while the box still has the focus, so the arrows must go because the
        // hover ended and not because the focus did.
        QTest::mouseMove(window, empty);
        QTRY_VERIFY(!typedBox->underMouse());
        QCOMPARE(typedBox->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, empty);
        // With equal texts settled here, a difference in the widths below can only come from the
        // drawing and not from the value.
        QCOMPARE(typedBox->text(), untouched->text());

        const int shown = drawnWidth(typedBox->grab().toImage());
        const int expected = drawnWidth(untouched->grab().toImage());
        // Without this check the next one would prove nothing: if the untouched box drew nothing,
        // the expected width would be 0 and any width would pass.
        QVERIFY2(expected > 6, qPrintable(QStringLiteral("untouched box draws %1 px").arg(expected)));
        // At least as wide is enough, because a cursor or a selection still drawn in the typed box
        // would only widen the span.
        QVERIFY2(shown >= expected, qPrintable(QStringLiteral("typed box draws %1 px of its number, an untouched one %2 px")
                                                   .arg(shown).arg(expected)));
    }

    // A box clicked into, the pointer still over it: the arrows cover none of its text field, and
    // the field draws the whole number, as the same box untouched does ("20" showed "2", "150.0"
    // lost ".0" under the arrows). A box wide enough keeps its arrows beside the number.
    void focusedBoxShowsItsWholeNumber_data()
    {
        QTest::addColumn<bool>("isDouble");
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("value");
        // Tells whether a hovered and focused box of this width should show its arrows. Only the
        // 90 px box should; at 33 and 45 px the number needs the space.
        QTest::addColumn<bool>("roomForArrows");
        QTest::newRow("tone row") << false << 33 << 20.0 << false;
        QTest::newRow("tone row, negative") << false << 33 << -45.0 << false;
        QTest::newRow("brush size") << true << 45 << 150.0 << false;
        QTest::newRow("wide box") << false << 90 << 90.0 << true;
    }
    // The first box is clicked and keeps the pointer over it, and the second serves as the
    // reference. Here only the text field inside each box is compared, not the whole box.
    void focusedBoxShowsItsWholeNumber()
    {
        QFETCH(bool, isDouble);
        QFETCH(int, width);
        QFETCH(double, value);
        QFETCH(bool, roomForArrows);

        QWidget panel;
        auto *column = new QVBoxLayout(&panel);
        QAbstractSpinBox *boxes[2] = {};
        // The loop variable is a reference to the array slot, so assigning `box` below is what
        // fills `boxes`.
        for (QAbstractSpinBox *&box : boxes) {
            if (isDouble) {
                auto *d = new LabelDoubleSpinBox(&panel);
                d->setDecimals(1);
                d->setRange(0.1, 150);
                d->setValue(value);
                box = d;
            } else {
                auto *i = new LabelSpinBox(&panel);
                i->setRange(-100, 100);
                // The table holds a double for both classes, and the whole numbers in the integer
                // rows survive the cast.
                i->setValue(int(value));
                box = i;
            }
            box->setButtonSymbols(QAbstractSpinBox::NoButtons);
            box->setFrame(false);
            box->setAlignment(Qt::AlignCenter);
            box->setFixedSize(width, 28);
            column->addWidget(box);
        }
        // Pushes both boxes to the top, so the bottom right corner where the pointer starts lies
        // clear of them.
        column->addStretch();
        panel.resize(200, 160);
        panel.show();
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QWindow *window = panel.windowHandle();
        QAbstractSpinBox *box = boxes[0];
        QAbstractSpinBox *untouched = boxes[1];

        // Starting away from the box makes the next move a real entry into it.
        QTest::mouseMove(window, QPoint(panel.width() - 5, panel.height() - 5));
        const QPoint onBox = box->mapTo(&panel, box->rect().center());
        QTest::mouseMove(window, onBox);
        QTRY_VERIFY(box->underMouse());
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, onBox);
        QTRY_VERIFY(box->hasFocus());
        // Checked in both directions: arrows must appear in the wide box and must stay away from
        // the narrow ones, even though each is hovered and focused.
        QCOMPARE(box->buttonSymbols() == QAbstractSpinBox::UpDownArrows, roomForArrows);

        auto *field = box->findChild<QLineEdit *>();
        QVERIFY(field);
        for (const QStyle::SubControl arrow : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
            // The arrow's rectangle and the field's geometry are both relative to the box, so they
            // can be compared without mapping.
            const QRect drawn = arrowRect(box, arrow);
            // An empty rectangle means that the arrow is not shown, which is how the narrow boxes
            // pass.
            QVERIFY2(drawn.isEmpty() || !drawn.intersects(field->geometry()),
                     qPrintable(QStringLiteral("arrow %1,%2 %3x%4 over the field %5,%6 %7x%8")
                                    .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
                                    .arg(field->x()).arg(field->y()).arg(field->width()).arg(field->height())));
        }
        // Grabbing the whole box would count the pixels of the arrows as part of the number.
        const int shown = drawnWidth(field->grab().toImage());
        const int expected = drawnWidth(untouched->findChild<QLineEdit *>()->grab().toImage());
        QVERIFY2(expected > 6, qPrintable(QStringLiteral("untouched box draws %1 px").arg(expected)));
        QVERIFY2(shown >= expected, qPrintable(QStringLiteral("focused box draws %1 px of its number, an untouched one %2 px")
                                                   .arg(shown).arg(expected)));
    }

    // A number typed past the range becomes the nearest bound once Return takes it; before, the
    // keystroke that crossed the maximum was refused (400 where 150 is the most stayed 40).
    void typedNumberPastRangeTakesBound_data()
    {
        QTest::addColumn<bool>("isDouble");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");

        // Each range is tried with numbers inside and outside it: 400 against a maximum of 150
        // gives 150, 0 against a minimum of 0.1 gives 0.1, and 40.5 stays as typed.
        QTest::newRow("brush size, over") << true << 0.1 << 150.0 << "400" << 150.0;
        QTest::newRow("brush size, far over") << true << 0.1 << 150.0 << "999" << 150.0;
        QTest::newRow("brush size, within") << true << 0.1 << 150.0 << "40.5" << 40.5;
        QTest::newRow("brush size, under") << true << 0.1 << 150.0 << "0" << 0.1;
        QTest::newRow("percent, over") << false << 0.0 << 100.0 << "250" << 100.0;
        QTest::newRow("percent, within") << false << 0.0 << 100.0 << "20" << 20.0;
        QTest::newRow("centred, over") << false << -70.0 << 70.0 << "95" << 70.0;
        QTest::newRow("centred, under") << false << -70.0 << 70.0 << "-95" << -70.0;
    }

    // Types the number as a user would and looks at the value only after Return, since until then
    // the text may lie outside the range.
    void typedNumberPastRangeTakesBound()
    {
        QFETCH(bool, isDouble);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(QString, typed);
        QFETCH(double, value);

        QWidget panel;
        auto *layout = new QVBoxLayout(&panel);
        QAbstractSpinBox *box = nullptr;
        std::function<double()> current;
        if (isDouble) {
            auto *d = new LabelDoubleSpinBox(&panel);
            d->setDecimals(1);
            d->setRange(minimum, maximum);
            // The start value 10 is inside all the ranges of the table and is never an expected
            // result, so input that was refused cannot pass by chance.
            d->setValue(10);
            current = [d] { return d->value(); };
            box = d;
        } else {
            auto *i = new LabelSpinBox(&panel);
            i->setRange(int(minimum), int(maximum));
            i->setValue(10);
            current = [i] { return double(i->value()); };
            box = i;
        }
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        layout->addWidget(box);
        panel.show();
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));

        QTest::mouseClick(box, Qt::LeftButton);
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(current(), value);
        // The text must follow the value, so a 400 cut to 150 may not stay visible. QLocale writes
        // the decimal sign the way the system's locale does.
        QCOMPARE(box->text(), isDouble ? QLocale().toString(value, 'f', 1) : QLocale().toString(int(value)));
    }

    void comboBoxReportsPresses()
    {
        ComboBox combo;
        combo.addItems({"one", "two"});
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        QSignalSpy clicked(&combo, &ComboBox::clicked);
        // The button is pressed and not released, so the count of 1 shows that the signal comes
        // with the press and not with a full click.
        QTest::mousePress(&combo, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(combo.view()->isVisible()); // the base opened the popup first
        combo.hidePopup();
    }

    // Row 0 is current at the start and the clicks land on row 2, so an expected row of 2 means
    // that the press selected and 0 means that nothing moved.
    void listWidgetLetsThrough_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("currentRow");
        QTest::addColumn<int>("parentPresses");
        QTest::addColumn<int>("parentKeys");
        QTest::newRow("left press selects") << "left" << 2 << 0 << 0;
        QTest::newRow("right press is swallowed") << "right" << 0 << 0 << 0;
        QTest::newRow("middle press is swallowed") << "middle" << 0 << 0 << 0;
        QTest::newRow("arrow key goes to the panel") << "down" << 0 << 0 << 1;
        QTest::newRow("letter key goes to the panel") << "a" << 0 << 0 << 1;
    }

    // Only a left press may act on the list. Other buttons stop at it, and keys pass through to
    // the panel, which counts what it receives.
    void listWidgetLetsThrough()
    {
        QFETCH(QString, input);
        QFETCH(int, currentRow);
        QFETCH(int, parentPresses);
        QFETCH(int, parentKeys);
        GuiTest::WheelSink panel;
        auto *layout = new QVBoxLayout(&panel);
        auto *list = new ListWidget(&panel);
        layout->addWidget(list);
        // Forty rows do not fit into a panel 200 px high, so the list really has something to
        // scroll.
        for (int i = 0; i < 40; ++i)
            list->addItem(QStringLiteral("item %1").arg(i));
        list->setCurrentRow(0);
        panel.resize(200, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        list->setFocus();

        // visualItemRect answers in viewport coordinates, which is why the clicks go to the
        // viewport and not to the list.
        const QPoint third = list->visualItemRect(list->item(2)).center();
        if (input == "left")
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third);
        else if (input == "right")
            QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, third);
        else if (input == "middle")
            QTest::mouseClick(list->viewport(), Qt::MiddleButton, Qt::NoModifier, third);
        else if (input == "down")
            QTest::keyClick(list, Qt::Key_Down);
        else
            QTest::keyClick(list, Qt::Key_A);
        QCOMPARE(list->currentRow(), currentRow);
        QCOMPARE(panel.presses, parentPresses);
        QCOMPARE(panel.keys, parentKeys);

        // One wheel step is 20 px, whatever the base chose at its last relayout.
        QCOMPARE(list->verticalScrollBar()->singleStep(), 20);
        // Changing the scroll mode and the size makes the base lay itself out again, and that is
        // when it sets a step of its own. Sending the posted events lets the delayed part happen
        // before the second check.
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->resize(180, 150);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(list->verticalScrollBar()->singleStep(), 20);
    }

    void scrollAreaHeightHint_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("own");
        // A height of -1 leaves the base class's own hint in force, while 0 is a real height and
        // must be returned as it is.
        QTest::newRow("unset") << -1 << true;
        QTest::newRow("zero") << 0 << false;
        QTest::newRow("fixed") << 140 << false;
    }

    void scrollAreaHeightHint()
    {
        QFETCH(int, height);
        QFETCH(bool, own);
        ScrollArea area;
        // The qualified call goes past any override and reads the plain QScrollArea hint, against
        // which the width must stay the same in all rows.
        const QSize base = area.QScrollArea::sizeHint();
        area.setSizeHintHeight(height);
        QCOMPARE(area.sizeHint().width(), base.width());
        QCOMPARE(area.sizeHint().height(), own ? base.height() : height);
    }

    // The delegate must report a width of 35 however long the entry is, and keep the height that
    // Qt's own delegate gives for the same option.
    void comboPopupRowWidth()
    {
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("A very long entry of a popup list")));
        ComboBoxPopupItemDelegate delegate;
        QStyledItemDelegate base;
        QStyleOptionViewItem option;
        option.font = QApplication::font();
        const QModelIndex index = model.index(0, 0);
        QCOMPARE(delegate.sizeHint(option, index), QSize(35, base.sizeHint(option, index).height()));
    }

    // A selected row must be drawn as hovered and never as selected, and hovering alone must leave
    // no trace. `drawnSelected` is therefore false in every row.
    void previewDelegateStates_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("drawnSelected");
        QTest::addColumn<bool>("drawnHovered");
        QTest::newRow("selected shows as hovered") << int(QStyle::State_Selected) << false << true;
        QTest::newRow("selected and hovered") << int(QStyle::State_Selected | QStyle::State_MouseOver) << false << true;
        QTest::newRow("hovered alone shows nothing") << int(QStyle::State_MouseOver) << false << false;
        QTest::newRow("plain") << 0 << false << false;
    }

    void previewDelegateStates()
    {
        QFETCH(int, state);
        QFETCH(bool, drawnSelected);
        QFETCH(bool, drawnHovered);
        RecordingStyle style;
        QWidget view;
        // setStyle does not take ownership. The style is declared before the view and so is
        // destroyed after it.
        view.setStyle(&style);
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("Sepia")));
        PreviewDelegate delegate;
        QStyleOptionViewItem option;
        // Qt's item delegates draw with the style of option.widget, and this is how the paint call
        // reaches the recorder.
        option.widget = &view;
        option.rect = QRect(0, 0, 80, 30);
        option.state = QStyle::State_Enabled | QStyle::State(state);
        // Nobody reads these pixels; the image only gives the painter a device to work on.
        QImage canvas(80, 30, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        delegate.paint(&painter, option, model.index(0, 0));
        // Exactly one draw ensures that the recorded state belongs to this row and is not just the
        // initial value.
        QCOMPARE(style.items, 1);
        QCOMPARE(bool(style.itemState & QStyle::State_Selected), drawnSelected);
        QCOMPARE(bool(style.itemState & QStyle::State_MouseOver), drawnHovered);
    }

    void fontListDrawsFamilies_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("ownFace");
        QTest::newRow("Latin family") << "DejaVu Sans" << true;
        QTest::newRow("unknown family") << "No Such Family 0xdead" << false;
    }

    // An installed family must be drawn in its own face, and an unknown one in some other font.
    // The size is 16 px in both cases.
    void fontListDrawsFamilies()
    {
        QFETCH(QString, family);
        QFETCH(bool, ownFace);
        // Only the row that expects its own face needs the font, so the unknown family is tested
        // on every machine.
        if (ownFace && !QFontDatabase().families().contains(family))
            QSKIP("font not installed");
        RecordingStyle style;
        QWidget view;
        view.setStyle(&style);
        QStandardItemModel model;
        model.appendRow(new QStandardItem(family));
        FontComboBoxPopupItemDelegate delegate;
        QStyleOptionViewItem option;
        option.widget = &view;
        option.rect = QRect(0, 0, 200, 30);
        // The view's font matches neither family name, so a match in the recorder can only come
        // from the delegate.
        option.font = QFont(QStringLiteral("Sans Serif"));
        QImage canvas(200, 30, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        delegate.paint(&painter, option, model.index(0, 0));
        QCOMPARE(style.itemFont.pixelSize(), 16);
        QCOMPARE(style.itemFont.family() == family, ownFace);
    }

    // Only the small icon size is overridden, and the other metrics must come through from the
    // base style unchanged.
    void centerStyleMetrics_data()
    {
        QTest::addColumn<int>("metric");
        QTest::addColumn<bool>("eighteen");
        QTest::newRow("small icon") << int(QStyle::PM_SmallIconSize) << true;
        QTest::newRow("button margin") << int(QStyle::PM_ButtonMargin) << false;
        QTest::newRow("large icon") << int(QStyle::PM_LargeIconSize) << false;
    }

    void centerStyleMetrics()
    {
        QFETCH(int, metric);
        QFETCH(bool, eighteen);
        QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        // The proxy takes ownership of the new base style. The instance is shared by the tests, so
        // each one sets the base it needs.
        CenterBtnStyle::instance()->setBaseStyle(fusion);
        QCOMPARE(CenterBtnStyle::instance(), CenterBtnStyle::instance());
        const auto pm = QStyle::PixelMetric(metric);
        QCOMPARE(CenterBtnStyle::instance()->pixelMetric(pm),
                 eighteen ? 18 : CenterBtnStyle::instance()->baseStyle()->pixelMetric(pm));
        // The second proxy is held to the same rule, but measured against whatever base style it
        // has itself.
        QCOMPARE(iconSizeProxy::instance()->pixelMetric(pm),
                 eighteen ? 18 : iconSizeProxy::instance()->baseStyle()->pixelMetric(pm));
    }

    void centerStyleLabel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        // A lone icon starts at (120 - 16) / 2 = 52. The value -1 marks the row whose position
        // depends on the width of the text, which the test works out itself.
        QTest::addColumn<int>("iconX");
        QTest::addColumn<int>("alpha");
        // Button 120 x 40, icon 16 x 16; text drawn in a transparent colour.
        QTest::newRow("icon only: centred") << "" << "" << true << 52 << 255;
        QTest::newRow("with text: left edge") << "" << "Apply" << true << 9 << 255;
        QTest::newRow("disabled: faded") << "" << "Apply" << false << 9 << 150;
        QTest::newRow("autoButton keeps the centred icon") << "autoButton" << "Auto" << true << -1 << 255;
    }

    // Paints only the label of a button onto a clear image and finds the icon again from the
    // pixels left there: their bounds give its place, and their highest alpha gives its fading.
    void centerStyleLabel()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        QFETCH(int, iconX);
        QFETCH(int, alpha);
        CenterBtnStyle::instance()->setBaseStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QPushButton button;
        // The style receives the button itself, so the object name is what sets the "autoButton"
        // row apart from the others.
        button.setObjectName(name);
        QPixmap red(16, 16);
        red.fill(Qt::red);
        QStyleOptionButton option;
        option.initFrom(&button);
        option.rect = QRect(0, 0, 120, 40);
        option.icon = QIcon(red);
        option.iconSize = QSize(16, 16);
        option.text = text;
        option.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
        // Transparent text takes up its room in the layout but leaves no pixels, so whatever is
        // found below belongs to the icon.
        option.palette.setColor(QPalette::ButtonText, Qt::transparent);
        option.palette.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::transparent);

        QImage canvas(120, 40, QImage::Format_ARGB32);
        // A new QImage starts with undefined contents, and leftovers would be taken for parts of
        // the icon.
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        CenterBtnStyle::instance()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, &button);
        painter.end();

        // Uniting the null rectangle with the first pixel gives that pixel, and each later one
        // widens it into the bounding box.
        QRect drawn;
        int maxAlpha = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const int a = qAlpha(canvas.pixel(x, y));
                if (a > 0)
                    drawn |= QRect(x, y, 1, 1);
                maxAlpha = qMax(maxAlpha, a);
            }
        QCOMPARE(drawn.size(), QSize(16, 16));
        // For a 40 px button and a 16 px icon this is 12 + 1 = 13.
        QCOMPARE(drawn.y(), (40 - 16) / 2 + 1); // one pixel down
        if (iconX >= 0) {
            QCOMPARE(drawn.x(), iconX);
        } else {
            // Centred together with the text.
            const int textWidth = option.fontMetrics.boundingRect(option.rect, Qt::AlignVCenter | Qt::TextShowMnemonic, text).width();
            // Icon, text and 4 px more are centred as one block. A text 30 px wide would give (120
            // - 50) / 2 = 35.
            QCOMPARE(drawn.x(), (120 - (16 + textWidth + 4)) / 2);
        }
        // One step of tolerance absorbs the rounding of the blending.
        QVERIFY(qAbs(maxAlpha - alpha) <= 1);
    }
};

TESSARO_TEST_MAIN(TestInputs)
#include "tst_inputs.moc"
