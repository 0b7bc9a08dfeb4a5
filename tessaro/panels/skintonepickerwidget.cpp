/*
 * Lets the user pick a skin colour in two steps: a base tone on a strip, then its lightness and
 * hue on a pad generated from that tone. A change on the strip runs through colorChanged into
 * setSkinTone(), which rebuilds the pad and emits the pad's colour, and the picker forwards that
 * as valueChanged. Positions are kept as fractions of the widget, so they survive resizing, and
 * both parts store them in one settings group.
 */
#include "panels/skintonepickerwidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>

#include <cmath>

#include "gui/arrowpainter.h"
#include "presets/presetio.h"
#include "render/blur.h"

namespace {

const QColor &framePen()
{
    static const QColor color(45, 45, 45, 255);
    return color;
}

const QString Group = QStringLiteral("SkinTonePickerWidget");

} // namespace

// ---- SkinToneWidget -----------------------------------------------------------------------

SkinToneWidget::SkinToneWidget(QWidget *parent) : QWidget(parent)
{
    source = QImage(QStringLiteral("://resources/skinTone.png"));
    rescale();
    loadPosition();
}

rgb8 SkinToneWidget::color() const
{
    if (source.isNull())
        return rgb8{0, 0, 0};
    // Samples the top row of the unscaled image, so the colour does not depend on the widget's
    // width: in an image 1000 pixels wide, position 0.25 reads column 250. The bound is needed
    // because a stored position may lie outside 0 to 1.
    const int x = qBound(0, PresetIO::truncatedInt(float(source.width()) * position), source.width() - 1);
    const QRgb p = source.pixel(x, 0);
    return rgb8{quint8(qRed(p)), quint8(qGreen(p)), quint8(qBlue(p))};
}

