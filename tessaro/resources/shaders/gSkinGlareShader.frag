#version 110
// Skin glare: the glare area pulled towards the measured skin colour.
varying vec2 texCoord;
uniform sampler2D tex;
uniform sampler2D maskTex;
uniform vec3 color;
uniform float opacity;

void main()
{
    vec3 src = texture2D(tex, texCoord).rgb;
    float m = texture2D(maskTex, texCoord).r;
    gl_FragColor = vec4(mix(src, color, m * opacity), 1.0);
}
