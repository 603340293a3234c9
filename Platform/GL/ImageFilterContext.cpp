#include "Platform/GL/ImageFilterContext.h"

#include "Platform/GL/ImageFilterKernels.h"

#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLExtraFunctions>
#include <QtGui/QOpenGLFunctions>
#include <QtGui/QSurfaceFormat>
#include <QtGui/QVector2D>
#include <QtGui/QVector4D>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <mutex>

namespace plat {

using image_filter_detail::Kernel;
using image_filter_detail::kernelNamed;

namespace {

constexpr int kSlots = 3;
// The texture unit the running sums' lanes are read from (after the slots).
constexpr int kLaneUnit = kSlots;
constexpr float kHuge = 1e9f;

// Box blur passes: the mean of 2R + 1 pixels along one axis, coordinates
// clamped to the image's box.
const char *kBoxPass = R"(
uniform float uRadius;
uniform vec2 uStep;
vec4 kernel(vec2 p) {
    vec4 sum = vec4(0.0);
    float n = 0.0;
    for (int i = 0; i < 201; ++i) {
        if (float(i) > 2.0 * uRadius)
            break;
        vec2 q = clamp(p + uStep * (float(i) - uRadius), uBox0.xy + 0.5, uBox0.zw - 0.5);
        sum += s0(q);
        n += 1.0;
    }
    return sum / n;
})";

// Running sums. Values are scaled by kSumScale (16 · 255: 8-bit values and
// sixteenths of them are integers), so a sum of up to 4112 of them stays
// below 2^24 and float32 holds it exactly.
constexpr float kSumScale = 4080.0f;

// Pixels summed per scan pass, and the block of the first: a prefix sum S
// along an axis is kept as L, the sums inside blocks of kScanTaps pixels
// (one full-size pass), and B, the sums of the whole blocks up to each
// block (scans of strides 1, k, k², … over a texture k times smaller):
// S[i] = L[i] + B[i / k - 1].
constexpr int kScanTaps = 8;

// Reads L[k] of the line starting at `base` from the lanes (uLanes, an array
// texture of uLaneSize texels a layer, on texture unit kLaneUnit).
const char *kLaneRead = R"(
uniform sampler2DArray uLanes;
uniform vec2 uLaneSize;
vec4 laneRead(vec2 base, float k) {
    float block = floor(k / %1.0);
    return texture2DArray(uLanes, vec3((base + uAxis * block) / uLaneSize, k - %1.0 * block));
}
)";

// One scan pass along uAxis, written out without a loop (a software
// renderer runs that several times faster). Kind 0: L from the input read
// through s0, scaled and rounded, summing back to the start of p's block;
// kind 1: the first pass of B, summing the ends of blocks of L (uTex0);
// kind 2: a later pass of B, summing pixels uStride apart; kind 3: the
// first pass of B from the block totals of the lanes (laneRead).
QString boxScanBody(int kind)
{
    QString body = QStringLiteral("uniform vec2 uAxis;\nuniform float uStride;\nuniform float uScale;\n%2"
                                  "vec4 kernel(vec2 p) {\n"
                                  "    vec2 c = floor(p - uDomain.xy);\n"
                                  "    float i = dot(c, uAxis);\n"
                                  "    float r = %1;\n"
                                  "    vec2 base = c - uAxis * i + 0.5;\n"
                                  "    vec4 sum = vec4(0.0);\n")
                       .arg(kind == 0 ? QStringLiteral("mod(i, %1.0)").arg(kScanTaps) : QStringLiteral("i"),
                            kind == 3 ? QString::fromLatin1(kLaneRead).arg(kScanTaps) : QString());
    for (int j = 0; j < kScanTaps; ++j) {
        QString fetch;
        if (kind == 0)
            fetch = QStringLiteral("floor(s0(p - uAxis * %1.0) * uScale + 0.5)").arg(j);
        else if (kind == 3)
            fetch = QStringLiteral("laneRead(base, %1.0 * (i - %2.0) + %3.0)").arg(kScanTaps).arg(j).arg(kScanTaps - 1);
        else if (kind == 1)
            fetch = QStringLiteral("texture2DRect(uTex0, base + uAxis * (%1.0 * (i - %2.0) + %3.0))")
                        .arg(kScanTaps)
                        .arg(j)
                        .arg(kScanTaps - 1);
        else
            fetch = QStringLiteral("texture2DRect(uTex0, base + uAxis * (i - %1.0 * uStride))").arg(j);
        body += QStringLiteral("    sum += step(%1.0 * uStride, r) * %2;\n").arg(j).arg(fetch);
    }
    return body + QStringLiteral("    return sum;\n}\n");
}

// The scan of the first pass written as lanes: each fragment takes one block
// of kScanTaps pixels along uScanAxis (the cell p of a texture kScanTaps
// times smaller along the axis), reads each of its pixels once and writes
// the sum back to the block's start up to pixel j into layer j of an array
// texture. L[i] is then layer i mod k at block i / k, and layer k - 1 holds
// the block totals. A pixel of L costs one read instead of k.
//
// `value` is the GLSL expression of the integer summed at the pixel centre
// %1: the input read through s0, scaled and rounded (boxLaneScan); the
// output of an image filter's kernel computed in place, clamped to 0..1,
// scaled and rounded (to a sixteenth of a level, where an 8-bit image drawn
// first would round it to a level); or the rounded box along the other axis
// (boxLaneScanSums: the first axis's difference pass computed in place, so
// its full-size image is never written).
QString boxLaneScanBody(const QString &value)
{
    QString body = QStringLiteral("uniform vec2 uScanAxis;\nuniform float uScale;\n"
                                  "void main() {\n"
                                  "    vec2 cell = floor(p);\n"
                                  "    vec2 q = uDomain.xy + cell + 0.5 + uScanAxis * (%1.0 * dot(cell, uScanAxis));\n"
                                  "    vec4 sum = vec4(0.0);\n")
                       .arg(kScanTaps - 1);
    for (int j = 0; j < kScanTaps; ++j)
        body += QStringLiteral("    sum += %1;\n    gl_FragData[%2] = sum;\n")
                    .arg(value.arg(QStringLiteral("q + uScanAxis * %1.0").arg(j)))
                    .arg(j);
    return body + QStringLiteral("}\n");
}

// The block sums B of the lanes, worked out one level up the way the lane
// scan works out L: one fragment per group of kScanTaps blocks reads its
// blocks' totals (the last layer of the pixels' lanes, uLanes) once and
// writes their running sums into the layers of an array texture
// (boxLaneBlockLanes; a read past the line's last block takes that block,
// and no sum that includes it is ever read); the groups' sums are then
// scanned as blocks are (a group's total is its last layer), and one pass
// adds to each block's running sum the sums of the groups before its group
// (boxLaneBlockCombine): B[b] = LB[b] + G[b / k - 1]. A block costs two
// reads instead of k in each of the passes of strides 1, k and k² over
// every block.
QString boxLaneBlockLanesBody()
{
    return QStringLiteral("uniform sampler2DArray uLanes;\nuniform vec2 uLaneSize;\n")
           + boxLaneScanBody(QStringLiteral("texture2DArray(uLanes, vec3((%1) / uLaneSize, ")
                             + QString::number(kScanTaps - 1) + QStringLiteral(".0))"));
}

QString boxLaneBlockCombineBody()
{
    return QStringLiteral("uniform vec2 uAxis;\n") + QString::fromLatin1(kLaneRead).arg(kScanTaps)
           + QStringLiteral(R"(
vec4 kernel(vec2 p) {
    vec2 c = floor(p - uDomain.xy);
    float i = dot(c, uAxis);
    vec2 base = c - uAxis * i + 0.5;
    float group = floor(i / %1.0);
    return laneRead(base, i) + step(1.0, group) * texture2DRect(uTex0, base + uAxis * max(group - 1.0, 0.0));
})")
                 .arg(kScanTaps);
}

