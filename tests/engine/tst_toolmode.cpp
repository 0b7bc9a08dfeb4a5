/*
 * Checks what ToolMode::traits returns for a mode number. traits_data lays out one row per number
 * with the expected value of each field, and traits looks the number up and compares field by
 * field. Numbers just below and just above the table are asked for too, so the lookup needs a
 * defined answer for them.
 */
#include "testsupport.h"

#include "presets/toolmode.h"

using ToolMode::LocalHistory;

class TestToolMode : public QObject {
    Q_OBJECT
private slots:
    // Every mode's row as the engine, the views, the renderer and the mode bar read it.
    void traits_data()
    {
        // The columns are plain int, float and bool, which QTest can store and print without
        // registering an enum as a metatype. That is why the history values are cast here and
        // again in the comparison.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("history");
        QTest::addColumn<int>("hub");
        QTest::addColumn<float>("fit");
        QTest::addColumn<bool>("ownsView");
        QTest::addColumn<bool>("brush");
        QTest::addColumn<bool>("cutout");
        const int C = int(LocalHistory::Close), O = int(LocalHistory::Open), U = int(LocalHistory::Unchanged);
        const int cc = ToolMode::ColorCorrection, comp = ToolMode::Composition, ret = ToolMode::Retouch,
                  fx = ToolMode::EffectsMenu, dec = ToolMode::Decor;
        struct Row { int mode, history, hub; float fit; bool ownsView, brush, cutout; };
        // Modes are given by number, so a row is tied to the value itself and not to an
        // enumerator. The hub is written as the mode it points to, and -1 goes together with
        // Unchanged, as for 19 and 26.
        const Row rows[] = {
            {0, C, cc, 0, false, false, false},      {1, O, comp, 0.95f, true, false, false},
            {2, O, comp, 0.95f, true, false, false}, {3, O, fx, 0, false, false, false},
            {4, O, comp, 0, false, false, false},    {5, O, comp, 0, false, false, false},
            {6, C, comp, 0, false, false, false},    {7, C, ret, 0, false, false, false},
            {8, O, fx, 0, false, false, false},      {9, O, comp, 0, false, false, false},
            {10, C, fx, 0, false, false, false},     {11, C, dec, 0, false, false, false},
            {12, O, ret, 0, false, false, false},    {13, O, ret, 0, false, true, false},
            {14, O, ret, 0, false, true, false},     {15, O, ret, 0, false, false, false},
            {16, O, ret, 0, false, false, false},    {17, O, ret, 0, false, false, false},
            {18, O, ret, 0, false, false, false},    {19, U, -1, 0, false, false, false},
            {20, O, comp, 0.95f, false, false, true}, {21, O, comp, 0, false, false, false},
            {22, O, ret, 0, false, false, false},    {23, O, comp, 0, false, false, false},
            {24, O, comp, 0, false, false, false},   {25, O, fx, 0, false, false, false},
            {26, U, -1, 0, false, false, false},     {27, O, ret, 0, false, false, false},
            {28, C, dec, 0, false, false, false},    {29, O, ret, 0, false, false, false},
            // Numbers outside the table change nothing.
            {-1, U, -1, 0, false, false, false},     {30, U, -1, 0, false, false, false},
        };
        // Passing through Row gives each value the exact type of its column. The literal 0 for fit
        // becomes a float there; streaming an int into a float column would abort the test.
        for (const Row &r : rows)
            QTest::addRow("mode %d", r.mode) << r.mode << r.history << r.hub << r.fit << r.ownsView << r.brush
                                             << r.cutout;
    }
    void traits()
    {
        QFETCH(int, mode);
        const ToolMode::Traits t = ToolMode::traits(mode);
        // QTEST takes the expected value from the named column of the current row, so only the
        // mode has to be fetched.
        QTEST(int(t.localHistory), "history");
        QTEST(t.hub, "hub");
        QTEST(t.fitFactor, "fit");
        QTEST(t.ownsView, "ownsView");
        QTEST(t.brushOverlay, "brush");
        QTEST(t.cutout, "cutout");
    }
};

TESSARO_TEST_MAIN(TestToolMode)
#include "tst_toolmode.moc"
