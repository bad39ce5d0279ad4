#version 120
#ifdef GL_ES
precision highp float;
#endif

attribute highp vec2 aVertexPosition;
attribute highp vec2 aTextureCoord;
uniform highp mat4 uPMatrix;
varying highp vec2 vTextureCoord;

void main()
{
    gl_Position = uPMatrix * vec4(aVertexPosition, 0.0, 1.0);
    vTextureCoord = aTextureCoord;
}
