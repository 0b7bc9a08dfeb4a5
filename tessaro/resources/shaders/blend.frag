#version 110
// Mix of two textures by blendValue.
varying vec2 texCoord;
uniform sampler2D tex1;
uniform sampler2D tex2;
uniform float blendValue;

void main()
{
    gl_FragColor = mix(texture2D(tex2, texCoord), texture2D(tex1, texCoord), blendValue);
}
