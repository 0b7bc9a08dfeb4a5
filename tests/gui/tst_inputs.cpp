#include "testsupport.h"

#include "guitest.h"
#include "gui/centerbtnstyle.h"
#include "gui/combobox.h"
#include "gui/itemdelegates.h"
#include "gui/labelspinbox.h"
#include "gui/listwidget.h"
#include "gui/scrollarea.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>

namespace {

// Remembers the state and font of the last item view row it was asked to draw.
class RecordingStyle : public QProxyStyle {
public:
    mutable QStyle::State itemState;
    mutable QFont itemFont;
    mutable int items = 0;
    RecordingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_ItemViewItem) {
            ++items;
            itemState = option->state;
            itemFont = static_cast<const QStyleOptionViewItem *>(option)->font;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

QRect upButtonRect(QAbstractSpinBox *box)
{
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.buttonSymbols = box->buttonSymbols();
    option.subControls = QStyle::SC_All;
    option.frame = box->hasFrame();
    return box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, box);
}

void sendHover(QWidget *widget, QEvent::Type type)
{
    const QPoint inside = widget->rect().center();
    QHoverEvent hover(type, type == QEvent::HoverEnter ? inside : QPoint(-1, -1),
                      type == QEvent::HoverEnter ? QPoint(-1, -1) : inside);
    QApplication::sendEvent(widget, &hover);
}

} // namespace

