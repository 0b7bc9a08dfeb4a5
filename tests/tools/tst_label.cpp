// Text and sticker layers: how they are painted (order, shadow, opacity, sticker sizing, missing
// pictures) and the text tool's mouse handling on the real CPU view through the engine.
#include "testsupport.h"
#include "toolrig.h"
#include "decorfixture.h"
#include "paintrecorder.h"

#include <QPainter>
#include <QSignalSpy>

#include <cmath>

#include "presets/preset.h"
#include "render/labelpainter.h"
#include "tools/label.h"

namespace {

// Filled by collect() while that is the installed Qt message handler. The test that counts
// messages clears it first, so the totals cover its own draws alone.
QStringList messages;
// The handler that collect() stands in for, needed to pass messages on and to be put back
// afterwards. It is still null until the install call has returned, hence the check before it is
// called.
QtMessageHandler previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    messages << text;
    if (previousHandler)
        previousHandler(type, context, text);
}

// Builds a layer with text and no sticker; fields not set here keep the defaults of LabelPreset.
// The alpha of `colour` is dropped because rgb8 takes three channels, so transparency has to be
// set through the opacity fields.
LabelPreset textLayer(const QString &text, QColor colour, float size, QPointF pos)
{
    LabelPreset layer;
    layer.text = text;
    layer.font = QStringLiteral("DejaVu Sans");
    layer.color = rgb8{uchar(colour.red()), uchar(colour.green()), uchar(colour.blue())};
    layer.size = size;
    layer.pos = pos;
    return layer;
}

LabelPreset stickerLayer(const QString &path, QSizeF size, QPointF pos)
{
    LabelPreset layer;
    layer.sticker = path;
    layer.stickerSize = size;
    layer.stickerPos = pos;
    return layer;
}

// With an identity transform and a zero offset a layer position is also a pixel position in the
// result: (100, 100) is the middle of a 200 x 200 image. The black default background leaves every
// channel at 0, so any colour found later was painted by a layer.
QImage render(Preset &preset, QSize size, QColor background = Qt::black)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(background);
    LabelPainter label;
    QPainter painter(&image);
    label.draw(painter, &preset, QTransform(), QPointF(0, 0), QRectF(), false);
    // Ends the painting before the image is handed back; the painter's destructor would run only
    // after the return value has been set.
    painter.end();
    return image;
}

// Centre of the pixels where `channel` of `image` exceeds 60.
QPointF centroid(const QImage &image, int channel)
{
    // Pixels above the threshold count equally, however bright they are: 61 pulls as much as 255.
    // Two such pixels at x = 10 and x = 20 give 15.
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // 0 selects red, 1 green and any other value blue.
            const int v = channel == 0 ? c.red() : channel == 1 ? c.green() : c.blue();
            if (v > 60) {
                sx += x;
                sy += y;
                n += 1;
            }
        }
    // Without a matching pixel the division would be 0 / 0, so a point outside the image is
    // returned instead.
    return n > 0 ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

} // namespace

// The tests share one stage and one Label tool, so a selection or a pressed state left behind
// would reach the next test; cleanup() resets both. Painting tests call LabelPainter directly on
// an image, while tool tests open a photo with photoWithText() and send mouse or key events
// through the view or the router.
class TestLabel : public QObject {
    Q_OBJECT
    DecorStage stage;

    Label *tool() { return TestTools::tools()->label(); }

