/*
 * Drives the colouring panel through its child widgets and checks what arrives in the open
 * document's preset, in its images and in the usage reports. init() builds a new panel and
 * redirects the reports into a list, and cleanup() undoes both and closes the documents. A test
 * that needs a photo puts one into a new document before it works the panel, because the brush
 * size and the palette derive from it. Panel, painting and the picking flag meet in the engine
 * singleton, so whatever a test sets there has to be put back before the next one.
 */
#include "testsupport.h"
#include "../engine/enginefixture.h"

#include <QDoubleSpinBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

#include "app/globals.h"
#include "app/usagetracker.h"
#include "gui/colorsheet.h"
#include "gui/colorwidget.h"
#include "panels/coloringwidget.h"
#include "tools/coloringtool.h"

using EngineFixture::closeAllDocuments;
using EngineFixture::openDocument;

namespace {

// Yields a plain bool for QVERIFY, so a failure does not print the two colours; text() serves the
// check that should show them.
bool same(rgb8 a, rgb8 b)
{
    return a == b;
}

// Gives the channels in decimal as "254,71,0", the form used by the rows of hueCells_data().
QByteArray text(rgb8 c)
{
    return QByteArray::number(c.r) + ',' + QByteArray::number(c.g) + ',' + QByteArray::number(c.b);
}

// A view that lets the colouring tool draw its cursor over a grey background.
class CursorView : public QWidget {
public:
    ColoringTool tool;
    // Not owned; the test sets it before the view is first painted.
    Document *document = nullptr;

protected:
    void paintEvent(QPaintEvent *) override
    {
        {
            // The inner braces end this painter before drawUi() runs. The tool is handed the
            // widget itself, and Qt allows a single active painter per paint device, so the tool
            // could not begin its own while this one lives.
            QPainter painter(this);
            painter.fillRect(rect(), QColor(60, 60, 60));
        }
        tool.drawUi(this, document);
    }
};

// Walks the size of a, so b must be at least as large. pixel() converts to QRgb, which lets the
// two images differ in format.
int changedPixels(const QImage &a, const QImage &b)
{
    // A comparison adds 0 or 1, so n is the number of differing positions and not a measure of how
    // far the colours lie apart.
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

class TestColoringWidget : public QObject {
    Q_OBJECT

    ColoringWidget *panel = nullptr;
    // One entry per usage report, in order of arrival, so last() is the newest. The sink installed
    // by init() fills it.
    QVector<QStringList> reports;

    // Looks a widget up by the object name it has in the form. The result is null when name or
    // type does not match, and most callers use it unchecked, so renaming a widget in the form
    // means renaming it here too.
    template <class T>
    T *child(const char *name)
    {
        return panel->findChild<T *>(QLatin1String(name));
    }
    // The size pair shows one value in two scales: the slider counts tenths of the spin box, so
    // 500 there is 50.0 here.
    QDoubleSpinBox *sizeSpin() { return child<QDoubleSpinBox>("sizeSpinBox"); }
    QSlider *sizeSlider() { return child<QSlider>("sizeSlider"); }
    ColorWidget *editor() { return child<ColorWidget>("toneColor"); }
    ColorSheet *sheet() { return child<ColorSheet>("colorSheet"); }

    // Swaps the images of a newly opened document for the given one, without going through a file.
    // copy() gives originImg a buffer of its own, so painting into mainImg cannot reach it. The
    // document is left open for cleanup() to close.
    Document *photo(const QImage &image)
    {
        Document *doc = openDocument();
        doc->preset.mainImg = image;
        doc->preset.originImg = image.copy();
        return doc;
    }

private slots:
    void init()
    {
        // A global scale factor; fixing it keeps the layout, and with it the click positions,
        // independent of the display.
        dpiFactor = 1.0f;
        panel = new ColoringWidget;
        panel->resize(345, 760);
        reports.clear();
        // Installed after the list is emptied, so a test sees its own reports and none from the
        // one before. The lambda captures this, which is why cleanup() takes it out again.
        UsageTracker::setSink([this](const QStringList &texts) { reports.append(texts); });
    }

    void cleanup()
    {
        // The sink goes first so that tearing down the panel and the documents adds no reports;
        // the panel goes before the documents it works on.
        UsageTracker::setSink(nullptr);
        delete panel;
        panel = nullptr;
        closeAllDocuments();
        // The flag lives in the engine singleton. QTest runs cleanup() after a failed test too, so
        // a test that stops in the middle of picking does not leave it set for the next one.
        Engine::instance()->pickingColor = false;
    }

    void form()
    {
        // In the spin box's scale this range is 0.1 to 150.0.
        QCOMPARE(sizeSlider()->minimum(), 1);
        QCOMPARE(sizeSlider()->maximum(), 1500);
        QCOMPARE(sizeSlider()->value(), 500);
        QCOMPARE(sizeSpin()->value(), 50.0);
        QCOMPARE(child<QSlider>("featherSlider")->value(), 100);
        QCOMPARE(child<QSlider>("opacitySlider")->value(), 50);
        // Feather and opacity pairs are joined by the form.
        child<QSlider>("opacitySlider")->setValue(70);
        QCOMPARE(child<QSpinBox>("opacitySpinBox")->value(), 70);
        QVERIFY(child<QPushButton>("applyButton"));
        QVERIFY(child<QPushButton>("cPickButton"));
    }

    void brushSizeFollowsThePhoto_data()
    {
        QTest::addColumn<double>("spin");
        QTest::addColumn<float>("size");
        // On the 3000 x 2000 photo both rows come to 2.5 pixels per unit of the spin box: 50.0 x
        // 2.5 = 125 and 10.0 x 2.5 = 25.
        QTest::newRow("50.0") << 50.0 << 125.0f;
        QTest::newRow("10.0") << 10.0 << 25.0f;
    }

    void brushSizeFollowsThePhoto()
    {
        QFETCH(double, spin);
        QFETCH(float, size);
        Document *doc = photo(TestSupport::solidImage(3000, 2000, Qt::gray));
        sizeSpin()->setValue(spin);
        // Runs the update at once, so the checks do not hinge on whether setValue() has already
        // brought it about.
        panel->doInnerValueChanged();
        QCOMPARE(doc->preset.currentRegion.brushPreset.size, size);
        const QImage &mask = doc->preset.currentRegion.mask;
        // The size acts as a radius round one centre pixel: 125 on either side plus the centre
        // makes 251, so the width is always odd.
        QCOMPARE(mask.width(), 2 * int(size) + 1);
        QCOMPARE(mask.format(), QImage::Format_Grayscale8);
    }

    void opacityIsRaisedToTheFourth_data()
    {
        QTest::addColumn<int>("opacity");
        // The grey level expected in the middle of the mask. Half opacity gives 0.5 to the fourth,
        // 0.0625, and 0.0625 x 255 = 15.9 is cut to 15; rounding would give 16 and fail the row.
        QTest::addColumn<int>("centre");
        // 6.25 % and 100 % of 255.
        QTest::newRow("50") << 50 << 15;
        QTest::newRow("100") << 100 << 255;
    }

    void opacityIsRaisedToTheFourth()
    {
        QFETCH(int, opacity);
        QFETCH(int, centre);
        Document *doc = photo(TestSupport::solidImage(300, 200, Qt::gray));
        child<QSlider>("opacitySlider")->setValue(opacity);
        panel->innerValueChanged();
        const QImage &mask = doc->preset.currentRegion.mask;
        // With an odd side of 2n + 1, integer halving gives n, which is exactly the centre pixel.
        QCOMPARE(qGray(mask.pixel(mask.width() / 2, mask.height() / 2)), centre);
        // The preset keeps the slider's percentage; the fourth power goes into the mask alone.
        QCOMPARE(doc->preset.currentRegion.brushPreset.opacity, opacity);
    }

    void greyBrushHasNoHue()
    {
        Document *doc = photo(TestSupport::solidImage(100, 100, Qt::gray));
        editor()->setColor(rgb8{128, 128, 128});
        // -1 marks a colour without a hue, as QColor does for greys. It has to differ from 0,
        // which is the hue of red checked below.
        QCOMPARE(doc->preset.currentRegion.hue.value, -1);
        QCOMPARE(doc->preset.currentRegion.saturation.value, 0);
        // No update call is needed here: a colour set in the editor reaches the document's region
        // by itself.
        editor()->setColor(rgb8{255, 0, 0});
        QCOMPARE(doc->preset.currentRegion.hue.value, 0);
        QCOMPARE(doc->preset.currentRegion.saturation.value, 255);
        QVERIFY(same(doc->preset.currentRegion.tonePreset.color, rgb8{255, 0, 0}));
    }

    void hueCells_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("colour");
        // The cells are numbered down each column, index = 2 x column + row, and the hue advances
        // by 17 degrees per cell. Column 9, row 1 is index 19, and 19 x 17 = 323. For hue 17 the
        // green channel is 254 x 17 / 60 = 71.97, cut to 71.
        QTest::newRow("hue 0") << 0 << 0 << QByteArray("254,0,0");
        QTest::newRow("hue 17") << 0 << 1 << QByteArray("254,71,0");
        QTest::newRow("hue 323") << 9 << 1 << QByteArray("254,0,156");
    }

    void hueCells()
    {
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(QByteArray, colour);
        // A null image has no colours to offer, so the palette falls back to the fixed row of
        // hues.
        panel->fillPalette(QImage());
        QCOMPARE(sheet()->columns(), 10);
        QCOMPARE(sheet()->rows(), 2);
        QCOMPARE(text(sheet()->cellColor(column, row)), colour);
    }

    void pureRedKey()
    {
        const paletteKey key = ColoringWidget::pixelKey(255, 0, 0);
        // Lightness is the mean of the largest and smallest channel, 255 / 2, cut to 127. The top
        // saturation in the key is 254, the same value as the strongest channel of the hue cells.
        QCOMPARE(key.hue, 0);
        QCOMPARE(key.saturation, 254);
        QCOMPARE(key.lightness, 127);
        QCOMPARE(ColoringWidget::pixelKey(0, 0, 255).hue, 240);
        // In a key a grey has hue 0, unlike the region's hue in greyBrushHasNoHue(), where it is
        // -1. Only the saturation tells a grey key from a red one.
        QCOMPARE(ColoringWidget::pixelKey(100, 100, 100).hue, 0);
    }

    void flatPhotoFillsEveryCell()
    {
        const QColor flat(40, 120, 200);
        Document *doc = photo(TestSupport::solidImage(640, 480, flat));
        // Builds the palette from the open photo and also gives the brush a colour out of it, as
        // the last two checks show.
        panel->activate();
        // One colour in the photo means one entry to choose from, so it has to be repeated until
        // the grid is full.
        const rgb8 first = sheet()->cellColor(0, 0);
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 2; ++j)
                QVERIFY(same(sheet()->cellColor(i, j), first));
        // Close to the photo's colour (the key keeps whole degrees and levels).
        QVERIFY(std::abs(first.r - 40) <= 2 && std::abs(first.g - 120) <= 2 && std::abs(first.b - 200) <= 2);
        // Since the cells are equal, this shows that the brush starts with a palette colour, but
        // not from which cell it comes.
        QVERIFY(same(panel->brushColor, first));
        QVERIFY(same(doc->preset.currentRegion.tonePreset.color, first));
    }

