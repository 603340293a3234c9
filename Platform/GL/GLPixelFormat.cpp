#include "Platform/GL/GLPixelFormat.h"

#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLDisplayMasks.h"
#include "Platform/GL/GLRendererInfo.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QOpenGLContext>

namespace plat {

namespace {

using AttributeMap = QMap<std::int32_t, std::int32_t>;

ErrorPtr pixelFormatError(qint64 code, const QString &description)
{
    return Error::make(kPlatformErrorDomain, code, description);
}

QString listText(const std::vector<std::int32_t> &attributes)
{
    QStringList numbers;
    for (std::int32_t number : attributes)
        numbers.append(QString::number(number));
    return numbers.join(QStringLiteral(", "));
}

// Reads the list into attribute -> value (1 for attributes without a value).
bool parseList(const std::vector<std::int32_t> &attributes, AttributeMap *requested, ErrorPtr *error)
{
    for (std::size_t i = 0; i < attributes.size() && attributes[i] != 0; ++i) {
        const std::int32_t number = attributes[i];
        if (!isKnownGLAttribute(number) || GLAttribute(number) == GLAttribute::VirtualScreenCount)
            return fail(error, pixelFormatError(GLPixelFormat::kBadAttribute,
                                                format("Unknown pixel-format attribute %d", number)));
        if (!glAttributeTakesValue(GLAttribute(number))) {
            requested->insert(number, 1);
            continue;
        }
        if (i + 1 >= attributes.size())
            return fail(error, pixelFormatError(GLPixelFormat::kBadAttribute,
                                                format("Pixel-format attribute %d lacks its value", number)));
        const std::int32_t value = attributes[++i];
        if (value < 0 && GLAttribute(number) != GLAttribute::DisplayMask)
            return fail(error,
                        pixelFormatError(GLPixelFormat::kBadAttribute,
                                         format("Pixel-format attribute %d has a negative value %d", number, value)));
        requested->insert(number, value);
    }
    return true;
}

std::int32_t wish(const AttributeMap &requested, GLAttribute attribute, std::int32_t fallback = 0)
{
    return requested.value(std::int32_t(attribute), fallback);
}

bool wants(const AttributeMap &requested, GLAttribute attribute) { return requested.contains(std::int32_t(attribute)); }

int requestedSamples(const AttributeMap &requested)
{
    const bool multisample = wants(requested, GLAttribute::Multisample)
                             || wish(requested, GLAttribute::SampleBuffers) > 0;
    return multisample ? std::max(1, int(wish(requested, GLAttribute::Samples))) : 0;
}

QSurfaceFormat surfaceFormatFor(const AttributeMap &requested)
{
    QSurfaceFormat format = GLPixelFormat::defaultSurfaceFormat();
    int alphaBits = 8;
    if (wants(requested, GLAttribute::AlphaSize))
        alphaBits = wish(requested, GLAttribute::AlphaSize);
    else if (wants(requested, GLAttribute::ColorSize) && wish(requested, GLAttribute::ColorSize) <= 24)
        alphaBits = 0;
    format.setAlphaBufferSize(alphaBits);
    format.setDepthBufferSize(wish(requested, GLAttribute::DepthSize));
    format.setStencilBufferSize(wish(requested, GLAttribute::StencilSize));
    format.setSamples(requestedSamples(requested));
    format.setStereo(wants(requested, GLAttribute::Stereo));
    if (wants(requested, GLAttribute::TripleBuffer))
        format.setSwapBehavior(QSurfaceFormat::TripleBuffer);
    else if (wants(requested, GLAttribute::DoubleBuffer))
        format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    else
        format.setSwapBehavior(QSurfaceFormat::SingleBuffer);
    return format;
}

// Whether the realised format meets every requirement of the list; the
// unmet one is named in *unmet.
bool meetsRequirements(const AttributeMap &requested, const QSurfaceFormat &actual, QString *unmet)
{
    struct Need
    {
        bool met;
        const char *what;
    };
    const int samples = requestedSamples(requested);
    const Need needs[] = {
        {actual.depthBufferSize() >= wish(requested, GLAttribute::DepthSize), "depth size"},
        {actual.stencilBufferSize() >= wish(requested, GLAttribute::StencilSize), "stencil size"},
        {samples == 0 || actual.samples() >= samples, "samples"},
        {!wants(requested, GLAttribute::Stereo) || actual.stereo(), "stereo"},
        {wish(requested, GLAttribute::AuxBuffers) == 0, "aux buffers"},
        {wish(requested, GLAttribute::AccumSize) == 0, "accumulation buffer"},
        {!wants(requested, GLAttribute::ColorFloat), "floating-point colour"},
        {!wants(requested, GLAttribute::Supersample), "supersampling"},
    };
    for (const Need &need : needs) {
        if (!need.met) {
            *unmet = QString::fromLatin1(need.what);
            return false;
        }
    }
    return true;
}

AttributeMap realisedValues(const AttributeMap &requested, const QSurfaceFormat &actual, std::uint32_t displayMask,
                            bool accelerated)
{
    static const GLAttribute policies[] = {
        GLAttribute::AllRenderers,  GLAttribute::MinimumPolicy,  GLAttribute::MaximumPolicy,
        GLAttribute::FullScreen,    GLAttribute::SingleRenderer, GLAttribute::NoRecovery,
        GLAttribute::ClosestPolicy, GLAttribute::BackingStore,   GLAttribute::Window,
        GLAttribute::Compliant,     GLAttribute::PixelBuffer,    GLAttribute::AuxDepthStencil};
    AttributeMap values;
    auto put = [&values](GLAttribute attribute, std::int32_t value) {
        if (value > 0)
            values.insert(std::int32_t(attribute), value);
    };
    for (GLAttribute policy : policies)
        put(policy, wants(requested, policy) ? 1 : 0);
    const int alphaBits = std::max(0, actual.alphaBufferSize());
    put(GLAttribute::ColorSize,
        actual.redBufferSize() + actual.greenBufferSize() + actual.blueBufferSize() + alphaBits);
    put(GLAttribute::AlphaSize, alphaBits);
    put(GLAttribute::DepthSize, std::max(0, actual.depthBufferSize()));
    put(GLAttribute::StencilSize, std::max(0, actual.stencilBufferSize()));
    const int samples = std::max(0, actual.samples());
    put(GLAttribute::Samples, samples);
    put(GLAttribute::SampleBuffers, samples > 0 ? 1 : 0);
    put(GLAttribute::Multisample, samples > 0 ? 1 : 0);
    put(GLAttribute::SampleAlpha, samples > 0 && wants(requested, GLAttribute::SampleAlpha) ? 1 : 0);
    put(GLAttribute::DoubleBuffer, actual.swapBehavior() == QSurfaceFormat::DoubleBuffer ? 1 : 0);
    put(GLAttribute::TripleBuffer, actual.swapBehavior() == QSurfaceFormat::TripleBuffer ? 1 : 0);
    put(GLAttribute::Stereo, actual.stereo() ? 1 : 0);
    put(GLAttribute::Accelerated, accelerated ? 1 : 0);
    put(GLAttribute::DisplayMask, std::int32_t(displayMask));
    put(GLAttribute::VirtualScreenCount, 1);
    return values;
}

} // namespace

QSurfaceFormat GLPixelFormat::defaultSurfaceFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    return format;
}

