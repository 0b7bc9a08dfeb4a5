/*
 * Tests how a colour travels between an editing widget, its parts and a small swatch that opens a
 * dialog. In ColorWidget the picker and the spin boxes change the same colour, and each change has
 * to reach the other parts and colorChanged. ColorChooserWidget follows its dialog while the user
 * picks, sending valueChanged on the way and closed with true or false at the end. The tests act
 * on inner widgets looked up by name, so renaming one of those breaks them.
 */
#include "testsupport.h"

#include "guitest.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include "app/globals.h"
#include "gui/colorchooserwidget.h"
#include "gui/colordialog.h"
#include "gui/colorpicker.h"
#include "gui/colorsheet.h"
#include "gui/colorwidget.h"

namespace {

using GuiTest::child;
using GuiTest::FactorScope;
using GuiTest::toRgb8;

QVector<int> rgbBoxes(QWidget *w)
{
    // Reads the boxes and not color(), so a display that lags behind the stored colour is noticed.
    return {child<QSpinBox>(w, "rSpinBox")->value(), child<QSpinBox>(w, "gSpinBox")->value(),
            child<QSpinBox>(w, "bSpinBox")->value()};
}

} // namespace

class TestColorWidget : public QObject {
    Q_OBJECT
private slots:
    void setColorShowsAndAnnouncesOnce()
    {
        ColorWidget w;
        QVector<rgb8> seen;
        connect(&w, &ColorWidget::colorChanged, this, [&seen](rgb8 c) { seen << c; });
        w.setColor(rgb8{12, 34, 56});
        // Setting a colour changes three spin boxes, yet just one signal may come out, carrying
        // the finished colour and no mixture such as (12, 0, 0). Unlike ColorPicker, this widget
        // does announce setColor().
        QCOMPARE(seen, QVector<rgb8>{(rgb8{12, 34, 56})});
        QCOMPARE(rgbBoxes(&w), (QVector<int>{12, 34, 56}));
        QCOMPARE(child<ColorSheet>(&w, "color")->cellColor(0, 0), (rgb8{12, 34, 56}));
        QCOMPARE(w.color(), (rgb8{12, 34, 56}));
    }

    void fieldStartsAtLeftEdge()
    {
        ColorWidget w;
        w.resize(337, 326);
        ColorPicker *picker = child<ColorPicker>(&w, "colorPicker");
        picker->resize(300, 200);
        QCOMPARE(picker->fieldRect().left(), 0);
        QCOMPARE(picker->fieldRect().width(), 249); // 0.83 of the width
    }

