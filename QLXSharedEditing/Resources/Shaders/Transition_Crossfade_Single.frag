// Crossfade of one picture with transparency: whole at time 1, gone at 0
// (the renderer's time already runs backwards for a from-only transition).
#version 120
#extension GL_ARB_texture_rectangle : require
uniform sampler2DRect tex;
uniform bool atStartOfSegment;
uniform float time;

void main()
{
    vec4 picture = texture2DRect(tex, gl_TexCoord[0].st);
    gl_FragColor = picture * clamp(time, 0.0, 1.0);
}
