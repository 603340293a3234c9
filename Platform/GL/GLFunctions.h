#pragma once
// The OpenGL entry points this system calls, resolved for one context
// through that context's own procedure lookup: the fixed-function calls of
// the compatibility profile, rectangle and 3D textures, EXT frame-buffer
// objects, ARB shader objects and pixel buffer objects.
//
// A table is made once per context (GLContext::functions()) and never
// changes afterwards; the calls themselves act on the context current on the
// calling thread, so callers use them between GLContext::lock() and unlock().
// Entry points the driver lacks stay null; isComplete() tells whether every
// one was found.
#include "PlatformGLExport.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <QtCore/QStringList>

#include <functional>

namespace plat {

struct PLAT_GL_EXPORT GLFunctions
{
    // Looks an entry point up by name; null when the driver lacks it.
    using Resolver = std::function<void *(const char *name)>;

    // Fills every entry point through the resolver.
    void resolve(const Resolver &resolver);
    // Whether every entry point was found.
    bool isComplete() const { return missing.isEmpty(); }
    QStringList missing; // names of the entry points the driver lacks

    // Core 1.x
    GLenum(APIENTRY *GetError)() = nullptr;
    const GLubyte *(APIENTRY *GetString)(GLenum) = nullptr;
    void(APIENTRY *GetIntegerv)(GLenum, GLint *) = nullptr;
    void(APIENTRY *Enable)(GLenum) = nullptr;
    void(APIENTRY *Disable)(GLenum) = nullptr;
    GLboolean(APIENTRY *IsEnabled)(GLenum) = nullptr;
    void(APIENTRY *Finish)() = nullptr;
    void(APIENTRY *Flush)() = nullptr;
    void(APIENTRY *GenTextures)(GLsizei, GLuint *) = nullptr;
    void(APIENTRY *DeleteTextures)(GLsizei, const GLuint *) = nullptr;
    GLboolean(APIENTRY *IsTexture)(GLuint) = nullptr;
    void(APIENTRY *BindTexture)(GLenum, GLuint) = nullptr;
    void(APIENTRY *TexParameteri)(GLenum, GLenum, GLint) = nullptr;
    void(APIENTRY *GetTexLevelParameteriv)(GLenum, GLint, GLenum, GLint *) = nullptr;
    void(APIENTRY *PixelStorei)(GLenum, GLint) = nullptr;
    void(APIENTRY *TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *) = nullptr;
    void(APIENTRY *TexSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                                  const void *) = nullptr;
    void(APIENTRY *TexImage3D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum,
                               const void *) = nullptr;
    void(APIENTRY *GetTexImage)(GLenum, GLint, GLenum, GLenum, void *) = nullptr;
    void(APIENTRY *ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *) = nullptr;
    void(APIENTRY *Viewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;
    void(APIENTRY *ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
    void(APIENTRY *Clear)(GLbitfield) = nullptr;
    void(APIENTRY *BlendFunc)(GLenum, GLenum) = nullptr;
    void(APIENTRY *DrawBuffer)(GLenum) = nullptr;
    void(APIENTRY *ReadBuffer)(GLenum) = nullptr;
    void(APIENTRY *ActiveTexture)(GLenum) = nullptr; // 1.3: samplers of several textures

    // Fixed function (compatibility profile)
    void(APIENTRY *Color4f)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
    void(APIENTRY *PushAttrib)(GLbitfield) = nullptr;
    void(APIENTRY *PopAttrib)() = nullptr;
    void(APIENTRY *MatrixMode)(GLenum) = nullptr;
    void(APIENTRY *PushMatrix)() = nullptr;
    void(APIENTRY *PopMatrix)() = nullptr;
    void(APIENTRY *LoadIdentity)() = nullptr;
    void(APIENTRY *Ortho)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) = nullptr;
    void(APIENTRY *GetDoublev)(GLenum, GLdouble *) = nullptr;
    void(APIENTRY *Begin)(GLenum) = nullptr;
    void(APIENTRY *End)() = nullptr;
    void(APIENTRY *TexCoord2f)(GLfloat, GLfloat) = nullptr;
    void(APIENTRY *Vertex2i)(GLint, GLint) = nullptr;

    // EXT frame-buffer objects
    void(APIENTRY *GenFramebuffersEXT)(GLsizei, GLuint *) = nullptr;
    void(APIENTRY *DeleteFramebuffersEXT)(GLsizei, const GLuint *) = nullptr;
    void(APIENTRY *BindFramebufferEXT)(GLenum, GLuint) = nullptr;
    void(APIENTRY *FramebufferTexture2DEXT)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
    GLenum(APIENTRY *CheckFramebufferStatusEXT)(GLenum) = nullptr;
    GLboolean(APIENTRY *IsFramebufferEXT)(GLuint) = nullptr;

    // ARB shader objects
    GLhandleARB(APIENTRY *CreateShaderObjectARB)(GLenum) = nullptr;
    void(APIENTRY *ShaderSourceARB)(GLhandleARB, GLsizei, const GLcharARB **, const GLint *) = nullptr;
    void(APIENTRY *CompileShaderARB)(GLhandleARB) = nullptr;
    GLhandleARB(APIENTRY *CreateProgramObjectARB)() = nullptr;
    void(APIENTRY *AttachObjectARB)(GLhandleARB, GLhandleARB) = nullptr;
    void(APIENTRY *LinkProgramARB)(GLhandleARB) = nullptr;
    void(APIENTRY *UseProgramObjectARB)(GLhandleARB) = nullptr;
    void(APIENTRY *ValidateProgramARB)(GLhandleARB) = nullptr;
    void(APIENTRY *GetObjectParameterivARB)(GLhandleARB, GLenum, GLint *) = nullptr;
    void(APIENTRY *GetInfoLogARB)(GLhandleARB, GLsizei, GLsizei *, GLcharARB *) = nullptr;
    GLint(APIENTRY *GetUniformLocationARB)(GLhandleARB, const GLcharARB *) = nullptr;
    void(APIENTRY *Uniform1fARB)(GLint, GLfloat) = nullptr;
    void(APIENTRY *Uniform1iARB)(GLint, GLint) = nullptr;
    void(APIENTRY *Uniform2fARB)(GLint, GLfloat, GLfloat) = nullptr;
    void(APIENTRY *UniformMatrix3fvARB)(GLint, GLsizei, GLboolean, const GLfloat *) = nullptr;
    void(APIENTRY *DeleteObjectARB)(GLhandleARB) = nullptr;

    // Buffer objects (pixel pack and unpack)
    void(APIENTRY *GenBuffers)(GLsizei, GLuint *) = nullptr;
    void(APIENTRY *DeleteBuffers)(GLsizei, const GLuint *) = nullptr;
    void(APIENTRY *BindBuffer)(GLenum, GLuint) = nullptr;
    void(APIENTRY *BufferData)(GLenum, GLsizeiptr, const void *, GLenum) = nullptr;
    void *(APIENTRY *MapBuffer)(GLenum, GLenum) = nullptr;
    GLboolean(APIENTRY *UnmapBuffer)(GLenum) = nullptr;
};

// Draws one quad over (0, 0)-(width, height) with rectangle-texture
// coordinates equal to the vertices, so each texel lands on one pixel of
// the current projection.
PLAT_GL_EXPORT void drawTexturedQuad(const GLFunctions &gl, int width, int height);

} // namespace plat
