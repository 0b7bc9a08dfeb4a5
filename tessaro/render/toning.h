#pragma once
// The toning colour laid over a rendered picture, as a QPainter fill with a composition mode and
// an opacity, on all cores: each band of rows gets its own painter. A solid fill treats every
// pixel on its own, so the bytes are those of one painter over the whole picture.

#include <QColor>
#include <QImage>

void fillToning(QImage &image, const QColor &color, int compositionMode, qreal opacity);
