#pragma once
// The preview of one page, scaled to fit and centred; a page change can push the old page out
// and the new one in, upward (to a later page) or downward (to an earlier one).

#include <QImage>
#include <QWidget>

class QVariantAnimation;

class PreviewView : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewView(QWidget *parent = nullptr);

    // direction: +1 push upward, -1 push downward, 0 no animation.
    void setPage(const QImage &page, int direction);
    QImage page() const { return m_page; }
    int lastDirection() const { return m_lastDirection; }
    bool isAnimating() const;

    // Length of the push in milliseconds (200 by default; 0 switches at once).
    static void setTransitionDuration(int ms);
    static int transitionDuration();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF fitted(const QImage &img) const;

    QImage m_page;
    QImage m_previous;
    int m_direction = 0;
    int m_lastDirection = 0;
    double m_progress = 1.0;
    QVariantAnimation *m_animation;
};
