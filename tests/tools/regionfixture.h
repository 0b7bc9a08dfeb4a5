#pragma once
// The region tools' stage: the common view stage (800 x 600) with textured photos, and mouse
// gestures on the view that reach the tool of the current mode through the engine.

#include "toolrig.h"
#include "viewstage.h"

#include <QMouseEvent>

#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "tools/spotremoval.h"

class RegionStage : public ViewStage {
public:
    // A photo with texture everywhere (stripes over a gradient), so inpainting has patches to
    // choose from and every pixel tells where it came from.
    static QImage texture(int width, int height)
    {
        QImage image = TestSupport::gradientImage(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (((x / 3) + (y / 5)) % 2 == 0)
                    image.setPixel(x, y, qRgb((x * 7) % 256, 40 + (y * 3) % 200, 90));
        return image;
    }

    Document *openPhoto(int width, int height) { return openPhotoMadeBy(width, height, texture); }
    // A photo of the caller's making; one maker per size.
    Document *openPhoto(int width, int height, QImage (*make)(int, int)) { return openPhotoMadeBy(width, height, make); }

    // Enters a region tool's mode with a brush of the given radius and lets the tool see the
    // view (its first overlay paint).
    void enter(int mode, float brushSize)
    {
        Engine *engine = Engine::instance();
        engine->setMode(mode);
        Document *doc = engine->currentDocument();
        doc->preset.currentRegion.brushPreset.size = brushSize;
        tool()->deselectRegion();
        tool()->takeParameters(doc);
        view->repaint();
    }

    static SpotRemoval *tool()
    {
        return qobject_cast<SpotRemoval *>(TestTools::router()->canvasTool(Engine::instance()->mode()));
    }

    static QVector<RegionPreset> &list()
    {
        return *tool()->regions(Engine::instance()->currentDocument());
    }

    // A device position of the view for an image point.
    static QPoint viewPoint(QPointF imagePoint)
    {
        return Engine::instance()->currentDocument()->mainTransform.map(imagePoint).toPoint();
    }

    void press(QPoint at) { QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at); }
    void release(QPoint at) { QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at); }
    void click(QPoint at)
    {
        press(at);
        release(at);
    }
    // A pointer move with the buttons held (QTest moves the cursor instead, which reaches a widget
    // without mouse tracking only while a platform button is down).
    void move(QPoint at, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    void drag(QPoint from, QPoint to, int steps = 8)
    {
        press(from);
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * i / steps);
        release(to);
    }
};
