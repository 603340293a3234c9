// Moves each quad of a push by time x pushDistance (points).
#version 120
uniform float time;
uniform vec3 pushDistance;

void main()
{
    vec4 position = gl_Vertex;
    position.xyz += time * pushDistance;
    gl_Position = gl_ModelViewProjectionMatrix * position;
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
