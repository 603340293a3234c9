#include "Platform/Display/GlxRendererQueryPrivate.h"

#include "Platform/Display/DisplayRenderers.h"

#include <dlfcn.h>

#include <QtCore/QByteArray>

#include <cstring>

namespace plat {

namespace {

// Opaque Xlib and GLX types, used only through the loaded functions.
struct XDisplay;
using FBConfig = void *;

// GLX tokens.
constexpr int kGlxAlphaSize = 11;
constexpr int kGlxSampleBuffers = 100000;
constexpr int kGlxRendererVendorID = 0x8183;
constexpr int kGlxRendererDeviceID = 0x8184;
constexpr int kGlxRendererAccelerated = 0x8186;
constexpr int kGlxRendererVideoMemory = 0x8187;
// The first renderer of a screen: Mesa reports one renderer per screen.
constexpr int kFirstRenderer = 0;

struct GlxApi
{
    XDisplay *(*openDisplay)(const char *) = nullptr;
    int (*closeDisplay)(XDisplay *) = nullptr;
    int (*defaultScreen)(XDisplay *) = nullptr;
    int (*freeMemory)(void *) = nullptr;
    void *(*getProcAddress)(const unsigned char *) = nullptr;
    const char *(*queryExtensionsString)(XDisplay *, int) = nullptr;
    FBConfig *(*getFBConfigs)(XDisplay *, int, int *) = nullptr;
    int (*getFBConfigAttrib)(XDisplay *, FBConfig, int, int *) = nullptr;
    int (*queryRendererInteger)(XDisplay *, int, int, int, unsigned int *) = nullptr;
    const char *(*queryRendererString)(XDisplay *, int, int, int) = nullptr;
};

template <typename Function> bool load(void *library, const char *name, Function &out)
{
    out = reinterpret_cast<Function>(dlsym(library, name));
    return out != nullptr;
}

// The libraries stay loaded for the rest of the process, as the driver expects.
std::optional<GlxApi> loadApi()
{
    void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void *gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!x11 || !gl)
        return std::nullopt;
    GlxApi api;
    const bool loaded = load(x11, "XOpenDisplay", api.openDisplay) && load(x11, "XCloseDisplay", api.closeDisplay)
                        && load(x11, "XDefaultScreen", api.defaultScreen) && load(x11, "XFree", api.freeMemory)
                        && load(gl, "glXGetProcAddressARB", api.getProcAddress)
                        && load(gl, "glXQueryExtensionsString", api.queryExtensionsString)
                        && load(gl, "glXGetFBConfigs", api.getFBConfigs)
                        && load(gl, "glXGetFBConfigAttrib", api.getFBConfigAttrib);
    if (!loaded)
        return std::nullopt;
    api.queryRendererInteger = reinterpret_cast<decltype(api.queryRendererInteger)>(
        api.getProcAddress(reinterpret_cast<const unsigned char *>("glXQueryRendererIntegerMESA")));
    api.queryRendererString = reinterpret_cast<decltype(api.queryRendererString)>(
        api.getProcAddress(reinterpret_cast<const unsigned char *>("glXQueryRendererStringMESA")));
    if (!api.queryRendererInteger || !api.queryRendererString)
        return std::nullopt;
    return api;
}

bool hasExtension(const char *extensions, const char *name)
{
    if (!extensions)
        return false;
    const QByteArray all = QByteArray(" ") + extensions + ' ';
    return all.contains(QByteArray(" ") + name + ' ');
}

std::uint32_t rendererInteger(const GlxApi &api, XDisplay *display, int screen, int attribute)
{
    unsigned int value = 0;
    return api.queryRendererInteger(display, screen, kFirstRenderer, attribute, &value) ? value : 0u;
}

// Multisampled frame-buffer configurations give the multisample mode, and
// alpha samples when one of them has alpha.
void readSampleModes(const GlxApi &api, XDisplay *display, int screen, RendererFacts &facts)
{
    int count = 0;
    FBConfig *configs = api.getFBConfigs(display, screen, &count);
    if (!configs)
        return;
    for (int i = 0; i < count; ++i) {
        int sampleBuffers = 0;
        int alphaBits = 0;
        api.getFBConfigAttrib(display, configs[i], kGlxSampleBuffers, &sampleBuffers);
        api.getFBConfigAttrib(display, configs[i], kGlxAlphaSize, &alphaBits);
        if (sampleBuffers > 0) {
            facts.sampleModes |= RendererFacts::kSampleModeMultisample;
            if (alphaBits > 0)
                facts.alphaSamples = 1;
        }
    }
    api.freeMemory(configs);
}

std::optional<RendererFacts> readRenderer(const GlxApi &api, XDisplay *display)
{
    const int screen = api.defaultScreen(display);
    if (!hasExtension(api.queryExtensionsString(display, screen), "GLX_MESA_query_renderer"))
        return std::nullopt;
    const char *name = api.queryRendererString(display, screen, kFirstRenderer, kGlxRendererDeviceID);
    if (!name)
        return std::nullopt;
    RendererFacts facts;
    facts.name = QString::fromUtf8(name);
    facts.rendererID = DisplayRenderers::rendererIDFor(rendererInteger(api, display, screen, kGlxRendererVendorID),
                                                       rendererInteger(api, display, screen, kGlxRendererDeviceID),
                                                       facts.name);
    facts.accelerated = rendererInteger(api, display, screen, kGlxRendererAccelerated) != 0;
    facts.online = true;
    const std::uint32_t memory = rendererInteger(api, display, screen, kGlxRendererVideoMemory);
    facts.videoMemoryMegabytes = std::int32_t(std::min<std::uint32_t>(memory, INT32_MAX));
    facts.textureMemoryMegabytes = facts.videoMemoryMegabytes;
    readSampleModes(api, display, screen, facts);
    return facts;
}

} // namespace

std::optional<std::vector<RendererFacts>> GlxRendererQueryPrivate::query()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::nullopt;
    static const std::optional<GlxApi> api = loadApi();
    if (!api)
        return std::nullopt;
    XDisplay *display = api->openDisplay(nullptr);
    if (!display)
        return std::nullopt;
    const std::optional<RendererFacts> renderer = readRenderer(*api, display);
    api->closeDisplay(display);
    if (!renderer)
        return std::nullopt;
    return std::vector<RendererFacts> {*renderer};
}

} // namespace plat
