#pragma once
// A pixel format chosen from an attribute list (GLPixelFormatAttribute.h):
// the surface format that contexts of this format get (compatibility
// profile, so fixed-function calls work), and the attribute values the
// chosen format really has, as describe() reads them back.
//
// Choosing realises the format once with a probe context of the window
// system, so the values are the driver's, not the caller's wishes:
//  * depth, stencil, samples, stereo, aux and accumulation buffers and
//    floating-point colour must be met at least, else nothing is chosen;
//  * policies (no recovery, single renderer, window, full screen, pixel
//    buffer, closest/minimum/maximum, backing store, compliant, all
//    renderers) are recorded as asked;
//  * the X screen has one renderer, so "accelerated" cannot choose another
//    one: the format is made on the screen's renderer and describes itself
//    as accelerated only when that renderer is;
//  * a display mask must name at least one display of the desktop
//    (plat::ScreenList); without one, the format serves every display.
// There is one virtual screen per format (the X screen).
//
// Immutable once chosen; shared between threads as GLPixelFormatPtr.
#include "PlatformGLExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/GL/GLPixelFormatAttribute.h"

#include <QtCore/QMap>
#include <QtGui/QSurfaceFormat>

#include <cstdint>
#include <memory>
#include <vector>

namespace plat {

class GLPixelFormat;
using GLPixelFormatPtr = std::shared_ptr<const GLPixelFormat>;

class PLAT_GL_EXPORT GLPixelFormat
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    // Error codes (domain kPlatformErrorDomain).
    static constexpr qint64 kBadAttribute = 4601; // an unknown attribute or a bad value
    static constexpr qint64 kBadDisplay = 4602; // a display mask that names no display
    static constexpr qint64 kBadPixelFormat = 4603; // no format of the driver meets the list
    static constexpr qint64 kNoWindowSystem = 4604; // no QGuiApplication with OpenGL

    // The format for an attribute list (a trailing 0 ends it; without one the
    // whole list is read). Null and *error when none can be chosen.
    static GLPixelFormatPtr choose(const std::vector<std::int32_t> &attributes, ErrorPtr *error = nullptr);

    // The surface format of the default pixel format (what an attribute list
    // without wishes gets): compatibility profile, 8-bit RGBA, 24-bit depth.
    static QSurfaceFormat defaultSurfaceFormat();

    GLPixelFormat(ConstructionKey, std::vector<std::int32_t> requested, QSurfaceFormat format,
                  QMap<std::int32_t, std::int32_t> values);

    // The value of an attribute of the chosen format on a virtual screen:
    // false for a virtual screen the format lacks; true with *value 0 for an
    // attribute the format does not have.
    bool describe(GLAttribute attribute, int virtualScreen, std::int32_t *value) const;
    std::int32_t value(GLAttribute attribute) const;
    int virtualScreenCount() const { return 1; }
    std::uint32_t displayMask() const;

    const std::vector<std::int32_t> &requestedAttributes() const { return m_requested; }
    // The format contexts of this pixel format are created with.
    QSurfaceFormat surfaceFormat() const { return m_format; }

    bool operator==(const GLPixelFormat &other) const;

private:
    std::vector<std::int32_t> m_requested;
    QSurfaceFormat m_format;
    QMap<std::int32_t, std::int32_t> m_values; // attribute -> value; present attributes only
};

} // namespace plat