    void manyColoursAreSpreadByHue()
    {
        // One column per degree of hue at full saturation, so the palette has far more colours
        // than cells and must choose among them.
        QImage rainbow(360, 10, QImage::Format_RGB888);
        for (int x = 0; x < 360; ++x)
            for (int y = 0; y < 10; ++y)
                rainbow.setPixelColor(x, y, QColor::fromHsv(x, 255, 255));
        photo(rainbow);
        panel->fillPalette(rainbow);
        // Starts below hue 0 so that the first cell passes whatever its hue.
        int previousHue = -1;
        for (int i = 0; i < 10; ++i) {
            // Rows run inside columns, because the palette is ordered down each column first.
            for (int j = 0; j < 2; ++j) {
                const rgb8 c = sheet()->cellColor(i, j);
                const int hue = QColor(c.r, c.g, c.b).hslHue();
                // Two degrees of slack, as the hue is computed back from whole-number channels and
                // may fall slightly short of the one before.
                QVERIFY2(hue >= previousHue - 2, qPrintable(QStringLiteral("%1 after %2").arg(hue).arg(previousHue)));
                previousHue = hue;
            }
        }
        // Rules out a palette that is in order but stops early, for instance one filled with reds
        // and yellows only.
        QVERIFY(previousHue > 300);
    }

