/*
 * Renders DrawWidget into an off-screen image and checks, pixel by pixel, where its picture,
 * background and caption box land. The picture goes in through setImage() as a pointer with an
 * offset, and public flags select pixmap drawing, scaling and ownership; tests set them before the
 * first paint. The global dpiFactor changes the result in pixmap mode, so it is shared state that
 * has to be reset between tests. Further tests cover the size hint override and which image the
 * widget deletes.
 */
#include "testsupport.h"

#include "app/globals.h"
#include "gui/drawwidget.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Three clearly different colours, so a pixel tells whether it came from the image, from the
// widget's background or from neither.
const QColor kImageColor(200, 30, 40);
const QColor kBackground(0, 0, 255);
const QColor kUnderneath(0, 160, 0);

// Paints `widget` into an image already filled with kUnderneath, so what the widget leaves
// untouched stays visible.
QImage paintWidget(DrawWidget &widget, qreal devicePixelRatio = 1.0)
{
    // The image is sized in device pixels: a 20 x 20 widget at ratio 1.5 needs 30 x 30.
    QImage out(widget.size() * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(devicePixelRatio);
    out.fill(kUnderneath);
    // The empty flags matter: by default render() also draws the window background and the
    // children, which would cover kUnderneath.
    widget.render(&out, QPoint(), QRegion(), QWidget::RenderFlags());
    return out;
}

// Every pixel inside `inside` (clipped to the image) has `in`, every other pixel `out`.
bool splitsAt(const QImage &image, const QRect &inside, QColor in, QColor out, QString *where)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor want = inside.contains(x, y) ? in : out;
            const QColor got = image.pixelColor(x, y);
            // rgb() leaves out alpha and the colour model, so only the visible colour counts. The
            // first mismatch is described in `where` and ends the scan.
            if (got.rgb() != want.rgb()) {
                *where = QStringLiteral("(%1,%2) is %3, expected %4")
                             .arg(x).arg(y).arg(got.name(), want.name());
                return false;
            }
        }
    return true;
}

QImage solid(QSize size) { return TestSupport::solidImage(size.width(), size.height(), kImageColor); }

} // namespace

