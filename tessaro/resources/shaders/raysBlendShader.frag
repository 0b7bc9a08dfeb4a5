#version 110
// Sun-rays blend: the picture's red channel is the ray intensity, its green the sun's glow.
varying vec2 texCoord;
varying vec2 vPos;
uniform sampler2D tex;
uniform sampler2D rays;
uniform float amount;
uniform float look;
uniform vec3 c;
uniform vec3 st;

#include "ssTexture2d.finc"

void main()
{
    vec3 p = texture2D(tex, texCoord).rgb;
    vec4 q = ssTexture2D(rays, vPos * 0.5 + 0.5);
    float ray = q.r;
    float sun = q.g;
    vec3 l = look + ray * c;
    vec3 r = (1.0 - 2.0 * l) * p * p + 2.0 * p * l;
    r = r + c * ray * (0.5 + 2.0 * look) + st * 1.5 * sun * sun;
    gl_FragColor = vec4(clamp(r * amount + p * (1.0 - amount), 0.0, 1.0), 1.0);
}
