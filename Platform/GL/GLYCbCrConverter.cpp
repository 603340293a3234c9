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

// One fragment per output pixel: luma at the pixel, chroma at the pixel's
// 2 x 2 block, from two planes or one interleaved plane.
const char *const kConversion420Source = R"(
#extension GL_ARB_texture_rectangle : enable
uniform sampler2DRect luma;
uniform sampler2DRect chromaB;
uniform sampler2DRect chromaR;
uniform float interleaved;
uniform float rec709;
void main()
{
    vec2 pixel = floor(gl_TexCoord[0].st);
    vec2 block = floor(pixel / 2.0) + 0.5;
    vec4 first = texture2DRect(chromaB, block);
    float y = (texture2DRect(luma, pixel + 0.5).r * 255.0 - 16.0) / 219.0;
    float cb = (first.r * 255.0 - 128.0) / 224.0;
    float cr = (mix(texture2DRect(chromaR, block).r, first.a, interleaved) * 255.0 - 128.0) / 224.0;
    vec3 rgb601 = vec3(y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb);
    vec3 rgb709 = vec3(y + 1.5748 * cr, y - 0.187324 * cb - 0.468124 * cr, y + 1.8556 * cb);
    gl_FragColor = vec4(clamp(mix(rgb601, rgb709, rec709), 0.0, 1.0), 1.0);
}
)";

// Pictures drawn into 4:2:0 planes (see encoded420Size), one program per
// band of rows so no fragment runs another band's code: four Y values of one
// row, two Cb Cr pairs, or four Cb or four Cr values a texel. Pixels past
// the picture's last column or row read that column or row.
const char *const kEncode420Common = R"(
#extension GL_ARB_texture_rectangle : enable
uniform sampler2DRect source;
uniform vec2 size;
uniform float rec709;
uniform float top;
vec3 lumaWeights()
{
    return mix(vec3(0.299, 0.587, 0.114), vec3(0.2126, 0.7152, 0.0722), rec709);
}
vec3 rgbAt(vec2 pixel)
{
    return texture2DRect(source, min(pixel, size - 1.0) + 0.5).rgb;
}
float lumaAt(vec2 pixel, vec3 k)
{
    return (16.0 + 219.0 * dot(rgbAt(pixel), k)) / 255.0;
}
vec2 chromaAt(vec2 block, vec3 k)
{
    vec2 p = block * 2.0;
    vec3 c = (rgbAt(p) + rgbAt(p + vec2(1.0, 0.0)) + rgbAt(p + vec2(0.0, 1.0)) + rgbAt(p + vec2(1.0, 1.0))) * 0.25;
    float y = dot(c, k);
    return vec2(128.0 + 112.0 * (c.b - y) / (1.0 - k.b), 128.0 + 112.0 * (c.r - y) / (1.0 - k.r)) / 255.0;
}
)";

const char *const kEncode420LumaSource = R"(
void main()
{
    vec3 k = lumaWeights();
    vec2 texel = floor(gl_FragCoord.xy);
    float x = texel.x * 4.0;
    gl_FragColor = vec4(lumaAt(vec2(x, texel.y), k), lumaAt(vec2(x + 1.0, texel.y), k),
                        lumaAt(vec2(x + 2.0, texel.y), k), lumaAt(vec2(x + 3.0, texel.y), k));
}
)";

const char *const kEncode420PairsSource = R"(
void main()
{
    vec3 k = lumaWeights();
    vec2 texel = floor(gl_FragCoord.xy);
    float row = texel.y - top;
    gl_FragColor = vec4(chromaAt(vec2(texel.x * 2.0, row), k), chromaAt(vec2(texel.x * 2.0 + 1.0, row), k));
}
)";

// Cb (crPlane 0) or Cr (crPlane 1).
const char *const kEncode420PlaneSource = R"(
uniform float crPlane;
void main()
{
    vec3 k = lumaWeights();
    vec2 texel = floor(gl_FragCoord.xy);
    float row = texel.y - top;
    float x = texel.x * 4.0;
    vec2 c0 = chromaAt(vec2(x, row), k);
    vec2 c1 = chromaAt(vec2(x + 1.0, row), k);
    vec2 c2 = chromaAt(vec2(x + 2.0, row), k);
    vec2 c3 = chromaAt(vec2(x + 3.0, row), k);
    gl_FragColor = mix(vec4(c0.x, c1.x, c2.x, c3.x), vec4(c0.y, c1.y, c2.y, c3.y), crPlane);
}
)";

ErrorPtr converterError(qint64 code, const QString &text) { return Error::make(kPlatformErrorDomain, code, text); }

QString infoLog(const GLFunctions &gl, GLhandleARB object)
{
    GLint length = 0;
    gl.GetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    QByteArray text(std::max(length, 1), '\0');
    gl.GetInfoLogARB(object, GLsizei(text.size()), nullptr, text.data());
    return QString::fromUtf8(text.constData());
}