const char *kScannedInput = "floor(s0(%1) * uScale + 0.5)";
const char *kScannedKernel = "floor(clamp(kernel(%1), 0.0, 1.0) * uScale + 0.5)";
const char *kScannedSums = "floor(kernel(%1) * uScale + 0.5)";
// Programs whose scan takes an image filter's kernel in place of its input
// are named this prefix and the kernel's name.
const QString kFusedScanPrefix = QStringLiteral("boxLaneScan:");

// The box along uAxis from the prefix sums S (L in uTex0, B in uTex1) of the
// domain (n pixels): the in-range part S[min(i + R, n - 1)] -
// S[max(i - R, 0) - 1], plus the first pixel once for each position clamped
// below 0 and the last for each clamped above n - 1. Rounded to an integer
// (a first axis, still scaled) or scaled back by uOutScale (the last).
// With `lanes`, L is read from the lanes (boxLaneScanBody) instead. Without
// `edges`, for pixels whose box lies inside the domain (R <= i < n - R),
// the clamped edges' reads are left out.
QString boxSumsBody(bool lanes, bool edges)
{
    return QStringLiteral(R"(
uniform vec2 uAxis;
uniform float uRadius;
uniform float uRound;
uniform float uOutScale;
%2
vec4 prefix(vec2 base, float i) {
    float k = max(i, 0.0);
    float block = floor(k / %1.0);
    vec4 s = inBlock(base, k)
             + step(1.0, block) * texture2DRect(uTex1, base + uAxis * max(block - 1.0, 0.0));
    return step(0.0, i) * s;
}
vec4 kernel(vec2 p) {
    vec2 size = uDomain.zw;
    vec2 cell = clamp(floor(p - uDomain.xy), vec2(0.0), size - 1.0);
    float i = dot(cell, uAxis);
    float n = dot(size, uAxis);
    vec2 base = cell - uAxis * i + 0.5;
    float lo = i - uRadius;
    float hi = i + uRadius;
    vec4 sum = prefix(base, min(hi, n - 1.0)) - prefix(base, max(lo, 0.0) - 1.0);
%3
    vec4 mean = sum / (2.0 * uRadius + 1.0);
    return uRound > 0.5 ? floor(mean + 0.5) : mean * uOutScale;
})")
        .arg(QString::number(kScanTaps),
             lanes ? QString::fromLatin1(kLaneRead).arg(kScanTaps)
                         + QStringLiteral("vec4 inBlock(vec2 base, float k) { return laneRead(base, k); }")
                   : QStringLiteral(
                       "vec4 inBlock(vec2 base, float k) { return texture2DRect(uTex0, base + uAxis * k); }"),
             edges ? QStringLiteral(R"(
    // The clamped edges without a branch (a software renderer runs both
    // sides of one): the first pixel is L[0]; the last is L[n - 1] less
    // L[n - 2] unless it starts a block.
    vec4 first = inBlock(base, 0.0);
    vec4 last = inBlock(base, n - 1.0) - step(0.5, mod(n - 1.0, %1.0)) * inBlock(base, max(n - 2.0, 0.0));
    sum += max(-lo, 0.0) * first + max(hi - n + 1.0, 0.0) * last;)")
                         .arg(kScanTaps)
                   : QString());
}

QVector4D premultiplied(const QColor &colour)
{
    const float a = float(colour.alphaF());
    return QVector4D(float(colour.redF()) * a, float(colour.greenF()) * a, float(colour.blueF()) * a, a);
}

// The context objects by OpenGL context; entries go when their context is destroyed.
std::mutex g_registryMutex;
std::map<QOpenGLContext *, std::weak_ptr<ImageFilterContext>> g_registry; // guarded by g_registryMutex

// Saves the state drawImage touches and puts it back on destruction.
class SavedState
{
public:
    SavedState(QOpenGLFunctions &gl, QOpenGLExtraFunctions *samplers, bool arrayTextures)
        : m_gl(gl)
        , m_samplerFunctions(samplers)
        , m_arrayTextures(arrayTextures)
    {
        gl.glGetIntegerv(GL_CURRENT_PROGRAM, &m_program);
        gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &m_framebuffer);
        gl.glGetIntegerv(GL_VIEWPORT, m_viewport);
        gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &m_activeTexture);
        for (int i = 0; i < kSlots; ++i) {
            gl.glActiveTexture(GLenum(GL_TEXTURE0 + i));
            gl.glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &m_textures[i]);
            if (m_samplerFunctions)
                gl.glGetIntegerv(GL_SAMPLER_BINDING, &m_samplers[i]);
        }
        if (m_arrayTextures) {
            gl.glActiveTexture(GLenum(GL_TEXTURE0 + kLaneUnit));
            gl.glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &m_laneTexture);
            if (m_samplerFunctions)
                gl.glGetIntegerv(GL_SAMPLER_BINDING, &m_laneSampler);
        }
        gl.glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &m_arrayBuffer);
        for (int i = 0; i < 2; ++i) {
            Attribute &a = m_attributes[i];
            gl.glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &a.enabled);
            gl.glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
            gl.glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_TYPE, &a.type);
            gl.glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &a.normalized);
            gl.glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
            gl.glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &a.buffer);
            gl.glGetVertexAttribPointerv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_POINTER, &a.pointer);
        }
        for (int i = 0; i < 5; ++i)
            m_enabled[i] = gl.glIsEnabled(kCapabilities[i]);
    }

    ~SavedState()
    {
        QOpenGLFunctions &gl = m_gl;
        for (int i = 0; i < 5; ++i)
            m_enabled[i] ? gl.glEnable(kCapabilities[i]) : gl.glDisable(kCapabilities[i]);
        for (int i = 0; i < 2; ++i) {
            const Attribute &a = m_attributes[i];
            gl.glBindBuffer(GL_ARRAY_BUFFER, GLuint(a.buffer));
            gl.glVertexAttribPointer(GLuint(i), a.size, GLenum(a.type), GLboolean(a.normalized), a.stride, a.pointer);
            a.enabled ? gl.glEnableVertexAttribArray(GLuint(i)) : gl.glDisableVertexAttribArray(GLuint(i));
        }
        gl.glBindBuffer(GL_ARRAY_BUFFER, GLuint(m_arrayBuffer));
        for (int i = 0; i < kSlots; ++i) {
            gl.glActiveTexture(GLenum(GL_TEXTURE0 + i));
            gl.glBindTexture(GL_TEXTURE_RECTANGLE, GLuint(m_textures[i]));
            if (m_samplerFunctions)
                m_samplerFunctions->glBindSampler(GLuint(i), GLuint(m_samplers[i]));
        }
        if (m_arrayTextures) {
            gl.glActiveTexture(GLenum(GL_TEXTURE0 + kLaneUnit));
            gl.glBindTexture(GL_TEXTURE_2D_ARRAY, GLuint(m_laneTexture));
            if (m_samplerFunctions)
                m_samplerFunctions->glBindSampler(GLuint(kLaneUnit), GLuint(m_laneSampler));
        }
        gl.glActiveTexture(GLenum(m_activeTexture));
        gl.glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(m_framebuffer));
        gl.glUseProgram(GLuint(m_program));
    }

private:
    static constexpr GLenum kCapabilities[5] = {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_STENCIL_TEST,
                                                GL_CULL_FACE};
    struct Attribute
    {
        GLint enabled = 0, size = 4, type = GL_FLOAT, normalized = 0, stride = 0, buffer = 0;
        void *pointer = nullptr;
    };
    QOpenGLFunctions &m_gl;
    QOpenGLExtraFunctions *m_samplerFunctions;
    bool m_arrayTextures;
    GLint m_laneTexture = 0, m_laneSampler = 0;
    GLint m_samplers[kSlots] = {0, 0, 0};
    GLint m_program = 0, m_framebuffer = 0, m_activeTexture = GL_TEXTURE0, m_arrayBuffer = 0;
    GLint m_viewport[4] = {0, 0, 0, 0};
    GLint m_textures[kSlots] = {0, 0, 0};
    Attribute m_attributes[2];
    GLboolean m_enabled[5] = {};
};

} // namespace

