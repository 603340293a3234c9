#include "QLXShared/Source/Video/OpenGLGraphics.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Video/DisplaysProvider.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/GL/GLContextLock.h"
#include "Platform/GL/GLDisplayMasks.h"

#include <mutex>

const QString kGCardDescription = QStringLiteral("kGCardDescription");

namespace {

using plat::GLAttribute;

std::int32_t attr(GLAttribute attribute) { return std::int32_t(attribute); }

std::mutex &cacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

QVariantMap &infoCache()
{
    static QVariantMap cache;
    return cache;
}

[[noreturn]] void raiseNoRenderer(std::uint32_t displayID, std::uint32_t mask, const plat::ErrorPtr &error)
{
    const qint64 code = error ? error->code() : 0;
    QLXSharedLog(kQLXLogFlagWarning, kQLXLogSync, "About to throw exception because we cannot get pixel format.");
    QLXSharedLog(kQLXLogFlagWarning, kQLXLogSync, " CGLChoosePixelFormat err = %ld", code);
    QLXSharedLog(kQLXLogFlagWarning, kQLXLogSync, " Requesting display: %ld", qint64(displayID));
    QLXSharedLog(kQLXLogFlagWarning, kQLXLogSync, " Requesting display mask: %ld", qint64(mask));
    const QString debugText = plat::format(
        "\r\nWanted display: %@\r\nDisplay Mask: %d\r\nCGLChoosePixelFormat err: %d\r\ntempNumPixelFormats:  %d\r\n",
        OpenGLGraphics::infoForScreen(DisplaysProvider::screenForDisplayID(displayID)), mask, code, 0);
    QLXSharedLog(kQLXLogFlagWarning, kQLXLogSync, "Details for display ID %ld, %@", qint64(displayID),
                 QVariant(DisplaysProvider::detailFor(displayID)));
    QLXSharedLog(kQLXLogFlagWarning, kQLXLogSync, "Debug info: %@", debugText);
    plat::Exception::raise(QStringLiteral("NoRendererAtAll"),
                           "Failed to get a pixel format for display %ld. Couldn't create one either. Debug Info: "
                           "%@, Details: %@",
                           qint64(displayID), debugText, QVariant(DisplaysProvider::detailFor(displayID)));
}

} // namespace

std::vector<std::int32_t> OpenGLGraphics::windowPixelFormatAttributes(bool accelerated, std::int32_t depth,
                                                                      std::int32_t stencil, std::int32_t displayMask,
                                                                      bool antialiased, std::int32_t samples)
{
    std::vector<std::int32_t> list {attr(GLAttribute::NoRecovery), attr(GLAttribute::SingleRenderer),
                                    attr(GLAttribute::Window)};
    if (displayMask != 0)
        list.insert(list.end(), {attr(GLAttribute::DisplayMask), displayMask});
    if (accelerated)
        list.push_back(attr(GLAttribute::Accelerated));
    if (depth != 0)
        list.insert(list.end(), {attr(GLAttribute::DepthSize), depth});
    if (stencil != 0)
        list.insert(list.end(), {attr(GLAttribute::StencilSize), stencil});
    if (antialiased)
        list.insert(list.end(), {attr(GLAttribute::Multisample), attr(GLAttribute::SampleBuffers), 1,
                                 attr(GLAttribute::Samples), samples});
    list.push_back(0);
    return list;
}

std::vector<std::int32_t> OpenGLGraphics::probeAttributes(std::uint32_t displayMask)
{
    return {attr(GLAttribute::FullScreen), attr(GLAttribute::DisplayMask), std::int32_t(displayMask), 0};
}

plat::GLPixelFormatPtr OpenGLGraphics::createPixelFormat(std::int32_t colorDepth, bool accelerated, std::int32_t depth,
                                                         std::int32_t stencil, std::int32_t displayMask,
                                                         bool antialiased, std::int32_t samples)
{
    plat::ErrorPtr error;
    plat::GLPixelFormatPtr format = plat::GLPixelFormat::choose(
        windowPixelFormatAttributes(accelerated, depth, stencil, displayMask, antialiased, samples), &error);
    if (!format)
        plat::Exception::raise(QStringLiteral("BadFormat"),
                               "Can't find a format for bpp: %d, accelerated: %d, mask :%d, stencil: %d. Error: %d",
                               colorDepth, accelerated ? 1 : 0, displayMask, stencil, error ? error->code() : 0);
    return format;
}

plat::GLPixelFormatPtr OpenGLGraphics::createPixelFormat(std::int32_t colorDepth, bool accelerated, std::int32_t depth,
                                                         std::int32_t stencil, std::int32_t displayMask)
{
    return createPixelFormat(colorDepth, accelerated, depth, stencil, displayMask, false, 0);
}

