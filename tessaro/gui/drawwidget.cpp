/*
 * Paints a background, an image that may be scaled to the widget, and a "Before" caption, in that
 * order, so the caption lies on top. The image is held by pointer and read anew at each paint, so
 * it must stay alive while the widget can paint it; the destructor deletes it only when ownsImage
 * is set.
 */
#include "gui/drawwidget.h"

#include "app/globals.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

DrawWidget::DrawWidget(QWidget *parent) : QWidget(parent, Qt::WindowFlags())
{
    // Nothing visible is filled until a user picks a colour.
    backgroundColor.setAlpha(0);
}

DrawWidget::~DrawWidget()
{
    if (ownsImage && image) {
        delete image;
        image = nullptr;
    }
}

void DrawWidget::setImage(QImage *newImage, const QPoint &newOffset, bool update)
{
    image = newImage;
    offset = newOffset;
    if (update)
        QWidget::update();
}

void DrawWidget::setBackgroundColor(const QColor &color) { backgroundColor = color; }

void DrawWidget::setBeforeCaptionVisible(bool visible)
{
    beforeCaptionVisible = visible;
    QWidget::update();
}

void DrawWidget::setSizeHint(const QSize &size) { fixedSizeHint = size; }

QSize DrawWidget::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    // Each dimension is fixed separately: a stored size of (-1, 40) fixes the height and leaves
    // the width to the base class.
    if (fixedSizeHint.width() >= 0)
        hint.setWidth(fixedSizeHint.width());
    if (fixedSizeHint.height() >= 0)
        hint.setHeight(fixedSizeHint.height());
    return hint;
}

void DrawWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.fillRect(rect(), backgroundColor);

    if (image && !image->isNull()) {
        // Scaling replaces this local copy and leaves the image behind the pointer unchanged.
        QImage picture = *image;
        // Filling covers the widget and can overflow it, fitting stays inside: a 400 × 200 picture
        // in a 100 × 100 widget becomes 200 × 100 or 100 × 50.
        if (scaleToFill)
            picture = picture.scaled(width(), height(), Qt::KeepAspectRatioByExpanding,
                                     Qt::SmoothTransformation);
        if (scaleToFit)
            picture = picture.scaled(width(), height(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (drawAsPixmap) {
            // Offset in device pixels, so each image pixel lands on one device pixel.
            QPixmap pixmap = QPixmap::fromImage(picture);
            // At a factor of 1.5 a pixmap 300 pixels wide covers 200 logical units, and an offset
            // of 30 becomes 20.
            pixmap.setDevicePixelRatio(dpiFactor);
            painter.drawPixmap(QPoint(qRound(offset.x() / dpiFactor), qRound(offset.y() / dpiFactor)),
                               pixmap);
        } else {
            painter.drawImage(offset, picture);
        }
    }

    if (beforeCaptionVisible) {
        const QRect box(QPoint(width() - 89, 10), QPoint(width() - 10, 35));
        painter.fillRect(box, QColor(17, 19, 21, 150));
        painter.setPen(QColor(255, 255, 255, 200));
        QFont font;
        font.setPixelSize(16);
        font.setWeight(75);
        font.setFamily(QStringLiteral("Arial"));
        painter.setFont(font);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, tr("Before"));
    }
    painter.end();
}
