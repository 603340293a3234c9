#version 120
// The blur passes draw one unit quad over their whole target.
void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
