/*
 * Owns one OpenGL texture name and the size and formats needed to fill it again. Both
 * createTexture overloads drop the old name, make a new one and upload to it, and resize later
 * reuses the stored formats on the same name. Ownership moves with the object, and a name of 0
 * means that it holds no texture. Apart from release, the OpenGL calls go through the functions
 * holder, so without one they are logged and skipped.
 */
#include "gpu/texture.h"

#include "app/logcolors.h"
#include "gpu/openglfunc.h"

#include <QDebug>
#include <QOpenGLFunctions>

#include <utility>

namespace {

// The four mipmap filter constants are consecutive, and GL_NEAREST and GL_LINEAR lie below them.
bool isMipmapFilter(int filter)
{
    return filter >= GL_NEAREST_MIPMAP_NEAREST && filter <= GL_LINEAR_MIPMAP_LINEAR;
}

} // namespace

Texture::~Texture()
{
    release();
}

Texture::Texture(Texture &&other) noexcept
{
    *this = std::move(other);
}

// The own texture is released before the other's name is taken over, and the other is left with 0
// so that its destructor does not delete the same texture. Without the self check, a self-move
// would delete the texture being kept.
Texture &Texture::operator=(Texture &&other) noexcept
{
    if (this != &other) {
        release();
        _texId = std::exchange(other._texId, 0u);
        target = other.target;
        _width = other._width;
        _height = other._height;
        internalFormat = other.internalFormat;
        format = other.format;
        type = other.type;
        functions = other.functions;
    }
    return *this;
}

// Does nothing when the name is already 0, so repeated calls are harmless.
void Texture::release()
{
    if (_texId == 0)
        return;
    // Straight to the current context, not through the holder: a texture may outlive its holder's
    // initialisation state but never its context.
    if (QOpenGLContext *context = QOpenGLContext::currentContext())
        context->functions()->glDeleteTextures(1, &_texId);
    _texId = 0;
}

// Leaves unit num active, which matters to callers that bind something else afterwards. The number
// is returned unchanged, so it can serve as the sampler uniform's value.
int Texture::bind(int num)
{
    GL_CHECKED(functions, glActiveTexture(GL_TEXTURE0 + num), " glActiveTexture(GL_TEXTURE0 + num)");
    GL_CHECKED(functions, glBindTexture(target, _texId), " glBindTexture(target, _texId)");
    return num;
}

// Uploads raw pixels in the layout given by format and type; a null pix only reserves storage. The
// texture is bound to whichever unit is active, replacing the 2D texture bound there.
void Texture::createTexture(int internalFormat, int width, int height, int format, int type,
                            int minFilter, int magFilter, int wrap, void *pix, bool mipmap)
{
    target = GL_TEXTURE_2D;
    _width = width;
    _height = height;
    this->internalFormat = unsigned(internalFormat);
    this->format = unsigned(format);
    this->type = unsigned(type);
    // A new name starts with default parameters, so no filter or wrap setting survives from the
    // earlier texture.
    if (_texId != 0) {
        GL_CHECKED(functions, glDeleteTextures(1, &_texId), " glDeleteTextures(1, &_texId)");
        _texId = 0;
    }
    GL_CHECKED(functions, glGenTextures(1, &_texId), " glGenTextures(1, &_texId)");
    GL_CHECKED(functions, glBindTexture(target, _texId), " glBindTexture(target, _texId)");
    GL_CHECKED(functions, glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap),
               " glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap)");
    GL_CHECKED(functions, glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap),
               " glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap)");
    GL_CHECKED(functions, glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter),
               " glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter)");
    GL_CHECKED(functions, glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter),
               " glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter)");
    // Must be set before the upload, because the smaller levels are generated when level 0 is
    // specified.
    if (isMipmapFilter(minFilter) && mipmap)
        GL_CHECKED(functions, glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, true),
                   " glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, true)");
    GL_CHECKED(functions,
               glTexImage2D(target, 0, internalFormat, width, height, 0, unsigned(format),
                            unsigned(type), pix),
               " glTexImage2D(target, 0, internalFormat, width, height, 0, format, type, pix)");
}

// Takes over the image and converts it to the one layout that belongs to the requested format. An
// unsupported format returns false before any member changes, so an existing texture stays usable.
bool Texture::createTexture(QImage &&image, int format, int minFilter, int magFilter, int wrap)
{
    QImage::Format layout;
    unsigned internal;
    switch (format) {
    case GL_RGB:
        layout = QImage::Format_RGB888;
        internal = GL_RGB8;
        break;
    case GL_RGBA:
        layout = QImage::Format_RGBA8888_Premultiplied;
        internal = GL_RGBA8;
        break;
    case GL_RED:
        layout = QImage::Format_Grayscale8;
        internal = GL_R8;
        break;
    default:
        qDebug() << LogColor::Warning << "Format unsupported: " << format;
        return false;
    }
    _width = image.width();
    _height = image.height();
    target = GL_TEXTURE_2D;
    type = GL_UNSIGNED_BYTE;
    this->format = unsigned(format);
    internalFormat = internal;
    // The upload describes the pixels by format and type alone, so their layout in memory must
    // match exactly; an image already in that layout skips the conversion.
    if (image.format() != layout)
        image = std::move(image).convertToFormat(layout);

    if (_texId != 0) {
        GL_CHECKED(functions, glDeleteTextures(1, &_texId), " glDeleteTextures(1, &_texId)");
        _texId = 0;
    }
    GL_CHECKED(functions, glGenTextures(1, &_texId), " glGenTextures(1, &_texId)");
    GL_CHECKED(functions, glBindTexture(target, _texId), " glBindTexture(target, _texId)");
    GL_CHECKED(functions, glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap),
               " glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap)");
    GL_CHECKED(functions, glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap),
               " glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap)");
    GL_CHECKED(functions, glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter),
               " glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter)");
    GL_CHECKED(functions, glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter),
               " glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter)");
    if (isMipmapFilter(minFilter))
        GL_CHECKED(functions, glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, true),
                   " glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, true)");
    // Stored rows are padded to 4 bytes, which is OpenGL's default unpack alignment.
    GL_CHECKED(functions,
               glTexImage2D(target, 0, int(internalFormat), _width, _height, 0, this->format, type,
                            image.constBits()),
               " glTexImage2D(target, 0, internalFormat, _width, _height, 0, format, type, pixels)");
    // The name is still 0 when there is no holder or no name could be generated. True therefore
    // means that a texture name exists; an error raised by the upload itself is only logged.
    if (_texId == 0) {
        qDebug() << LogColor::Warning << "Can't create texture";
        return false;
    }
    return true;
}

// Needs an earlier createTexture, whose target and formats it reuses. The name, filters and wrap
// mode stay, but the old pixels are gone and the new content is undefined until something is drawn
// or uploaded.
void Texture::resize(const QSize &size)
{
    _width = size.width();
    _height = size.height();
    GL_CHECKED(functions, glBindTexture(target, _texId), " glBindTexture(target, _texId)");
    GL_CHECKED(functions,
               glTexImage2D(target, 0, int(internalFormat), _width, _height, 0, format, type,
                            nullptr),
               " glTexImage2D(target, 0, internalFormat, _width, _height, 0, format, type, nullptr)");
}
