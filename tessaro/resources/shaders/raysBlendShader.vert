#version 110
varying vec2 texCoord;
varying vec2 vPos;

void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    texCoord = gl_MultiTexCoord0.xy;
    vPos = gl_MultiTexCoord1.xy;
}
