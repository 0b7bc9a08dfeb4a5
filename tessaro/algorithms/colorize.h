#pragma once
// Neural colorization of black-and-white photos.
//
// STAND-IN, to be completed by the restoration and colorization work: no model is loaded, so
// both entry points return a null image (the caller treats that as a failed colorization).

#include <QImage>

class Colorize {
public:
    // RGB888 input, colorized with the network model.
    static QImage colorize(QImage &image)
    {
        Q_UNUSED(image)
        return QImage();
    }
    // RGBA8888 input, colorized through the outside colorizer library.
    static QImage colorizeNew(QImage &image)
    {
        Q_UNUSED(image)
        return QImage();
    }
};