plat::GLContextPtr OpenGLGraphics::setupOpenGLContext(std::uint32_t displayID)
{
    // A display the desktop does not have has no mask; the probe must not
    // then fall back to every display.
    const std::uint32_t mask = plat::GLDisplayMasks::maskForDisplay(displayID);
    plat::ErrorPtr error;
    plat::GLPixelFormatPtr format;
    if (mask != 0)
        format = plat::GLPixelFormat::choose(probeAttributes(mask), &error);
    if (!format)
        raiseNoRenderer(displayID, mask, error);
    return plat::GLContext::create(format, nullptr, nullptr);
}

QString OpenGLGraphics::cardDescription(std::uint32_t displayID)
{
    const plat::GLContextPtr context = setupOpenGLContext(displayID);
    if (!context)
        return QStringLiteral("None");
    plat::GLContextLock lock(context);
    if (!lock)
        return QStringLiteral("None");
    const GLubyte *name = lock.gl().GetString(GL_RENDERER);
    return name ? QString::fromUtf8(reinterpret_cast<const char *>(name)) : QStringLiteral("None");
}

QString OpenGLGraphics::cardDescription()
{
    const QVariant cached = cacheValueForKey(kGCardDescription);
    if (cached.isValid())
        return cached.toString();
    const QString description = cardDescription(DisplaysProvider::defaultProvider()->primaryDisplay());
    setCacheValue(description, kGCardDescription);
    return description;
}

void OpenGLGraphics::setCacheValue(const QVariant &value, const QString &key)
{
    std::lock_guard<std::mutex> guard(cacheMutex());
    infoCache().insert(key, value);
}

QVariant OpenGLGraphics::cacheValueForKey(const QString &key)
{
    std::lock_guard<std::mutex> guard(cacheMutex());
    return infoCache().value(key);
}

void OpenGLGraphics::reset()
{
    std::lock_guard<std::mutex> guard(cacheMutex());
    infoCache() = QVariantMap();
}

void OpenGLGraphics::raiseForGlError(const QString &messageFormat, std::uint32_t glError)
{
    if (glError != 0)
        throw plat::Exception(QStringLiteral("OpenGLPop"), plat::format(messageFormat, long(glError)));
}

void OpenGLGraphics::raiseForGlError(const QString &messageFormat, const plat::GLContextPtr &context)
{
    if (!context)
        return;
    std::uint32_t glError = 0;
    {
        plat::GLContextLock lock(context);
        if (!lock)
            return;
        glError = lock.gl().GetError();
    }
    raiseForGlError(messageFormat, glError);
}

void OpenGLGraphics::raiseForGlError(const QString &messageFormat)
{
    raiseForGlError(messageFormat, plat::GLContext::current());
}

bool OpenGLGraphics::doesRendererForDisplayMask(std::uint32_t displayMask, std::int32_t sampleMode)
{
    const DisplayRecord record = DisplaysProvider::detailFor(plat::GLDisplayMasks::displayForMask(displayMask));
    for (const QVariant &entry : DisplaysProvider::onlineRenderers(record)) {
        const std::int32_t modes = entry.toMap().value(kDPSampleModes).toInt();
        if ((modes & sampleMode) == sampleMode)
            return true;
    }
    return false;
}

bool OpenGLGraphics::rendererSupportsSupersampling(std::uint32_t displayMask)
{
    return doesRendererForDisplayMask(displayMask, kSampleModeSupersample);
}

bool OpenGLGraphics::rendererSupportsMultisampling(std::uint32_t displayMask)
{
    return doesRendererForDisplayMask(displayMask, kSampleModeMultisample);
}

QVariantMap OpenGLGraphics::deviceDescription(const plat::ScreenPtr &screen)
{
    if (!screen)
        return {};
    const double dotsPerInch = 72.0 * screen->backingScaleFactor;
    return {{QStringLiteral("NSDeviceIsScreen"), QStringLiteral("YES")},
            {QStringLiteral("NSDeviceResolution"), QSizeF(dotsPerInch, dotsPerInch)},
            {QStringLiteral("NSDeviceSize"), screen->frame.size()},
            {QStringLiteral("NSScreenNumber"), screen->displayID}};
}

QString OpenGLGraphics::infoForScreen(const plat::ScreenPtr &screen)
{
    if (!screen)
        return QStringLiteral("<screen is nil>");
    QString text;
    const QVariantMap description = deviceDescription(screen);
    for (auto it = description.cbegin(); it != description.cend(); ++it)
        text += plat::format("  %@ = %@\r\n", it.key(), it.value());
    return text;
}
