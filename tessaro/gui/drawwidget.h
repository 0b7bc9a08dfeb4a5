#pragma once
// The plain image view: one image over a background colour, optionally scaled to the widget,
// optionally device-pixel exact, optionally with a "Before" caption box. No input, no signals.

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QWidget>

class QImage;

class DrawWidget : public QWidget {
    Q_OBJECT
public:
    explicit DrawWidget(QWidget *parent = nullptr);
    ~DrawWidget() override;

    // Keeps the pointer, never a copy: the caller keeps the image alive (or sets ownsImage).
    // The image held before is never deleted here.
    void setImage(QImage *image, const QPoint &offset, bool update);
    void setBackgroundColor(const QColor &color);
    void setBeforeCaptionVisible(bool visible);
    // A negative component keeps QWidget's own hint for that component.
    void setSizeHint(const QSize &size);
    QSize sizeHint() const override;

    const QImage *currentImage() const { return image; }
    QPoint imageOffset() const { return offset; }
    bool isBeforeCaptionVisible() const { return beforeCaptionVisible; }

    // Draw as a pixmap of device-pixel ratio dpiFactor; the offset is then in device pixels.
    bool drawAsPixmap = false;
    bool scaleToFill = false;
    bool scaleToFit = false;
    // Delete the image held at destruction.
    bool ownsImage = false;

protected:
    void paintEvent(QPaintEvent *event) override;

    QImage *image = nullptr;
    QColor backgroundColor;
    QPoint offset;
    bool beforeCaptionVisible = false;
    QSize fixedSizeHint = QSize(-1, -1);
};