class TestInputs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { GuiTest::useDarkLook(); }

    void spinBoxesShowArrowsOnHover_data()
    {
        QTest::addColumn<bool>("isDouble");
        QTest::newRow("LabelSpinBox") << false;
        QTest::newRow("LabelDoubleSpinBox") << true;
    }

    void spinBoxesShowArrowsOnHover()
    {
        QFETCH(bool, isDouble);
        QWidget panel;
        auto *layout = new QVBoxLayout(&panel);
        QAbstractSpinBox *box = isDouble ? static_cast<QAbstractSpinBox *>(new LabelDoubleSpinBox(&panel))
                                         : new LabelSpinBox(&panel);
        layout->addWidget(box);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        QCOMPARE(box->focusPolicy(), Qt::ClickFocus);
        QVERIFY(box->testAttribute(Qt::WA_Hover));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // Like a label at rest: the sheet gives no arrow buttons.
        QVERIFY(upButtonRect(box).width() <= 0);

        sendHover(box, QEvent::HoverEnter);
        QCOMPARE(box->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
        QCOMPARE(upButtonRect(box).size(), QSize(22, 14)); // re-polished at once

        sendHover(box, QEvent::HoverLeave);
        QCOMPARE(box->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QVERIFY(upButtonRect(box).width() <= 0);
    }

    void wheelNeedsFocus_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("focused");
        for (const char *kind : {"LabelSpinBox", "LabelDoubleSpinBox", "ComboBox"}) {
            QTest::newRow(qPrintable(QString::fromLatin1(kind) + " unfocused")) << kind << false;
            QTest::newRow(qPrintable(QString::fromLatin1(kind) + " focused")) << kind << true;
        }
    }

    void wheelNeedsFocus()
    {
        QFETCH(QString, kind);
        QFETCH(bool, focused);
        GuiTest::WheelSink panel;
        auto *layout = new QVBoxLayout(&panel);
        auto *first = new QLineEdit(&panel); // takes the focus when the window activates
        layout->addWidget(first);
        QWidget *box = nullptr;
        std::function<double()> value;
        if (kind == "LabelSpinBox") {
            auto *spin = new LabelSpinBox(&panel);
            spin->setRange(0, 100);
            spin->setValue(50);
            value = [spin] { return spin->value(); };
            box = spin;
        } else if (kind == "LabelDoubleSpinBox") {
            auto *spin = new LabelDoubleSpinBox(&panel);
            spin->setRange(0, 10);
            spin->setValue(5);
            value = [spin] { return spin->value(); };
            box = spin;
        } else {
            auto *combo = new ComboBox(&panel);
            combo->addItems({"a", "b", "c"});
            combo->setCurrentIndex(1);
            QCOMPARE(combo->focusPolicy(), Qt::StrongFocus);
            value = [combo] { return combo->currentIndex(); };
            box = combo;
        }
        layout->addWidget(box);
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QVERIFY(!box->hasFocus());

        // Tab order skips the click-focus spin boxes.
        if (!focused && kind != "ComboBox") {
            first->setFocus();
            QTest::keyClick(first, Qt::Key_Tab);
            QVERIFY(!box->hasFocus());
        }
        if (focused) {
            if (kind == "ComboBox")
                box->setFocus(Qt::TabFocusReason);
            else
                QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
            QVERIFY(box->hasFocus());
        }
        const double before = value();
        GuiTest::sendWheel(box, -120);
        QCOMPARE(value() != before, focused);
        QCOMPARE(panel.wheels, focused ? 0 : 1);
        QCOMPARE(box->hasFocus(), focused); // the wheel never focuses
    }

    void comboBoxReportsPresses()
    {
        ComboBox combo;
        combo.addItems({"one", "two"});
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        QSignalSpy clicked(&combo, &ComboBox::clicked);
        QTest::mousePress(&combo, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(combo.view()->isVisible()); // the base opened the popup first
        combo.hidePopup();
    }

    void listWidgetLetsThrough_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("currentRow");
        QTest::addColumn<int>("parentPresses");
        QTest::addColumn<int>("parentKeys");
        QTest::newRow("left press selects") << "left" << 2 << 0 << 0;
        QTest::newRow("right press is swallowed") << "right" << 0 << 0 << 0;
        QTest::newRow("middle press is swallowed") << "middle" << 0 << 0 << 0;
        QTest::newRow("arrow key goes to the panel") << "down" << 0 << 0 << 1;
        QTest::newRow("letter key goes to the panel") << "a" << 0 << 0 << 1;
    }

    void listWidgetLetsThrough()
    {
        QFETCH(QString, input);
        QFETCH(int, currentRow);
        QFETCH(int, parentPresses);
        QFETCH(int, parentKeys);
        GuiTest::WheelSink panel;
        auto *layout = new QVBoxLayout(&panel);
        auto *list = new ListWidget(&panel);
        layout->addWidget(list);
        for (int i = 0; i < 40; ++i)
            list->addItem(QStringLiteral("item %1").arg(i));
        list->setCurrentRow(0);
        panel.resize(200, 200);
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        list->setFocus();

        const QPoint third = list->visualItemRect(list->item(2)).center();
        if (input == "left")
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, third);
        else if (input == "right")
            QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, third);
        else if (input == "middle")
            QTest::mouseClick(list->viewport(), Qt::MiddleButton, Qt::NoModifier, third);
        else if (input == "down")
            QTest::keyClick(list, Qt::Key_Down);
        else
            QTest::keyClick(list, Qt::Key_A);
        QCOMPARE(list->currentRow(), currentRow);
        QCOMPARE(panel.presses, parentPresses);
        QCOMPARE(panel.keys, parentKeys);

        // One wheel step is 20 px, whatever the base chose at its last relayout.
        QCOMPARE(list->verticalScrollBar()->singleStep(), 20);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->resize(180, 150);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(list->verticalScrollBar()->singleStep(), 20);
    }

    void scrollAreaHeightHint_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("own");
        QTest::newRow("unset") << -1 << true;
        QTest::newRow("zero") << 0 << false;
        QTest::newRow("fixed") << 140 << false;
    }

    void scrollAreaHeightHint()
    {
        QFETCH(int, height);
        QFETCH(bool, own);
        ScrollArea area;
        const QSize base = area.QScrollArea::sizeHint();
        area.setSizeHintHeight(height);
        QCOMPARE(area.sizeHint().width(), base.width());
        QCOMPARE(area.sizeHint().height(), own ? base.height() : height);
    }

    void comboPopupRowWidth()
    {
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("A very long entry of a popup list")));
        ComboBoxPopupItemDelegate delegate;
        QStyledItemDelegate base;
        QStyleOptionViewItem option;
        option.font = QApplication::font();
        const QModelIndex index = model.index(0, 0);
        QCOMPARE(delegate.sizeHint(option, index), QSize(35, base.sizeHint(option, index).height()));
    }

    void previewDelegateStates_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("drawnSelected");
        QTest::addColumn<bool>("drawnHovered");
        QTest::newRow("selected shows as hovered") << int(QStyle::State_Selected) << false << true;
        QTest::newRow("selected and hovered") << int(QStyle::State_Selected | QStyle::State_MouseOver) << false << true;
        QTest::newRow("hovered alone shows nothing") << int(QStyle::State_MouseOver) << false << false;
        QTest::newRow("plain") << 0 << false << false;
    }

    void previewDelegateStates()
    {
        QFETCH(int, state);
        QFETCH(bool, drawnSelected);
        QFETCH(bool, drawnHovered);
        RecordingStyle style;
        QWidget view;
        view.setStyle(&style);
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("Sepia")));
        PreviewDelegate delegate;
        QStyleOptionViewItem option;
        option.widget = &view;
        option.rect = QRect(0, 0, 80, 30);
        option.state = QStyle::State_Enabled | QStyle::State(state);
        QImage canvas(80, 30, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        delegate.paint(&painter, option, model.index(0, 0));
        QCOMPARE(style.items, 1);
        QCOMPARE(bool(style.itemState & QStyle::State_Selected), drawnSelected);
        QCOMPARE(bool(style.itemState & QStyle::State_MouseOver), drawnHovered);
    }

    void fontListDrawsFamilies_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("ownFace");
        QTest::newRow("Latin family") << "DejaVu Sans" << true;
        QTest::newRow("unknown family") << "No Such Family 0xdead" << false;
    }

    void fontListDrawsFamilies()
    {
        QFETCH(QString, family);
        QFETCH(bool, ownFace);
        if (ownFace && !QFontDatabase().families().contains(family))
            QSKIP("font not installed");
        RecordingStyle style;
        QWidget view;
        view.setStyle(&style);
        QStandardItemModel model;
        model.appendRow(new QStandardItem(family));
        FontComboBoxPopupItemDelegate delegate;
        QStyleOptionViewItem option;
        option.widget = &view;
        option.rect = QRect(0, 0, 200, 30);
        option.font = QFont(QStringLiteral("Sans Serif"));
        QImage canvas(200, 30, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        delegate.paint(&painter, option, model.index(0, 0));
        QCOMPARE(style.itemFont.pixelSize(), 16);
        QCOMPARE(style.itemFont.family() == family, ownFace);
    }

    void centerStyleMetrics_data()
    {
        QTest::addColumn<int>("metric");
        QTest::addColumn<bool>("eighteen");
        QTest::newRow("small icon") << int(QStyle::PM_SmallIconSize) << true;
        QTest::newRow("button margin") << int(QStyle::PM_ButtonMargin) << false;
        QTest::newRow("large icon") << int(QStyle::PM_LargeIconSize) << false;
    }

    void centerStyleMetrics()
    {
        QFETCH(int, metric);
        QFETCH(bool, eighteen);
        QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        CenterBtnStyle::instance()->setBaseStyle(fusion);
        QCOMPARE(CenterBtnStyle::instance(), CenterBtnStyle::instance());
        const auto pm = QStyle::PixelMetric(metric);
        QCOMPARE(CenterBtnStyle::instance()->pixelMetric(pm),
                 eighteen ? 18 : CenterBtnStyle::instance()->baseStyle()->pixelMetric(pm));
        QCOMPARE(iconSizeProxy::instance()->pixelMetric(pm),
                 eighteen ? 18 : iconSizeProxy::instance()->baseStyle()->pixelMetric(pm));
    }

    void centerStyleLabel_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("iconX");
        QTest::addColumn<int>("alpha");
        // Button 120 x 40, icon 16 x 16; text drawn in a transparent colour.
        QTest::newRow("icon only: centred") << "" << "" << true << 52 << 255;
        QTest::newRow("with text: left edge") << "" << "Apply" << true << 9 << 255;
        QTest::newRow("disabled: faded") << "" << "Apply" << false << 9 << 150;
        QTest::newRow("autoButton keeps the centred icon") << "autoButton" << "Auto" << true << -1 << 255;
    }

    void centerStyleLabel()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        QFETCH(int, iconX);
        QFETCH(int, alpha);
        CenterBtnStyle::instance()->setBaseStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QPushButton button;
        button.setObjectName(name);
        QPixmap red(16, 16);
        red.fill(Qt::red);
        QStyleOptionButton option;
        option.initFrom(&button);
        option.rect = QRect(0, 0, 120, 40);
        option.icon = QIcon(red);
        option.iconSize = QSize(16, 16);
        option.text = text;
        option.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
        option.palette.setColor(QPalette::ButtonText, Qt::transparent);
        option.palette.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::transparent);

        QImage canvas(120, 40, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        CenterBtnStyle::instance()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, &button);
        painter.end();

        QRect drawn;
        int maxAlpha = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const int a = qAlpha(canvas.pixel(x, y));
                if (a > 0)
                    drawn |= QRect(x, y, 1, 1);
                maxAlpha = qMax(maxAlpha, a);
            }
        QCOMPARE(drawn.size(), QSize(16, 16));
        QCOMPARE(drawn.y(), (40 - 16) / 2 + 1); // one pixel down
        if (iconX >= 0) {
            QCOMPARE(drawn.x(), iconX);
        } else {
            // Centred together with the text.
            const int textWidth = option.fontMetrics.boundingRect(option.rect, Qt::AlignVCenter | Qt::TextShowMnemonic, text).width();
            QCOMPARE(drawn.x(), (120 - (16 + textWidth + 4)) / 2);
        }
        QVERIFY(qAbs(maxAlpha - alpha) <= 1);
    }
};

TESSARO_TEST_MAIN(TestInputs)
#include "tst_inputs.moc"