void SkinToneWidget::rescale()
{
    if (source.isNull())
        return;
    // A widget without room keeps no strip rather than a degenerate one.
    if (width() <= 0 || height() - 18 <= 0) {
        scaled = QImage();
        return;
    }
    // The 18 pixels are two bands of 9, above and below the strip, where the position marks are
    // drawn. At the picker's fixed height of 45 the strip is 27 high.
    scaled = source.scaled(width(), height() - 18, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void SkinToneWidget::savePosition()
{
    QSettings settings;
    settings.beginGroup(Group);
    settings.setValue(QStringLiteral("SkinToneWidget.currPos"), position);
}

void SkinToneWidget::loadPosition()
{
    QSettings settings;
    settings.beginGroup(Group);
    const QString key = QStringLiteral("SkinToneWidget.currPos");
    // Taken as stored, but only a number: the position ends up in pixel columns.
    const float stored = settings.value(key).toFloat();
    // A missing key reads as 0, which is finite, so the contains() test is what keeps the initial
    // position on a first run.
    if (settings.contains(key) && std::isfinite(stored))
        position = stored;
}

void SkinToneWidget::pick(QMouseEvent *event, bool save)
{
    const int x = qRound(event->localPos().x());
    // A drag can leave the widget, so the fraction is held between 0.01 and 0.99; qMax() prevents
    // a division by zero width.
    position = qBound(0.01f, float(x) / float(qMax(1, width())), 0.99f);
    // repaint() draws at once, so the mark moves before colorChanged sets off the rebuilding of
    // the pad.
    repaint();
    if (save)
        savePosition();
    emit colorChanged(color());
}

void SkinToneWidget::mousePressEvent(QMouseEvent *event) { pick(event, false); }
void SkinToneWidget::mouseMoveEvent(QMouseEvent *event) { pick(event, false); }
// Settings are written on release only, not for every step of a drag.
void SkinToneWidget::mouseReleaseEvent(QMouseEvent *event) { pick(event, true); }

void SkinToneWidget::paintEvent(QPaintEvent *)
{
    if (scaled.isNull())
        rescale();
    if (scaled.isNull())
        return;
    QPainter painter(this);
    const int w = scaled.width(), h = scaled.height();
    painter.drawImage(0, 9, scaled);
    painter.setPen(framePen());
    painter.drawRect(QRectF(0, 9, w - 0.5, h - 0.5));
    painter.setRenderHint(QPainter::Antialiasing);
    const int x = PresetIO::truncatedInt(width() * position);
    ArrowPainter arrow(false);
    arrow.setHeadSize(9);
    arrow.drawHead(&painter, QPointF(x, 9), QPointF(x, 0));
    arrow.drawHead(&painter, QPointF(x, height() - 9), QPointF(x, height()));
}

void SkinToneWidget::resizeEvent(QResizeEvent *) { rescale(); }

// ---- SkinLightningWidget ------------------------------------------------------------------

SkinLightningWidget::SkinLightningWidget(QWidget *parent) : QWidget(parent)
{
    positionX = 0.5;
    positionY = 0.5;
    generate();
    loadPosition();
}

// Converts the tone to hue, saturation and lightness, then fills the pad with variations of it:
// lightness falls from top to bottom, and hue runs from 15 degrees below the tone's at the left to
// nearly 15 above at the right. A tone of (201, 150, 120) gives Lb 160, Sb 109 and hueDeg 22.
void SkinLightningWidget::generate()
{
    const int W = width(), H = height();
    // No pad for a widget without area: nothing to show or pick.
    if (W <= 0 || H <= 0) {
        pad = QImage();
        return;
    }
    pad = QImage(W, H, QImage::Format_RGB888);
    float R = tone.r / 255.f, G = tone.g / 255.f, B = tone.b / 255.f;
    float K = 0.f, K2 = -1.f / 3.f;
    // The two swaps leave the largest channel in R, while K keeps the hue offset that belongs to
    // the original order. For (120, 200, 150) the second swap sets K to -1/3; adding (120 - 150) /
    // 480 gives -0.3958, whose absolute value is 142.5 degrees.
    if (B > G) {
        std::swap(G, B);
        K = -1.f;
        K2 = 2.f / 3.f;
    }
    if (R < G) {
        std::swap(R, G);
        K = K2;
    }
    const float chroma = R - std::min(G, B);
    const float L = R - chroma / 2;
    // The tiny addend avoids dividing by zero for black and white here, and for greys, which have
    // no chroma, in the next line.
    const float S = chroma / (1 - std::fabs(2 * L - 1) + 1e-10f);
    const float h = std::fabs(K + (G - B) / (6 * chroma + 1e-10f));
    const int Lb = int(L * 255), Sb = int(S * 255), hueDeg = int(h * 360);
    const auto f = [](float u) { return u < 0 ? -0.5f : (u > 1 ? 0.5f : u - 0.5f); };
    for (int i = 0; i < H; ++i) {
        const float t = float(i) / float(H);
        // v runs from 0.75 in the top row to just above 0.25 at the bottom and is 0.5 halfway,
        // where the tone's own lightness appears. With Lb 160 and Sb 109 the top row gets Li 207
        // and Si 109; three quarters down v is 0.375, giving Li 120 and Si 81. Only the darker
        // half loses saturation.
        const float v = (1 - t) * 0.5f + 0.25f;
        int Li, Si;
        if (v < 0.5f) {
            Li = int(Lb * 2 * v);
            Si = qBound(0, int(Sb * 2 * v), 255);
        } else {
            Li = int((255 - Lb) * 2 * (v - 0.5f) + Lb);
            Si = Sb;
        }
        const float Lr = Li / 255.f;
        const float C = (1 - std::fabs(2 * Lr - 1)) * Si / 255.f;
        uchar *line = pad.scanLine(i);
        for (int j = 0; j < W; ++j) {
            // With hueDeg 22 and a width of 314, column 0 gets hue 7, column 157 gets 22 and the
            // last one 36.
            const int hj = int((2.f * j / W - 1) * 15 + hueDeg);
            const float k = hj / 360.f * 6;
            // Each channel is a clamped ramp over the hue circle in sixths, shifted to -0.5 to
            // 0.5, then scaled by chroma C and centred on the lightness.
            const float qr = f(std::fabs(k - 3) - 1);
            const float qg = f(2 - std::fabs(k - 2));
            const float qb = f(2 - std::fabs(k - 4));
            // Bounded before narrowing, since a value outside 0 to 255 would wrap around in a
            // uchar.
            line[3 * j] = uchar(qBound(0, int((qr * C + Lr) * 255), 255));
            line[3 * j + 1] = uchar(qBound(0, int((qg * C + Lr) * 255), 255));
            line[3 * j + 2] = uchar(qBound(0, int((qb * C + Lr) * 255), 255));
        }
    }
    // Hue and lightness advance in whole steps, and the blur softens their edges. color() reads
    // the blurred pad, so the picked colour is the one on screen.
    blurImage(pad, pad, 20);
}

rgb8 SkinLightningWidget::color() const
{
    if (pad.isNull())
        return rgb8{0, 0, 0};
    const int x = qBound(0, PresetIO::truncatedInt(width() * positionX), pad.width() - 1);
    const int y = qBound(0, PresetIO::truncatedInt(height() * positionY), pad.height() - 1);
    const uchar *p = pad.constScanLine(y) + 3 * x;
    return rgb8{p[0], p[1], p[2]};
}

// Stores the place without emitting colorChanged; a caller that needs the new colour has to read
// it.
void SkinLightningWidget::setPosition(QPointF position)
{
    positionX = position.x();
    positionY = position.y();
    repaint();
    savePosition();
}

void SkinLightningWidget::savePosition()
{
    QSettings settings;
    settings.beginGroup(Group);
    settings.setValue(QStringLiteral("SkinLightningWidget.currPos"), QPointF(positionX, positionY));
}

void SkinLightningWidget::loadPosition()
{
    QSettings settings;
    settings.beginGroup(Group);
    const QString key = QStringLiteral("SkinLightningWidget.currPos");
    if (settings.contains(key)) {
        const QPointF p = settings.value(key).toPointF();
        // Both coordinates are taken together or not at all, so a damaged value cannot leave half
        // a position.
        if (std::isfinite(p.x()) && std::isfinite(p.y())) {
            positionX = p.x();
            positionY = p.y();
        }
    }
}

void SkinLightningWidget::setSkinTone(rgb8 value)
{
    tone = value;
    // The marker stays where it is and the colours change beneath it, so colorChanged is emitted
    // although the position did not move.
    generate();
    repaint();
    emit colorChanged(color());
}

void SkinLightningWidget::pick(QMouseEvent *event, bool save)
{
    const int x = qRound(event->localPos().x());
    const int y = qRound(event->localPos().y());
    positionX = qBound(0.01, double(x) / qMax(1, width()), 0.99);
    positionY = qBound(0.01, double(y) / qMax(1, height()), 0.99);
    repaint();
    if (save)
        savePosition();
    emit colorChanged(color());
}

void SkinLightningWidget::mousePressEvent(QMouseEvent *event) { pick(event, false); }
void SkinLightningWidget::mouseMoveEvent(QMouseEvent *event) { pick(event, false); }
void SkinLightningWidget::mouseReleaseEvent(QMouseEvent *event) { pick(event, true); }

void SkinLightningWidget::paintEvent(QPaintEvent *)
{
    if (pad.isNull())
        generate();
    if (pad.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, pad);
    painter.setPen(framePen());
    painter.drawRect(QRectF(0, 0, pad.width() - 0.5, pad.height() - 0.5));
    painter.setRenderHint(QPainter::Antialiasing);
    const int cx = PresetIO::truncatedInt(width() * positionX), cy = PresetIO::truncatedInt(height() * positionY);
    const QRectF marker(cx - 6.0, cy - 6.0, 12, 12);
    // A wide dark ring under a thin white one keeps the marker visible on light and dark areas
    // alike.
    painter.setPen(QPen(QColor(0, 0, 0, 150), 3));
    painter.drawEllipse(marker);
    painter.setPen(QPen(QColor(255, 255, 255, 255), 1));
    painter.drawEllipse(marker);
}

void SkinLightningWidget::resizeEvent(QResizeEvent *) { generate(); }

// ---- SkinTonePickerWidget -----------------------------------------------------------------

SkinTonePickerWidget::SkinTonePickerWidget(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SkinTonePickerWidget"));
    // The fixed height is the exact sum of the rows: 45 for the strip, 25 for the label, 100 for
    // the pad and two gaps of 2. Changing one of them means changing 174 as well.
    resize(314, 174);
    setMinimumSize(0, 174);
    setMaximumSize(16777215, 174);
    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setVerticalSpacing(2);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    skinToneWidget = new SkinToneWidget(this);
    skinToneWidget->setObjectName(QStringLiteral("skinToneWidget"));
    skinToneWidget->setMinimumSize(0, 45);
    skinToneWidget->setMaximumSize(16777215, 45);
    gridLayout->addWidget(skinToneWidget, 0, 0, 1, 2);
    skinLightningWidget = new SkinLightningWidget(this);
    skinLightningWidget->setObjectName(QStringLiteral("skinLightningWidget"));
    skinLightningWidget->setMinimumSize(0, 100);
    skinLightningWidget->setMaximumSize(16777215, 100);
    gridLayout->addWidget(skinLightningWidget, 2, 0, 1, 2);
    label_2 = new QLabel(this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setMinimumSize(0, 25);
    gridLayout->addWidget(label_2, 1, 0, 1, 2);
    setWindowTitle(tr("Form"));
    label_2->setText(tr("Lightning and color balance:"));

    // The strip's restored tone is handed over before the signals are connected, so building the
    // picker emits no valueChanged.
    skinLightningWidget->setSkinTone(skinToneWidget->color());
    connect(skinToneWidget, &SkinToneWidget::colorChanged, skinLightningWidget, &SkinLightningWidget::setSkinTone);
    connect(skinLightningWidget, &SkinLightningWidget::colorChanged, this, &SkinTonePickerWidget::valueChanged);
}

rgb8 SkinTonePickerWidget::color() const { return skinLightningWidget->color(); }

void SkinTonePickerWidget::coords(float &x, float &y, float &z) const
{
    // x is the strip, y the pad's vertical place and z its horizontal one; setCoords() therefore
    // builds its point as (z, y).
    x = skinToneWidget->position;
    y = float(skinLightningWidget->positionY);
    z = float(skinLightningWidget->positionX);
}

void SkinTonePickerWidget::setCoords(float x, float y, float z)
{
    // A negative x stands for no coordinates and leaves the current positions alone.
    if (x < 0)
        return;
    skinToneWidget->position = x;
    skinToneWidget->repaint();
    skinToneWidget->savePosition();
    skinLightningWidget->setPosition(QPointF(z, y));
}
