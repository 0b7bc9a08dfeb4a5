#pragma once
// Picture routines of the print program: fitting a size into a rectangle, loading a picture file
// (EXIF orientation applied) into a 32-bit bitmap, and resizing bitmaps.

#include <QImage>
#include <QString>

// A rectangle by its edges; Right and Bottom are the first column and row outside it.
struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int width() const { return Right - Left; }
    int height() const { return Bottom - Top; }
    bool operator==(const TRect &o) const
    {
        return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
    }
};

enum FitAlign { AlignStart = 0, AlignEnd = 1, AlignCenter = 2 };

// The largest rectangle of the proportion w : h inside `rect`; alignment 0 = left/top,
// 1 = right/bottom, anything else centred.
TRect FitSizeInRect(const TRect &rect, int w, int h, int hAlign, int vAlign);

// Loads a picture file into `bitmap` (ARGB32 premultiplied). `error` is empty on success, else
// "Bitmap32 for LoadPictureToBitmap32 is nil", "File not found" or "Invalid image format".
// With width and height both positive a JPEG is decoded at a reduced scale of at least that size.
void LoadPictureToBitmap32(QImage *bitmap, const QString &fileName, int width, int height, QString &error);

// RGB with the bitmap's alpha, straight (not premultiplied). A bitmap handed over (moved) is
// converted in its own memory.
QImage Bitmap32ToIEBitmap(QImage bitmap);

// Resizes with bilinear resampling; with `keepProportion` the new size is the fitted size of the
// bitmap inside width × height. False for a null or empty bitmap.
bool ResizeBitmap32(QImage *bitmap, int width, int height, bool keepProportion);