struct ImageFilterContext::Program
{
    GLuint id = 0;
    std::map<QString, GLint> locations;
    GLint location(QOpenGLFunctions &gl, const QString &name)
    {
        auto it = locations.find(name);
        if (it == locations.end())
            it = locations.emplace(name, gl.glGetUniformLocation(id, name.toLatin1().constData())).first;
        return it->second;
    }
};

struct ImageFilterContext::Source
{
    int mode = 2; // 0 texture, 1 colour, 2 nothing
    GLuint texture = 0;
    QRectF box;
    QPointF origin;
    QVector4D colour;
};

// A kernel computed in place of a blur's input: its sources and inputs.
struct ImageFilterContext::KernelInput
{
    const Kernel *kernel = nullptr;
    std::vector<Source> sources;
    const QVariantMap *inputs = nullptr;
};

ImageFilterContextPtr ImageFilterContext::contextForCurrentGLContext(ErrorPtr *error)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context) {
        if (error)
            *error = Error::make(kPlatformErrorDomain, kFilterFailed,
                                 QStringLiteral("No OpenGL context is current to draw image filters with"));
        return nullptr;
    }
    std::lock_guard lock(g_registryMutex);
    if (auto existing = g_registry[context].lock())
        return existing;
    auto made = std::make_shared<ImageFilterContext>(ConstructionKey(), context);
    g_registry[context] = made;
    QObject::connect(context, &QOpenGLContext::aboutToBeDestroyed, context, [context, weak = std::weak_ptr(made)] {
        if (auto alive = weak.lock())
            alive->destroyObjects();
        std::lock_guard lock(g_registryMutex);
        g_registry.erase(context);
    });
    return made;
}

ImageFilterContext::ImageFilterContext(ConstructionKey, QOpenGLContext *context)
    : m_context(context)
{}

ImageFilterContext::~ImageFilterContext()
{
    // The objects belong to the OpenGL context: deleted only while it is
    // current here; otherwise they go with the context.
    if (m_context && QOpenGLContext::currentContext() == m_context)
        destroyObjects();
}

void ImageFilterContext::destroyObjects()
{
    if (QOpenGLContext::currentContext() != m_context)
        return;
    QOpenGLFunctions *gl = m_context->functions();
    for (auto &[name, program] : m_programs)
        gl->glDeleteProgram(program->id);
    m_programs.clear();
    for (const PooledTexture &texture : m_pool)
        gl->glDeleteTextures(1, &texture.name);
    m_pool.clear();
    for (const auto &[key, name] : m_pictures)
        gl->glDeleteTextures(1, &name);
    m_pictures.clear();
    for (const unsigned fbo : m_fbos)
        gl->glDeleteFramebuffers(1, &fbo);
    m_fbos.clear();
    if (m_laneFbo)
        gl->glDeleteFramebuffers(1, &m_laneFbo);
    m_laneFbo = 0;
    if (m_vbo)
        gl->glDeleteBuffers(1, &m_vbo);
    m_vbo = 0;
    if (m_nearestSampler)
        m_context->extraFunctions()->glDeleteSamplers(1, &m_nearestSampler);
    m_nearestSampler = 0;
}

ImageFilterContext::Program *ImageFilterContext::program(const QString &kernelName, const QString &slotKinds,
                                                         ErrorPtr *error)
{
    const QString key = kernelName + QLatin1Char('|') + slotKinds;
    if (const auto it = m_programs.find(key); it != m_programs.end())
        return it->second.get();
    QString body;
    if (kernelName == QStringLiteral("boxPass"))
        body = QString::fromLatin1(kBoxPass);
    else if (kernelName == QStringLiteral("boxScan"))
        body = boxScanBody(0);
    else if (kernelName == QStringLiteral("boxBlockScan"))
        body = boxScanBody(1);
    else if (kernelName == QStringLiteral("boxScanSums"))
        body = boxScanBody(2);
    else if (kernelName == QStringLiteral("boxSums"))
        body = boxSumsBody(false, true);
    else if (kernelName == QStringLiteral("boxSumsInner"))
        body = boxSumsBody(false, false);
    else if (kernelName == QStringLiteral("boxLaneScan"))
        body = boxLaneScanBody(QString::fromLatin1(kScannedInput));
    else if (kernelName == QStringLiteral("boxLaneScanSums"))
        body = boxSumsBody(true, true) + boxLaneScanBody(QString::fromLatin1(kScannedSums));
    else if (kernelName == QStringLiteral("boxLaneScanSumsInner"))
        body = boxSumsBody(true, false) + boxLaneScanBody(QString::fromLatin1(kScannedSums));
    else if (const Kernel *fused = kernelNamed(kernelName.mid(kFusedScanPrefix.size()));
             kernelName.startsWith(kFusedScanPrefix) && fused && !fused->body.isEmpty())
        body = fused->body + boxLaneScanBody(QString::fromLatin1(kScannedKernel));
    else if (kernelName == QStringLiteral("boxLaneBlockScan"))
        body = boxScanBody(3);
    else if (kernelName == QStringLiteral("boxLaneBlockLanes"))
        body = boxLaneBlockLanesBody();
    else if (kernelName == QStringLiteral("boxLaneBlockCombine"))
        body = boxLaneBlockCombineBody();
    else if (kernelName == QStringLiteral("boxLaneSums"))
        body = boxSumsBody(true, true);
    else if (kernelName == QStringLiteral("boxLaneSumsInner"))
        body = boxSumsBody(true, false);
    else if (const Kernel *kernel = kernelNamed(kernelName))
        body = kernel->body;
    QString uniforms;
    const QString kernelOfUniforms = kernelName.startsWith(kFusedScanPrefix) ? kernelName.mid(kFusedScanPrefix.size())
                                                                             : kernelName;
    if (const Kernel *kernel = kernelNamed(kernelOfUniforms)) {
        for (auto it = kernel->defaults.cbegin(); it != kernel->defaults.cend(); ++it) {
            if (kernel->imageKeys.contains(it.key()) || it.key() == QStringLiteral("inputBacksideImage"))
                continue;
            const QMetaType type = it.value().metaType();
            const char *glslType = type == QMetaType::fromType<QVector2D>()   ? "vec2"
                                   : type == QMetaType::fromType<QVector4D>() ? "vec4"
                                   : type == QMetaType::fromType<QColor>()    ? "vec4"
                                                                              : "float";
            uniforms += QStringLiteral("uniform %1 %2;\n").arg(QLatin1String(glslType), it.key());
        }
    }
    // The lane programs read array textures, and the lane scan writes its
    // layers from a main of its own.
    QString prelude = image_filter_detail::fragmentPrelude(slotKinds);
    if (kernelName.startsWith(QStringLiteral("boxLane")))
        prelude.replace(QStringLiteral("#extension GL_ARB_texture_rectangle : require\n"),
                        QStringLiteral("#extension GL_ARB_texture_rectangle : require\n"
                                       "#extension GL_EXT_texture_array : require\n"));
    const QString fragment = prelude + uniforms + body
                             + (body.contains(QStringLiteral("void main()"))
                                    ? QString()
                                    : QStringLiteral("\nvoid main() { gl_FragColor = kernel(p); }\n"));
    QOpenGLFunctions *gl = m_context->functions();
    auto compile = [gl](GLenum type, const QByteArray &source, QString *log) -> GLuint {
        const GLuint shader = gl->glCreateShader(type);
        const char *text = source.constData();
        gl->glShaderSource(shader, 1, &text, nullptr);
        gl->glCompileShader(shader);
        GLint ok = 0;
        gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char buffer[2048] = {};
            gl->glGetShaderInfoLog(shader, sizeof buffer - 1, nullptr, buffer);
            *log = QString::fromLatin1(buffer);
            gl->glDeleteShader(shader);
            return 0;
        }
        return shader;
    };
    QString log;
    const GLuint vs = compile(GL_VERTEX_SHADER, image_filter_detail::vertexSource(), &log);
    const GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragment.toLatin1(), &log) : 0;
    GLuint id = 0;
    if (vs && fs) {
        id = gl->glCreateProgram();
        gl->glAttachShader(id, vs);
        gl->glAttachShader(id, fs);
        gl->glBindAttribLocation(id, 0, "aPosition");
        gl->glBindAttribLocation(id, 1, "aCoordinate");
        gl->glLinkProgram(id);
        GLint ok = 0;
        gl->glGetProgramiv(id, GL_LINK_STATUS, &ok);
        if (!ok) {
            char buffer[2048] = {};
            gl->glGetProgramInfoLog(id, sizeof buffer - 1, nullptr, buffer);
            log = QString::fromLatin1(buffer);
            gl->glDeleteProgram(id);
            id = 0;
        }
    }
    if (vs)
        gl->glDeleteShader(vs);
    if (fs)
        gl->glDeleteShader(fs);
    if (!id) {
        if (error)
            *error = Error::make(kPlatformErrorDomain, kFilterFailed,
                                 QStringLiteral("The image filter %1 cannot be built: %2").arg(kernelName, log));
        return nullptr;
    }
    auto made = std::make_unique<Program>();
    made->id = id;
    return m_programs.emplace(key, std::move(made)).first->second.get();
}