GLhandleARB buildProgram(const GLFunctions &gl, const char *conversionSource, ErrorPtr *error,
                         const char *commonSource = nullptr)
{
    GLhandleARB shader = gl.CreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    const GLcharARB *sources[2] = {commonSource ? commonSource : "", conversionSource};
    gl.ShaderSourceARB(shader, 2, sources, nullptr);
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
    GLhandleARB program = buildProgram(gl, kConversionSource, error);
    if (!program)
        return nullptr;
    GLhandleARB program420 = buildProgram(gl, kConversion420Source, error);
    if (!program420) {
        gl.DeleteObjectARB(program);
        return nullptr;
    }
    GLhandleARB encoding[3] = {};
    const char *const encodingSources[3] = {kEncode420LumaSource, kEncode420PairsSource, kEncode420PlaneSource};
    for (int i = 0; i < 3; ++i) {
        encoding[i] = buildProgram(gl, encodingSources[i], error, kEncode420Common);
        if (!encoding[i]) {
            for (GLhandleARB made : {program, program420, encoding[0], encoding[1]})
                if (made)
                    gl.DeleteObjectARB(made);
            return nullptr;
        }
    }
    GLuint frameBuffer = 0;
    gl.GenFramebuffersEXT(1, &frameBuffer);
    return std::make_unique<GLYCbCrConverter>(ConstructionKey(), context, program, program420, encoding, frameBuffer);
}

GLYCbCrConverter::GLYCbCrConverter(ConstructionKey, GLContextPtr context, GLhandleARB program, GLhandleARB program420,
                                   const GLhandleARB (&encoding)[3], GLuint frameBuffer)
    : m_context(std::move(context))
    , m_program(program)
    , m_program420(program420)
    , m_encodeLuma(encoding[0])
    , m_encodePairs(encoding[1])
    , m_encodePlane(encoding[2])
    , m_frameBuffer(frameBuffer)
{}

GLYCbCrConverter::~GLYCbCrConverter()
{
    const GLContextPtr context = m_context.lock();
    if (!context)
        return;
    GLContextLock lock(context);
    if (!lock)
        return;
    lock.gl().DeleteFramebuffersEXT(1, &m_frameBuffer);
    lock.gl().DeleteObjectARB(m_program);
    lock.gl().DeleteObjectARB(m_program420);
    lock.gl().DeleteObjectARB(m_encodeLuma);
    lock.gl().DeleteObjectARB(m_encodePairs);
    lock.gl().DeleteObjectARB(m_encodePlane);
}

bool GLYCbCrConverter::convert(GLuint sourceTexture, int width, int height, GLuint destinationTexture, Matrix matrix,
                               ErrorPtr *error)
{
    return render({m_program, {sourceTexture, 0, 0}, {"source", nullptr, nullptr}, 0.0f, {0.0f, 0.0f}, {}, 0}, width,
                  height, destinationTexture, matrix, error);
}

bool GLYCbCrConverter::convert420(GLuint lumaTexture, GLuint cbTexture, GLuint crTexture, int width, int height,
                                  GLuint destinationTexture, Matrix matrix, ErrorPtr *error)
{
    // With one interleaved plane the Cr sampler reads that plane too (and
    // the shader ignores it), so no unit samples a missing texture.
    const bool interleaved = crTexture == 0;
    return render({m_program420,
                   {lumaTexture, cbTexture, interleaved ? cbTexture : crTexture},
                   {"luma", "chromaB", "chromaR"},
                   interleaved ? 1.0f : 0.0f,
                   {0.0f, 0.0f},
                   {},
                   0},
                  width, height, destinationTexture, matrix, error);
}

QSize GLYCbCrConverter::encoded420Size(int width, int height, bool interleaved)
{
    const int chromaRows = (height + 1) / 2;
    return QSize((width + 3) / 4, height + (interleaved ? chromaRows : 2 * chromaRows));
}

bool GLYCbCrConverter::encode420(GLuint sourceTexture, int width, int height, bool interleaved,
                                 GLuint destinationTexture, Matrix matrix, ErrorPtr *error)
{
    if (width <= 0 || height <= 0)
        return fail(error, converterError(kConversionFailed,
                                          format("Cannot convert a picture of %d x %d pixels", width, height)));
    const QSize size = encoded420Size(width, height, interleaved);
    const int chromaRows = (height + 1) / 2;
    Sources sources {0, {sourceTexture, 0, 0}, {"source", nullptr, nullptr}, 0.0f, {float(width), float(height)}, {},
                     0};
    sources.bands[sources.bandCount++] = {m_encodeLuma, 0, height, 0.0f};
    if (interleaved) {
        sources.bands[sources.bandCount++] = {m_encodePairs, height, height + chromaRows, 0.0f};
    } else {
        sources.bands[sources.bandCount++] = {m_encodePlane, height, height + chromaRows, 0.0f};
        sources.bands[sources.bandCount++] = {m_encodePlane, height + chromaRows, height + 2 * chromaRows, 1.0f};
    }
    return render(sources, size.width(), size.height(), destinationTexture, matrix, error);
}