class TestDrawWidget : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this after each data row, also after a failed one, so a changed dpiFactor does
    // not reach the next test.
    void cleanup() { dpiFactor = 1.0f; }

    void imageLandsAtOffset_data()
    {
        QTest::addColumn<bool>("asPixmap");
        QTest::addColumn<float>("dpi");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QRect>("expected");
        // 6 x 6 image in a 20 x 20 widget.
        QTest::newRow("image at own size") << false << 1.0f << QPoint(5, 4) << QRect(5, 4, 6, 6);
        // Without drawAsPixmap the factor has no effect: offset 3 and size 6 stay as they are.
        QTest::newRow("image offset is logical") << false << 1.5f << QPoint(3, 3) << QRect(3, 3, 6, 6);
        QTest::newRow("pixmap at scale 1") << true << 1.0f << QPoint(3, 3) << QRect(3, 3, 6, 6);
        // Offset and size are both divided by the factor: 3 / 1.5 = 2 and 6 / 1.5 = 4.
        QTest::newRow("pixmap offset in device pixels") << true << 1.5f << QPoint(3, 3) << QRect(2, 2, 4, 4);
        // -3 / 1.5 = -2, so only columns 0 and 1 of the 4 px wide picture remain visible.
        QTest::newRow("pixmap negative offset") << true << 1.5f << QPoint(-3, 0) << QRect(-2, 0, 4, 4);
        // 5 / 2 = 2.5 becomes 3 and 1 / 2 = 0.5 becomes 1, so halves round up here and are not cut
        // off.
        QTest::newRow("pixmap offset rounds") << true << 2.0f << QPoint(5, 1) << QRect(3, 1, 3, 3);
    }

    void imageLandsAtOffset()
    {
        QFETCH(bool, asPixmap);
        QFETCH(float, dpi);
        QFETCH(QPoint, offset);
        QFETCH(QRect, expected);
        dpiFactor = dpi;
        QImage image = solid(QSize(6, 6));
        DrawWidget widget(nullptr);
        widget.resize(20, 20);
        widget.drawAsPixmap = asPixmap;
        widget.setBackgroundColor(kBackground);
        widget.setImage(&image, offset, true);
        // The widget hands back the caller's own pointer and not a copy. The image is declared
        // before the widget and therefore outlives it.
        QCOMPARE(widget.currentImage(), &image);
        QString where;
        QVERIFY2(splitsAt(paintWidget(widget), expected, kImageColor, kBackground, &where),
                 qPrintable(where));
    }

    // On a screen of the same scale each image pixel is one device pixel, offset included.
    void pixmapIsDevicePixelExact()
    {
        dpiFactor = 1.5f;
        QImage image(6, 6, QImage::Format_RGB32);
        // A checkerboard with changing dark squares: any smoothing or shift by part of a pixel
        // would blend neighbours and fail the exact comparison.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(x * 40, y * 40, 0));
        DrawWidget widget(nullptr);
        widget.resize(20, 20);
        widget.drawAsPixmap = true;
        // With false as the last argument the area around the image is left unpainted, which is
        // why kUnderneath is expected there below.
        widget.setImage(&image, QPoint(3, 3), false);
        const QImage out = paintWidget(widget, 1.5);
        QCOMPARE(out.size(), QSize(30, 30));
        // The offset 3 becomes 2 logical pixels and then 2 * 1.5 = 3 device pixels again, so the
        // image covers 3 to 8 in both directions.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                QCOMPARE(QColor(out.pixel(3 + x, 3 + y)), QColor(image.pixel(x, y)));
        QCOMPARE(QColor(out.pixel(2, 3)), kUnderneath);
        QCOMPARE(QColor(out.pixel(9, 9)), kUnderneath);
    }

    void scaling_data()
    {
        QTest::addColumn<bool>("fill");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QRect>("expected");
        // 40 x 40 widget.
        QTest::newRow("no scaling") << false << false << QSize(20, 10) << QPoint() << QRect(0, 0, 20, 10);
        // Fit takes the smaller of the two ratios: min(40 / 20, 40 / 10) = 2 turns 20 x 10 into 40
        // x 20.
        QTest::newRow("fit wide") << false << true << QSize(20, 10) << QPoint() << QRect(0, 0, 40, 20);
        QTest::newRow("fit tall shrinks") << false << true << QSize(50, 100) << QPoint() << QRect(0, 0, 20, 40);
        // Fill takes the larger ratio, 4, which gives 80 x 40; the right half falls outside the
        // widget.
        QTest::newRow("fill covers") << true << false << QSize(20, 10) << QPoint() << QRect(0, 0, 80, 40);
        // With both flags the 80 x 40 result of filling is then fitted, which halves it to 40 x
        // 20.
        QTest::newRow("fill then fit") << true << true << QSize(20, 10) << QPoint() << QRect(0, 0, 40, 20);
        // The offset is not scaled along with the image: 5 stays 5 although the image doubles.
        QTest::newRow("offset after scaling") << false << true << QSize(20, 10) << QPoint(0, 5) << QRect(0, 5, 40, 20);
    }

    void scaling()
    {
        QFETCH(bool, fill);
        QFETCH(bool, fit);
        QFETCH(QSize, imageSize);
        QFETCH(QPoint, offset);
        QFETCH(QRect, expected);
        QImage image = solid(imageSize);
        DrawWidget widget(nullptr);
        widget.resize(40, 40);
        widget.scaleToFill = fill;
        widget.scaleToFit = fit;
        widget.setBackgroundColor(kBackground);
        widget.setImage(&image, offset, true);
        QString where;
        QVERIFY2(splitsAt(paintWidget(widget), expected, kImageColor, kBackground, &where),
                 qPrintable(where));
        QCOMPARE(image.size(), imageSize); // the caller's image is never changed
    }

    void captionBox_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("imageKind"); // 0 no pointer, 1 null image, 2 an image
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QRect>("box");
        // Both corners are inclusive, so the box is 80 x 26. Its right edge follows the widget,
        // width - 10: 99 gives 89, and 60 gives 50 with the left edge at 50 - 79 = -29.
        const QRect box(QPoint(10, 10), QPoint(89, 35));
        QTest::newRow("no image") << 99 << 0 << true << box;
        QTest::newRow("null image") << 99 << 1 << true << box;
        QTest::newRow("over an image") << 99 << 2 << true << box;
        QTest::newRow("narrow widget clips") << 60 << 0 << true << QRect(QPoint(-29, 10), QPoint(50, 35));
        QTest::newRow("hidden") << 99 << 0 << false << QRect();
    }

    void captionBox()
    {
        QFETCH(int, width);
        QFETCH(int, imageKind);
        QFETCH(bool, visible);
        QFETCH(QRect, box);
        QImage nullImage;
        QImage image = TestSupport::solidImage(width, 50, Qt::black);
        DrawWidget widget(nullptr);
        widget.resize(width, 50);
        widget.setBackgroundColor(Qt::black);
        // With no image or a null one, black is still expected around the box even though the last
        // argument is false.
        widget.setImage(imageKind == 0 ? nullptr : imageKind == 1 ? &nullImage : &image, QPoint(), false);
        widget.setBeforeCaptionVisible(visible);
        const QImage out = paintWidget(widget);

        // RGBA (17, 19, 21, 150) over black.
        const QColor boxColor(qRound(17 * 150 / 255.0), qRound(19 * 150 / 255.0), qRound(21 * 150 / 255.0));
        // Allows a difference of 1 per channel for rounding in the alpha blend.
        auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) <= 1 && qAbs(a.green() - b.green()) <= 1
                && qAbs(a.blue() - b.blue()) <= 1;
        };
        int textPixels = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                const QColor got = out.pixelColor(x, y);
                if (!box.contains(x, y)) {
                    QVERIFY2(got == QColor(Qt::black), qPrintable(QStringLiteral("(%1,%2)").arg(x).arg(y)));
                    continue;
                }
                // Corners stay clear of the centred text.
                const bool corner = (x <= box.left() + 2 || x >= box.right() - 2)
                    && (y <= box.top() + 2 || y >= box.bottom() - 2);
                if (corner)
                    QVERIFY2(near(got, boxColor), qPrintable(QStringLiteral("(%1,%2)").arg(x).arg(y)));
                // The box itself has red 10 over black, so a red above 150 can only come from
                // light text.
                if (got.red() > 150)
                    ++textPixels;
            }
        // For the hidden caption `box` is a null rectangle that contains no pixel, so the loop
        // demands pure black everywhere and counts no text.
        QCOMPARE(textPixels > 20, visible);
    }

    void sizeHint_data()
    {
        QTest::addColumn<QSize>("fixed");
        QTest::addColumn<bool>("keepWidth");
        QTest::addColumn<bool>("keepHeight");
        QTest::newRow("unset") << QSize(-1, -1) << true << true;
        QTest::newRow("height only") << QSize(-1, 120) << true << false;
        QTest::newRow("width only") << QSize(70, -1) << false << true;
        // Zero is a real override; it is -1 that leaves a direction to the layout.
        QTest::newRow("both, zero allowed") << QSize(0, 0) << false << false;
    }

    void sizeHint()
    {
        QFETCH(QSize, fixed);
        QFETCH(bool, keepWidth);
        QFETCH(bool, keepHeight);
        DrawWidget widget(nullptr);
        auto *layout = new QVBoxLayout(&widget);
        auto *child = new QLabel(QStringLiteral("sized"), &widget);
        child->setFixedSize(50, 40);
        layout->addWidget(child);
        // Taken before the override, because the layout's own hint, margins included, is what a
        // direction set to -1 must still return.
        const QSize base = widget.sizeHint();
        QVERIFY(base.width() >= 50 && base.height() >= 40);
        widget.setSizeHint(fixed);
        const QSize hint = widget.sizeHint();
        QCOMPARE(hint.width(), keepWidth ? base.width() : fixed.width());
        QCOMPARE(hint.height(), keepHeight ? base.height() : fixed.height());
    }

    // A shallow copy shares pixel data with the heap image, so it tells when that image is gone.
    void ownsOnlyTheLastImage_data()
    {
        QTest::addColumn<bool>("owns");
        QTest::newRow("owns") << true;
        QTest::newRow("borrows") << false;
    }

    void ownsOnlyTheLastImage()
    {
        QFETCH(bool, owns);
        const QImage firstData = solid(QSize(4, 4));
        const QImage lastData = solid(QSize(5, 5));
        auto *first = new QImage(firstData);
        auto *last = new QImage(lastData);
        {
            // The inner scope destroys the widget before the checks, since that is when an owned
            // image is deleted.
            DrawWidget widget(nullptr);
            widget.ownsImage = owns;
            widget.setImage(first, QPoint(), false);
            widget.setImage(last, QPoint(), false);
        }
        QVERIFY(!firstData.isDetached()); // the earlier image is never the widget's to delete
        // isDetached() is true once no other QImage shares the data. It therefore turns true
        // exactly when the widget has deleted `last`.
        QCOMPARE(lastData.isDetached(), owns);
        // Replacing `first` did not delete it, so the test does so in both rows. `last` is freed
        // here only if the widget borrowed it, as a second delete would be an error.
        delete first;
        if (!owns)
            delete last;
    }
};

TESSARO_TEST_MAIN(TestDrawWidget)
#include "tst_drawwidget.moc"
