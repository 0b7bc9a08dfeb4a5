/*
 * Drives two colour-picking widgets with synthetic mouse events and checks their getters, the
 * colours they announce and the pixels they paint. ColorPicker keeps saturation, value and hue as
 * fractions, shown as a field and a vertical hue bar; ColorSheet keeps a grid of coloured cells. A
 * function ending in _data builds rows that QTest feeds one at a time to the function of the same
 * name. Tests that rely on coordinates resize the widget first, because the expected positions
 * follow from its size. main() runs both test classes and merges their results.
 */
#include "testsupport.h"

#include "guitest.h"

#include <QMouseEvent>

#include "gui/colorpicker.h"
#include "gui/colorsheet.h"

namespace {

using GuiTest::toRgb8;

// Every colour a widget announces, in order.
template <typename W>
QVector<rgb8> *record(W *widget)
{
    // On the heap because two lambdas share it beyond this call. The second connection frees it
    // when the widget is destroyed, so callers must neither delete it nor read it after that.
    auto *seen = new QVector<rgb8>;
    // Only changes after this call are recorded, so a starting colour set earlier stays out of the
    // counts.
    QObject::connect(widget, &W::colorChanged, widget, [seen](rgb8 c) { seen->append(c); });
    QObject::connect(widget, &QObject::destroyed, [seen] { delete seen; });
    return seen;
}

// True when some pixel in the area is darker than the background (a pointer's grey outline).
bool hasOutline(const QImage &image, const QRect &area)
{
    // valid() is needed because a pointer area may reach past the image: beside a bar ending at
    // column 200 the right one covers columns 203 to 212 of a 210 px wide picker. The background
    // must have a lightness of 200 or more, or it would count as an outline itself.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && image.pixelColor(x, y).lightness() < 200)
                return true;
    return false;
}

// The pointer areas left and right of the bar around row y.
QRect leftPointer(const QRect &bar, int y)
{
    // For a bar starting at x = 189 this covers columns 177 to 186. The two free columns before
    // the bar keep its own colours from passing for an outline.
    return QRect(bar.left() - 12, y - 6, 10, 12);
}

QRect rightPointer(const QRect &bar, int y)
{
    return QRect(bar.right() + 3, y - 6, 10, 12);
}

} // namespace

