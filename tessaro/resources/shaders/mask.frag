#version 110
// The corrected region mixed into the image through the region's mask.
varying vec2 texCoord;
uniform sampler2D tex1;
uniform sampler2D tex2;
uniform sampler2D mask;

void main()
{
    gl_FragColor = vec4(mix(texture2D(tex1, texCoord).rgb, texture2D(tex2, texCoord).rgb,
                            texture2D(mask, texCoord).r), 1.0);
}
