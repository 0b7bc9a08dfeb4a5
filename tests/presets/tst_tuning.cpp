/*
 * Pins the start values of the parameters in the Tuning namespace and checks that a reset brings
 * them back. The data function reads each value while it builds its table, and the test function
 * then compares that snapshot with the expected constant. The parameters are shared globals and Qt
 * Test runs the slots in the order they are declared, so the table is filled before the last test
 * writes to them.
 */
#include "testsupport.h"

#include "app/tuning.h"

class TestTuning : public QObject {
    Q_OBJECT
private slots:
    void initialValues_data()
    {
        QTest::addColumn<QVariant>("actual");
        QTest::addColumn<QVariant>("expected");
        // Both values travel as QVariant, so one table can hold int, float, double and bool
        // parameters. The type of the expected literal counts as well: 1.0f makes a float variant,
        // 50 an int one.
        const auto row = [](const char *name, const QVariant &actual, const QVariant &expected) {
            QTest::newRow(name) << actual << expected;
        };
        using namespace Tuning;
        row("tonesHighlightsPower", tonesHighlightsPower.load(), 1.0f);
        row("tonesBlacksPower", tonesBlacksPower.load(), 1.0f);
        row("tonesHighlightsShift", tonesHighlightsShift.load(), 50);
        row("tonesShadowsShift", tonesShadowsShift.load(), 20);
        row("tonesWhitesShift", tonesWhitesShift.load(), 20);
        row("tonesBlacksShift", tonesBlacksShift.load(), 50);
        row("wbTintPower", wbTintPower.load(), 0.5f);
        row("whiteBalanceRange", whiteBalanceRange.load(), 0.35f);
        row("colorBalanceRange", colorBalanceRange.load(), 50.0f);
        row("exposurePower", exposurePower.load(), 0.33f);
        row("exposureShift", exposureShift.load(), 117);
        row("contrastShift", contrastShift.load(), 230);
        row("autoHdrBlur", autoHdrBlur.load(), 30);
        row("autoHdrShift", autoHdrShift.load(), 60);
        row("autoSkyCoefficient", autoSkyCoefficient.load(), 50);
        row("autoSkyColorBlur", autoSkyColorBlur.load(), 0);
        row("autoSkyMaskBlur", autoSkyMaskBlur.load(), 0);
        row("partExpRadius", partExpRadius.load(), 0.0f);
        row("showEyesShadowMask", showEyesShadowMask.load(), false);
        row("skinBlurRadius", skinBlurRadius.load(), 17);
        row("highPassRadius", highPassRadius.load(), 11);
        row("faceMaskH", faceMaskH.load(), 30);
        row("scaleEyesMask", scaleEyesMask.load(), 139);
        row("sizeBrowsMask", sizeBrowsMask.load(), 6);
        row("scaleFaceMask", scaleFaceMask.load(), 97);
        row("scaleUnderNoseMask", scaleUnderNoseMask.load(), 137);
        row("wrinklesStrength", wrinklesStrength.load(), 3.0f);
        row("wrinklesImageBlurRadius", wrinklesImageBlurRadius.load(), 19);
        row("wrinklesMaskContrastPoint", wrinklesMaskContrastPoint.load(), 28);
        row("restoreScratchesMask", restoreScratchesMask.load(), 512);
        row("restoreMaxImageSize", restoreMaxImageSize.load(), 1024);
        // A double literal, unlike the float rows: 0.0014f would make a float variant and fail the
        // type check.
        row("busyProgressRate", busyProgressRate.load(), 0.0014);
        // The start order is the identity, step i holding i. The index goes into the row name, so
        // a failure names its step, such as "autoCorrectOrder 3".
        for (int i = 0; i < AutoCorrectSteps; ++i)
            row(qPrintable(QStringLiteral("autoCorrectOrder %1").arg(i)), autoCorrectOrder[i].load(), i);
        row("facePlasticK 4", facePlasticK[4].load(), 0.0f);
        row("eyePlasticK 5", eyePlasticK[5].load(), 0.0f);
    }
    void initialValues()
    {
        QFETCH(QVariant, actual);
        QFETCH(QVariant, expected);
        // The types are compared first because QVariant converts between numeric types when it
        // compares: int 50 equals float 50.0f, so a parameter that changed its type would pass the
        // value check alone.
        QCOMPARE(actual.userType(), expected.userType());
        QCOMPARE(actual, expected);
    }

    void restoreInitialValues()
    {
        // Steps 0 and 3 trade places, so the reset has to put each index back into its own slot.
        Tuning::autoCorrectOrder[0] = 3;
        Tuning::autoCorrectOrder[3] = 0;
        Tuning::facePlasticK[4] = 0.13f;
        Tuning::showFrame = true;
        Tuning::exposureShift = 5;
        Tuning::busyProgressRate = 0.5;
        Tuning::wrinklesStrength = 2.0f;

        Tuning::restoreInitialValues();
        QCOMPARE(Tuning::autoCorrectOrder[0].load(), 0);
        QCOMPARE(Tuning::autoCorrectOrder[3].load(), 3);
        QCOMPARE(Tuning::facePlasticK[4].load(), 0.0f);
        QCOMPARE(Tuning::showFrame.load(), false);
        QCOMPARE(Tuning::exposureShift.load(), 117);
        QCOMPARE(Tuning::busyProgressRate.load(), 0.0014);
        QCOMPARE(Tuning::wrinklesStrength.load(), 3.0f);
    }
};

TESSARO_TEST_MAIN(TestTuning)
#include "tst_tuning.moc"
