#pragma once
// The face-reshaping warp on the GPU: the mesh of algorithms/facewarp.h drawn between two
// framebuffer objects.

class FaceWarp;
class OpenGlFunc;
class Preset;
class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;

// Draws every reshaped face of `preset` from `source` into `target`, the two objects changing
// roles after each face. True when an odd number of faces was drawn: the result then lies in
// `target`, otherwise in `source`.
bool drawFaceWarp(FaceWarp &warp, QOpenGLFramebufferObject *source,
                  QOpenGLFramebufferObject *target, OpenGlFunc *functions,
                  QOpenGLShaderProgram *program, const Preset &preset);
