#version 120
// First shadow pass: the item's silhouette. The picture is drawn face-on
// into the shadow texture; every channel carries the picture's coverage
// (its alpha), or full coverage when the item's own texture is not used.
#ifdef USE_TEXTURE_RECT
#extension GL_ARB_texture_rectangle : enable
uniform sampler2DRect sourceTexRect;
#else
uniform sampler2D sourceTex;
#endif
uniform bool useSourceTex;

void main()
{
    float coverage = 1.0;
    if (useSourceTex) {
#ifdef USE_TEXTURE_RECT
        coverage = texture2DRect(sourceTexRect, gl_TexCoord[0].st).a;
#else
        coverage = texture2D(sourceTex, gl_TexCoord[0].st).a;
#endif
    }
    gl_FragColor = vec4(coverage);
}
