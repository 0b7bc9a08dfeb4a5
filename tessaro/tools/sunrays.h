#pragma once
// The sun-rays tool: places the sun by click or drag (the engine's rays generator computes at
// drag quality meanwhile) and shows a fading marker for a sun outside the photo.

#include "tools/canvastool.h"

#include <QImage>
#include <QTimer>

class Document;

class Sunrays : public CanvasTool {
    Q_OBJECT
public:
    explicit Sunrays(QObject *parent = nullptr);
    ~Sunrays() override;

    void mousePressEvent(QMouseEvent *event, Document *document) override;
    void mouseMoveEvent(QMouseEvent *event, Document *document) override;
    void mouseReleaseEvent(QMouseEvent *event, Document *document) override;
    void drawUi(QWidget *view, Document *document) override;
    void drawMarker(QWidget *view, Document *document);

    bool isDragging() const { return dragging; }
    // Shows the marker fully for 3 s, then fades it out.
    void showMarker();

    float currentMarkerOpacity() const { return markerOpacity; }
    const QTimer &markerDelayTimer() const { return delayTimer; }
    const QTimer &markerFadeTimer() const { return fadeTimer; }

public slots:
    void delayTimeout();
    void fadeTimeout();

private:
    void placeSun(QMouseEvent *event, Document *document);
    bool dragging = false;
    QImage markerImage;
    QTimer delayTimer;
    QTimer fadeTimer;
    float markerOpacity = 0.0f;
};
