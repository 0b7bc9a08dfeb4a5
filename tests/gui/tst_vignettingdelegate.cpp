// The folder strip's thumbnail delegate: the vignette over plain items, the blue frame of the
// selected one, nothing over the hovered one.
#include "testsupport.h"
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>

#include "guitest.h"

#include "gui/vignettingpreviewdelegate.h"

namespace {

// The item drawn by the delegate on a white ground in the given state.
QImage paintItem(QStyle::State state)
{
    QStandardItemModel model(1, 1);
    QImage canvas(100, 80, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 100, 80);
    option.state = QStyle::State_Enabled | state;
    VignettingPreviewDelegate delegate;
    QPainter painter(&canvas);
    delegate.paint(&painter, option, model.index(0, 0));
    painter.end();
    return canvas;
}

} // namespace

class TestVignettingDelegate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

    void states_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("darkened");
        QTest::addColumn<bool>("framed");
        QTest::newRow("plain") << int(QStyle::State_None) << true << false;
        QTest::newRow("selected") << int(QStyle::State_Selected) << false << true;
        QTest::newRow("selected and hovered") << int(QStyle::State_Selected | QStyle::State_MouseOver) << false << true;
        QTest::newRow("hovered") << int(QStyle::State_MouseOver) << false << false;
    }
    void states()
    {
        QFETCH(int, state);
        QFETCH(bool, darkened);
        QFETCH(bool, framed);
        const QImage item = paintItem(QStyle::State(state));
        const QColor blue(59, 144, 209);
        // The frame: a 4-pixel pen on the rectangle inset by 2.
        QCOMPARE(item.pixelColor(2, 40) == blue, framed);
        QCOMPARE(item.pixelColor(50, 2) == blue, framed);
        QCOMPARE(item.pixelColor(97, 40) == blue, framed);
        // The vignette leaves the middle and darkens the corners.
        const int corner = qGray(item.pixel(8, 8));
        const int middle = qGray(item.pixel(50, 40));
        if (darkened)
            QVERIFY2(corner < middle - 20, qPrintable(QStringLiteral("%1 %2").arg(corner).arg(middle)));
        else if (!framed)
            QCOMPARE(corner, middle);
    }
};

TESSARO_TEST_MAIN(TestVignettingDelegate)
#include "tst_vignettingdelegate.moc"
