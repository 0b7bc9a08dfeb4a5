/*
 * Checks the dark style sheet and the pictures it names. Addresses are pulled out of the sheet
 * texts by a pattern and each is loaded as an image, so a missing resource fails under its own
 * path. A separate table pins the pixel sizes of chosen pictures, and one test applies the look to
 * a real button and listens for parse warnings.
 */
#include "testsupport.h"

#include "guitest.h"
#include "gui/effectsslider.h"
#include "gui/slider.h"
#include "gui/stylebuttons.h"

#include <QRegularExpression>

namespace {
QStringList urlsIn(const QString &sheet)
{
    QStringList urls;
    // Captures everything between the parentheses, quotation marks included, so a quoted address
    // would fail the later check for a leading ":/".
    QRegularExpression url(QStringLiteral("url\\(([^)]+)\\)"));
    auto it = url.globalMatch(sheet);
    while (it.hasNext())
        urls << it.next().captured(1).trimmed();
    urls.removeDuplicates();
    return urls;
}
} // namespace

// The kit's pictures are resources: every address the sheets name must resolve, at the sizes the
// controls are laid out with.
class TestStyleSheet : public QObject {
    Q_OBJECT
private slots:
    void darkSheetParses()
    {
        const QString sheet = GuiTest::darkStyleSheet();
        QVERIFY(sheet.size() > 1000);
        // Must exist before the look is applied: Qt reports a sheet it cannot parse as a warning
        // message, not as a return value.
        TestSupport::MessageCatcher catcher;
        GuiTest::useDarkLook();
        AlterColorButton button;
        button.show();
        button.grab();
        QVERIFY2(!catcher.contains(QStringLiteral("Could not parse")), qPrintable(catcher.messages().join('\n')));
    }

    void everyPictureResolves()
    {
        QStringList urls = urlsIn(GuiTest::darkStyleSheet());
        EffectsSlider bar;
        urls << urlsIn(bar.styleSheet());
        // styleSheet() gives only the text set on that one widget, so the children are searched as
        // well.
        for (QWidget *child : bar.findChildren<QWidget *>())
            urls << urlsIn(child->styleSheet());
        urls.removeDuplicates();
        // Without this floor an empty list would let the loop below pass without checking a
        // picture.
        QVERIFY(urls.size() > 50);
        for (const QString &url : urls) {
            QVERIFY2(url.startsWith(QLatin1String(":/")), qPrintable(url));
            QVERIFY2(!QImage(url).isNull(), qPrintable(url));
        }
    }

    void pictureSizes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        const QString dark = QStringLiteral(":/styles/dark/resources/styles/dark/");
        QTest::newRow("slider handle") << dark + "sliderHandleNormal.png" << QSize(25, 25);
        QTest::newRow("slider handle, hover") << dark + "sliderHandleHover.png" << QSize(25, 25);
        QTest::newRow("switch") << dark + "switcherOn.png" << QSize(35, 30);
        QTest::newRow("spin up") << dark + "spinboxUpNormal.png" << QSize(22, 14);
        QTest::newRow("spin down") << dark + "spinboxDownHover.png" << QSize(22, 13);
        QTest::newRow("strength handle") << dark + "effectsSliderHandle.png" << QSize(18, 18);
        QTest::newRow("strength close") << dark + "effectsSliderBtnPressed.png" << QSize(18, 18);
        QTest::newRow("strength background") << dark + "effectsSliderBg.png" << QSize(37, 37);
        QTest::newRow("header arrow") << ":/resources/icons/24/ic_chevron_left_white_24dp.png" << QSize(24, 24);
        QTest::newRow("header help") << ":/resources/icons/24/ic_help_outline_white_24dp.png" << QSize(24, 24);
        QTest::newRow("tool header, double slash") << "://resources/toolHeaderIntrument.png" << QSize(328, 69);
        QTest::newRow("tool header") << ":/resources/toolHeaderText.png" << QSize(328, 69);
    }

    void pictureSizes()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage image(path);
        // Comes before the size check so that a picture that fails to load is reported by its
        // path.
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), size);
        QVERIFY(image.hasAlphaChannel());
    }
};

TESSARO_TEST_MAIN(TestStyleSheet)
#include "tst_stylesheet.moc"
