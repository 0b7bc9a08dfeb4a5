#version 110
// One direction of the separable 17-tap blur; blurDir spans the whole radius.
varying vec2 texCoord;
uniform sampler2D tex;
uniform vec2 blurDir;

void main()
{
    vec3 sum = texture2D(tex, texCoord).rgb * 0.132980;
    sum += (texture2D(tex, texCoord + blurDir * 0.125).rgb + texture2D(tex, texCoord - blurDir * 0.125).rgb) * 0.125858;
    sum += (texture2D(tex, texCoord + blurDir * 0.25).rgb + texture2D(tex, texCoord - blurDir * 0.25).rgb) * 0.106701;
    sum += (texture2D(tex, texCoord + blurDir * 0.375).rgb + texture2D(tex, texCoord - blurDir * 0.375).rgb) * 0.081029;
    sum += (texture2D(tex, texCoord + blurDir * 0.5).rgb + texture2D(tex, texCoord - blurDir * 0.5).rgb) * 0.055119;
    sum += (texture2D(tex, texCoord + blurDir * 0.625).rgb + texture2D(tex, texCoord - blurDir * 0.625).rgb) * 0.033585;
    sum += (texture2D(tex, texCoord + blurDir * 0.75).rgb + texture2D(tex, texCoord - blurDir * 0.75).rgb) * 0.018331;
    sum += (texture2D(tex, texCoord + blurDir * 0.875).rgb + texture2D(tex, texCoord - blurDir * 0.875).rgb) * 0.008962;
    sum += (texture2D(tex, texCoord + blurDir).rgb + texture2D(tex, texCoord - blurDir).rgb) * 0.003924;
    gl_FragColor = vec4(sum, 1.0);
}
