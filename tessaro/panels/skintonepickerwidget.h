#pragma once
// The skin-tone picker of the portrait panel: a strip of skin tones, a pad generated from the
// picked tone (lighter at the top, darker at the bottom, hue drifting across), and the container
// that feeds the strip's tone into the pad. Marker positions survive restarts in the settings.

#include <QImage>
#include <QPointF>
#include <QWidget>

#include "presets/rgb8.h"

class QGridLayout;
class QLabel;

class SkinToneWidget : public QWidget {
    Q_OBJECT
public:
    explicit SkinToneWidget(QWidget *parent = nullptr);

    // The strip colour at the marker; black without a strip.
    rgb8 color() const;
    float position = 0.35f;

    void savePosition();
    void loadPosition();

signals:
    void colorChanged(rgb8 color);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rescale();
    void pick(QMouseEvent *event, bool save);

    QImage source;
    QImage scaled;
};

class SkinLightningWidget : public QWidget {
    Q_OBJECT
public:
    explicit SkinLightningWidget(QWidget *parent = nullptr);

    // The pad colour at the marker; black without a pad.
    rgb8 color() const;
    // Moves the marker (no bounds), repaints and stores the position.
    void setPosition(QPointF position);
    const QImage &padImage() const { return pad; }

    double positionX = 0.5;
    double positionY = 0.5;

    void savePosition();
    void loadPosition();

public slots:
    void setSkinTone(rgb8 tone);

signals:
    void colorChanged(rgb8 color);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void generate();
    void pick(QMouseEvent *event, bool save);

    rgb8 tone{223, 161, 133};
    QImage pad;
};

class SkinTonePickerWidget : public QWidget {
    Q_OBJECT
public:
    explicit SkinTonePickerWidget(QWidget *parent = nullptr);

    rgb8 color() const;
    // (strip position, pad y, pad x): the order of a face's skinToneUICoord.
    void coords(float &x, float &y, float &z) const;
    // Shows stored positions; x < 0 (no position) changes nothing. No signal.
    void setCoords(float x, float y, float z);

    QGridLayout *gridLayout = nullptr;
    SkinToneWidget *skinToneWidget = nullptr;
    SkinLightningWidget *skinLightningWidget = nullptr;
    QLabel *label_2 = nullptr;

signals:
    void valueChanged();
};