    // A text layer in the middle of a 1600 x 1200 photo shown at scale 0.5.
    Document *photoWithText(float size = 28)
    {
        // Opening can fail, and the null is passed on; callers check it with QVERIFY before they
        // touch the document.
        Document *doc = stage.openPhoto(1600, 1200);
        if (!doc)
            return nullptr;
        Engine *engine = Engine::instance();
        engine->setMode(ToolMode::Label);
        // At 0.5 the photo takes 800 x 600 on screen, and one pixel of mouse travel is two photo
        // pixels.
        engine->setScale(0.5f);
        LabelPreset layer = textLayer(QStringLiteral("Text"), Qt::white, size, QPointF(800, 600));
        // The list entry and the edited record get the same layer, so the two agree before the
        // tool starts to work on them.
        doc->preset.labelPresets = {layer};
        doc->preset.currentLabel = layer;
        // The overlay paint tells the tool which view shows the photo.
        stage.view->repaint();
        return doc;
    }

private slots:
    void initTestCase()
    {
        stage.setUp();
        // The panel's round trip (updateGui into the controls, readPreset back into the record)
        // is what keeps the record in step with the selected layer.
        connect(tool(), &Label::updateGui, this, [](const LabelPreset &layer) {
            if (Document *doc = Engine::instance()->currentDocument())
                doc->preset.currentLabel = layer;
        });
    }
    void cleanupTestCase() { stage.tearDown(); }
    // QtTest runs this after each test function and data row, failed ones included, so a test that
    // stops in the middle of a drag does not pass its state on.
    void cleanup()
    {
        tool()->resetSelection();
        tool()->pressed = false;
        stage.closePhoto();
        dpiFactor = 1.0f;
    }

    // --- Painting ---

    void emptyListLeavesThePainterAlone()
    {
        // Left unfilled on purpose: the test compares the painter's state, not pixels.
        QImage image(20, 20, QImage::Format_RGB888);
        QPainter painter(&image);
        // Neither value is a painter default, so a draw that reset the transform to identity or
        // the opacity to 1 would be noticed.
        painter.translate(3, 4);
        painter.setOpacity(0.5);
        Preset preset;
        LabelPainter label;
        label.draw(painter, &preset, QTransform(), QPointF(), QRectF(), false);
        QVERIFY(painter.isActive());
        QCOMPARE(painter.transform(), QTransform::fromTranslate(3, 4));
        QCOMPARE(painter.opacity(), 0.5);
    }

    // The text comes first in the list and the sticker second, so painting in plain list order
    // would cover the glyphs with red. The text rendered alone serves as a mask: where it is fully
    // green, the combined image must be pure green too. Antialiased edge pixels are left out, as
    // they blend with black in one image and with red in the other.
    void textIsPaintedAboveStickerWhateverTheListOrder()
    {
        const QString red = stage.picture(QStringLiteral("red.png"), 200, 200, Qt::red);
        Preset preset;
        preset.labelPresets = {textLayer(QStringLiteral("HH"), Qt::green, 60, QPointF(100, 100)),
                               stickerLayer(red, QSizeF(200, 200), QPointF(100, 100))};
        const QImage both = render(preset, QSize(200, 200));
        Preset textOnly;
        textOnly.labelPresets = {preset.labelPresets.first()};
        const QImage text = render(textOnly, QSize(200, 200));
        int glyphPixels = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (text.pixelColor(x, y).green() == 255) {
                    ++glyphPixels;
                    QCOMPARE(both.pixelColor(x, y), QColor(Qt::green));
                }
        // Keeps the test from passing on a loop that compared nothing, for example when no glyph
        // was drawn.
        QVERIFY(glyphPixels > 100);
        // The sticker spans the whole image, so a corner away from the glyphs proves it was
        // painted at all.
        QCOMPARE(both.pixelColor(2, 2), QColor(Qt::red));
    }

    // The shadow offset must not turn with the text. If it did, the quarter turn would change
    // (2.83, 2.83) into (-2.83, 2.83) and the shadow would fall to the lower left.
    void shadowFallsDownRightAtEveryTurn_data()
    {
        QTest::addColumn<float>("angle");
        QTest::newRow("upright") << 0.0f;
        QTest::newRow("quarter turn") << 90.0f;
    }

