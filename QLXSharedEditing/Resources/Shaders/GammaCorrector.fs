#version 120
// The scene item's picture: its texture (unit 0), unpremultiplied when the
// source is premultiplied, mapped through the colour table (unit 1), with a
// border and rounded corners measured in points from the item's centre
// (texture coordinates of unit 1), faded by the opacity and, for the mirror
// image below the item, by the reflection amount. The result is
// premultiplied (the scene blends with one, one minus source alpha).
// Defines are put in front of this text, after the version line. More
// come from the state being drawn and leave code out rather than branching
// on a uniform (Mesa's software renderer runs both sides of every branch):
// WITHOUT_REFLECTION for the item itself, whose useReflection is always
// false; CANVAS_ONLY for a target that holds the canvas alone, where
// useAlphaOffCanvas is always false; WITHOUT_COLOUR_TABLE where the table
// gives every colour back unchanged or is empty; STRAIGHT_SOURCE where
// sourceIsPremultipliedAlpha is always false; WITHOUT_BORDER where
// borderWidth is 0.
#extension GL_ARB_texture_rectangle : enable
#pragma import_defines(WITHOUT_REFLECTION, CANVAS_ONLY, WITHOUT_COLOUR_TABLE, STRAIGHT_SOURCE, WITHOUT_BORDER)

#ifdef USE_TEX_RECT
uniform sampler2DRect texRect;
#else
uniform sampler2D mediaTex;
#endif

uniform vec2 mediaHalfSize;
uniform float cornerRadius;
uniform float borderWidth;
uniform vec4 borderColour;
uniform bool sourceIsPremultipliedAlpha;
uniform bool useReflection;
uniform float opacity;
uniform float reflectionAmount;
uniform bool flipReflectionVertically;

#ifdef USE_COLOR_CORRECTION
uniform sampler3D lut;
uniform float lutSize;
uniform bool useColourCorrection;
#endif

// Set on the scene root: the canvas and the crop in window coordinates
// (left, right, bottom, top); outside them the on-screen view dims the picture.
uniform bool useAlphaOffCanvas;
uniform vec4 canvasScreenSize;
uniform vec4 cropScreenSize;

float outsideOf(vec4 box)
{
    if (box.y <= box.x || box.w <= box.z)
        return 0.0;
    vec2 p = gl_FragCoord.xy;
    return (p.x < box.x || p.x > box.y || p.y < box.z || p.y > box.w) ? 1.0 : 0.0;
}

void main()
{
#ifdef USE_TEX_RECT
    vec4 colour = texture2DRect(texRect, gl_TexCoord[0].st);
#else
    vec4 colour = texture2D(mediaTex, gl_TexCoord[0].st);
#endif
#ifndef STRAIGHT_SOURCE
    if (sourceIsPremultipliedAlpha) {
        if (colour.a > 0.0)
            colour.rgb = clamp(colour.rgb / colour.a, 0.0, 1.0);
        else
            colour.rgb = vec3(0.0);
    }
#endif

#if defined(USE_COLOR_CORRECTION) && !defined(WITHOUT_COLOUR_TABLE)
    if (useColourCorrection && lutSize > 1.0) {
        // The table's first channel (red) varies slowest: r, then t, then s.
        float scale = (lutSize - 1.0) / lutSize;
        float offset = 0.5 / lutSize;
        colour.rgb = texture3D(lut, colour.bgr * scale + offset).rgb;
    }
#endif

    // Signed distance (points) from the rounded outline: negative inside.
    vec2 p = abs(gl_TexCoord[1].xy);
    vec2 halfSize = abs(mediaHalfSize);
    float radius = clamp(cornerRadius, 0.0, min(halfSize.x, halfSize.y));
    vec2 q = p - (halfSize - vec2(radius));
    float distance = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    float coverage = clamp(0.5 - distance, 0.0, 1.0);

    vec4 premultiplied = vec4(colour.rgb * colour.a, colour.a);
#ifndef WITHOUT_BORDER
    if (borderWidth > 0.0) {
        float inner = clamp(0.5 - (distance + borderWidth), 0.0, 1.0);
        vec4 border = vec4(borderColour.rgb * borderColour.a, borderColour.a);
        premultiplied = mix(border, premultiplied, inner);
    }
#endif
    premultiplied *= coverage * opacity;

#ifndef WITHOUT_REFLECTION
    if (useReflection) {
        // Texture row 0 lies against the picture; the mirror image fades out
        // away from it.
        float along = flipReflectionVertically ? 1.0 - gl_TexCoord[0].t : gl_TexCoord[0].t;
#ifdef USE_TEX_RECT
        along = clamp(abs(gl_TexCoord[1].y + mediaHalfSize.y) / max(2.0 * halfSize.y, 1.0), 0.0, 1.0);
#endif
        premultiplied *= reflectionAmount * clamp(1.0 - along, 0.0, 1.0);
    }
#endif

#ifndef CANVAS_ONLY
    if (useAlphaOffCanvas && (outsideOf(canvasScreenSize) > 0.0 || outsideOf(cropScreenSize) > 0.0))
        premultiplied *= 0.35;
#endif

    gl_FragColor = premultiplied;
}