    void spinBoxesDriveThePicker_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("red") << "rSpinBox" << "200" << QColor(200, 20, 30);
        QTest::newRow("blue") << "bSpinBox" << "99" << QColor(10, 20, 99);
        // The box refuses a third digit past its maximum.
        QTest::newRow("300 stays in range") << "gSpinBox" << "300" << QColor(10, 30, 30);
    }

    void spinBoxesDriveThePicker()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QColor, expected);
        const rgb8 color = toRgb8(expected);
        ColorWidget w;
        w.setColor(rgb8{10, 20, 30});
        QVector<rgb8> seen;
        connect(&w, &ColorWidget::colorChanged, this, [&seen](rgb8 c) { seen << c; });
        QSpinBox *spin = child<QSpinBox>(&w, qPrintable(box));
        // Without the selection the typed digits would join the old number instead of replacing
        // it.
        spin->selectAll();
        QTest::keyClicks(spin, typed);
        QVERIFY(spin->value() <= 255);
        QCOMPARE(w.color(), color);
        // Only the last signal is compared, since typing 200 passes through 2 and 20 on the way.
        QCOMPARE(seen.last(), color);
        QCOMPARE(child<ColorSheet>(&w, "color")->cellColor(0, 0), color);
    }

    void valueAboveRangeIsClamped()
    {
        ColorWidget w;
        w.setColor(rgb8{10, 20, 30});
        // setValue() brings 300 down to the maximum of 255, whereas typing 300 stops at 30 because
        // the third digit is refused.
        child<QSpinBox>(&w, "rSpinBox")->setValue(300);
        QCOMPARE(w.color(), (rgb8{255, 20, 30}));
    }

    void pickerDragUpdatesBoxes()
    {
        ColorWidget w;
        w.resize(337, 326);
        // Showing the widget makes its layout place the picker, so fieldRect() below describes the
        // final geometry.
        w.show();
        w.setColor(rgb8{0, 0, 255});
        ColorPicker *picker = child<ColorPicker>(&w, "colorPicker");
        QVector<rgb8> seen;
        connect(&w, &ColorWidget::colorChanged, this, [&seen](rgb8 c) { seen << c; });
        const QRect f = picker->fieldRect();
        QTest::mousePress(picker, Qt::LeftButton, Qt::NoModifier, f.topLeft());
        // The top left corner is white (saturation 0, value 1). Going 20 px below the field makes
        // the value clamp to exactly 0, whatever the rounding at the last row.
        GuiTest::sendDrag(picker, f.bottomLeft() + QPoint(0, 20));
        QTest::mouseRelease(picker, Qt::LeftButton, Qt::NoModifier, f.bottomLeft() + QPoint(0, 20));
        // One signal each for press, move and release: updating the spin boxes must not send
        // further ones back.
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen.first(), (rgb8{255, 255, 255}));
        QCOMPARE(seen.last(), (rgb8{0, 0, 0}));
        QCOMPARE(rgbBoxes(&w), (QVector<int>{0, 0, 0}));
        QCOMPARE(child<ColorSheet>(&w, "color")->cellColor(0, 0), (rgb8{0, 0, 0}));
    }
};

