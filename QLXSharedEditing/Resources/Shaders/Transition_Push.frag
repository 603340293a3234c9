// The picture of one push quad (its own texture on unit 0).
#version 120
#extension GL_ARB_texture_rectangle : require
uniform sampler2DRect fromTex;

void main()
{
    gl_FragColor = texture2DRect(fromTex, gl_TexCoord[0].st);
}