    void sizePairAndWheel()
    {
        photo(TestSupport::solidImage(400, 300, Qt::gray));
        sizeSpin()->setValue(0.7);
        QCOMPARE(sizeSlider()->value(), 7);
        // One wheel step is 10 slider units: 7 + 3 x 10 = 37, or 3.7 in the spin box.
        panel->changeSize(3);
        QCOMPARE(sizeSlider()->value(), 37);
        QCOMPARE(sizeSpin()->value(), 3.7);
        panel->changeSize(-3);
        // The first step back gives 7; the second would give -23 and is held at the slider's
        // minimum of 1.
        panel->changeSize(-3);
        QCOMPARE(sizeSlider()->value(), 1);
        sizeSlider()->setValue(1234);
        QCOMPARE(sizeSpin()->value(), 123.4);
    }

    void escapeWhilePickingRestoresTheEditorsColour()
    {
        Document *doc = photo(TestSupport::solidImage(100, 100, Qt::gray));
        editor()->setColor(rgb8{200, 30, 30});
        panel->show();
        // Starting the pick sets both the panel's own flag and the engine's, and remembers the
        // editor's colour for a cancelled pick.
        panel->pickScreenColor();
        QVERIFY(panel->picking);
        QVERIFY(Engine::instance()->pickingColor);
        // The live preview takes whatever is under the cursor.
        QTest::mouseMove(panel, QPoint(5, 5));
        // Sent straight to the panel as well, so its handler has run by the next line whether or
        // not the platform delivers the pointer move. The Escape key below goes the same way and
        // needs no keyboard focus.
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &move);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &escape);
        QVERIFY(!panel->picking);
        QVERIFY(!Engine::instance()->pickingColor);
        // The colour is held in three places, the panel, the editor and the document's region, and
        // the preview may have changed any of them, so each is checked.
        QVERIFY(same(panel->brushColor, rgb8{200, 30, 30}));
        QVERIFY(same(editor()->color(), rgb8{200, 30, 30}));
        QVERIFY(same(doc->preset.currentRegion.tonePreset.color, rgb8{200, 30, 30}));
    }

    void altReleaseTakesTheOldColourBack()
    {
        photo(TestSupport::solidImage(100, 100, Qt::gray));
        editor()->setColor(rgb8{10, 200, 10});
        panel->show();
        panel->pickScreenColor();
        // Changes the colour in the middle of the pick, so there is something for the old colour
        // to replace.
        editor()->setColor(rgb8{1, 2, 3});
        panel->endColorPickingWithOldColor();
        QVERIFY(!panel->picking);
        QVERIFY(same(panel->brushColor, rgb8{10, 200, 10}));
        // Not picking: nothing happens.
        editor()->setColor(rgb8{1, 2, 3});
        panel->endColorPickingWithOldColor();
        // Without the check for a running pick, the colour remembered from the first one, {10,
        // 200, 10}, would come back here.
        QVERIFY(same(panel->brushColor, rgb8{1, 2, 3}));
    }

    void paletteCellPaintsAndCancelRestores()
    {
        // The hue is x / 4, so the photo covers hues 0 to 89, a quarter of the circle.
        QImage rainbow(360, 150, QImage::Format_RGB888);
        for (int x = 0; x < 360; ++x)
            for (int y = 0; y < 150; ++y)
                rainbow.setPixelColor(x, y, QColor::fromHsv(x / 4, 200, 200));
        Document *doc = photo(rainbow);
        panel->activate();
        // Taken after activate() and before any paint, as the state that Cancel has to bring back.
        const QImage before = doc->preset.mainImg.copy();
        QSignalSpy complete(panel, &ColoringWidget::completeButtonClicked);
        // A click on the last palette cell picks its colour.
        panel->show();
        // The cell rectangles and the click need a panel that has been laid out and is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        const QRectF cell = sheet()->cellRect(9, 1);
        QTest::mouseClick(sheet(), Qt::LeftButton, Qt::NoModifier, cell.center().toPoint());
        const rgb8 chosen = sheet()->cellColor(9, 1);
        QVERIFY(same(panel->brushColor, chosen));
        // Full opacity puts 255 in the middle of the mask, so the dab is certain to show at its
        // centre.
        child<QSlider>("opacitySlider")->setValue(100);
        // Column 100 has hue 25, while the chosen cell sits at the far end of the palette's hue
        // order, so the paint differs from what lies beneath.
        Engine::instance()->paintColoring(QPoint(100, 75));
        QVERIFY(doc->preset.mainImg.pixel(100, 75) != before.pixel(100, 75));

        QTest::mouseClick(child<QPushButton>("cancelButton"), Qt::LeftButton);
        QCOMPARE(complete.size(), 1);
        QCOMPARE(changedPixels(doc->preset.mainImg, before), 0);
        // The paint lives in the images, which the report's comparison leaves out.
        QVERIFY(!reports.isEmpty());
        // The first two texts of a report name the tool and the outcome; the comparison stops
        // there.
        QCOMPARE(reports.last().mid(0, 2), QStringList({"Coloring", "No_Changed"}));
    }

    void resetAllKeepsTheToolOpen()
    {
        Document *doc = photo(TestSupport::solidImage(200, 150, QColor(120, 120, 120)));
        panel->activate();
        const QImage before = doc->preset.mainImg.copy();
        child<QSlider>("opacitySlider")->setValue(100);
        editor()->setColor(rgb8{255, 0, 0});
        Engine::instance()->paintColoring(QPoint(50, 50));
        QVERIFY(changedPixels(doc->preset.mainImg, before) > 0);
        QSignalSpy complete(panel, &ColoringWidget::completeButtonClicked);
        panel->reset();
        // Reset takes the paint away but does not announce that the tool is done, which Cancel
        // does.
        QCOMPARE(complete.size(), 0);
        QCOMPARE(changedPixels(doc->preset.mainImg, before), 0);
        // The slider keeps the user's setting; only the painted pixels go back.
        QCOMPARE(child<QSlider>("opacitySlider")->value(), 100);
        // The brush still paints after the reset.
        Engine::instance()->paintColoring(QPoint(50, 50));
        QVERIFY(changedPixels(doc->preset.mainImg, before) > 0);
    }

    void applyReportsWhetherAnythingChanged()
    {
        Document *doc = photo(TestSupport::solidImage(200, 150, QColor(120, 120, 120)));
        panel->activate();
        // The images are not compared: the same brush settings count as unchanged.
        panel->savedPreset = doc->preset;
        QSignalSpy complete(panel, &ColoringWidget::completeButtonClicked);
        QTest::mouseClick(child<QPushButton>("applyButton"), Qt::LeftButton);
        QCOMPARE(complete.size(), 1);
        QCOMPARE(reports.last().mid(0, 2), QStringList({"Coloring", "No_Changed"}));
        // The comparison covers settings beyond the brush: a changed exposure alone turns the
        // outcome into "Apply".
        doc->preset.exposure.value = 10;
        QTest::mouseClick(child<QPushButton>("applyButton"), Qt::LeftButton);
        QCOMPARE(complete.size(), 2);
        QCOMPARE(reports.last().mid(0, 2), QStringList({"Coloring", "Apply"}));
    }

    void undoInColouringKeepsTheBrush()
    {
        Document *doc = photo(TestSupport::solidImage(200, 150, QColor(120, 120, 120)));
        Engine *engine = Engine::instance();
        panel->activate();
        // The undo is made with the colouring tool active, the case in which the panel's brush has
        // to outlast the restored snapshot.
        engine->setMode(ToolMode::Coloring);
        engine->addToHistory();
        // Set after the first snapshot, so that snapshot still holds the earlier brush. Undo
        // returns to it, and blue can survive only if the panel writes its brush in again.
        editor()->setColor(rgb8{0, 90, 255});
        doc->preset.exposure.value = 5;
        engine->addToHistory();
        engine->undo();
        // The snapshot's working region is the panel's brush again.
        QVERIFY(same(doc->preset.currentRegion.tonePreset.color, rgb8{0, 90, 255}));
        // The mask must come back along with the colour, or the region would have nothing to paint
        // with.
        QVERIFY(!doc->preset.currentRegion.mask.isNull());
        // The mode belongs to the engine singleton and would otherwise carry over into the next
        // test.
        engine->setMode(ToolMode::ColorCorrection);
    }

    void withoutAPhotoNothingIsWritten()
    {
        closeAllDocuments();
        QSignalSpy complete(panel, &ColoringWidget::completeButtonClicked);
        panel->activate();
        panel->innerValueChanged();
        panel->reset();
        panel->cancel();
        // The one signal comes from cancel(): the panel can be closed without a photo, though
        // there is nothing to restore or to report.
        QCOMPARE(complete.size(), 1);
        QVERIFY(reports.isEmpty());
    }

    void cursorIsHiddenWhilePicking()
    {
        Document *doc = photo(TestSupport::solidImage(200, 150, Qt::gray));
        // At a view scale of 1 a brush of this size fits round the middle of the 120 x 120 view,
        // so its outline falls inside the grabbed picture.
        doc->preset.currentRegion.brushPreset.size = 20;
        doc->viewScale = 1.0f;
        CursorView view;
        view.document = doc;
        view.resize(120, 120);
        // The tool draws its outline only while the view hides the system pointer; the last check
        // shows that an arrow cursor suppresses it.
        view.setCursor(Qt::BlankCursor);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Puts the pointer in the middle of the view, where the outline is expected.
        QCursor::setPos(view.mapToGlobal(QPoint(60, 60)));
        QCoreApplication::processEvents();
        // The view's background without any outline; its grey must stay the same as the one in
        // CursorView::paintEvent().
        const QImage plain = [] {
            QImage image(120, 120, QImage::Format_RGB32);
            image.fill(QColor(60, 60, 60));
            return image;
        }();
        // grab() paints the view afresh, so each grab shows the flags and the cursor as they are
        // at that moment. Converting to RGB32 brings both sides to one format.
        const QImage drawn = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(changedPixels(drawn, plain) > 0);

        // Set directly, without a panel in picking mode, so the check covers the drawing alone.
        Engine::instance()->pickingColor = true;
        const QImage picking = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(changedPixels(picking, plain), 0);
        Engine::instance()->pickingColor = false;

        view.setCursor(Qt::ArrowCursor);
        QCOMPARE(changedPixels(view.grab().toImage().convertToFormat(QImage::Format_RGB32), plain), 0);
    }
};

// The .moc include below it is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
TESSARO_TEST_MAIN(TestColoringWidget)
#include "tst_coloringwidget.moc"