    void shadowFallsDownRightAtEveryTurn()
    {
        QFETCH(float, angle);
        // px 40 with a shift of 10 % gives 4 px along 135 degrees: (2.83, 2.83). A red shadow
        // on a blue text lets the two be measured apart; a long shift keeps them apart.
        for (const int shift : {10, 100}) {
            LabelPreset layer = textLayer(QStringLiteral("I"), Qt::blue, 40, QPointF(100, 100));
            layer.angle = angle;
            layer.shadowOpacity = 100;
            layer.shadowSoftness = 0;
            layer.shadowShift = shift;
            layer.shadowColor = rgb8{255, 0, 0};
            Preset preset;
            preset.labelPresets = {layer};
            const QImage image = render(preset, QSize(200, 200));
            // `layer` was copied into the list, so the change has to be assigned again. The second
            // render has no shadow and gives the glyph's own position, the reference for both
            // shifts.
            layer.shadowOpacity = 0;
            preset.labelPresets = {layer};
            const QImage plain = render(preset, QSize(200, 200));
            const QPointF text = centroid(plain, 2);
            if (shift == 100) {
                // A shift of 100 % of 40 px is 40 px along the diagonal, or 40 x 0.707 = 28.3 on
                // each axis. That is far enough for the whole shadow to show, so its distance can
                // be measured.
                const QPointF shadow = centroid(image, 0);
                QVERIFY2(std::abs(shadow.x() - text.x() - 28.3) < 3 && std::abs(shadow.y() - text.y() - 28.3) < 3,
                         qPrintable(QStringLiteral("%1,%2").arg(shadow.x() - text.x()).arg(shadow.y() - text.y())));
            } else {
                // Only a sliver of the shadow shows beyond the glyph, below and to the right.
                const QPointF shadow = centroid(image, 0);
                QVERIFY(shadow.x() > text.x() && shadow.y() > text.y());
            }
        }
    }

