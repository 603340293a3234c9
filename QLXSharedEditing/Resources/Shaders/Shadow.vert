#version 120
// The shadow quad lies in the item's plane (x across, z up), moved by the
// shadow's offset in points.
uniform vec2 shadowOffset;

void main()
{
    vec4 vertex = gl_Vertex;
    vertex.x += shadowOffset.x;
    vertex.z += shadowOffset.y;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = gl_ModelViewProjectionMatrix * vertex;
}