unsigned ImageFilterContext::acquireTexture(int width, int height, bool floating, int layers)
{
    for (PooledTexture &texture : m_pool) {
        if (!texture.inUse && texture.width == width && texture.height == height && texture.floating == floating
            && texture.layers == layers) {
            texture.inUse = true;
            return texture.name;
        }
    }
    QOpenGLFunctions *gl = m_context->functions();
    PooledTexture texture {0, width, height, floating, layers, true};
    gl->glGenTextures(1, &texture.name);
    if (layers > 0) {
        // Bound on the lane unit, whose binding drawImage puts back.
        gl->glActiveTexture(GLenum(GL_TEXTURE0 + kLaneUnit));
        gl->glBindTexture(GL_TEXTURE_2D_ARRAY, texture.name);
        gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_context->extraFunctions()->glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, floating ? GL_RGBA32F : GL_RGBA8, width,
                                                  height, layers, 0, GL_RGBA, floating ? GL_FLOAT : GL_UNSIGNED_BYTE,
                                                  nullptr);
        ++m_texturesMade;
        m_pool.push_back(texture);
        return texture.name;
    }
    gl->glBindTexture(GL_TEXTURE_RECTANGLE, texture.name);
    gl->glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (floating)
        gl->glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    else
        gl->glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    ++m_texturesMade;
    m_pool.push_back(texture);
    return texture.name;
}

void ImageFilterContext::releaseTexture(unsigned name)
{
    for (PooledTexture &texture : m_pool)
        if (texture.name == name)
            texture.inUse = false;
}

void ImageFilterContext::releaseAll()
{
    for (PooledTexture &texture : m_pool)
        texture.inUse = false;
}

bool ImageFilterContext::renderIntoTexture(const std::function<bool(const QRectF &ndc)> &draw, const QRectF &area,
                                           unsigned &texture, ErrorPtr *error)
{
    const int width = std::max(1, int(std::ceil(area.width())));
    const int height = std::max(1, int(std::ceil(area.height())));
    texture = acquireTexture(width, height);
    return renderInto(texture, width, height, draw, error);
}

bool ImageFilterContext::renderInto(unsigned texture, int width, int height,
                                    const std::function<bool(const QRectF &ndc)> &draw, ErrorPtr *error)
{
    QOpenGLFunctions *gl = m_context->functions();
    // A framebuffer of its own for each level, so an inner render (a blur
    // feeding a dissolve) leaves the outer one's attachment alone.
    while (int(m_fbos.size()) <= m_depth) {
        GLuint fbo = 0;
        gl->glGenFramebuffers(1, &fbo);
        m_fbos.push_back(fbo);
    }
    const GLuint fbo = m_fbos[size_t(m_depth)];
    GLint previousFramebuffer = 0;
    GLint previousViewport[4] = {};
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    gl->glGetIntegerv(GL_VIEWPORT, previousViewport);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, texture, 0);
    const bool complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    bool drawn = false;
    if (complete) {
        gl->glViewport(0, 0, width, height);
        ++m_depth;
        drawn = draw(QRectF(-1, -1, 2, 2));
        --m_depth;
    } else if (error) {
        *error = Error::make(kPlatformErrorDomain, kFilterFailed,
                             QStringLiteral("The image filters' framebuffer is incomplete"));
    }
    gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    gl->glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
    return complete && drawn;
}

bool ImageFilterContext::floatTargetsUsable(unsigned texture)
{
    if (m_floatTargets != 0)
        return m_floatTargets > 0;
    // Float textures (OpenGL 3.0 or ARB_texture_float) that a framebuffer
    // accepts as its colour attachment.
    const QSurfaceFormat format = m_context->format();
    const bool textures = m_context->hasExtension(QByteArrayLiteral("GL_ARB_texture_float"))
                          || (!m_context->isOpenGLES() && format.version() >= qMakePair(3, 0));
    bool complete = false;
    if (textures) {
        QOpenGLFunctions *gl = m_context->functions();
        while (int(m_fbos.size()) <= m_depth) {
            GLuint fbo = 0;
            gl->glGenFramebuffers(1, &fbo);
            m_fbos.push_back(fbo);
        }
        GLint previousFramebuffer = 0;
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, m_fbos[size_t(m_depth)]);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, texture, 0);
        complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    }
    m_floatTargets = complete ? 1 : -1;
    return complete;
}

bool ImageFilterContext::laneTexturesPossible()
{
    if (m_lanes == 0) {
        // Array textures, a layer as a colour attachment and kScanTaps
        // outputs at once: OpenGL 3.0.
        bool possible = !m_context->isOpenGLES() && m_context->format().version() >= qMakePair(3, 0);
        if (possible) {
            GLint drawBuffers = 0, attachments = 0;
            m_context->functions()->glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
            m_context->functions()->glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
            possible = drawBuffers >= kScanTaps && attachments >= kScanTaps;
        }
        m_lanes = possible ? 1 : -1;
    }
    return m_lanes > 0;
}

bool ImageFilterContext::laneTargetsUsable(unsigned texture)
{
    if (m_laneTargets == 0) {
        QOpenGLFunctions *gl = m_context->functions();
        GLint previousFramebuffer = 0;
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
        bindLaneFramebuffer(texture);
        m_laneTargets = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE ? 1 : -1;
        gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    }
    return m_laneTargets > 0;
}

void ImageFilterContext::bindLaneFramebuffer(unsigned texture)
{
    QOpenGLFunctions *gl = m_context->functions();
    QOpenGLExtraFunctions *extra = m_context->extraFunctions();
    const bool made = !m_laneFbo;
    if (made)
        gl->glGenFramebuffers(1, &m_laneFbo);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_laneFbo);
    GLenum buffers[kScanTaps];
    for (int j = 0; j < kScanTaps; ++j) {
        buffers[j] = GLenum(GL_COLOR_ATTACHMENT0 + j);
        extra->glFramebufferTextureLayer(GL_FRAMEBUFFER, buffers[j], texture, 0, j);
    }
    if (made)
        extra->glDrawBuffers(kScanTaps, buffers); // the framebuffer's own state: set once
}

bool ImageFilterContext::renderIntoLanes(unsigned texture, int width, int height,
                                         const std::function<bool(const QRectF &ndc)> &draw)
{
    QOpenGLFunctions *gl = m_context->functions();
    GLint previousFramebuffer = 0;
    GLint previousViewport[4] = {};
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    gl->glGetIntegerv(GL_VIEWPORT, previousViewport);
    bindLaneFramebuffer(texture);
    gl->glViewport(0, 0, width, height);
    const bool drawn = draw(QRectF(-1, -1, 2, 2));
    gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    gl->glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
    return drawn;
}

void ImageFilterContext::bindLanes(Program &program, unsigned texture, int width, int height)
{
    QOpenGLFunctions &gl = *m_context->functions();
    gl.glActiveTexture(GLenum(GL_TEXTURE0 + kLaneUnit));
    gl.glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    if (samplersUsable())
        m_context->extraFunctions()->glBindSampler(GLuint(kLaneUnit), 0);
    gl.glUniform1i(program.location(gl, QStringLiteral("uLanes")), kLaneUnit);
    gl.glUniform2f(program.location(gl, QStringLiteral("uLaneSize")), float(width), float(height));
}

