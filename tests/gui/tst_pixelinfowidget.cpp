/*
 * Checks a small panel that shows one colour as red, green, blue, hue, saturation and lightness
 * numbers. The tests build a fresh widget, set a colour where one is needed and read the child
 * labels back by object name, so those names are part of what is tested. The text() helper returns
 * a placeholder when a label is not found, so the comparison fails instead of a null pointer being
 * followed.
 */
#include "testsupport.h"

#include <QLabel>

#include "gui/pixelinfowidget.h"

namespace {

QString text(PixelInfoWidget &w, const char *name)
{
    QLabel *label = w.findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

} // namespace

class TestPixelInfoWidget : public QObject {
    Q_OBJECT
private slots:
    void form()
    {
        PixelInfoWidget w;
        QCOMPARE(w.objectName(), QStringLiteral("PixelInfoWidget"));
        QCOMPARE(w.size(), QSize(333, 16));
        QCOMPARE(text(w, "label"), QStringLiteral("R: "));
        QCOMPARE(text(w, "label_6"), QStringLiteral("L: "));
        QVERIFY(w.findChild<QLabel *>("rLabel")->font().bold());
        QVERIFY(!w.findChild<QLabel *>("label")->font().bold());
    }

    void setColor_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QStringList>("values"); // R G B H S L
        QTest::newRow("grey") << QColor(128, 128, 128) << QStringList{"128", "128", "128", "0", "0", "50"};
        QTest::newRow("red") << QColor(255, 0, 0) << QStringList{"255", "0", "0", "0", "100", "50"};
        QTest::newRow("white") << QColor(255, 255, 255) << QStringList{"255", "255", "255", "0", "0", "100"};
        QTest::newRow("black") << QColor(0, 0, 0) << QStringList{"0", "0", "0", "0", "0", "0"};
        // Hue is 240 - 60 * 128 / 255 = 209.9, and the expected 209 shows that it is cut, not
        // rounded.
        QTest::newRow("azure") << QColor(0, 128, 255) << QStringList{"0", "128", "255", "209", "100", "50"};
    }

    void setColor()
    {
        QFETCH(QColor, color);
        QFETCH(QStringList, values);
        PixelInfoWidget w;
        w.setColor(color);
        const char *names[] = {"rLabel", "gLabel", "bLabel", "hLabel", "sLabel", "lLabel"};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(text(w, names[i]), values[i]);
    }

    void clearKeepsCaptions()
    {
        PixelInfoWidget w;
        w.setColor(QColor(10, 20, 30));
        w.clear();
        // An absent label would fail here too, since the placeholder is not empty.
        for (const char *name : {"rLabel", "gLabel", "bLabel", "hLabel", "sLabel", "lLabel"})
            QVERIFY(text(w, name).isEmpty());
        QCOMPARE(text(w, "label_4"), QStringLiteral("H: "));
    }
};

TESSARO_TEST_MAIN(TestPixelInfoWidget)
#include "tst_pixelinfowidget.moc"
