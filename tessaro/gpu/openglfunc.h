#pragma once
// The OpenGL entry points of the GPU renderer, the checked-call convention around them and the
// GPU black list.
//
// Every GPU object reaches OpenGL through one `OpenGlFunc::functions` pointer: null until the
// holder resolved its entry points, so an object used before start-up logs instead of crashing.

#include <QOpenGLFunctions_1_1>
#include <QOpenGLFunctions_2_0>
#include <QString>

class OpenGlFunc : public QOpenGLFunctions_2_0 {
public:
    OpenGlFunc() = default;
    virtual ~OpenGlFunc();
    // Resolves the entry points of the current context; on success `functions` points here.
    virtual bool initializeOpenGLFunctions();

    OpenGlFunc *functions = nullptr;
};

class OpenGlchecker : public QOpenGLFunctions_1_1 {
public:
    OpenGlchecker() = default;
    virtual ~OpenGlchecker();
    virtual bool initializeOpenGLFunctions();
};

namespace GpuCheck {
// Empties the OpenGL error queue, logging each error with `text`; "OpenGlFunc is null" without a
// holder. `file`/`line` name the call site.
void drain(OpenGlFunc *f, const char *text, const char *file, int line);
// Logs the null holder.
void nullHolder(const char *file, int line);
// Whether "blgpu.csv" in the working folder lists `renderer` (see GLWidget::checkBlackList).
bool blackListed(const QString &renderer);
} // namespace GpuCheck

// A checked OpenGL call: `call` is an expression over the holder `f`; its text is logged with
// every error that follows it.
#define GL_CHECKED(f, call, text)                                                                  \
    do {                                                                                           \
        OpenGlFunc *gl_checked_f_ = (f);                                                           \
        if (!gl_checked_f_) {                                                                      \
            GpuCheck::nullHolder(__FILE__, __LINE__);                                              \
        } else {                                                                                   \
            gl_checked_f_->call;                                                                   \
            GpuCheck::drain(gl_checked_f_, text, __FILE__, __LINE__);                              \
        }                                                                                          \
    } while (0)
// An error drain without a call.
#define GL_DRAIN(f) GpuCheck::drain((f), nullptr, __FILE__, __LINE__)
