#pragma once
// Shared set-up of the widget tests: the Fusion base style under the dark style sheet, as the
// editor runs on Linux, a few event helpers QTest lacks, and the helpers of the colour and
// screen-scale tests.

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QMouseEvent>
#include <QStyleFactory>
#include <QWheelEvent>
#include <QTest>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

#include "app/globals.h"
#include "presets/rgb8.h"

namespace QTest {
template <>
inline char *toString(const rgb8 &c)
{
    return qstrdup(QByteArray("rgb8(") + QByteArray::number(c.r) + ", " + QByteArray::number(c.g) + ", "
                   + QByteArray::number(c.b) + ")");
}
} // namespace QTest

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

// The named child of `parent`; a missing one ends the test run.
template <typename T>
T *child(QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("missing child %s", name);
    return w;
}

inline rgb8 toRgb8(const QColor &c)
{
    return rgb8{quint8(c.red()), quint8(c.green()), quint8(c.blue())};
}

// Sets the screen scale factor for one scope.
struct FactorScope {
    explicit FactorScope(float f) : saved(dpiFactor) { dpiFactor = f; }
    ~FactorScope() { dpiFactor = saved; }
    FactorScope(const FactorScope &) = delete;
    FactorScope &operator=(const FactorScope &) = delete;
    float saved;
};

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
