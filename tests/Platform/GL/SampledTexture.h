#pragma once
// A rectangle texture's picture as a draw samples it (swizzles included,
// unlike a read-back of the texture): each texel drawn once, nearest, with
// no blending, into an RGBA8 target in the context current on the calling
// thread (hold its lock).
#include "tests/Platform/GL/FilterTestTarget.h"

#include "Platform/GL/GLFunctions.h"

#include <vector>

namespace vktest {

// RGBA bytes, width x height, the texture's first row first.
inline std::vector<unsigned char> sampleRectangleTexture(const plat::GLFunctions &gl, GLuint texture, int width,
                                                         int height)
{
    FilterTestTarget target;
    target.bind(width, height);
    gl.PushAttrib(GL_ALL_ATTRIB_BITS);
    gl.MatrixMode(GL_PROJECTION);
    gl.PushMatrix();
    gl.LoadIdentity();
    gl.Ortho(0, width, 0, height, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
    gl.LoadIdentity();
    gl.Disable(GL_BLEND);
    gl.Enable(GL_TEXTURE_RECTANGLE);
    gl.BindTexture(GL_TEXTURE_RECTANGLE, texture);
    gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.Color4f(1, 1, 1, 1);
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0);
    gl.Vertex2i(0, 0);
    gl.TexCoord2f(float(width), 0);
    gl.Vertex2i(width, 0);
    gl.TexCoord2f(float(width), float(height));
    gl.Vertex2i(width, height);
    gl.TexCoord2f(0, float(height));
    gl.Vertex2i(0, height);
    gl.End();
    gl.MatrixMode(GL_PROJECTION);
    gl.PopMatrix();
    gl.MatrixMode(GL_MODELVIEW);
    gl.PopMatrix();
    gl.PopAttrib();
    std::vector<unsigned char> pixels = target.read();
    target.release();
    return pixels;
}

} // namespace vktest
