/*
 * Tests the colour dialog from the outside: helpers find its child widgets by object name, work
 * them like a user, and compare the spin boxes, picker, swatch, palettes and announced colours
 * with each other. A Recorder collects the colorChanged signals, so tests can check how many there
 * were and in which order. The custom palette and the window geometry live in QSettings under the
 * ColorDialog group, which is cleared before each test. Tests of stored data must write it before
 * a dialog is built or opened, and they read it back after the dialog has acted.
 */
#include "testsupport.h"

#include "guitest.h"

#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>

#include "gui/colordialog.h"
#include "gui/colorpicker.h"
#include "gui/colorsheet.h"

namespace {

using GuiTest::child;
using GuiTest::toRgb8;

// This is also what the custom palette shows in slots without a stored colour.
const rgb8 White{255, 255, 255};

QSpinBox *spin(QWidget *dialog, const char *name)
{
    return child<QSpinBox>(dialog, name);
}

// The order is R G B H S V, so mid(3) of the result gives the three HSV boxes.
QVector<int> spinValues(QWidget *dialog)
{
    QVector<int> values;
    for (const char *name : {"rSpinBox", "gSpinBox", "bSpinBox", "hSpinBox", "sSpinBox", "vSpinBox"})
        values << spin(dialog, name)->value();
    return values;
}

// Every colour the dialog announces, in order.
struct Recorder {
    // The lambda appends through this, so a Recorder must stay where it was built: a copy would
    // receive nothing, and the original must be alive whenever the dialog announces a colour. The
    // connection is direct, so seen is up to date as soon as the call that changed the colour
    // returns.
    explicit Recorder(ColorDialog *dialog)
    {
        QObject::connect(dialog, &ColorDialog::colorChanged, dialog, [this](rgb8 c) { seen.append(c); });
    }
    QVector<rgb8> seen;
};

// The column comes before the row, as in cellRect and cellColor. Aiming at the centre keeps the
// click clear of the neighbouring cells.
void clickCell(ColorSheet *sheet, int column, int row)
{
    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, sheet->cellRect(column, row).center().toPoint());
}

// Builds the stored form: byte 0 is the count, byte 1 the slot to write next, and colour k takes
// three bytes from 2 + 3 * k, so 20 colours need 2 + 60 = 62 bytes. Count, next and size are
// independent here, which lets the rows build data that contradicts itself.
QByteArray storedColors(int count, int next, const QVector<rgb8> &colors, int size = CustomColors::StoredSize)
{
    QByteArray bytes(size, '\0');
    if (size > 0)
        bytes[0] = char(count);
    if (size > 1)
        bytes[1] = char(next);
    // Only whole colours are written, as 4 + 3 * k is the last byte of colour k. With size 30, k =
    // 8 ends at byte 28 and fits, while k = 9 would end at 31, so nine colours go in.
    for (int k = 0; k < colors.size() && 4 + 3 * k < size; ++k) {
        bytes[2 + 3 * k] = char(colors[k].r);
        bytes[3 + 3 * k] = char(colors[k].g);
        bytes[4 + 3 * k] = char(colors[k].b);
    }
    return bytes;
}

// Colour k is (10 + k, 100 + k, 200 - k), so no two are equal and none is white, the padding
// colour, or (7, 8, 9), the colour the ring test adds.
QVector<rgb8> distinctColors(int n)
{
    QVector<rgb8> colors;
    for (int k = 0; k < n; ++k)
        colors << rgb8{quint8(10 + k), quint8(100 + k), quint8(200 - k)};
    return colors;
}

// Slots run along the first row and then the second: slot 13 is column 3 of row 1.
QVector<rgb8> paletteColors(ColorDialog *dialog)
{
    ColorSheet *palette = child<ColorSheet>(dialog, "customPalette");
    QVector<rgb8> colors;
    for (int k = 0; k < 20; ++k)
        colors << palette->cellColor(k % 10, k / 10);
    return colors;
}

