#version 120
// The blurred, tinted silhouette (premultiplied), faded by the shadow's
// alpha and the item's opacity; the scene blends with one, one minus
// source alpha.
uniform sampler2D shadowTex;
uniform float shadowAlpha;

void main()
{
    gl_FragColor = texture2D(shadowTex, gl_TexCoord[0].st) * shadowAlpha;
}
