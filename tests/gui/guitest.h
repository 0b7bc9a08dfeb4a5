#pragma once
// Shared set-up of the widget tests: the Fusion base style under the dark style sheet, as the
// editor runs on Linux, and a few event helpers QTest lacks.

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QStyleFactory>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

namespace GuiTest {

inline QString darkStyleSheet()
{
    QFile file(QStringLiteral(":/styles/dark/resources/styles/dark/dark.css"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll());
}

inline void useDarkLook()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qApp->setStyleSheet(darkStyleSheet());
}

// A wheel turn over `widget`, delivered like one from the window system so that an ignored turn
// goes on to the parent. Returns whether some widget accepted it.
inline bool sendWheel(QWidget *widget, int delta, QPoint pos = QPoint(-1, -1))
{
    if (pos.x() < 0)
        pos = widget->rect().center();
    QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(widget, &event);
    return event.isAccepted();
}

// A mouse move with `buttons` held (QTest moves carry no buttons).
inline void sendDrag(QWidget *widget, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapTo(widget->window(), pos)),
                      QPointF(widget->mapToGlobal(pos)), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Records the wheel events that reach it, so tests can see what a child passed on.
class WheelSink : public QWidget {
public:
    using QWidget::QWidget;
    int wheels = 0;
    int presses = 0;
    int keys = 0;

protected:
    void wheelEvent(QWheelEvent *e) override { ++wheels; e->accept(); }
    void mousePressEvent(QMouseEvent *e) override { ++presses; e->accept(); }
    void keyPressEvent(QKeyEvent *e) override { ++keys; e->accept(); }
};

} // namespace GuiTest