class TestColorChooserWidget : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // QTest calls init() before each test function, so settings stored under this group by an
        // earlier dialog cannot affect the next test.
        QSettings().remove(QStringLiteral("ColorDialog"));
    }

    void paintsGreyWithFrame()
    {
        FactorScope scope(1.0f);
        ColorChooserWidget chooser;
        chooser.resize(30, 20);
        QCOMPARE(chooser.color(), (rgb8{127, 127, 127}));
        const QImage image = chooser.grab().toImage();
        QCOMPARE(image.pixelColor(15, 10), QColor(127, 127, 127));
        // Pixel (1, 1) already shows the fill, so the black frame is exactly one pixel wide.
        QCOMPARE(image.pixelColor(1, 1), QColor(127, 127, 127));
        for (const QPoint &p : {QPoint(0, 0), QPoint(29, 0), QPoint(0, 19), QPoint(29, 19), QPoint(15, 0)})
            QCOMPARE(image.pixelColor(p), QColor(0, 0, 0));
    }

    void setColorIsSilent()
    {
        ColorChooserWidget chooser;
        QSignalSpy changed(&chooser, &ColorChooserWidget::valueChanged);
        chooser.setColor(rgb8{1, 2, 3});
        QCOMPARE(chooser.color(), (rgb8{1, 2, 3}));
        QCOMPARE(changed.count(), 0);
        // The dialog can be asked for before it has been opened; it exists but stays hidden.
        QVERIFY(!chooser.dialog()->isVisible());
    }

    // The chooser follows the dialog live; Cancel brings back the colour it had.
    void cancelRestoresColour()
    {
        ColorChooserWidget chooser;
        chooser.resize(30, 20);
        chooser.setColor(rgb8{40, 50, 60});
        QVector<QString> events;
        connect(&chooser, &ColorChooserWidget::valueChanged, this, [&] { events << "value"; });
        connect(&chooser, &ColorChooserWidget::closed, this, [&](bool ok) { events << (ok ? "ok" : "cancel"); });

        QTest::mouseClick(&chooser, Qt::LeftButton);
        ColorDialog *dialog = chooser.dialog();
        QVERIFY(dialog->isVisible());
        // Opening the dialog already sends one valueChanged, although the colour is still the
        // same. Listeners cannot take the signal as proof of a new colour.
        QCOMPARE(events, QVector<QString>{"value"});
        QCOMPARE(chooser.color(), (rgb8{40, 50, 60}));

        ColorPicker *picker = child<ColorPicker>(dialog, "colorPicker");
        const QRect f = picker->fieldRect();
        QTest::mousePress(picker, Qt::LeftButton, Qt::NoModifier, f.topLeft());
        GuiTest::sendDrag(picker, f.center());
        QTest::mouseRelease(picker, Qt::LeftButton, Qt::NoModifier, f.center());
        // The opening signal plus press, move and release.
        QCOMPARE(events.size(), 4);
        QCOMPARE(chooser.color(), picker->color());
        QVERIFY(chooser.color() != (rgb8{40, 50, 60}));

        QTest::mouseClick(child<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
        // Cancel first restores the colour, which sends the fifth "value", and only then reports
        // closed(false). A listener to closed thus finds the old colour already in place.
        QCOMPARE(events, (QVector<QString>{"value", "value", "value", "value", "value", "cancel"}));
        QCOMPARE(chooser.color(), (rgb8{40, 50, 60}));
        QVERIFY(!dialog->isVisible());
    }

    void okKeepsPickedColour()
    {
        ColorChooserWidget chooser;
        QVector<bool> closed;
        connect(&chooser, &ColorChooserWidget::closed, this, [&](bool ok) { closed << ok; });
        chooser.open();
        ColorDialog *dialog = chooser.dialog();
        ColorSheet *palette = child<ColorSheet>(dialog, "mainPalette");
        // cellRect() is in the palette's own coordinates, so its centre can be clicked directly
        // without knowing the cell size.
        QTest::mouseClick(palette, Qt::LeftButton, Qt::NoModifier, palette->cellRect(1, 1).center().toPoint());
        QCOMPARE(chooser.color(), (rgb8{255, 0, 0}));
        QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        QCOMPARE(closed, QVector<bool>{true});
        QCOMPARE(chooser.color(), (rgb8{255, 0, 0}));
    }

    void dialogBelongsToMainWindow()
    {
        QWidget mainWindow;
        // The global is swapped for this test and put back at the end, as the chooser takes its
        // dialog's parent from it.
        QWidget *saved = mainWindowInstance;
        mainWindowInstance = &mainWindow;
        {
            ColorChooserWidget chooser;
            QCOMPARE(chooser.dialog()->parentWidget(), &mainWindow);
            // The dialog is a child of the main window and not of the chooser, so Qt's parent
            // ownership alone would keep it alive after the chooser is gone.
            QCOMPARE(mainWindow.findChildren<ColorDialog *>().size(), 1);
        }
        // The chooser takes its dialog with it.
        QCOMPARE(mainWindow.findChildren<ColorDialog *>().size(), 0);
        {
            // A main window torn down first leaves the chooser without a dialog, not a dangling one.
            auto *window = new QWidget;
            mainWindowInstance = window;
            ColorChooserWidget chooser;
            // Deleting the window also deletes the dialog, its child, while the chooser lives on.
            // Its pointer has to become null by itself.
            delete window;
            QVERIFY(!chooser.dialog());
            // Must return without a crash although there is no dialog left to show.
            chooser.open();
        }
        mainWindowInstance = saved;
    }
};

int main(int argc, char *argv[])
{
    TestSupport::isolateEnvironment();
    QApplication app(argc, argv);
    TestSupport::configureApplication(TESTSUPPORT_APP_NAME);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // Collects the results of both runs, so the exit code is non-zero if either class fails.
    int status = 0;
    {
        TestColorWidget widget;
        status |= QTest::qExec(&widget, argc, argv);
    }
    {
        TestColorChooserWidget chooser;
        status |= QTest::qExec(&chooser, argc, argv);
    }
    return status;
}

#include "tst_colorwidget.moc"
