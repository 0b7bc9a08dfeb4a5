#pragma once
// Handle of one two-dimensional OpenGL texture: image tiles, tone and sun-rays pictures, masks
// and the small lookup tables of the colour passes. Remembers its size and formats so that it
// can be re-created or re-sized alike.
//
// Move-only: a copy would share the texture name and delete it twice. Destroying a handle that
// names a texture needs a context in which it lives to be current.

#include <QImage>
#include <QOpenGLContext>
#include <QSize>

class OpenGlFunc;

class Texture {
public:
    Texture() = default;
    ~Texture();
    Texture(const Texture &) = delete;
    Texture &operator=(const Texture &) = delete;
    Texture(Texture &&other) noexcept;
    Texture &operator=(Texture &&other) noexcept;

    void setFunctions(OpenGlFunc *f) { functions = f; }
    // Activates unit `num`, binds the texture there and returns `num`.
    int bind(int num);
    // From raw data; mipmaps are generated only with a mipmap minifying filter and the flag set.
    void createTexture(int internalFormat, int width, int height, int format, int type,
                       int minFilter, int magFilter, int wrap, void *pix, bool mipmap);
    // From an image (converted in place when its layout differs): GL_RGB, GL_RGBA (premultiplied)
    // or GL_RED. Returns whether a texture exists afterwards; any other format keeps the old one.
    bool createTexture(QImage &&image, int format, int minFilter, int magFilter, int wrap);
    // New dimensions, undefined contents, same formats.
    void resize(const QSize &size);
    // Deletes the texture now (a context in which it lives must be current).
    void release();

    unsigned texId() const { return _texId; }
    int width() const { return _width; }
    int height() const { return _height; }

private:
    unsigned _texId = 0;
    unsigned target = 0x0DE1; // GL_TEXTURE_2D
    int _width = 0;
    int _height = 0;
    unsigned internalFormat = 0;
    unsigned format = 0;
    unsigned type = 0;
    OpenGlFunc *functions = nullptr;
};
