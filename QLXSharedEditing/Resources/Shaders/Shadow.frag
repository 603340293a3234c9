#version 120
// The blurred, tinted silhouette (premultiplied), faded by the shadow's
// alpha and the item's opacity; the scene blends with one, one minus
// source alpha. Written to draw buffer 0 by name, as the item's plain
// copy is: texture times a constant, which the software renderer can fill
// on its fast path.
uniform sampler2D shadowTex;
uniform float shadowAlpha;

void main()
{
    gl_FragData[0] = texture2D(shadowTex, gl_TexCoord[0].st) * shadowAlpha;
}
