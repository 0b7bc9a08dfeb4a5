#pragma once
// A light arrow with a dark outline: a shaft and a filled triangular head, both inset from the two
// end points. Used whole for source-to-target arrows on the canvas and head-only as a pointer.

#include <QPointF>

class QPainter;

class ArrowPainter {
public:
    // Where the parts of one arrow lie. A is the shaft start, T the head's tip, E the shaft end
    // (inside the head), P1 and P2 the head's other corners.
    struct Geometry {
        float length = 0; // distance from `from` to `to`
        QPointF a, t, e, p1, p2;
    };

    explicit ArrowPainter(bool scaleByDpi);

    void setLength(float length) { m_length = length; }
    void setWidth(float width) { m_width = width; }
    void setHeadSize(float headSize) { m_headSize = headSize; }
    float length() const { return m_length; }
    float width() const { return m_width; }
    float headSize() const { return m_headSize; }

    // The whole arrow; nothing when the points are closer than three insets (unscaled).
    void draw(QPainter *painter, QPointF from, QPointF to) const;
    // Only the head, where draw() puts it, for any distance.
    void drawHead(QPainter *painter, QPointF from, QPointF to) const;

    // The points draw() and drawHead() use.
    Geometry geometry(QPointF from, QPointF to) const;

private:
    float factor() const;

    float m_length = 10.0f;  // inset from each end, and the measure of the shortest arrow
    float m_width = 1.0f;    // width of the light inner line
    float m_headSize = 5.0f; // side of the triangular head
    bool m_scaleByDpi;
};
