#include "Platform/Display/DisplayRenderers.h"

#include "Platform/Display/Fnv1aHashPrivate.h"
#include "Platform/Display/GlxRendererQueryPrivate.h"

#include <mutex>
#include <optional>

namespace plat {

namespace {

// The driver's value for "no PCI identity" (software renderers).
constexpr std::uint32_t kNoPciID = 0xffffffffu;

std::mutex s_mutex; // guards s_renderers
std::optional<std::vector<RendererFacts>> s_renderers; // set once a query succeeded

} // namespace

std::int32_t DisplayRenderers::rendererIDFor(std::uint32_t vendorID, std::uint32_t deviceID, const QString &name)
{
    // Real devices are known by their PCI numbers, which survive driver
    // updates; software renderers only by their name's first word.
    const QByteArray key = vendorID != kNoPciID && deviceID != kNoPciID && vendorID != 0
                               ? QByteArray::number(vendorID, 16) + ':' + QByteArray::number(deviceID, 16)
                               : name.section(QLatin1Char(' '), 0, 0).toUtf8();
    const std::uint32_t hash = fnv1a::hashBytes(fnv1a::kOffsetBasis, key.constData(), key.size()) & 0x7fffffffu;
    return std::int32_t(hash == 0 ? 1 : hash);
}

std::vector<RendererFacts> DisplayRenderers::renderers()
{
    std::lock_guard lock(s_mutex);
    if (!s_renderers) {
        if (std::optional<std::vector<RendererFacts>> found = GlxRendererQueryPrivate::query())
            s_renderers = std::move(found);
    }
    return s_renderers.value_or(std::vector<RendererFacts> {});
}

std::vector<RendererFacts> DisplayRenderers::renderersForDisplayMask(std::uint32_t displayMask)
{
    return displayMask == 0 ? std::vector<RendererFacts> {} : renderers();
}

} // namespace plat