QVector<rgb8> whitePadded(QVector<rgb8> colors)
{
    while (colors.size() < 20)
        colors << White;
    return colors;
}

// Removes the whole group first, the geometry included. An invalid QVariant then leaves the key
// missing, while an empty QByteArray is a valid value and is stored, so the two cases stay
// distinct.
void setStored(const QVariant &value)
{
    QSettings settings;
    settings.remove(QStringLiteral("ColorDialog"));
    if (value.isValid())
        settings.setValue(QStringLiteral("ColorDialog/customColors"), value);
}

QByteArray readStored()
{
    return QSettings().value(QStringLiteral("ColorDialog/customColors")).toByteArray();
}

// Picks a colour through the RGB boxes, as the user would.
void pickRgb(ColorDialog *dialog, rgb8 c)
{
    // Each box that changes announces a colour of its own, so one call can cause up to three
    // announcements, with the wanted colour last.
    spin(dialog, "rSpinBox")->setValue(c.r);
    spin(dialog, "gSpinBox")->setValue(c.g);
    spin(dialog, "bSpinBox")->setValue(c.b);
}

} // namespace

class TestColorDialog : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so that a palette or geometry saved by one
    // dialog does not reach the next test.
    void init()
    {
        QSettings().remove(QStringLiteral("ColorDialog"));
    }

    void form()
    {
        ColorDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Color picker"));
        QVERIFY(dialog.isModal());
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        // Hue is an angle, so 360 would be the same colour as 0.
        QCOMPARE(spin(&dialog, "hSpinBox")->maximum(), 359);
        QCOMPARE(spin(&dialog, "hSpinBox")->suffix(), QString::fromUtf8("°"));
        QCOMPARE(spin(&dialog, "sSpinBox")->suffix(), QStringLiteral("%"));
        QCOMPARE(spin(&dialog, "rSpinBox")->maximum(), 255);
        ColorSheet *main = child<ColorSheet>(&dialog, "mainPalette");
        QCOMPARE(main->columns(), 10);
        QCOMPARE(main->rows(), 8);
        QCOMPARE(main->cellColor(0, 0), (rgb8{0, 0, 0}));
        QCOMPARE(main->cellColor(9, 0), White);
        QCOMPARE(main->cellColor(6, 1), (rgb8{0x4A, 0x86, 0xE8}));
        QCOMPARE(main->cellColor(9, 7), (rgb8{0x4C, 0x11, 0x30}));
        QCOMPARE(child<ColorSheet>(&dialog, "customPalette")->columns(), 10);
        QCOMPARE(child<ColorSheet>(&dialog, "customPalette")->rows(), 2);
        QCOMPARE(child<ColorSheet>(&dialog, "color")->columns(), 1);
    }

    void openShowsColorEverywhere_data()
    {
        QTest::addColumn<QColor>("expected");
        QTest::addColumn<QVector<int>>("boxes"); // R G B H S V
        // Fractions are cut, not rounded: the hue of (0, 128, 255) is 240 - 60 * 128 / 255 =
        // 209.88 and shows as 209.
        QTest::newRow("azure") << QColor(0, 128, 255) << QVector<int>{0, 128, 255, 209, 100, 100};
        QTest::newRow("grey") << QColor(153, 153, 153) << QVector<int>{153, 153, 153, 0, 0, 60};
        // The largest part is 120 and the spread 100, so the hue is 60 * (2 + (20 - 100) / 100) =
        // 72, the saturation 100 / 120 = 83% and the value 120 / 255 = 47%.
        QTest::newRow("dark olive") << QColor(100, 120, 20) << QVector<int>{100, 120, 20, 72, 83, 47};
    }

    void openShowsColorEverywhere()
    {
        QFETCH(QColor, expected);
        const rgb8 color = toRgb8(expected);
        QFETCH(QVector<int>, boxes);
        ColorDialog dialog;
        Recorder rec(&dialog);
        dialog.openWithColor(color);
        QVERIFY(dialog.isVisible());
        // Opening announces the colour exactly once, although it also sets six boxes, the swatch
        // and the picker.
        QCOMPARE(rec.seen, QVector<rgb8>{color});
        QCOMPARE(spinValues(&dialog), boxes);
        QCOMPARE(child<ColorSheet>(&dialog, "color")->cellColor(0, 0), color);
        QCOMPARE(child<ColorPicker>(&dialog, "colorPicker")->color(), color);
    }

    void typingSaturationKeepsHsvBoxes()
    {
        ColorDialog dialog;
        dialog.openWithColor(rgb8{0, 0, 0});
        Recorder rec(&dialog);
        spin(&dialog, "hSpinBox")->setValue(0);
        spin(&dialog, "vSpinBox")->setValue(50);
        QSpinBox *s = spin(&dialog, "sSpinBox");
        s->selectAll();
        // The keys arrive one at a time, so the box passes through 1 and 10 before 100. Value 50
        // gives 127 of 255, and 127 turned back into a percentage is 49.8, cut to 49. Refilling
        // the HSV boxes from the RGB colour after each key would therefore change the value box.
        QTest::keyClicks(s, "100");
        QCOMPARE(spinValues(&dialog), (QVector<int>{127, 0, 0, 0, 100, 50}));
        QCOMPARE(rec.seen.last(), (rgb8{127, 0, 0}));
        QCOMPARE(child<ColorPicker>(&dialog, "colorPicker")->color(), (rgb8{127, 0, 0}));
        QCOMPARE(child<ColorSheet>(&dialog, "color")->cellColor(0, 0), (rgb8{127, 0, 0}));
    }

    // Each control change is announced exactly once; the controls the dialog sets itself do not
    // call back into it.
    void eachChangeAnnouncedOnce()
    {
        ColorDialog dialog;
        dialog.openWithColor(rgb8{10, 20, 30});
        Recorder rec(&dialog);
        spin(&dialog, "rSpinBox")->setValue(200);
        QCOMPARE(rec.seen, (QVector<rgb8>{{200, 20, 30}}));
        // Hue is 360 - 60 * 10 / 180 = 356.67, shown as 356, and value is 200 / 255 = 78.4%, shown
        // as 78.
        QCOMPARE(spinValues(&dialog).mid(3), (QVector<int>{356, 89, 78}));
        QCOMPARE(child<ColorPicker>(&dialog, "colorPicker")->color(), (rgb8{200, 20, 30}));

        ColorPicker *picker = child<ColorPicker>(&dialog, "colorPicker");
        const QRect field = picker->fieldRect();
        QTest::mousePress(picker, Qt::LeftButton, Qt::NoModifier, field.topLeft()); // white corner
        // The press alone picks the colour, and setting six boxes from it adds a single
        // announcement.
        QCOMPARE(rec.seen.size(), 2);
        QCOMPARE(rec.seen.last(), White);
        QCOMPARE(spinValues(&dialog), (QVector<int>{255, 255, 255, 0, 0, 100}));
        QTest::mouseRelease(picker, Qt::LeftButton, Qt::NoModifier, field.topLeft());

        clickCell(child<ColorSheet>(&dialog, "mainPalette"), 3, 0); // #999999
        QCOMPARE(rec.seen.last(), (rgb8{153, 153, 153}));
        // A grey has no hue of its own; the box shows 0 for it and not the hue of an earlier
        // colour.
        QCOMPARE(spin(&dialog, "hSpinBox")->value(), 0);
        QCOMPARE(picker->color(), (rgb8{153, 153, 153}));
    }

    void keys_data()
    {
        // An empty target sends the key to the dialog itself, otherwise to the spin box of that
        // name. A result of -1 marks the rows where the dialog stays open and has no result to
        // compare.
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("result");

        QTest::newRow("keypad Enter accepts") << "" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false
                                              << int(QDialog::Accepted);
        QTest::newRow("Return does not") << "" << int(Qt::Key_Return) << 0 << true << -1;
        QTest::newRow("Escape rejects") << "" << int(Qt::Key_Escape) << 0 << false << int(QDialog::Rejected);
        QTest::newRow("other keys do nothing") << "" << int(Qt::Key_A) << 0 << true << -1;
        // A spin box passes both keys on after taking its value.
        QTest::newRow("Return in a spin box") << "sSpinBox" << int(Qt::Key_Return) << 0 << true << -1;
        QTest::newRow("keypad Enter in a spin box") << "sSpinBox" << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                                    << false << int(QDialog::Accepted);
    }

    void keys()
    {
        QFETCH(QString, target);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, visible);
        QFETCH(int, result);
        const rgb8 opening{1, 2, 3};
        ColorDialog dialog;
        dialog.openWithColor(opening);
        // Moves the dialog away from the opening colour, so that going back to it on Escape can be
        // told from doing nothing.
        clickCell(child<ColorSheet>(&dialog, "mainPalette"), 6, 1);
        // Attached only after the opening and the click, so it holds just what the key itself
        // causes.
        Recorder rec(&dialog);
        QWidget *receiver = target.isEmpty() ? static_cast<QWidget *>(&dialog) : spin(&dialog, qPrintable(target));
        QTest::keyClick(receiver, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(dialog.isVisible(), visible);
        if (result == QDialog::Accepted) {
            QCOMPARE(dialog.result(), result);
            QCOMPARE(rec.seen.last(), child<ColorPicker>(&dialog, "colorPicker")->color());
        } else if (result == QDialog::Rejected) {
            QCOMPARE(dialog.result(), result);
            // Rejecting announces one colour, the one the dialog was opened with, which lets a
            // listener undo the live changes.
            QCOMPARE(rec.seen, QVector<rgb8>{opening});
        } else if (target.isEmpty()) {
            // Checked only for keys sent to the dialog, since a spin box may take in its value on
            // Return.
            QVERIFY(rec.seen.isEmpty());
        }
    }

    void closingButtons_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::addColumn<QColor>("last");
        // The body clicks column 2 of row 1 in the main palette, which is this orange. Accepting
        // has to end on it, and both ways of rejecting on the opening colour.
        QTest::newRow("Ok") << "okButton" << int(QDialog::Accepted) << QColor(0xFF, 0x99, 0x00);
        QTest::newRow("Cancel") << "cancelButton" << int(QDialog::Rejected) << QColor(40, 50, 60);
        QTest::newRow("window frame") << "close" << int(QDialog::Rejected) << QColor(40, 50, 60);
    }

    void closingButtons()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        QFETCH(QColor, last);
        ColorDialog dialog;
        Recorder rec(&dialog);
        dialog.openWithColor(rgb8{40, 50, 60});
        clickCell(child<ColorSheet>(&dialog, "mainPalette"), 2, 1); // live change
        QCOMPARE(rec.seen.size(), 2);
        if (how == "close")
            dialog.close();
        else
            QTest::mouseClick(child<QPushButton>(&dialog, qPrintable(how)), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), result);
        // One announcement each for opening, the palette click and closing. Closing repeats the
        // final colour even when it has not changed since the click.
        QCOMPARE(rec.seen.size(), 3);
        QCOMPARE(rec.seen.last(), toRgb8(last));
    }

    // customColors: a 20-slot ring in the settings store; bad stored values read as no colours.
    void customColors_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("shown"); // leading stored colours shown; white after them
        // The slot is where the added colour must land, and next is what byte 1 must hold
        // afterwards, which is (slot + 1) % 20.
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("size");

        const QVector<rgb8> all = distinctColors(20);
        QTest::newRow("missing") << QVariant() << 0 << 0 << 1 << 62;
        QTest::newRow("empty") << QVariant(QByteArray()) << 0 << 0 << 1 << 62;
        QTest::newRow("three stored") << QVariant(storedColors(3, 3, all)) << 3 << 3 << 4 << 62;
        // Byte 1 alone picks the slot: the new colour goes to 7, slots 3 to 6 stay white, and the
        // index moves on to 8.
        QTest::newRow("slot named by byte 1") << QVariant(storedColors(3, 7, all)) << 3 << 7 << 8 << 62;
        QTest::newRow("last slot wraps") << QVariant(storedColors(20, 19, all)) << 20 << 19 << 0 << 62;
        // 25 is not a slot, so writing starts again at 0, but the 20 colours are still used.
        QTest::newRow("next out of range") << QVariant(storedColors(20, 25, all)) << 20 << 0 << 1 << 62;
        // The 30 bytes hold nine whole colours while byte 0 claims 20, so none is taken, not even
        // those that are there.
        QTest::newRow("short for its count") << QVariant(storedColors(20, 5, all, 30)) << 0 << 0 << 1 << 62;
        QTest::newRow("count beyond 20") << QVariant(storedColors(200, 5, all)) << 0 << 0 << 1 << 62;
        QTest::newRow("one byte") << QVariant(QByteArray(1, '\x02')) << 0 << 0 << 1 << 62;
        // Three bytes follow the 62 that the palette uses. Adding a colour must rewrite the front
        // in place and neither cut nor clear the rest.
        QTest::newRow("longer keeps its tail") << QVariant(storedColors(20, 2, all, 65)) << 20 << 2 << 3 << 65;
    }

    void customColors()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, shown);
        QFETCH(int, slot);
        QFETCH(int, next);
        QFETCH(int, size);
        QByteArray before = stored.toByteArray();
        // Marks the last byte, so that a tail kept as it was can be told from one filled with
        // zeros again.
        if (size > CustomColors::StoredSize)
            before[size - 1] = 'z';
        setStored(size > CustomColors::StoredSize ? QVariant(before) : stored);

        const QVector<rgb8> shownColors = whitePadded(distinctColors(20).mid(0, shown));
        ColorDialog dialog;
        // The palette is read when the dialog is built, before it is opened, so the settings have
        // to be in place by then.
        QCOMPARE(paletteColors(&dialog), shownColors);

        dialog.openWithColor(rgb8{7, 8, 9});
        QTest::mouseClick(child<QPushButton>(&dialog, "addColorButton"), Qt::LeftButton);
        const QByteArray after = readStored();
        QCOMPARE(after.size(), size);
        // The count is 20 after an addition whatever it was before, as the empty slots are written
        // out as white.
        QCOMPARE(int(quint8(after[0])), 20);
        QCOMPARE(int(quint8(after[1])), next);
        QVector<rgb8> expected = shownColors;
        expected[slot] = rgb8{7, 8, 9};
        for (int k = 0; k < 20; ++k) {
            // The bytes go through quint8 because char may be signed, and a part such as 200 would
            // then come back negative.
            const rgb8 c{quint8(after[2 + 3 * k]), quint8(after[3 + 3 * k]), quint8(after[4 + 3 * k])};
            QCOMPARE(c, expected[k]);
        }
        if (size > CustomColors::StoredSize)
            QCOMPARE(after[size - 1], 'z');
        QCOMPARE(paletteColors(&dialog), expected);
    }

    void twentyFirstAdditionOverwritesFirst()
    {
        ColorDialog dialog;
        dialog.openWithColor(White);
        // Additions 0 to 19 fill the ring. The last one, (30, 120, 180), lands in slot 20 % 20 = 0
        // and leaves 1 as the next slot.
        const QVector<rgb8> colors = distinctColors(21);
        for (const rgb8 &c : colors) {
            pickRgb(&dialog, c);
            QTest::mouseClick(child<QPushButton>(&dialog, "addColorButton"), Qt::LeftButton);
        }
        QVector<rgb8> expected = colors.mid(0, 20);
        expected[0] = colors[20];
        QCOMPARE(paletteColors(&dialog), expected);
        // The first dialog is still open here and in the check below, so each addition is saved at
        // once and not on closing.
        QCOMPARE(int(readStored()[1]), 1);
        // A fresh dialog reads the same palette back.
        ColorDialog again;
        QCOMPARE(paletteColors(&again), expected);
    }

    void parserRoundTrip()
    {
        CustomColors colors;
        colors.next = 13;
        const QVector<rgb8> all = distinctColors(20);
        std::copy(all.begin(), all.end(), colors.colors.begin());
        QByteArray bytes;
        // Starts from an empty array, so writeTo has to grow it to the full 62 bytes itself.
        colors.writeTo(bytes);
        QCOMPARE(bytes.size(), 62);
        const CustomColors back = CustomColors::fromBytes(bytes);
        QCOMPARE(back.next, 13);
        QVERIFY(back.colors == colors.colors);
    }

    void geometryRemembered()
    {
        const QRect wanted(40, 60, 700, 450);
        {
            // The inner scope both rejects and destroys the dialog before the settings are read.
            ColorDialog dialog;
            dialog.openWithColor(White);
            dialog.setGeometry(wanted);
            dialog.reject();
        }
        const QRect stored = QSettings().value(QStringLiteral("ColorDialog/geometry")).toRect();
        // Only the size is compared with the wanted rectangle, as a window manager may move the
        // window. The second dialog is compared with what was actually stored.
        QCOMPARE(stored.size(), wanted.size());
        ColorDialog dialog;
        dialog.openWithColor(White);
        QCOMPARE(dialog.geometry(), stored);
    }

    // A stored geometry larger than the screen, or off it, opens the dialog on the screen and
    // no larger than it; a size the screen cannot hold gives way to the dialog's own size (cut
    // to the screen, the window manager's frame would push its buttons off the screen).
    void storedGeometryFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("stored");
        // True where the stored size does not fit the screen and the dialog's own size is expected
        // instead.
        QTest::addColumn<bool>("ownSize");
        QTest::newRow("40000 x 30000") << QRect(0, 0, 40000, 30000) << true;
        // Only the position is unusable here, so the size of 500 x 400 is kept, raised to the
        // dialog's minimum where that is larger.
        QTest::newRow("off the screen") << QRect(-50000, 70000, 500, 400) << false;
        // One side too long is enough to drop the whole size; the height of 300 is not kept by
        // itself.
        QTest::newRow("wider than the screen") << QRect(10, 10, 9000, 300) << true;
        QTest::newRow("taller than the screen") << QRect(10, 10, 300, 9000) << true;
    }

    void storedGeometryFitsTheScreen()
    {
        QFETCH(QRect, stored);
        QFETCH(bool, ownSize);
        QSettings().remove(QStringLiteral("ColorDialog/geometry"));
        QSize own;
        {
            ColorDialog fresh;
            fresh.openWithColor(White);
            // Measured with no geometry stored, so this is the size the dialog chooses for itself.
            own = fresh.size();
            fresh.reject();
        }
        // Written only after the measuring dialog is closed and destroyed, because closing a
        // dialog stores its geometry and would replace this value.
        QSettings().setValue(QStringLiteral("ColorDialog/geometry"), stored);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        ColorDialog dialog;
        dialog.openWithColor(White);
        const auto text = [](const QRect &r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        // The platform's window frame may shift the dialog's own area by its border width.
        const QRect shown = dialog.geometry();
        // The 8 px margin applies to the position alone; width and height must fit the available
        // area exactly.
        QVERIFY2(shown.width() <= screen.width() && shown.height() <= screen.height()
                     && screen.adjusted(-8, -8, 8, 8).contains(shown),
                 qPrintable(text(shown) + " on " + text(screen)));
        QCOMPARE(shown.size(), ownSize ? own : stored.size().expandedTo(dialog.minimumSize()));
        dialog.reject();
    }
};

// The generated moc file is included after this because the Q_OBJECT class is declared in a source
// file and not in a header.
TESSARO_TEST_MAIN(TestColorDialog)
#include "tst_colordialog.moc"
