#version 110
// Sharpening and contrast through a mask; where the mask is 0 the image stays exactly.
varying vec2 texCoord;
uniform sampler2D tex;
uniform sampler2D maskTex;
uniform sampler2D sharpBluredTex;
uniform float opacityContrast;

#include "contrast.finc"
#include "unsharpMask.finc"

void main()
{
    vec3 origin = texture2D(tex, texCoord).rgb;
    float m = texture2D(maskTex, texCoord).r;
    if (m == 0.0) {
        gl_FragColor = vec4(origin, 1.0);
        return;
    }
    vec3 rgb = origin;
    if (sharpAmount != 0.0) {
        vec4 b = vec4(texture2D(sharpBluredTex, texCoord).rgb, 1.0);
        rgb = mix(rgb, makeSharp(vec4(rgb, 1.0), b).rgb, m);
    }
    if (opacityContrast != 0.0)
        rgb = mix(rgb, makeContrast(rgb), opacityContrast * m);
    gl_FragColor = vec4(rgb, 1.0);
}
