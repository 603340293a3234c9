#include "Platform/GL/GLFunctions.h"

namespace plat {

namespace {

template <typename Pointer>
void resolveOne(Pointer &slot, const char *name, const GLFunctions::Resolver &resolver, QStringList &missing)
{
    slot = reinterpret_cast<Pointer>(resolver(name));
    if (!slot)
        missing.append(QString::fromLatin1(name));
}

} // namespace

#define VK_GL_RESOLVE(member) resolveOne(member, "gl" #member, resolver, missing)

void GLFunctions::resolve(const Resolver &resolver)
{
    missing.clear();
    VK_GL_RESOLVE(GetError);
    VK_GL_RESOLVE(GetString);
    VK_GL_RESOLVE(GetIntegerv);
    VK_GL_RESOLVE(Enable);
    VK_GL_RESOLVE(Disable);
    VK_GL_RESOLVE(IsEnabled);
    VK_GL_RESOLVE(Finish);
    VK_GL_RESOLVE(Flush);
    VK_GL_RESOLVE(GenTextures);
    VK_GL_RESOLVE(DeleteTextures);
    VK_GL_RESOLVE(IsTexture);
    VK_GL_RESOLVE(BindTexture);
    VK_GL_RESOLVE(TexParameteri);
    VK_GL_RESOLVE(GetTexLevelParameteriv);
    VK_GL_RESOLVE(PixelStorei);
    VK_GL_RESOLVE(TexImage2D);
    VK_GL_RESOLVE(TexSubImage2D);
    VK_GL_RESOLVE(TexImage3D);
    VK_GL_RESOLVE(GetTexImage);
    VK_GL_RESOLVE(ReadPixels);
    VK_GL_RESOLVE(Viewport);
    VK_GL_RESOLVE(ClearColor);
    VK_GL_RESOLVE(Clear);
    VK_GL_RESOLVE(BlendFunc);
    VK_GL_RESOLVE(DrawBuffer);
    VK_GL_RESOLVE(ReadBuffer);
    VK_GL_RESOLVE(ActiveTexture);

    VK_GL_RESOLVE(Color4f);
    VK_GL_RESOLVE(PushAttrib);
    VK_GL_RESOLVE(PopAttrib);
    VK_GL_RESOLVE(MatrixMode);
    VK_GL_RESOLVE(PushMatrix);
    VK_GL_RESOLVE(PopMatrix);
    VK_GL_RESOLVE(LoadIdentity);
    VK_GL_RESOLVE(Ortho);
    VK_GL_RESOLVE(GetDoublev);
    VK_GL_RESOLVE(Begin);
    VK_GL_RESOLVE(End);
    VK_GL_RESOLVE(TexCoord2f);
    VK_GL_RESOLVE(Vertex2i);

    VK_GL_RESOLVE(GenFramebuffersEXT);
    VK_GL_RESOLVE(DeleteFramebuffersEXT);
    VK_GL_RESOLVE(BindFramebufferEXT);
    VK_GL_RESOLVE(FramebufferTexture2DEXT);
    VK_GL_RESOLVE(CheckFramebufferStatusEXT);
    VK_GL_RESOLVE(IsFramebufferEXT);

    VK_GL_RESOLVE(CreateShaderObjectARB);
    VK_GL_RESOLVE(ShaderSourceARB);
    VK_GL_RESOLVE(CompileShaderARB);
    VK_GL_RESOLVE(CreateProgramObjectARB);
    VK_GL_RESOLVE(AttachObjectARB);
    VK_GL_RESOLVE(LinkProgramARB);
    VK_GL_RESOLVE(UseProgramObjectARB);
    VK_GL_RESOLVE(ValidateProgramARB);
    VK_GL_RESOLVE(GetObjectParameterivARB);
    VK_GL_RESOLVE(GetInfoLogARB);
    VK_GL_RESOLVE(GetUniformLocationARB);
    VK_GL_RESOLVE(Uniform1fARB);
    VK_GL_RESOLVE(Uniform1iARB);
    VK_GL_RESOLVE(Uniform2fARB);
    VK_GL_RESOLVE(UniformMatrix3fvARB);
    VK_GL_RESOLVE(DeleteObjectARB);

    VK_GL_RESOLVE(GenBuffers);
    VK_GL_RESOLVE(DeleteBuffers);
    VK_GL_RESOLVE(BindBuffer);
    VK_GL_RESOLVE(BufferData);
    VK_GL_RESOLVE(MapBuffer);
    VK_GL_RESOLVE(UnmapBuffer);
}

#undef VK_GL_RESOLVE

void drawTexturedQuad(const GLFunctions &gl, int width, int height)
{
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0);
    gl.Vertex2i(0, 0);
    gl.TexCoord2f(GLfloat(width), 0);
    gl.Vertex2i(width, 0);
    gl.TexCoord2f(GLfloat(width), GLfloat(height));
    gl.Vertex2i(width, height);
    gl.TexCoord2f(0, GLfloat(height));
    gl.Vertex2i(0, height);
    gl.End();
}

} // namespace plat