GLPixelFormatPtr GLPixelFormat::choose(const std::vector<std::int32_t> &attributes, ErrorPtr *error)
{
    AttributeMap requested;
    if (!parseList(attributes, &requested, error))
        return nullptr;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        fail(error, pixelFormatError(kNoWindowSystem, QStringLiteral("OpenGL needs a QGuiApplication")));
        return nullptr;
    }
    const std::uint32_t allDisplays = GLDisplayMasks::allDisplaysMask();
    std::uint32_t displayMask = std::uint32_t(wish(requested, GLAttribute::DisplayMask));
    if (displayMask == 0)
        displayMask = allDisplays;
    else if ((displayMask & allDisplays) == 0) {
        fail(error, pixelFormatError(kBadDisplay, format("The display mask %u names no display", displayMask)));
        return nullptr;
    }
    const QSurfaceFormat wanted = surfaceFormatFor(requested);
    QOpenGLContext probe;
    probe.setFormat(wanted);
    if (!probe.create()) {
        fail(error, pixelFormatError(kBadPixelFormat, format("No OpenGL context can be made for the attributes %@",
                                                             listText(attributes))));
        return nullptr;
    }
    QString unmet;
    if (!meetsRequirements(requested, probe.format(), &unmet)) {
        fail(error, pixelFormatError(kBadPixelFormat, format("No pixel format offers the %@ of the attributes %@",
                                                             unmet, listText(attributes))));
        return nullptr;
    }
    const std::optional<GLRendererInfo> renderer = GLRendererInfo::forDefaultScreen();
    const bool accelerated = renderer && renderer->accelerated;
    std::vector<std::int32_t> list(attributes.begin(), attributes.end());
    return std::make_shared<const GLPixelFormat>(ConstructionKey(), std::move(list), wanted,
                                                 realisedValues(requested, probe.format(), displayMask, accelerated));
}

GLPixelFormat::GLPixelFormat(ConstructionKey, std::vector<std::int32_t> requested, QSurfaceFormat format,
                             QMap<std::int32_t, std::int32_t> values)
    : m_requested(std::move(requested))
    , m_format(format)
    , m_values(std::move(values))
{}

bool GLPixelFormat::describe(GLAttribute attribute, int virtualScreen, std::int32_t *value) const
{
    if (virtualScreen < 0 || virtualScreen >= virtualScreenCount())
        return false;
    if (value)
        *value = this->value(attribute);
    return true;
}

std::int32_t GLPixelFormat::value(GLAttribute attribute) const { return m_values.value(std::int32_t(attribute), 0); }

std::uint32_t GLPixelFormat::displayMask() const { return std::uint32_t(value(GLAttribute::DisplayMask)); }

bool GLPixelFormat::operator==(const GLPixelFormat &other) const
{
    return m_values == other.m_values && m_format == other.m_format;
}

} // namespace plat
