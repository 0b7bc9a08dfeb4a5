#pragma once
// Direct libjpeg encoding of the pixels of a JPEG save.
//
// The encoder is set up exactly as the FreeImage writer sets up libjpeg for a plain quality
// (library defaults: baseline, 4:2:0, accurate integer DCT, standard Huffman tables), so its frame
// is byte for byte FreeImage's; it reads the image's rows as they are, with no bitmap copy.

#include <QByteArray>

class QImage;

namespace JpegWriter {

// The compressed frame of an RGB888 image (DQT, SOF, DHT, SOS, data, EOI) without SOI and without
// any APPn or COM segment. `quality` 1..100. Empty on failure.
QByteArray encodeFrame(const QImage &rgb888, int quality);

// The length of the marker segments (SOI, APPn, COM) at the start of a JPEG stream, before its
// first frame marker; 0 when `jpeg` does not start with a well-formed run of such segments.
int headerLength(const QByteArray &jpeg);

} // namespace JpegWriter
