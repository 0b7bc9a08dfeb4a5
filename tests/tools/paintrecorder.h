/*
 * Lets a test see what a QPainter asks of its device, without any pixels being made. The painter
 * takes the engine from paintEngine(), reports state changes through updateState(), and then calls
 * drawImage(), which joins the last known transform and opacity to the picture and appends them to
 * the device's list. Pixmaps are ignored, so only QImage drawing is recorded.
 */
#pragma once
// A paint device that draws nothing and records every picture drawn on it with the painter's
// transform at that moment: shows whether a layer was resized before drawing or scaled by the
// painter.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QTransform>
#include <QVector>

class PaintRecorder : public QPaintDevice {
public:
    // An image of 400 x 300 with a 200 x 150 target was scaled by the painter; an image already
    // 200 x 150 under an identity transform was resized beforehand.
    struct Drawn {
        QSize image;
        QRectF target;
        QTransform transform;
        qreal opacity = 1;
    };

    explicit PaintRecorder(const QSize &size) : size(size), engine(this) {}

    QPaintEngine *paintEngine() const override { return const_cast<Engine *>(&engine); }
    QVector<Drawn> drawn;
    int begins = 0;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return size.width();
        case PdmHeight: return size.height();
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        // 254 / 960 is 25.4 mm per inch over 96 dots, in whole numbers: 960 pixels give 254 mm.
        case PdmWidthMM: return size.width() * 254 / 960;
        case PdmHeightMM: return size.height() * 254 / 960;
        default: return 1;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        // AllFeatures makes the painter hand over images and transforms as they are instead of
        // emulating what an engine lacks.
        explicit Engine(PaintRecorder *owner) : QPaintEngine(AllFeatures), owner(owner) {}
        bool begin(QPaintDevice *) override
        {
            ++owner->begins;
            return true;
        }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &state) override
        {
            // Only the parts flagged dirty are taken; the others keep their values from earlier
            // calls.
            if (state.state() & DirtyTransform)
                transform = state.transform();
            if (state.state() & DirtyOpacity)
                opacity = state.opacity();
        }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &r, const QImage &image, const QRectF &,
                       Qt::ImageConversionFlags) override
        {
            owner->drawn.append({image.size(), r, transform, opacity});
        }
        Type type() const override { return User; }

    private:
        PaintRecorder *owner;
        QTransform transform;
        qreal opacity = 1;
    };

    QSize size;
    Engine engine;
};
