#version 110
// The image tiles with the lens-distortion correction; the vertex stage applies the projective
// part.
varying vec2 texCoord;
uniform sampler2D tex;
uniform vec2 size;
uniform float distortion;

#include "ssTexture2d.finc"

float distortionFactor(float r)
{
    if (r == 0.0)
        return 1.0;
    float k = atan(r) / r;
    return r < 0.0 ? 2.0 - k : k;
}

void main()
{
    if (distortion == 0.0) {
        gl_FragColor = ssTexture2D(tex, texCoord);
        return;
    }
    vec2 c = size / 2.0;
    vec2 p = texCoord * size - c;
    float R = length(size) * 35.0 / distortion;
    float k0 = distortionFactor(length(c) / R);
    float k = length(p) == 0.0 ? 1.0 : distortionFactor(length(p) / R);
    vec2 t = (c + p * k / k0) / size;
    gl_FragColor = ssTexture2D(tex, t);
}