bool GLYCbCrConverter::render(const Sources &sources, int width, int height, GLuint destinationTexture, Matrix matrix,
                              ErrorPtr *error)
{
    if (width <= 0 || height <= 0)
        return fail(error, converterError(kConversionFailed,
                                          format("Cannot convert a picture of %d x %d pixels", width, height)));
    const GLContextPtr context = m_context.lock();
    if (!context)
        return fail(error, converterError(kConversionFailed, QStringLiteral("The converter's OpenGL context is gone")));
    GLContextLock lock(context, error);
    if (!lock)
        return false;
    const GLFunctions &gl = lock.gl();
    GLint previousFrameBuffer = 0;
    GLint previousProgram = 0;
    GLint previousUnit = GL_TEXTURE0;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previousFrameBuffer);
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &previousUnit);
    gl.PushAttrib(GL_ALL_ATTRIB_BITS);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_RECTANGLE, destinationTexture);
    // Storage is given only when the destination has none of this size yet.
    GLint storedWidth = 0, storedHeight = 0, storedFormat = 0;
    gl.GetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &storedWidth);
    gl.GetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_HEIGHT, &storedHeight);
    gl.GetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_INTERNAL_FORMAT, &storedFormat);
    if (storedWidth != width || storedHeight != height || storedFormat != GL_RGBA8)
        gl.TexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                      nullptr);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_frameBuffer);
    gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE, destinationTexture,
                               0);
    const GLenum status = gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    bool ok = status == GL_FRAMEBUFFER_COMPLETE_EXT;
    if (ok) {
        gl.DrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
        gl.Viewport(0, 0, width, height);
        gl.Disable(GL_BLEND);
        gl.Disable(GL_DEPTH_TEST);
        // Converting in the middle of a scene's draw: the drawing camera's
        // scissor box would clip the picture (restored with the attributes).
        gl.Disable(GL_SCISSOR_TEST);
        gl.MatrixMode(GL_PROJECTION);
        gl.PushMatrix();
        gl.LoadIdentity();
        gl.Ortho(0, width, 0, height, -1, 1);
        gl.MatrixMode(GL_MODELVIEW);
        gl.PushMatrix();
        gl.LoadIdentity();
        // One band over the whole destination, or the bands asked for.
        const Band whole {sources.program, 0, height, 0.0f};
        const Band *bands = sources.bandCount > 0 ? sources.bands : &whole;
        const int bandCount = sources.bandCount > 0 ? sources.bandCount : 1;
        for (int unit = 2; unit >= 0; --unit) {
            if (!sources.names[unit])
                continue;
            gl.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
            gl.Enable(GL_TEXTURE_RECTANGLE);
            gl.BindTexture(GL_TEXTURE_RECTANGLE, sources.textures[unit]);
            gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        for (int b = 0; b < bandCount; ++b) {
            const Band &band = bands[b];
            gl.UseProgramObjectARB(band.program);
            for (int unit = 2; unit >= 0; --unit) {
                if (sources.names[unit])
                    gl.Uniform1iARB(gl.GetUniformLocationARB(band.program, sources.names[unit]), unit);
            }
            gl.Uniform1fARB(gl.GetUniformLocationARB(band.program, "rec709"), matrix == Matrix::Rec709 ? 1.0f : 0.0f);
            const auto setFloat = [&](const char *name, float value) {
                const GLint location = gl.GetUniformLocationARB(band.program, name);
                if (location >= 0)
                    gl.Uniform1fARB(location, value);
            };
            setFloat("interleaved", sources.interleaved);
            setFloat("top", float(band.top));
            setFloat("crPlane", band.crPlane);
            const GLint pictureSize = gl.GetUniformLocationARB(band.program, "size");
            if (pictureSize >= 0)
                gl.Uniform2fARB(pictureSize, sources.pictureSize[0], sources.pictureSize[1]);
            if (sources.bandCount == 0) {
                drawTexturedQuad(gl, width, height);
            } else {
                gl.Begin(GL_QUADS);
                gl.Vertex2i(0, band.top);
                gl.Vertex2i(width, band.top);
                gl.Vertex2i(width, band.bottom);
                gl.Vertex2i(0, band.bottom);
                gl.End();
            }
        }
        for (int unit = 2; unit >= 1; --unit) {
            if (!sources.names[unit])
                continue;
            gl.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
            gl.BindTexture(GL_TEXTURE_RECTANGLE, 0);
        }
        gl.ActiveTexture(GL_TEXTURE0);
        gl.UseProgramObjectARB(GLhandleARB(previousProgram));
        gl.MatrixMode(GL_PROJECTION);
        gl.PopMatrix();
        gl.MatrixMode(GL_MODELVIEW);
        gl.PopMatrix();
    }
    gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE, 0, 0);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(previousFrameBuffer));
    gl.PopAttrib();
    gl.ActiveTexture(GLenum(previousUnit));
    const GLenum glError = gl.GetError();
    if (!ok)
        return fail(error, converterError(kConversionFailed, format("The conversion frame buffer is incomplete (0x%x)",
                                                                    unsigned(status))));
    if (glError != GL_NO_ERROR)
        return fail(error, converterError(kConversionFailed,
                                          format("OpenGL error 0x%x while converting Y'CbCr", unsigned(glError))));
    return true;
}

} // namespace plat
