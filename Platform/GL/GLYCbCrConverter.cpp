#include "Platform/GL/GLYCbCrConverter.h"

#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLContextLock.h"

#include <QtCore/QByteArray>

namespace plat {

namespace {

// One fragment per output pixel: the pixel's pair texel gives Cb, Cr and the
// Y of the even (G) or odd (A) pixel.
const char *const kConversionSource = R"(
#extension GL_ARB_texture_rectangle : enable
uniform sampler2DRect source;
uniform float rec709;
void main()
{
    vec2 pixel = floor(gl_TexCoord[0].st);
    vec4 pair = texture2DRect(source, vec2(floor(pixel.x / 2.0) + 0.5, pixel.y + 0.5));
    float luma = mod(pixel.x, 2.0) < 0.5 ? pair.g : pair.a;
    float y = (luma * 255.0 - 16.0) / 219.0;
    float cb = (pair.r * 255.0 - 128.0) / 224.0;
    float cr = (pair.b * 255.0 - 128.0) / 224.0;
    vec3 rgb601 = vec3(y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb);
    vec3 rgb709 = vec3(y + 1.5748 * cr, y - 0.187324 * cb - 0.468124 * cr, y + 1.8556 * cb);
    gl_FragColor = vec4(clamp(mix(rgb601, rgb709, rec709), 0.0, 1.0), 1.0);
}
)";

ErrorPtr converterError(qint64 code, const QString &text)
{
    return Error::make(kPlatformErrorDomain, code, text);
}

QString infoLog(const GLFunctions &gl, GLhandleARB object)
{
    GLint length = 0;
    gl.GetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    QByteArray text(std::max(length, 1), '\0');
    gl.GetInfoLogARB(object, GLsizei(text.size()), nullptr, text.data());
    return QString::fromUtf8(text.constData());
}

GLhandleARB buildProgram(const GLFunctions &gl, ErrorPtr *error)
{
    GLhandleARB shader = gl.CreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    const GLcharARB *source = kConversionSource;
    gl.ShaderSourceARB(shader, 1, &source, nullptr);
    gl.CompileShaderARB(shader);
    GLint status = 0;
    gl.GetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    if (!status) {
        fail(error, converterError(GLYCbCrConverter::kShaderFailed,
                                   format("The Y'CbCr conversion shader does not compile: %@", infoLog(gl, shader))));
        gl.DeleteObjectARB(shader);
        return 0;
    }
    GLhandleARB program = gl.CreateProgramObjectARB();
    gl.AttachObjectARB(program, shader);
    gl.LinkProgramARB(program);
    gl.DeleteObjectARB(shader); // stays alive while attached
    gl.GetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
    if (!status) {
        fail(error, converterError(GLYCbCrConverter::kShaderFailed,
                                   format("The Y'CbCr conversion program does not link: %@", infoLog(gl, program))));
        gl.DeleteObjectARB(program);
        return 0;
    }
    return program;
}

} // namespace

std::unique_ptr<GLYCbCrConverter> GLYCbCrConverter::create(const GLContextPtr &context, ErrorPtr *error)
{
    GLContextLock lock(context, error);
    if (!lock)
        return nullptr;
    const GLFunctions &gl = lock.gl();
    GLhandleARB program = buildProgram(gl, error);
    if (!program)
        return nullptr;
    GLuint frameBuffer = 0;
    gl.GenFramebuffersEXT(1, &frameBuffer);
    return std::make_unique<GLYCbCrConverter>(ConstructionKey(), context, program, frameBuffer);
}

GLYCbCrConverter::GLYCbCrConverter(ConstructionKey, GLContextPtr context, GLhandleARB program, GLuint frameBuffer)
    : m_context(std::move(context))
    , m_program(program)
    , m_frameBuffer(frameBuffer)
{
}

GLYCbCrConverter::~GLYCbCrConverter()
{
    GLContextLock lock(m_context);
    if (!lock)
        return;
    lock.gl().DeleteFramebuffersEXT(1, &m_frameBuffer);
    lock.gl().DeleteObjectARB(m_program);
}

void GLYCbCrConverter::drawFullQuad(int width, int height) const
{
    const GLFunctions &gl = m_context->functions();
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

bool GLYCbCrConverter::convert(GLuint sourceTexture, int width, int height, GLuint destinationTexture,
                               Matrix matrix, ErrorPtr *error)
{
    if (width <= 0 || height <= 0)
        return fail(error, converterError(kConversionFailed, format("Cannot convert a picture of %d x %d pixels",
                                                                    width, height)));
    GLContextLock lock(m_context, error);
    if (!lock)
        return false;
    const GLFunctions &gl = lock.gl();
    GLint previousFrameBuffer = 0;
    GLint previousProgram = 0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previousFrameBuffer);
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    gl.PushAttrib(GL_ALL_ATTRIB_BITS);
    gl.BindTexture(GL_TEXTURE_RECTANGLE, destinationTexture);
    gl.TexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_frameBuffer);
    gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE,
                               destinationTexture, 0);
    const GLenum status = gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    bool ok = status == GL_FRAMEBUFFER_COMPLETE_EXT;
    if (ok) {
        gl.DrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
        gl.Viewport(0, 0, width, height);
        gl.Disable(GL_BLEND);
        gl.Disable(GL_DEPTH_TEST);
        gl.MatrixMode(GL_PROJECTION);
        gl.PushMatrix();
        gl.LoadIdentity();
        gl.Ortho(0, width, 0, height, -1, 1);
        gl.MatrixMode(GL_MODELVIEW);
        gl.PushMatrix();
        gl.LoadIdentity();
        gl.Enable(GL_TEXTURE_RECTANGLE);
        gl.BindTexture(GL_TEXTURE_RECTANGLE, sourceTexture);
        gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.UseProgramObjectARB(m_program);
        gl.Uniform1iARB(gl.GetUniformLocationARB(m_program, "source"), 0);
        gl.Uniform1fARB(gl.GetUniformLocationARB(m_program, "rec709"), matrix == Matrix::Rec709 ? 1.0f : 0.0f);
        drawFullQuad(width, height);
        gl.UseProgramObjectARB(GLhandleARB(previousProgram));
        gl.MatrixMode(GL_PROJECTION);
        gl.PopMatrix();
        gl.MatrixMode(GL_MODELVIEW);
        gl.PopMatrix();
    }
    gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE, 0, 0);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previousFrameBuffer));
    gl.PopAttrib();
    const GLenum glError = gl.GetError();
    if (!ok)
        return fail(error, converterError(kConversionFailed,
                                          format("The conversion frame buffer is incomplete (0x%x)", unsigned(status))));
    if (glError != GL_NO_ERROR)
        return fail(error, converterError(kConversionFailed,
                                          format("OpenGL error 0x%x while converting Y'CbCr", unsigned(glError))));
    return true;
}

} // namespace plat