bool ImageFilterContext::resolve(const FilterImagePtr &image, const QRectF &region, Source &source, ErrorPtr *error)
{
    source = Source();
    if (!image)
        return true;
    const QRectF extent = image->extent();
    source.box = image->isInfinite() ? QRectF(-kHuge, -kHuge, 2 * kHuge, 2 * kHuge) : extent;
    switch (image->kind()) {
    case FilterImage::Kind::Texture:
        if (image->textureTarget() != GL_TEXTURE_RECTANGLE) {
            if (error)
                *error = Error::make(kPlatformErrorDomain, kFilterFailed,
                                     QStringLiteral("Image filters read rectangle textures only"));
            return false;
        }
        source.mode = 0;
        source.texture = image->textureName();
        return true;
    case FilterImage::Kind::Colour:
        source.mode = 1;
        source.colour = premultiplied(image->colour());
        return true;
    case FilterImage::Kind::Picture: {
        const QImage &picture = image->picture();
        auto it = m_pictures.find(picture.cacheKey());
        if (it == m_pictures.end()) {
            QOpenGLFunctions *gl = m_context->functions();
            GLuint name = 0;
            gl->glGenTextures(1, &name);
            gl->glBindTexture(GL_TEXTURE_RECTANGLE, name);
            gl->glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl->glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            gl->glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, picture.width(), picture.height(), 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, picture.constBits());
            it = m_pictures.emplace(picture.cacheKey(), name).first;
        }
        source.mode = 0;
        source.texture = it->second;
        return true;
    }
    case FilterImage::Kind::FilterOutput: break;
    }
    if (image->filterName() == QStringLiteral("CIConstantColorGenerator")) {
        source.mode = 1;
        source.colour = premultiplied(image->filterInputs().value(QStringLiteral("inputColor")).value<QColor>());
        return true;
    }
    const QRectF area = image->isInfinite() ? region : extent;
    if (area.isEmpty())
        return true;
    unsigned texture = 0;
    if (!renderIntoTexture([&](const QRectF &ndc) { return drawOutput(*image, area, ndc, error); }, area, texture,
                           error))
        return false;
    source.mode = 0;
    source.texture = texture;
    source.origin = area.topLeft();
    source.box = area;
    return true;
}

QString ImageFilterContext::slotsFor(const std::vector<Source> &sources, const QRectF &reads, bool readsAway)
{
    QString slotKinds;
    for (int i = 0; i < kSlots; ++i) {
        const Source source = i < int(sources.size()) ? sources[size_t(i)] : Source();
        const bool covers = !readsAway && source.box.contains(reads);
        const Source &first = sources.empty() ? source : sources.front();
        if (source.mode == 0 && i > 0 && first.mode == 0 && first.texture == source.texture && first.box == source.box
            && first.origin == source.origin)
            slotKinds += QLatin1Char('a');
        else if (source.mode == 0)
            slotKinds += QLatin1Char(covers ? 'T' : 't');
        else if (source.mode == 1)
            slotKinds += QLatin1Char(covers ? 'C' : 'c');
        else
            slotKinds += QLatin1Char('n');
    }
    return slotKinds;
}

bool ImageFilterContext::samplersUsable()
{
    if (m_samplers == 0) {
        const bool usable = (!m_context->isOpenGLES() && m_context->format().version() >= qMakePair(3, 3))
                            || m_context->hasExtension(QByteArrayLiteral("GL_ARB_sampler_objects"));
        m_samplers = usable ? 1 : -1;
    }
    return m_samplers > 0;
}