class TestColorPicker : public QObject {
    Q_OBJECT
private slots:
    void areas_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fieldAtLeftEdge");
        QTest::addColumn<QRect>("field");
        QTest::addColumn<QRect>("bar");
        // The field ends at 0.83 of the width and the bar starts at 0.9 of it, cut to whole
        // pixels: 210 gives 174 (6 + 168) and 189, 100 gives 83 (3 + 80) and 90.
        QTest::newRow("210x105") << QSize(210, 105) << false << QRect(6, 3, 168, 98) << QRect(189, 3, 12, 98);
        // Moving the left edge to 0 keeps the right edge at 174, so the field widens from 168 to
        // 174 instead of shifting.
        QTest::newRow("field moved left") << QSize(210, 105) << true << QRect(0, 3, 174, 98) << QRect(189, 3, 12, 98);
        QTest::newRow("100x100") << QSize(100, 100) << false << QRect(3, 3, 80, 94) << QRect(90, 3, 6, 94);
    }

    void areas()
    {
        QFETCH(QSize, size);
        QFETCH(bool, fieldAtLeftEdge);
        QFETCH(QRect, field);
        QFETCH(QRect, bar);
        ColorPicker picker;
        picker.resize(size);
        if (fieldAtLeftEdge)
            picker.setFieldLeft(0);
        QCOMPARE(picker.fieldRect(), field);
        QCOMPARE(picker.hueBarRect(), bar);
    }

    void setColorReadsHsvWithoutSignal_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<float>("saturation");
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("hue");
        // QColor reports hue -1 for a colour without one, and it is divided by 359 like other
        // hues. A grey thus stays distinct from red, whose hue is 0.
        QTest::newRow("grey") << QColor(128, 128, 128) << 0.f << 128.f / 255.f << -1.f / 359.f;
        // The exact hue is about 209.9 degrees; whole degrees are kept and the fraction is
        // dropped.
        QTest::newRow("azure") << QColor(0, 128, 255) << 1.f << 1.f << 209.f / 359.f;
        QTest::newRow("black") << QColor(0, 0, 0) << 0.f << 0.f << -1.f / 359.f;
    }

    void setColorReadsHsvWithoutSignal()
    {
        QFETCH(QColor, color);
        const rgb8 rgb = toRgb8(color);
        QFETCH(float, saturation);
        QFETCH(float, value);
        QFETCH(float, hue);
        ColorPicker picker;
        auto *seen = record(&picker);
        picker.setColor(rgb);
        QCOMPARE(picker.color(), rgb);
        QCOMPARE(picker.saturation(), saturation);
        QCOMPARE(picker.value(), value);
        QCOMPARE(picker.hue(), hue);
        QVERIFY(seen->isEmpty());
    }

    void conversionBack_data()
    {
        QTest::addColumn<float>("saturation");
        QTest::addColumn<float>("value");
        QTest::addColumn<float>("hue");
        QTest::addColumn<QColor>("color");
        QTest::newRow("grey hue reads as red") << 1.f << 1.f << -1.f / 359.f << QColor(255, 0, 0);
        // Hue 1 means 359 degrees, the largest QColor accepts, and not 360.
        QTest::newRow("top of bar") << 1.f << 1.f << 1.f << QColor::fromHsv(359, 255, 255).toRgb();
        // 0.5 * 255 = 127.5 is truncated to 127, not rounded up.
        QTest::newRow("no saturation") << 0.f << 0.5f << 0.3f << QColor(127, 127, 127);
    }

    void conversionBack()
    {
        QFETCH(float, saturation);
        QFETCH(float, value);
        QFETCH(float, hue);
        QFETCH(QColor, color);
        QCOMPARE(ColorPicker::fromHsv(saturation, value, hue), toRgb8(color));
    }

    // Presses: in the grown field (6 px) or the grown bar (3 left, 13 right); the bar wins where
    // both hold.
    void pressStartsDrag_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<int>("emitted");
        QTest::addColumn<bool>("hueMoved");
        QTest::newRow("in field") << QSize(210, 105) << QPoint(90, 50) << 1 << false;
        QTest::newRow("5 px left of field") << QSize(210, 105) << QPoint(1, 50) << 1 << false;
        // Column 183 lies between the grown areas: the field's ends at 173 + 6 = 179 and the bar's
        // starts at 189 - 3 = 186.
        QTest::newRow("far outside") << QSize(210, 105) << QPoint(183, 50) << 0 << false;
        QTest::newRow("on bar") << QSize(210, 105) << QPoint(195, 50) << 1 << true;
        QTest::newRow("13 px right of bar") << QSize(210, 105) << QPoint(200 + 13, 50) << 1 << true;
        // At this size the field ends at column 82 and grows to 88, while the bar starts at 90 and
        // grows to 87, so column 87 is in both.
        QTest::newRow("in both grown areas") << QSize(100, 100) << QPoint(87, 50) << 1 << true;
    }

    void pressStartsDrag()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, press);
        QFETCH(int, emitted);
        QFETCH(bool, hueMoved);
        ColorPicker picker;
        picker.resize(size);
        // Red has hue 0, so a different hue after the press tells that the bar took it and not the
        // field.
        picker.setColor(rgb8{255, 0, 0});
        auto *seen = record(&picker);
        QTest::mousePress(&picker, Qt::LeftButton, Qt::NoModifier, press);
        QCOMPARE(seen->size(), emitted);
        QCOMPARE(picker.hue() != 0.f, hueMoved);
    }

    void dragInFieldClampsAndFollows()
    {
        ColorPicker picker;
        picker.resize(210, 105);
        picker.setColor(rgb8{0, 0, 255});
        // Compared again after the drag, which passes through saturation 0. The RGB colour has no
        // hue there, so the picker has to remember it separately.
        const float hue = picker.hue();
        auto *seen = record(&picker);

        QTest::mousePress(&picker, Qt::LeftButton, Qt::NoModifier, QPoint(90, 50));
        GuiTest::sendDrag(&picker, QPoint(90, -40)); // above the field
        QCOMPARE(picker.value(), 1.f);
        GuiTest::sendDrag(&picker, QPoint(-30, 40)); // left of it
        QCOMPARE(picker.saturation(), 0.f);
        // x = 90 is 84 of 168 columns into the field, and y = 53 is 49 rows above 105 - 3 = 102,
        // half of the field's 98 rows.
        GuiTest::sendDrag(&picker, QPoint(6 + 84, 105 - 3 - 49)); // middle of the field
        QCOMPARE(picker.saturation(), 0.5f);
        QCOMPARE(picker.value(), 0.5f);
        // The release picks once more and announces the colour although it equals that of the last
        // move.
        QTest::mouseRelease(&picker, Qt::LeftButton, Qt::NoModifier, QPoint(6 + 84, 105 - 3 - 49));
        QCOMPARE(picker.hue(), hue);
        QCOMPARE(seen->size(), 5); // press, three moves, release
        QCOMPARE(seen->last(), ColorPicker::fromHsv(0.5f, 0.5f, hue));
        QCOMPARE(picker.color(), seen->last());

        // The drag ended: moves no longer pick.
        GuiTest::sendDrag(&picker, QPoint(10, 10));
        QCOMPARE(seen->size(), 5);
    }

    void dragOnBarChangesHueOnly()
    {
        ColorPicker picker;
        picker.resize(210, 105);
        picker.setColor(rgb8{255, 0, 0});
        // Here y = 53 gives hue 49 / 98 = 0.5, which converts to 179.5 degrees and is truncated to
        // 179.
        QTest::mousePress(&picker, Qt::LeftButton, Qt::NoModifier, QPoint(195, 105 - 3 - 49));
        QCOMPARE(picker.hue(), 0.5f);
        QCOMPARE(picker.saturation(), 1.f);
        QCOMPARE(picker.value(), 1.f);
        QCOMPARE(picker.color(), toRgb8(QColor::fromHsv(179, 255, 255)));
        GuiTest::sendDrag(&picker, QPoint(195, 200));
        QCOMPARE(picker.hue(), 0.f);
        // The release brings a new position of its own, so it alone takes the hue from 0 to 1.
        QTest::mouseRelease(&picker, Qt::LeftButton, Qt::NoModifier, QPoint(195, -50));
        QCOMPARE(picker.hue(), 1.f);
    }

    // The field shows value growing upward and follows hue changes (it is cached per hue).
    void paintsFieldAndBar()
    {
        ColorPicker picker;
        picker.resize(210, 105);
        picker.setColor(rgb8{255, 0, 0}); // marker at the field's top right
        const QRect f = picker.fieldRect();
        const QRect b = picker.hueBarRect();
        QImage image = picker.grab().toImage();
        QCOMPARE(image.pixelColor(f.left(), f.bottom()), QColor(0, 0, 0));
        QCOMPARE(image.pixelColor(f.left(), f.top()), QColor(255, 255, 255));
        // 98 rows make 97 steps from black to full value. The centre row 51 is 49 above the bottom
        // row 100, which gives int(49 / 97 * 255) = 128. rgb() is compared because == on QColor
        // also compares the colour model, and fromHsv() returns an HSV colour.
        QCOMPARE(image.pixelColor(f.right(), f.center().y()).rgb(), QColor::fromHsv(0, 255, int(49.f / 97.f * 255.f)).rgb());
        QCOMPARE(image.pixelColor(b.center().x(), b.bottom()), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(b.center().x(), b.top()).rgb(), QColor::fromHsv(359, 255, 255).rgb());
        // Hue 0: the pointers sit at the bar's bottom, on both sides.
        QVERIFY(hasOutline(image, leftPointer(b, b.bottom() + 1)));
        QVERIFY(hasOutline(image, rightPointer(b, b.bottom() + 1)));
        QVERIFY(!hasOutline(image, leftPointer(b, b.center().y())));

        // Blue has the same saturation and value as red, so only the hue differs between the two
        // grabs. A field image kept from the old hue would still show red.
        picker.setColor(rgb8{0, 0, 255});
        image = picker.grab().toImage();
        const QColor mid = image.pixelColor(f.right(), f.center().y());
        QVERIFY2(mid.blue() > 100 && mid.red() == 0 && mid.green() == 0, qPrintable(mid.name()));
        // Blue's hue 240 / 359 gives int(0.331 * 98) = 32, so the pointers are expected around row
        // 35, well clear of the bottom.
        const int hy = b.top() + int((1.f - picker.hue()) * b.height());
        QVERIFY(hasOutline(image, leftPointer(b, hy)));
        QVERIFY(hasOutline(image, rightPointer(b, hy)));
        QVERIFY(!hasOutline(image, leftPointer(b, b.bottom())));
    }

    // A grey has no hue: the field is drawn in red hues and the pointers sit just below the bar.
    void greyPointsBelowBar()
    {
        ColorPicker picker;
        picker.resize(210, 105);
        picker.setColor(rgb8{128, 128, 128});
        const QRect f = picker.fieldRect();
        const QRect b = picker.hueBarRect();
        const QImage image = picker.grab().toImage();
        // This corner can be read here because a grey has saturation 0, which puts the marker at
        // the field's left edge.
        const QColor corner = image.pixelColor(f.right(), f.top());
        QCOMPARE(corner, QColor(255, 0, 0));
        // Row top + trunc((1 + 1/359) * 98): one below the bar's last row.
        const int hy = b.top() + int((1.f - picker.hue()) * b.height());
        QCOMPARE(hy, b.bottom() + 1);
        QVERIFY(hasOutline(image, leftPointer(b, hy)));
    }
};

