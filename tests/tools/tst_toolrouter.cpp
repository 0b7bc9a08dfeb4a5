/*
 * Checks tool routing from two sides. First a recording tool is set as the override for one mode
 * at a time, and mouse, key and overlay calls are sent through the router to see which of them
 * arrive. Then a real tool set is given to the router, and the tool it returns for a mode is
 * compared with the set's own. The engine is shared by both, so its mode, panning flag and open
 * documents have to be put back between runs.
 */
#include "testsupport.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "../engine/enginefixture.h"
#include "engine/engine.h"
#include "presets/toolmode.h"
#include "tools/canvastool.h"
#include "tools/clipart.h"
#include "tools/coloringtool.h"
#include "tools/crop.h"
#include "tools/facepicker.h"
#include "tools/fgextracttool.h"
#include "tools/geometry.h"
#include "tools/graduated.h"
#include "tools/label.h"
#include "tools/patch.h"
#include "tools/radialgradient.h"
#include "tools/redeyestool.h"
#include "tools/spotremoval.h"
#include "tools/sunrays.h"
#include "tools/toolrouter.h"
#include "tools/toolset.h"

namespace {

// Writes down which of its handlers the router called.
class RecordingTool : public CanvasTool {
public:
    // Each handler adds one letter, so the string shows the order and number of calls as well as
    // their kind; "pmro" means the key press never arrived.
    void mousePressEvent(QMouseEvent *, Document *) override { calls += 'p'; }
    void mouseMoveEvent(QMouseEvent *, Document *) override { calls += 'm'; }
    void mouseReleaseEvent(QMouseEvent *, Document *) override { calls += 'r'; }
    void keyPressEvent(QKeyEvent *, Document *) override { calls += 'k'; }
    void drawUi(QWidget *, Document *) override { calls += 'o'; }
    QString calls;
};

} // namespace

// The views' input reaches the current mode's tool through one table.
class TestToolRouter : public QObject {
    Q_OBJECT

    Engine *engine() { return Engine::instance(); }

private slots:
    void cleanup()
    {
        // The engine outlives the test, so the mode a data row chose would otherwise carry over
        // into the next one.
        engine()->setMode(ToolMode::ColorCorrection);
        EngineFixture::closeAllDocuments();
    }

    // What each mode's tool receives: press, move, release, key, overlay.
    void routeOfEachMode_data()
    {
        // The column names and types must match the QFETCH lines of the test. The casts to int in
        // the rows are needed because Qt Test checks the type of each value against its column.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("calls");
        QTest::newRow("crop") << int(ToolMode::Crop) << "pmro";
        // A missing letter is checked as strictly as a present one: this tool draws its overlay
        // but must get no mouse or key input.
        QTest::newRow("geometry") << int(ToolMode::Geometry) << "o";
        QTest::newRow("text") << int(ToolMode::Label) << "pmrko";
        QTest::newRow("clipart") << int(ToolMode::Clipart) << "pmrko";
        QTest::newRow("spot removal") << int(ToolMode::SpotRemoval) << "pmrko";
        QTest::newRow("healing") << int(ToolMode::HealingBrush) << "pmrko";
        QTest::newRow("adjustment brush") << int(ToolMode::AdjustmentBrush) << "pmrko";
        QTest::newRow("graduated") << int(ToolMode::GraduatedFilter) << "pmrko";
        QTest::newRow("radial") << int(ToolMode::RadialFilter) << "pmrko";
        QTest::newRow("red eyes") << int(ToolMode::RedEyes) << "pmrko";
        QTest::newRow("cut-out") << int(ToolMode::FgExtract) << "pmrko";
        QTest::newRow("portrait") << int(ToolMode::Glamour) << "pmro";
        QTest::newRow("face reshape") << int(ToolMode::FacePlastic) << "pmro";
        QTest::newRow("patch") << int(ToolMode::Patch) << "pmro";
        QTest::newRow("colouring") << int(ToolMode::Coloring) << "pmro";
        QTest::newRow("sun rays") << int(ToolMode::Sunrays) << "pmro";
        // The recording tool is registered for these modes too, so an empty string means the
        // router holds everything back.
        QTest::newRow("grain") << int(ToolMode::Grain) << "";
        QTest::newRow("effects") << int(ToolMode::Effects) << "";
        QTest::newRow("lut") << int(ToolMode::Lut) << "";
    }
    void routeOfEachMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, calls);
        EngineFixture::openDocument();
        // With no tool set, the override below is the only tool the router can reach.
        ToolRouter router(engine(), nullptr);
        RecordingTool tool;
        router.setCanvasTool(mode, &tool);
        engine()->setMode(mode);

        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, QPointF(6, 6), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(6, 6), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QWidget view;
        // The events go directly into the router and the widget is never shown, so nothing but
        // these five calls can add letters.
        router.mousePressEvent(&press);
        router.mouseMoveEvent(&move);
        router.mouseReleaseEvent(&release);
        router.keyPressEvent(&key);
        router.drawOverlay(&view);
        QCOMPARE(tool.calls, calls);

        // Nothing reaches a tool while the view pans or without a photo.
        tool.calls.clear();
        engine()->panning = true;
        router.mousePressEvent(&press);
        router.keyPressEvent(&key);
        // Must be reset before the next step, or the silence there could come from panning rather
        // than from the closed document. It would also leak into the following rows.
        engine()->panning = false;
        EngineFixture::closeAllDocuments();
        router.mousePressEvent(&press);
        router.drawOverlay(&view);
        QCOMPARE(tool.calls, QString());
    }

    // Without an override each mode routes to its own tool of the set.
    void modesRouteToTheirTools()
    {
        // Declared before the router that points to it, so it is destroyed after it.
        ToolSet tools(engine());
        ToolRouter router(engine(), &tools);
        // The two portrait modes, Glamour and FacePlastic, share one face picker; the other rows
        // each name a different accessor.
        const QVector<QPair<int, CanvasTool *>> table = {
            {ToolMode::Crop, tools.cropTool()},
            {ToolMode::Geometry, tools.geometryTool()},
            {ToolMode::Label, tools.label()},
            {ToolMode::SpotRemoval, tools.spotRemoval()},
            {ToolMode::HealingBrush, tools.healingBrush()},
            {ToolMode::AdjustmentBrush, tools.adjustmentBrush()},
            {ToolMode::GraduatedFilter, tools.graduated()},
            {ToolMode::RadialFilter, tools.radialGradient()},
            {ToolMode::Glamour, tools.facePicker()},
            {ToolMode::FacePlastic, tools.facePicker()},
            {ToolMode::RedEyes, tools.redEyesTool()},
            {ToolMode::FgExtract, tools.fgExtract()},
            {ToolMode::Clipart, tools.clipart()},
            {ToolMode::Sunrays, tools.sunrays()},
            {ToolMode::Patch, tools.patch()},
            {ToolMode::Coloring, tools.coloringTool()},
        };
        for (const auto &row : table) {
            // Checked first because a null entry would compare equal to a router that finds no
            // tool.
            QVERIFY(row.second);
            QCOMPARE(router.canvasTool(row.first), row.second);
        }
        // Null is also required for -1 and Count, so a caller may pass such a value and test the
        // result. The casts give the braced list the single type the loop needs.
        for (int mode : {int(ToolMode::ColorCorrection), int(ToolMode::Denoise), int(ToolMode::Lut),
                         -1, int(ToolMode::Count)})
            QVERIFY(!router.canvasTool(mode));
    }
};

TESSARO_TEST_MAIN(TestToolRouter)
#include "tst_toolrouter.moc"