bool ImageFilterContext::drawPass(const QString &kernelName, const std::vector<Source> &sources, bool readsAway,
                                  const QRectF &fromRect, const QRectF &ndc, const QRectF &domain,
                                  const std::function<void(Program &)> &uniforms, ErrorPtr *error, const QRectF &reads)
{
    Program *made = program(kernelName, slotsFor(sources, reads.isNull() ? fromRect : reads, readsAway), error);
    if (!made)
        return false;
    Program &program = *made;
    QOpenGLFunctions &gl = *m_context->functions();
    gl.glUseProgram(program.id);
    // One pixel per texel, pixels on texel centres: every read the pass
    // makes at p falls on a texel's centre (reads elsewhere are placed on
    // centres too), where the nearest texel is what a linear filter gives.
    GLint viewport[4] = {0, 0, 0, 0};
    gl.glGetIntegerv(GL_VIEWPORT, viewport);
    const double pixelsAcross = ndc.width() / 2 * viewport[2];
    const double pixelsDown = ndc.height() / 2 * viewport[3];
    const double left = (ndc.left() + 1) / 2 * viewport[2];
    const double bottom = (ndc.top() + 1) / 2 * viewport[3];
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-3; };
    const bool onCentres = std::abs(pixelsAcross - fromRect.width()) < 1e-3
                           && std::abs(pixelsDown - fromRect.height()) < 1e-3 && whole(fromRect.left() - left)
                           && whole(fromRect.top() - bottom);
    QOpenGLExtraFunctions *samplers = samplersUsable() ? m_context->extraFunctions() : nullptr;
    if (samplers && onCentres && !m_nearestSampler) {
        samplers->glGenSamplers(1, &m_nearestSampler);
        samplers->glSamplerParameteri(m_nearestSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        samplers->glSamplerParameteri(m_nearestSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        samplers->glSamplerParameteri(m_nearestSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        samplers->glSamplerParameteri(m_nearestSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    for (int i = 0; i < kSlots; ++i) {
        const Source source = i < int(sources.size()) ? sources[size_t(i)] : Source();
        const QString n = QString::number(i);
        gl.glActiveTexture(GLenum(GL_TEXTURE0 + i));
        gl.glBindTexture(GL_TEXTURE_RECTANGLE, source.mode == 0 ? source.texture : 0);
        if (samplers)
            samplers->glBindSampler(GLuint(i), onCentres ? m_nearestSampler : 0);
        gl.glUniform1i(program.location(gl, QStringLiteral("uTex") + n), i);
        gl.glUniform4f(program.location(gl, QStringLiteral("uColour") + n), source.colour.x(), source.colour.y(),
                       source.colour.z(), source.colour.w());
        gl.glUniform4f(program.location(gl, QStringLiteral("uBox") + n), float(source.box.left()),
                       float(source.box.top()), float(source.box.right()), float(source.box.bottom()));
        gl.glUniform2f(program.location(gl, QStringLiteral("uOrigin") + n), float(source.origin.x()),
                       float(source.origin.y()));
    }
    gl.glUniform4f(program.location(gl, QStringLiteral("uDomain")), float(domain.x()), float(domain.y()),
                   float(domain.width()), float(domain.height()));
    uniforms(program);

    const float vertices[] = {
        float(ndc.left()),  float(ndc.top()),    float(fromRect.left()),  float(fromRect.top()),
        float(ndc.right()), float(ndc.top()),    float(fromRect.right()), float(fromRect.top()),
        float(ndc.left()),  float(ndc.bottom()), float(fromRect.left()),  float(fromRect.bottom()),
        float(ndc.right()), float(ndc.bottom()), float(fromRect.right()), float(fromRect.bottom()),
    };
    if (!m_vbo)
        gl.glGenBuffers(1, &m_vbo);
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STREAM_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glEnableVertexAttribArray(1);
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                             reinterpret_cast<const void *>(2 * sizeof(float)));
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    return true;
}

bool ImageFilterContext::drawBoxBlur(const FilterImage &image, const QRectF &fromRect, const QRectF &ndc,
                                     ErrorPtr *error)
{
    const QVariantMap &inputs = image.filterInputs();
    const double requested = inputs.value(QStringLiteral("inputRadius")).toDouble();
    const float radius = float(std::clamp(std::floor((std::isnan(requested) ? 0.0 : requested) + 0.5), 0.0, 100.0));
    const FilterImagePtr inputImage = FilterImage::fromVariant(inputs.value(QStringLiteral("inputImage")));
    const bool sums = m_boxBlurMethod == BoxBlurMethod::RunningSums
                      || m_boxBlurMethod == BoxBlurMethod::RunningSumsInLanes
                      || (m_boxBlurMethod == BoxBlurMethod::Automatic && radius > float(kDirectBlurRadius));
    // The lane scans' programs where the driver has what they need (else
    // the scans read each pixel's block).
    if (laneTexturesPossible())
        for (const auto &[name, slotKinds] :
             {std::pair {"boxLaneScan", QStringLiteral("tnn")}, std::pair {"boxLaneBlockScan", QStringLiteral("nnn")},
              std::pair {"boxLaneBlockLanes", QStringLiteral("nnn")},
              std::pair {"boxLaneBlockCombine", QStringLiteral("tnn")},
              std::pair {"boxLaneSums", QStringLiteral("ntn")}, std::pair {"boxLaneSumsInner", QStringLiteral("ntn")},
              std::pair {"boxLaneScanSums", QStringLiteral("ntn")},
              std::pair {"boxLaneScanSumsInner", QStringLiteral("ntn")}})
            if (!program(QString::fromLatin1(name), slotKinds, nullptr)) {
                m_lanes = -1;
                break;
            }
    // An input drawn by a kernel reading at each pixel only (the dissolve
    // of the blurred crossfade) is computed by the first lane scan as it
    // reads it, instead of being drawn into an intermediate image first.
    const Kernel *inner = inputImage && inputImage->kind() == FilterImage::Kind::FilterOutput
                              ? kernelNamed(inputImage->filterName())
                              : nullptr;
    const QRectF innerArea = inner ? (inputImage->isInfinite() ? fromRect : inputImage->extent()) : QRectF();
    if (inner && !inner->body.isEmpty() && !inner->readsAwayFromPixel
        && inner->name != QStringLiteral("CIConstantColorGenerator") && sums && m_fusedInputs
        && m_boxBlurMethod != BoxBlurMethod::RunningSums && laneTexturesPossible() && m_floatTargets >= 0
        && m_laneTargets >= 0 && !innerArea.isEmpty()
        && std::max(innerArea.width(), innerArea.height()) <= double(kMaxRunningSumsSize)) {
        KernelInput kernelInput {inner, {}, &inputImage->filterInputs()};
        for (const QString &key : inner->imageKeys) {
            Source source;
            if (!resolve(FilterImage::fromVariant(inputImage->filterInputs().value(key)), innerArea, source, error))
                return false;
            kernelInput.sources.push_back(source);
        }
        if (program(kFusedScanPrefix + inner->name, slotsFor(kernelInput.sources, innerArea, false), nullptr)) {
            bool usable = true;
            const bool drawn = drawBoxBlurBySums(Source(), &kernelInput, radius, innerArea, fromRect, ndc, true, usable,
                                                 error);
            if (usable)
                return drawn;
        }
        m_fusedInputs = false; // the driver cannot: the input is drawn first from now on
    }
    Source input;
    if (!resolve(inputImage, fromRect, input, error))
        return false;
    // Every other blur program is made on the first blur, whichever method
    // it takes, so later frames make none: the passes that read the input,
    // and those that read the blur's own textures.
    const QString inputSlots = slotsFor({input}, fromRect, true);
    for (const auto &[name, slotKinds] :
         {std::pair {"boxPass", inputSlots}, std::pair {"boxScan", inputSlots},
          std::pair {"boxPass", QStringLiteral("tnn")}, std::pair {"boxScan", QStringLiteral("tnn")},
          std::pair {"boxBlockScan", QStringLiteral("tnn")}, std::pair {"boxScanSums", QStringLiteral("tnn")},
          std::pair {"boxSums", QStringLiteral("ttn")}, std::pair {"boxSumsInner", QStringLiteral("ttn")}})
        if (!program(QString::fromLatin1(name), slotKinds, error))
            return false;
    if (m_lanes > 0 && !program(QStringLiteral("boxLaneScan"), inputSlots, nullptr))
        m_lanes = -1;
    const QRectF area = input.box.width() >= kHuge ? fromRect : input.box;
    if (sums && std::max(area.width(), area.height()) <= double(kMaxRunningSumsSize) && m_floatTargets >= 0) {
        bool usable = true;
        const bool drawn = drawBoxBlurBySums(input, nullptr, radius, area, fromRect, ndc,
                                             m_boxBlurMethod != BoxBlurMethod::RunningSums, usable, error);
        if (usable)
            return drawn;
    }
    m_lastBoxBlurMethod = BoxBlurMethod::Direct;
    m_lastBoxBlurComputedItsInput = false;
    return drawBoxBlurDirect(input, radius, area, fromRect, ndc, error);
}

bool ImageFilterContext::drawBoxBlurDirect(const Source &input, float radius, const QRectF &area,
                                           const QRectF &fromRect, const QRectF &ndc, ErrorPtr *error)
{
    const QString pass = QStringLiteral("boxPass");
    auto uniforms = [&](float dx, float dy) {
        return [&, dx, dy](Program &p) {
            QOpenGLFunctions &gl = *m_context->functions();
            gl.glUniform1f(p.location(gl, QStringLiteral("uRadius")), radius);
            gl.glUniform2f(p.location(gl, QStringLiteral("uStep")), dx, dy);
        };
    };
    unsigned horizontal = 0;
    if (!renderIntoTexture(
            [&](const QRectF &full) { return drawPass(pass, {input}, true, area, full, area, uniforms(1, 0), error); },
            area, horizontal, error))
        return false;
    Source blurred;
    blurred.mode = 0;
    blurred.texture = horizontal;
    blurred.origin = area.topLeft();
    blurred.box = area;
    return drawPass(pass, {blurred}, true, fromRect, ndc, area, uniforms(0, 1), error);
}

bool ImageFilterContext::drawBoxBlurBySums(const Source &input, const KernelInput *kernelInput, float radius,
                                           const QRectF &area, const QRectF &fromRect, const QRectF &ndc,
                                           bool wantLanes, bool &usable, ErrorPtr *error)
{
    const QString scanInput = QStringLiteral("boxScan");
    const QString blockScan = QStringLiteral("boxBlockScan");
    const QString scanSums = QStringLiteral("boxScanSums");
    const QString sums = QStringLiteral("boxSums");
    const int width = std::max(1, int(std::ceil(area.width())));
    const int height = std::max(1, int(std::ceil(area.height())));
    const int blocksAcross = (width + kScanTaps - 1) / kScanTaps;
    const int blocksDown = (height + kScanTaps - 1) / kScanTaps;
    const int groupsAcross = (blocksAcross + kScanTaps - 1) / kScanTaps;
    const int groupsDown = (blocksDown + kScanTaps - 1) / kScanTaps;
    // L of either axis (as lanes, one array texture per axis, or as one
    // full-size texture), the first axis's boxes (without lanes: with them
    // the second axis's scan computes them in place), and B for each axis:
    // without lanes two ping-pong textures; with them one, the groups'
    // lanes and the two ping-pong textures of the groups' sums.
    bool lanes = wantLanes && laneTexturesPossible();
    const unsigned laneTextures[2] = {lanes ? acquireTexture(blocksAcross, height, true, kScanTaps) : 0,
                                      lanes ? acquireTexture(width, blocksDown, true, kScanTaps) : 0};
    if (lanes && !laneTargetsUsable(laneTextures[0])) {
        releaseTexture(laneTextures[0]);
        releaseTexture(laneTextures[1]);
        lanes = false;
    }
    // A kernel in place of the input is read by the lane scan only.
    if (kernelInput && !lanes) {
        usable = false;
        return false;
    }
    m_lastBoxBlurMethod = lanes ? BoxBlurMethod::RunningSumsInLanes : BoxBlurMethod::RunningSums;
    m_lastBoxBlurComputedItsInput = kernelInput != nullptr;
    const unsigned textures[14] = {lanes ? 0 : acquireTexture(width, height, true),
                                   lanes ? 0 : acquireTexture(width, height, true),
                                   acquireTexture(blocksAcross, height, true),
                                   lanes ? 0 : acquireTexture(blocksAcross, height, true),
                                   acquireTexture(width, blocksDown, true),
                                   lanes ? 0 : acquireTexture(width, blocksDown, true),
                                   lanes ? laneTextures[0] : 0,
                                   lanes ? laneTextures[1] : 0,
                                   lanes ? acquireTexture(groupsAcross, height, true, kScanTaps) : 0,
                                   lanes ? acquireTexture(width, groupsDown, true, kScanTaps) : 0,
                                   lanes ? acquireTexture(groupsAcross, height, true) : 0,
                                   lanes ? acquireTexture(groupsAcross, height, true) : 0,
                                   lanes ? acquireTexture(width, groupsDown, true) : 0,
                                   lanes ? acquireTexture(width, groupsDown, true) : 0};
    const auto release = [&] {
        for (const unsigned texture : textures)
            releaseTexture(texture);
    };
    if (!floatTargetsUsable(textures[2])) {
        release();
        usable = false;
        return false;
    }
    const QRectF domain(area.topLeft(), QSizeF(width, height));
    const auto sourceOf = [&](unsigned texture, const QRectF &box) {
        Source source;
        source.mode = 0;
        source.texture = texture;
        source.origin = box.topLeft();
        source.box = box;
        return source;
    };
    QOpenGLFunctions &gl = *m_context->functions();
    const auto pass = [&](const QString &program, const std::vector<Source> &sources, unsigned target,
                          const QRectF &box, float ax, float ay, float stride, float scale, unsigned laneTexture = 0,
                          const QRectF &laneBox = QRectF()) {
        return renderInto(
            target, int(box.width()), int(box.height()),
            [&](const QRectF &full) {
                return drawPass(
                    program, sources, true, box, full, box,
                    [&](Program &p) {
                        gl.glUniform2f(p.location(gl, QStringLiteral("uAxis")), ax, ay);
                        gl.glUniform1f(p.location(gl, QStringLiteral("uStride")), stride);
                        gl.glUniform1f(p.location(gl, QStringLiteral("uScale")), scale);
                        if (laneTexture)
                            bindLanes(p, laneTexture, int(laneBox.width()), int(laneBox.height()));
                    },
                    error);
            },
            error);
    };
    const auto sumUniforms = [&](float ax, float ay, bool round, unsigned laneTexture, const QRectF &laneBox) {
        return [&, ax, ay, round, laneTexture, laneBox](Program &p) {
            gl.glUniform2f(p.location(gl, QStringLiteral("uAxis")), ax, ay);
            gl.glUniform1f(p.location(gl, QStringLiteral("uRadius")), radius);
            gl.glUniform1f(p.location(gl, QStringLiteral("uRound")), round ? 1.0f : 0.0f);
            gl.glUniform1f(p.location(gl, QStringLiteral("uOutScale")), 1.0f / kSumScale);
            if (laneTexture)
                bindLanes(p, laneTexture, int(laneBox.width()), int(laneBox.height()));
        };
    };
    // The sums along the axis drawn from `from` into `to` with `outer` and
    // `inner` (`start`: where the domain's first pixel lies in `from`):
    // where the box of every pixel lies inside the domain (R <= i < n - R)
    // with `inner`, which leaves the edges' reads out, elsewhere with
    // `outer`. The pieces share their borders, so each pixel is drawn once.
    const auto drawPieces = [&](const QString &outer, const QString &inner, const std::vector<Source> &sources,
                                const QRectF &from, const QRectF &to, bool across, double start,
                                const std::function<void(Program &)> &uniforms) {
        const double length = across ? domain.width() : domain.height();
        const double from0 = across ? from.left() : from.top();
        const double from1 = across ? from.right() : from.bottom();
        const double to0 = across ? to.left() : to.top();
        const double scale = (across ? to.width() : to.height()) / (from1 - from0);
        const double inner0 = std::clamp(start + double(radius), from0, from1);
        const double inner1 = std::clamp(start + length - double(radius), inner0, from1);
        const double cuts[4] = {from0, inner0, inner1, from1};
        for (int piece = 0; piece < 3; ++piece) {
            const double a = cuts[piece];
            const double b = cuts[piece + 1];
            if (b <= a)
                continue;
            QRectF pieceFrom = from;
            QRectF pieceTo = to;
            if (across) {
                pieceFrom.setLeft(a);
                pieceFrom.setRight(b);
                pieceTo.setLeft(to0 + (a - from0) * scale);
                pieceTo.setRight(to0 + (b - from0) * scale);
            } else {
                pieceFrom.setTop(a);
                pieceFrom.setBottom(b);
                pieceTo.setTop(to0 + (a - from0) * scale);
                pieceTo.setBottom(to0 + (b - from0) * scale);
            }
            if (!drawPass(piece == 1 ? inner : outer, sources, true, pieceFrom, pieceTo, domain, uniforms, error))
                return false;
        }
        return true;
    };
    // B along the axis from the lanes' block totals or from L in
    // textures[0], into one of the pair; which one.
    const auto scanBlocks = [&](float ax, float ay, const unsigned pair[2], int blocks, unsigned laneTexture,
                                unsigned &blockSums) {
        const QRectF small(0, 0, ax > 0 ? blocks : width, ax > 0 ? height : blocks);
        if (laneTexture
                ? !pass(QStringLiteral("boxLaneBlockScan"), {}, pair[0], small, ax, ay, 1, 1, laneTexture, small)
                : !pass(blockScan, {sourceOf(textures[0], domain)}, pair[0], small, ax, ay, 1, 1))
            return false;
        blockSums = pair[0];
        int next = 1;
        for (qint64 stride = kScanTaps; stride < blocks; stride *= kScanTaps) {
            if (!pass(scanSums, {sourceOf(blockSums, small)}, pair[next], small, ax, ay, float(stride), 1))
                return false;
            blockSums = pair[next];
            next = 1 - next;
        }
        return true;
    };
    // B along the axis in groups (boxLaneBlockLanesBody) from the block
    // totals of `laneTexture`, into `target`: the groups' running sums into
    // `groupLanes`, the groups' sums with the ping-pong pair `groupPair`
    // (as blocks are summed), then both added up.
    const auto scanBlocksInGroups = [&](float ax, float ay, unsigned target, int blocks, unsigned laneTexture,
                                        unsigned groupLanes, const unsigned groupPair[2]) {
        const int groups = (blocks + kScanTaps - 1) / kScanTaps;
        const QRectF small(0, 0, ax > 0 ? blocks : width, ax > 0 ? height : blocks);
        const QRectF groupBox(0, 0, ax > 0 ? groups : width, ax > 0 ? height : groups);
        unsigned groupSums = 0;
        return renderIntoLanes(groupLanes, int(groupBox.width()), int(groupBox.height()),
                               [&](const QRectF &full) {
                                   return drawPass(
                                       QStringLiteral("boxLaneBlockLanes"), {}, true, groupBox, full, small,
                                       [&](Program &p) {
                                           gl.glUniform2f(p.location(gl, QStringLiteral("uScanAxis")), ax, ay);
                                           bindLanes(p, laneTexture, int(small.width()), int(small.height()));
                                       },
                                       error);
                               })
               && scanBlocks(ax, ay, groupPair, groups, groupLanes, groupSums)
               && pass(QStringLiteral("boxLaneBlockCombine"), {sourceOf(groupSums, groupBox)}, target, small, ax, ay, 1,
                       1, groupLanes, groupBox);
    };
    // The lane scan along the axis with `outer` and `inner` (the same
    // program, or the pieces of the other axis's sums), into laneTexture.
    // A kernel's reads are its sources' at the domain's pixels.
    const auto scanLanes = [&](const QString &outer, const QString &inner, const std::vector<Source> &sources, float ax,
                               float ay, int blocks, unsigned laneTexture,
                               const std::function<void(Program &)> &uniforms) {
        const QRectF small(0, 0, ax > 0 ? blocks : width, ax > 0 ? height : blocks);
        const auto scanUniforms = [&](Program &p) {
            uniforms(p);
            gl.glUniform2f(p.location(gl, QStringLiteral("uScanAxis")), ax, ay);
        };
        const bool kernelReads = outer.startsWith(kFusedScanPrefix);
        return renderIntoLanes(laneTexture, int(small.width()), int(small.height()), [&](const QRectF &full) {
            if (outer == inner)
                return drawPass(outer, sources, !kernelReads, small, full, domain, scanUniforms, error,
                                kernelReads ? domain : QRectF());
            return drawPieces(outer, inner, sources, small, full, ax == 0, 0, scanUniforms);
        });
    };
    const QRectF rowBlocks(0, 0, blocksAcross, height);
    const QRectF columnBlocks(0, 0, width, blocksDown);
    unsigned rows = 0;
    unsigned columns = 0;
    bool drawn = false;
    if (lanes) {
        // Rows: the lane scan of the input (or of the kernel computing it),
        // then B. Columns: the lane scan of the rows' rounded boxes,
        // computed in place from the rows' sums, then B; then the columns'
        // boxes into the target.
        const auto inputUniforms = [&](Program &p) {
            gl.glUniform1f(p.location(gl, QStringLiteral("uScale")), kSumScale);
            if (kernelInput)
                setKernelUniforms(p, *kernelInput->kernel, *kernelInput->inputs);
        };
        const QString inputScan = kernelInput ? kFusedScanPrefix + kernelInput->kernel->name
                                              : QStringLiteral("boxLaneScan");
        const auto rowSums = sumUniforms(1, 0, true, textures[6], rowBlocks);
        const auto rowSumsScale = [&](Program &p) {
            rowSums(p);
            gl.glUniform1f(p.location(gl, QStringLiteral("uScale")), 1.0f);
        };
        drawn = scanLanes(inputScan, inputScan, kernelInput ? kernelInput->sources : std::vector<Source> {input}, 1, 0,
                          blocksAcross, textures[6], inputUniforms)
                && scanBlocksInGroups(1, 0, textures[2], blocksAcross, textures[6], textures[8], &textures[10])
                && scanLanes(QStringLiteral("boxLaneScanSums"), QStringLiteral("boxLaneScanSumsInner"),
                             {Source(), sourceOf(textures[2], rowBlocks)}, 0, 1, blocksDown, textures[7], rowSumsScale)
                && scanBlocksInGroups(0, 1, textures[4], blocksDown, textures[7], textures[9], &textures[12])
                && drawPieces(QStringLiteral("boxLaneSums"), QStringLiteral("boxLaneSumsInner"),
                              {Source(), sourceOf(textures[4], columnBlocks)}, fromRect, ndc, false, domain.top(),
                              sumUniforms(0, 1, false, textures[7], columnBlocks));
    } else {
        const auto sumSources = [&](unsigned blockSums, const QRectF &blockBox) {
            return std::vector<Source> {sourceOf(textures[0], domain), sourceOf(blockSums, blockBox)};
        };
        drawn = pass(scanInput, {input}, textures[0], domain, 1, 0, 1, kSumScale)
                && scanBlocks(1, 0, &textures[2], blocksAcross, 0, rows)
                && renderInto(
                    textures[1], width, height,
                    [&](const QRectF &full) {
                        return drawPieces(sums, sums + QStringLiteral("Inner"), sumSources(rows, rowBlocks), domain,
                                          full, true, domain.left(), sumUniforms(1, 0, true, 0, QRectF()));
                    },
                    error)
                && pass(scanInput, {sourceOf(textures[1], domain)}, textures[0], domain, 0, 1, 1, 1)
                && scanBlocks(0, 1, &textures[4], blocksDown, 0, columns)
                && drawPieces(sums, sums + QStringLiteral("Inner"), sumSources(columns, columnBlocks), fromRect, ndc,
                              false, domain.top(), sumUniforms(0, 1, false, 0, QRectF()));
    }
    release();
    return drawn;
}

bool ImageFilterContext::drawOutput(const FilterImage &image, const QRectF &fromRect, const QRectF &ndc,
                                    ErrorPtr *error)
{
    const Kernel *kernel = kernelNamed(image.filterName());
    if (!kernel) {
        if (error)
            *error = Error::make(kPlatformErrorDomain, kUnknownFilter,
                                 QStringLiteral("There is no image filter named %1").arg(image.filterName()));
        return false;
    }
    if (kernel->name == QStringLiteral("CIBoxBlur"))
        return drawBoxBlur(image, fromRect, ndc, error);
    const QVariantMap &inputs = image.filterInputs();
    std::vector<Source> sources;
    for (const QString &key : kernel->imageKeys) {
        Source source;
        if (!resolve(FilterImage::fromVariant(inputs.value(key)), fromRect, source, error))
            return false;
        sources.push_back(source);
    }
    const QRectF domain = image.isInfinite() ? fromRect : image.extent();
    return drawPass(
        kernel->name, sources, kernel->readsAwayFromPixel, fromRect, ndc, domain,
        [&](Program &p) { setKernelUniforms(p, *kernel, inputs); }, error);
}

void ImageFilterContext::setKernelUniforms(Program &p, const Kernel &kernel, const QVariantMap &inputs)
{
    QOpenGLFunctions &gl = *m_context->functions();
    for (auto it = inputs.cbegin(); it != inputs.cend(); ++it) {
        if (kernel.imageKeys.contains(it.key()))
            continue;
        const GLint location = p.location(gl, it.key());
        if (location < 0)
            continue;
        const QVariant &value = it.value();
        const QMetaType type = value.metaType();
        if (type == QMetaType::fromType<QVector2D>()) {
            const auto v = value.value<QVector2D>();
            gl.glUniform2f(location, v.x(), v.y());
        } else if (type == QMetaType::fromType<QVector4D>()) {
            const auto v = value.value<QVector4D>();
            gl.glUniform4f(location, v.x(), v.y(), v.z(), v.w());
        } else if (type == QMetaType::fromType<QColor>()) {
            const auto v = premultiplied(value.value<QColor>());
            gl.glUniform4f(location, v.x(), v.y(), v.z(), v.w());
        } else {
            gl.glUniform1f(location, value.toFloat());
        }
    }
}

bool ImageFilterContext::drawImage(const FilterImagePtr &image, const QRectF &inRect, const QRectF &fromRect,
                                   const QRectF &viewportSpace, ErrorPtr *error)
{
    if (QOpenGLContext::currentContext() != m_context) {
        if (error)
            *error = Error::make(kPlatformErrorDomain, kFilterFailed,
                                 QStringLiteral("The image filters' OpenGL context is not current"));
        return false;
    }
    if (!image)
        return true;
    const QRectF space = viewportSpace.isEmpty() ? inRect : viewportSpace;
    const QRectF ndc((inRect.left() - space.left()) / space.width() * 2 - 1,
                     (inRect.top() - space.top()) / space.height() * 2 - 1, inRect.width() / space.width() * 2,
                     inRect.height() / space.height() * 2);
    QOpenGLFunctions &gl = *m_context->functions();
    bool drawn = false;
    {
        SavedState saved(gl, samplersUsable() ? m_context->extraFunctions() : nullptr, laneTexturesPossible());
        gl.glDisable(GL_BLEND);
        gl.glDisable(GL_DEPTH_TEST);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glDisable(GL_STENCIL_TEST);
        gl.glDisable(GL_CULL_FACE);
        switch (image->kind()) {
        case FilterImage::Kind::FilterOutput: drawn = drawOutput(*image, fromRect, ndc, error); break;
        case FilterImage::Kind::Texture:
        case FilterImage::Kind::Picture:
        case FilterImage::Kind::Colour: {
            // A plain image: drawn through the dissolve at time 0.
            auto passThrough = FilterImage::imageWithFilterOutput(
                QStringLiteral("CIDissolveTransition"),
                {{QStringLiteral("inputImage"), FilterImage::toVariant(image)}, {QStringLiteral("inputTime"), 0.0}});
            drawn = drawOutput(*passThrough, fromRect, ndc, error);
            break;
        }
        }
    }
    releaseAll();
    return drawn;
}

} // namespace plat