class TestColorSheet : public QObject {
    Q_OBJECT
private slots:
    void cellGeometry_data()
    {
        QTest::addColumn<QSize>("grid");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("cell");
        QTest::addColumn<QRectF>("rect");
        // A cell is (399 - 1 - 9 * 4) / 10 = 36.2 wide and (49 - 1 - 4) / 2 = 22 high: gaps take 4
        // px and one pixel is held back in each direction. Cells are not rounded to whole pixels.
        QTest::newRow("10x2 first") << QSize(10, 2) << QSize(399, 49) << QPoint(0, 0) << QRectF(0, 0, 36.2, 22);
        QTest::newRow("10x2 second row") << QSize(10, 2) << QSize(399, 49) << QPoint(1, 1) << QRectF(40.2, 26, 36.2, 22);
        QTest::newRow("swatch") << QSize(1, 1) << QSize(40, 50) << QPoint(0, 0) << QRectF(0, 0, 39, 49);
        QTest::newRow("one row") << QSize(3, 1) << QSize(33, 11) << QPoint(2, 0) << QRectF(24, 0, 8, 10);
    }

    void cellGeometry()
    {
        QFETCH(QSize, grid);
        QFETCH(QSize, size);
        QFETCH(QPoint, cell);
        QFETCH(QRectF, rect);
        ColorSheet sheet;
        sheet.resize(size);
        sheet.setGridSize(grid.width(), grid.height());
        const QRectF r = sheet.cellRect(cell.x(), cell.y());
        // Sizes such as 36.2 have no exact binary form, hence the tolerance.
        QVERIFY2(std::abs(r.x() - rect.x()) < 1e-9 && std::abs(r.y() - rect.y()) < 1e-9
                     && std::abs(r.width() - rect.width()) < 1e-9 && std::abs(r.height() - rect.height()) < 1e-9,
                 qPrintable(QString("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    }

    void clickReportsCell_data()
    {
        QTest::addColumn<QPoint>("click");
        QTest::addColumn<int>("index"); // -1 for none
        QTest::newRow("first cell") << QPoint(10, 10) << 0;
        // Cell 0 ends at 36.2 and the next one starts at 40.2, so x = 38 hits neither.
        QTest::newRow("first gap") << QPoint(38, 10) << -1;
        QTest::newRow("row gap") << QPoint(10, 24) << -1;
        QTest::newRow("second row") << QPoint(41, 30) << 11;
        // The last cell spans 361.8 to 398 across and 26 to 48 down, so this point lies exactly on
        // its edges, which still belong to it.
        QTest::newRow("last cell's far edge") << QPoint(398, 48) << 19;
    }

    void clickReportsCell()
    {
        QFETCH(QPoint, click);
        QFETCH(int, index);
        ColorSheet sheet;
        sheet.resize(399, 49);
        sheet.setGridSize(10, 2);
        // Each cell gets its own colour, so the announced colour identifies the cell that was hit.
        for (int i = 0; i < 20; ++i)
            sheet.setCellColor(i % 10, i / 10, rgb8{quint8(i), quint8(2 * i), quint8(3 * i)});
        auto *seen = record(&sheet);
        QTest::mousePress(&sheet, Qt::LeftButton, Qt::NoModifier, click);
        if (index < 0) {
            QVERIFY(seen->isEmpty());
        } else {
            QCOMPARE(seen->size(), 1);
            QCOMPARE(seen->first(), (rgb8{quint8(index), quint8(2 * index), quint8(3 * index)}));
        }
    }

    void cellsOutsideTheGridAreIgnored()
    {
        ColorSheet sheet;
        sheet.setCellColor(0, 0, rgb8{1, 2, 3}); // no cells yet
        sheet.setGridSize(10, 2);
        QCOMPARE(sheet.cellColor(9, 1), (rgb8{255, 255, 255}));
        // In row-by-row storage an unchecked (10, 0) would land on (0, 1), a valid cell. The loop
        // below therefore looks at the whole grid.
        sheet.setCellColor(10, 0, rgb8{1, 2, 3});
        sheet.setCellColor(0, 2, rgb8{1, 2, 3});
        sheet.setCellColor(-1, 0, rgb8{1, 2, 3});
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 10; ++c)
                QCOMPARE(sheet.cellColor(c, r), (rgb8{255, 255, 255}));
        sheet.setCellColor(3, 1, rgb8{1, 2, 3});
        QCOMPARE(sheet.cellColor(3, 1), (rgb8{1, 2, 3}));
        // A new size starts white again.
        sheet.setGridSize(4, 4);
        QCOMPARE(sheet.cellColor(3, 1), (rgb8{255, 255, 255}));
        QCOMPARE(sheet.cellColor(10, 10), rgb8{});
    }

    void swatchIsFilledAndOutlined()
    {
        ColorSheet sheet;
        sheet.resize(40, 50);
        sheet.setGridSize(1, 1);
        sheet.setCellColor(0, 0, rgb8{10, 200, 30});
        const QImage image = sheet.grab().toImage();
        QCOMPARE(image.pixelColor(20, 25), QColor(10, 200, 30));
        // The cell is 39 x 49, one less than the widget, so its outline falls on column 39 and row
        // 49, the last visible ones. The fill has green 200, so a green below 100 can only come
        // from the outline.
        for (const QPoint &p : {QPoint(0, 0), QPoint(39, 25), QPoint(20, 49), QPoint(39, 49)}) {
            const QColor c = image.pixelColor(p);
            QVERIFY2(c.green() < 100, qPrintable(QString("%1,%2 %3").arg(p.x()).arg(p.y()).arg(c.name())));
        }
    }
};

int main(int argc, char *argv[])
{
    TestSupport::isolateEnvironment();
    QApplication app(argc, argv);
    TestSupport::configureApplication(TESTSUPPORT_APP_NAME);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // qExec() returns non-zero on failure, so OR-ing keeps a failure of the first class even when
    // the second passes.
    int status = 0;
    {
        TestColorPicker picker;
        status |= QTest::qExec(&picker, argc, argv);
    }
    {
        TestColorSheet sheet;
        status |= QTest::qExec(&sheet, argc, argv);
    }
    return status;
}

#include "tst_colorpicker.moc"