    // The shadow itself is at full strength, so the layer opacity of 50 % is the one thing that
    // can dim it. White text and red shadow over black should then both peak near 255 / 2 = 128.
    void opacityFadesTextAndShadowTogether()
    {
        LabelPreset layer = textLayer(QStringLiteral("I"), Qt::white, 60, QPointF(100, 100));
        layer.opacity = 50;
        layer.shadowOpacity = 100;
        layer.shadowSoftness = 0;
        // 100 % of 60 px moves the shadow about 42 px right and down, clear of the glyph, so
        // neither colour is mixed with the other.
        layer.shadowShift = 100;
        layer.shadowColor = rgb8{255, 0, 0};
        Preset preset;
        preset.labelPresets = {layer};
        const QImage image = render(preset, QSize(200, 200));
        // Maxima are used because antialiased edges are darker; only fully covered pixels show the
        // real opacity.
        int maxWhite = 0, maxRed = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const QColor c = image.pixelColor(x, y);
                // White contributes green and the red shadow does not, so green tells them apart.
                // Background pixels land in the second branch with red 0 and leave the maximum
                // alone.
                if (c.green() > 0)
                    maxWhite = std::max(maxWhite, c.green());
                else
                    maxRed = std::max(maxRed, c.red());
            }
        QVERIFY2(std::abs(maxWhite - 128) <= 2, qPrintable(QString::number(maxWhite)));
        QVERIFY2(std::abs(maxRed - 128) <= 2, qPrintable(QString::number(maxRed)));
    }

    // The layer asks for 100 x 100 in each row. A 50 x 50 picture is drawn as it is under a
    // painter scale of 100 / 50 = 2. Both 500 x 500 and 300 x 50 arrive already resized to 100 x
    // 100 with scale 1, so one side that is too large is enough for a resize, and the aspect ratio
    // is not kept.
    void stickersAreResizedOrScaledToTheirSize_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("drawnImage");
        QTest::addColumn<qreal>("scaleX");
        QTest::addColumn<qreal>("scaleY");
        QTest::newRow("larger: resized first") << QSize(500, 500) << QSize(100, 100) << 1.0 << 1.0;
        QTest::newRow("smaller: painter scale") << QSize(50, 50) << QSize(50, 50) << 2.0 << 2.0;
        QTest::newRow("wide: stretched square") << QSize(300, 50) << QSize(100, 100) << 1.0 << 1.0;
    }

    void stickersAreResizedOrScaledToTheirSize()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, drawnImage);
        QFETCH(qreal, scaleX);
        QFETCH(qreal, scaleY);
        const QString path = stage.picture(QStringLiteral("s.png"), picture.width(), picture.height());
        Preset preset;
        preset.labelPresets = {stickerLayer(path, QSizeF(100, 100), QPointF(150, 150))};
        // A recording device stands in for an image because the pixels alone would not show
        // whether the picture was resized beforehand or scaled by the painter.
        PaintRecorder device(QSize(300, 300));
        QPainter painter(&device);
        LabelPainter label;
        label.draw(painter, &preset, QTransform(), QPointF(), QRectF(), false);
        painter.end();
        QCOMPARE(device.drawn.size(), 1);
        const PaintRecorder::Drawn &d = device.drawn.first();
        QCOMPARE(d.image, drawnImage);
        QCOMPARE(d.transform.m11(), scaleX);
        QCOMPARE(d.transform.m22(), scaleY);
        // Its centre lands on the layer position.
        const QPointF centre = d.transform.map(d.target.center());
        QVERIFY(std::abs(centre.x() - 150) < 2.5 && std::abs(centre.y() - 150) < 2.5);
    }

    // Three layers drawn twice give 3 x 2 = 6 of each message: a missing picture is looked for
    // again at each draw, and the failure leaves nothing in the cache.
    void missingStickerIsLoggedPerLayerAndDraw()
    {
        Preset preset;
        const QString missing = stage.folder.filePath(QStringLiteral("gone.png"));
        for (int i = 0; i < 3; ++i)
            preset.labelPresets.append(stickerLayer(missing, QSizeF(10, 10), QPointF(5, 5)));
        QImage image(20, 20, QImage::Format_RGB888);
        LabelPainter label;
        messages.clear();
        previousHandler = qInstallMessageHandler(collect);
        for (int draw = 0; draw < 2; ++draw) {
            // Declared inside the loop so that it ends with each pass; an image accepts one active
            // painter at a time.
            QPainter painter(&image);
            label.draw(painter, &preset, QTransform(), QPointF(), QRectF(), false);
        }
        // Put back before the comparisons, since a failing QCOMPARE returns at once and would
        // leave collect() installed for later tests.
        qInstallMessageHandler(previousHandler);
        QCOMPARE(messages.filter(QStringLiteral("not found")).size(), 6);
        QCOMPARE(messages.filter(QStringLiteral("stickers not contain")).size(), 6);
        QVERIFY(label.stickerCache().isEmpty());
    }

    // --- Tool ---

    void dragMovesByMouseTravelOverScale()
    {
        Document *doc = photoWithText();
        QVERIFY(doc);
        const QPoint centre = DecorStage::viewPoint(doc, QPointF(800, 600));
        // 100 px of travel divided by the scale of 0.5 is 200 photo pixels, so x goes from 800 to
        // 1000 and y stays.
        stage.drag(centre, centre + QPoint(100, 0));
        // Nothing selected the layer beforehand; the press itself did.
        QCOMPARE(tool()->selectedIndex, 0);
        QCOMPARE(doc->preset.labelPresets[0].pos, QPointF(1000, 600));
        QVERIFY(!TestTools::router()->isDragging());
    }

    // The size follows the distance from the frame centre. Starting at 28, factor 2 gives 56,
    // factor 100 would give 2800 and is held at the maximum of 800, and factor 0 is held at 1.
    void cornerDragScalesTheText_data()
    {
        QTest::addColumn<float>("factor");
        QTest::addColumn<float>("size");
        QTest::newRow("twice the distance") << 2.0f << 56.0f;
        QTest::newRow("beyond the photo") << 100.0f << 800.0f;
        QTest::newRow("onto the centre") << 0.0f << 1.0f;
    }

    void cornerDragScalesTheText()
    {
        QFETCH(float, factor);
        QFETCH(float, size);
        Label::maxTextSize = 800;
        Document *doc = photoWithText(28);
        QVERIFY(doc);
        Label *label = tool();
        label->selectedIndex = 0;
        const LabelPreset &layer = doc->preset.labelPresets[0];
        const QRectF frame = label->frameRect(layer, doc);
        const QPointF c = label->layerCentre(layer, doc);
        // The frame rectangle is relative to the layer centre, so the centre is added to get a
        // point in the view. Mouse positions are whole pixels, hence the rounding.
        const QPoint corner = ((c + frame.bottomRight()) / dpiFactor).toPoint();
        // Measured from the rounded corner that is really pressed, so the factor is the true ratio
        // of the two distances along the same ray.
        const QPointF out = c + (QPointF(corner) - c) * factor;
        stage.press(corner);
        // Shows that the press caught the corner; a press on the body would move the text instead
        // of scaling it.
        QCOMPARE(label->handle, int(TransformFrame::BottomRight));
        QVERIFY(TestTools::router()->isDragging());
        stage.move(out.toPoint());
        stage.release(out.toPoint());
        QVERIFY2(std::abs(doc->preset.labelPresets[0].size - size) <= size * 0.03f,
                 qPrintable(QString::number(doc->preset.labelPresets[0].size)));
    }

    // The resize state is set by hand with the press point on the frame centre. The starting
    // distance is then practically zero, and a ratio of distances would grow without bound; the
    // size must stay at 28.
    void pressOnTheFrameCentreNeverStoresAnInfiniteSize()
    {
        Document *doc = photoWithText(28);
        QVERIFY(doc);
        Label *label = tool();
        label->selectedIndex = 0;
        label->handle = TransformFrame::TopLeft;
        label->pressed = true;
        label->startSize = 28;
        label->startPos = doc->preset.labelPresets[0].pos;
        label->pressPoint = label->layerCentre(doc->preset.labelPresets[0], doc).toPoint();
        stage.move(DecorStage::viewPoint(doc, QPointF(900, 700)));
        QVERIFY(std::isfinite(doc->preset.labelPresets[0].size));
        QCOMPARE(doc->preset.labelPresets[0].size, 28.0f);
    }

    void rotationWrapsIntoHalfTurns()
    {
        Document *doc = photoWithText(28);
        QVERIFY(doc);
        // Set in the list and in the record, so that both hold the same angle when the handle is
        // pressed.
        doc->preset.labelPresets[0].angle = 170;
        doc->preset.currentLabel.angle = 170;
        Label *label = tool();
        label->selectedIndex = 0;
        const LabelPreset &layer = doc->preset.labelPresets[0];
        const QPointF c = label->layerCentre(layer, doc);
        // The rotate handle sits 27 px beyond the top edge, which points down at 170 degrees.
        const QPointF up = QTransform().rotate(170).map(QPointF(0, label->frameRect(layer, doc).top() - 27));
        const QPoint handle = (c + up).toPoint();
        stage.press(handle);
        QCOMPARE(label->handle, int(TransformFrame::Rotate));
        // A quarter turn clockwise on screen.
        const QPointF turned = QTransform().rotate(90).map(up);
        // Turning the offset keeps its distance from the centre, so the move is a pure rotation.
        // Positive angles are clockwise here because y points down.
        stage.move((c + turned).toPoint());
        stage.release((c + turned).toPoint());
        // 170 + 90 = 260 lies beyond a half turn and is stored as 260 - 360 = -100.
        QVERIFY2(std::abs(doc->preset.labelPresets[0].angle + 100) < 1.0f,
                 qPrintable(QString::number(doc->preset.labelPresets[0].angle)));
    }

    // The text has index 0 and the sticker index 1. The sticker covers 500 to 1100 by 300 to 900,
    // so both layers lie under the centre and the text must win, as it does in painting; at (600,
    // 400) only the sticker is hit.
    void textOverStickerIsPickedFirst()
    {
        Document *doc = photoWithText(80);
        QVERIFY(doc);
        const QString red = stage.picture(QStringLiteral("red.png"), 50, 50);
        doc->preset.labelPresets.append(stickerLayer(red, QSizeF(600, 600), QPointF(800, 600)));
        const QPoint centre = DecorStage::viewPoint(doc, QPointF(800, 600));
        QCOMPARE(tool()->labelAt(centre, true), 0);
        // Away from the text, inside the sticker.
        QCOMPARE(tool()->labelAt(DecorStage::viewPoint(doc, QPointF(600, 400)), true), 1);
    }

    void addedStickerFillsAQuarterOfTheView()
    {
        Document *doc = photoWithText();
        QVERIFY(doc);
        // Emptied so that the new sticker is the sole layer and must get index 0.
        doc->preset.labelPresets.clear();
        // An 800 x 600 visible area at scale 0.5.
        doc->viewScale = 0.5f;
        doc->mainVisibleRect = QRectF(0, 0, 800, 600);
        doc->mainTransform = QTransform::fromScale(0.5, 0.5);
        // addSticker() takes no arguments; the picture is handed over through the edited record.
        // At 1000 x 500 it is twice as wide as high, and the expected 400 x 200 keeps that ratio.
        doc->preset.currentLabel.sticker = stage.picture(QStringLiteral("wide.png"), 1000, 500);
        QSignalSpy stickerMode(tool(), &Label::stickerMode);
        tool()->addSticker();
        QCOMPARE(doc->preset.labelPresets.size(), 1);
        QCOMPARE(doc->preset.labelPresets[0].stickerSize, QSizeF(400, 200));
        QCOMPARE(tool()->selectedIndex, 0);
        QCOMPARE(stickerMode.count(), 1);
    }

    // Without a selection the key leaves the list alone and emits checkLabelButtons once, but not
    // setEnableControl.
    void deleteWithNothingSelectedOnlyAsksForTheButtons()
    {
        Document *doc = photoWithText();
        QVERIFY(doc);
        QSignalSpy buttons(tool(), &Label::checkLabelButtons);
        QSignalSpy enable(tool(), &Label::setEnableControl);
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        TestTools::router()->keyPressEvent(&del);
        QCOMPARE(doc->preset.labelPresets.size(), 1);
        QCOMPARE(buttons.count(), 1);
        QCOMPARE(enable.count(), 0);

        // The same key with a layer selected removes it and returns the index to -1, so no stale
        // index points into the shortened list.
        tool()->selectedIndex = 0;
        TestTools::router()->keyPressEvent(&del);
        QVERIFY(doc->preset.labelPresets.isEmpty());
        QCOMPARE(tool()->selectedIndex, -1);
    }

    void doubleClickOnATextOpensTheTextTool()
    {
        Document *doc = photoWithText(60);
        QVERIFY(doc);
        Engine *engine = Engine::instance();
        // Leaves the text mode that photoWithText() switched on, so the double click has to ask
        // for it through toolRequested.
        engine->setMode(ToolMode::ColorCorrection);
        QSignalSpy opened(engine, &Engine::toolRequested);
        const QPoint centre = DecorStage::viewPoint(doc, QPointF(800, 600));
        QTest::mouseDClick(stage.view, Qt::LeftButton, Qt::NoModifier, centre);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().at(0).toInt(), int(ToolMode::Label));
        QCOMPARE(tool()->selectedIndex, 0);
        tool()->pressed = false;
    }
};

TESSARO_TEST_MAIN(TestLabel)
#include "tst_label.moc"
