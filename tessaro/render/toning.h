#pragma once
// The toning colour laid over a rendered picture, as a QPainter fill with a composition mode and
// an opacity, on all cores. A solid fill treats every pixel on its own, so the bytes are those of
// one painter over the whole picture: an RGB888 picture goes through per-channel tables taken
// from the painter, other formats through one painter per band of rows.

#include <QColor>
#include <QImage>

void fillToning(QImage &image, const QColor &color, int compositionMode, qreal opacity);
