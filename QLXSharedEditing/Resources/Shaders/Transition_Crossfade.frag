// Crossfade of two pictures (premultiplied rectangle textures): from at
// time 0, to at time 1.
#version 120
#extension GL_ARB_texture_rectangle : require
uniform sampler2DRect fromTex;
uniform sampler2DRect toTex;
uniform float time;

void main()
{
    vec4 from = texture2DRect(fromTex, gl_TexCoord[0].st);
    vec4 to = texture2DRect(toTex, gl_TexCoord[1].st);
    gl_FragColor = mix(from, to, clamp(time, 0.0, 1.0));
}
