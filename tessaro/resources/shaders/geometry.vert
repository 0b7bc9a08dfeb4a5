#version 110
uniform mat4 geometry;
varying vec2 texCoord;

void main()
{
    gl_Position = gl_ProjectionMatrix * gl_ModelViewMatrix * geometry * gl_Vertex;
    texCoord = gl_MultiTexCoord0.xy;
}
