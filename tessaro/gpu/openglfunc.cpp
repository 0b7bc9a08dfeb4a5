/*
 * Resolves the OpenGL entry points and reports what goes wrong around their use. A successful
 * initialisation points the holder's functions member at itself, and drain later reads the error
 * queue through such a holder, or logs that it is null. The renderer check stands apart from this
 * and needs only a text file.
 */
#include "gpu/openglfunc.h"

#include "app/logcolors.h"

#include <QDebug>
#include <QFile>
#include <QMessageLogger>
#include <QTextStream>

OpenGlFunc::~OpenGlFunc() = default;

bool OpenGlFunc::initializeOpenGLFunctions()
{
    const bool ok = QOpenGLFunctions_2_0::initializeOpenGLFunctions();
    if (ok)
        functions = this;
    return ok;
}

OpenGlchecker::~OpenGlchecker() = default;

bool OpenGlchecker::initializeOpenGLFunctions()
{
    return QOpenGLFunctions_1_1::initializeOpenGLFunctions();
}

namespace GpuCheck {

void nullHolder(const char *file, int line)
{
    QMessageLogger(file, line, nullptr).debug() << LogColor::Warning << "OpenGlFunc is null";
}

void drain(OpenGlFunc *f, const char *text, const char *file, int line)
{
    if (!f) {
        nullHolder(file, line);
        return;
    }
    // A lost context keeps reporting its error: stop after a bounded number of reads.
    for (int i = 0; i < 64; ++i) {
        const GLenum error = f->glGetError();
        if (error == GL_NO_ERROR)
            break;
        QDebug d = QMessageLogger(file, line, nullptr).debug();
        d << LogColor::Warning << "OpenGL error: " << int(error);
        if (text)
            d << text;
    }
}

bool blackListed(const QString &renderer)
{
    QFile file(QStringLiteral("blgpu.csv"));
    // A list that cannot be opened blocks nothing: the renderer counts as not listed.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << LogColor::Warning << "Can't open gpu black list";
        return false;
    }
    QTextStream in(&file);
    // The first line is read and dropped, so an entry there has no effect.
    in.readLine();
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(QLatin1Char(';'));
        // The first field matches as a case-sensitive part of the renderer's name.
        if (renderer.contains(fields.first(), Qt::CaseSensitive)) {
            qDebug() << LogColor::Warning << "Renderer not support:" << fields;
            return true;
        }
    }
    return false;
}

} // namespace GpuCheck
