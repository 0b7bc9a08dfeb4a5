#version 110
varying vec2 texCoord;
varying vec2 maskCoord;

void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    texCoord = gl_MultiTexCoord0.xy;
    maskCoord = gl_MultiTexCoord1.xy;
}
