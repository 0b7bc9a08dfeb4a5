/*
 * Shows one page image scaled to fit and centred, and slides from the old page to the new one.
 * setPage() swaps the images and starts an animation from 0 to 1; each tick stores the progress
 * and asks for a repaint, and paintEvent() turns the progress into a vertical offset. The old
 * image is dropped when the slide ends.
 */
#include "previewview.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {
int g_duration = 200;
}

void PreviewView::setTransitionDuration(int ms)
{
    g_duration = qMax(0, ms);
}

int PreviewView::transitionDuration()
{
    return g_duration;
}

PreviewView::PreviewView(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("Image32"));
    // paintEvent() fills the whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_progress = 1.0;
        m_previous = QImage();
        update();
    });
}

bool PreviewView::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void PreviewView::setPage(const QImage &page, int direction)
{
    m_animation->stop();
    m_lastDirection = direction;
    // A widget that is not visible switches at once, as nobody would see the slide.
    if (direction != 0 && g_duration > 0 && isVisible()) {
        m_previous = m_page;
        m_direction = direction;
        m_progress = 0.0;
        m_page = page;
        m_animation->setDuration(g_duration);
        m_animation->start();
    } else {
        m_previous = QImage();
        m_progress = 1.0;
        m_page = page;
    }
    update();
}

QRectF PreviewView::fitted(const QImage &img) const
{
    if (img.isNull())
        return QRectF();
    const QSizeF s = QSizeF(img.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

void PreviewView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!m_previous.isNull() && m_progress < 1.0) {
        // Pushing upward moves both pages toward the top.
        const double shift = -m_direction * m_progress * height();
        // With direction +1, progress 0.5 and a height of 400 the shift is -200: the old page is
        // drawn 200 higher and the new one at +200, following right below it.
        p.drawImage(fitted(m_previous).translated(0, shift), m_previous);
        p.drawImage(fitted(m_page).translated(0, shift + m_direction * height()), m_page);
        return;
    }
    if (!m_page.isNull())
        p.drawImage(fitted(m_page), m_page);
}
