#pragma once
// The text and clipart tool tests' stage: the common view stage (800 x 600) with picture files
// and mouse helpers in the view's logical pixels.

#include "viewstage.h"

#include <QApplication>
#include <QMouseEvent>

#include "app/globals.h"
#include "presets/document.h"

class DecorStage : public ViewStage {
public:
    // A picture file of the given size in the stage's folder.
    QString picture(const QString &name, int width, int height, QColor colour = Qt::red)
    {
        const QString path = folder.filePath(name);
        TestSupport::solidImage(width, height, colour, QImage::Format_ARGB32).save(path);
        return path;
    }

    // The view point (logical pixels) that shows an image point.
    static QPoint viewPoint(Document *doc, const QPointF &imagePoint)
    {
        const QPointF device = doc->mainTransform.map(imagePoint)
            - QPointF(std::max<qreal>(0, doc->mainTransform.map(QPointF()).x()),
                      std::max<qreal>(0, doc->mainTransform.map(QPointF()).y()))
            + doc->mainVisibleRect.topLeft();
        return (device / dpiFactor).toPoint();
    }

    void press(const QPoint &p) { QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, p); }
    void release(const QPoint &p) { QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, p); }
    void move(const QPoint &pos)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(view->mapToGlobal(pos)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    void drag(const QPoint &from, const QPoint &to)
    {
        press(from);
        move(to);
        release(to);
    }
};
