#pragma once
// Class operations on OpenGL pixel formats and renderers: window pixel
// formats for chosen displays, a short-lived probe context on a display to
// read the name of the renderer that drives it, a small process-wide cache
// of such facts, pending OpenGL errors turned into exceptions ("OpenGLPop"),
// and the sample modes of a display's renderers.
//
// Raises plat::Exception "BadFormat", "NoRendererAtAll" and "OpenGLPop".
//
// Threads: every operation may be called from any thread. The info cache is
// guarded by its own mutex; the error reads hold the context's lock only
// while they read.
#include "QLXSharedExport.h"

#include "Platform/Display/Screen.h"
#include "Platform/GL/GLContext.h"
#include "Platform/GL/GLPixelFormat.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <vector>

// Info-cache key of the primary display's card description ("kGCardDescription").
QLXSHARED_EXPORT extern const QString kGCardDescription;

class QLXSHARED_EXPORT OpenGLGraphics
{
public:
    OpenGLGraphics() = delete;

    static constexpr std::int32_t kSampleModeSupersample = 1;
    static constexpr std::int32_t kSampleModeMultisample = 2;
    // The pixel type of read-backs (GL_UNSIGNED_INT_8_8_8_8).
    static constexpr std::uint64_t kReadBackPixelType = 0x8035;

    // The attribute list of a window pixel format (at most 16 entries with
    // the terminating 0).
    static std::vector<std::int32_t> windowPixelFormatAttributes(bool accelerated, std::int32_t depth,
                                                                 std::int32_t stencil, std::int32_t displayMask,
                                                                 bool antialiased, std::int32_t samples);
    // The probe's list: full screen, the display's mask, 0.
    static std::vector<std::int32_t> probeAttributes(std::uint32_t displayMask);

    static plat::GLPixelFormatPtr createPixelFormat(std::int32_t colorDepth, bool accelerated, std::int32_t depth,
                                                    std::int32_t stencil, std::int32_t displayMask, bool antialiased,
                                                    std::int32_t samples);
    static plat::GLPixelFormatPtr createPixelFormat(std::int32_t colorDepth, bool accelerated, std::int32_t depth,
                                                    std::int32_t stencil, std::int32_t displayMask);
    static plat::GLContextPtr setupOpenGLContext(std::uint32_t displayID);
    static QString cardDescription(std::uint32_t displayID);
    static QString cardDescription();

    static void setCacheValue(const QVariant &value, const QString &key);
    static QVariant cacheValueForKey(const QString &key);
    static void reset();

    static std::uint64_t pixelFormatType() { return kReadBackPixelType; }
    static bool requiresColorCorrection() { return false; }

    static void raiseForGlError(const QString &messageFormat, std::uint32_t glError);
    static void raiseForGlError(const QString &messageFormat, const plat::GLContextPtr &context);
    static void raiseForGlError(const QString &messageFormat);

    static bool doesRendererForDisplayMask(std::uint32_t displayMask, std::int32_t sampleMode);
    static bool rendererSupportsSupersampling(std::uint32_t displayMask);
    static bool rendererSupportsMultisampling(std::uint32_t displayMask);

    // The screen's device description: "NSDeviceIsScreen", "NSDeviceResolution"
    // (dots per inch, 72 per point), "NSDeviceSize" (points), "NSScreenNumber".
    static QVariantMap deviceDescription(const plat::ScreenPtr &screen);
    static QString infoForScreen(const plat::ScreenPtr &screen);
};
