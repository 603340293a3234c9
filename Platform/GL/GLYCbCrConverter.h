#pragma once
// Turns a '2vuy' (UYVY) texture, held as an RGBA8 rectangle texture of half
// the picture's width (GLTextureTransfer), into an RGBA8 rectangle texture of
// the full width by drawing it through a conversion shader into the
// destination. Y'CbCr is video range; the matrix is Rec. 601 unless Rec. 709
// is asked for.
//
// A converter belongs to one context: make and use it while holding that
// context's lock (its program is shared with the context's share group, its
// frame buffer is the context's own). Destruction takes the lock itself.
#include "PlatformGLExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/GL/GLContext.h"

#include <memory>

namespace plat {

class PLAT_GL_EXPORT GLYCbCrConverter
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    static constexpr qint64 kShaderFailed = 4630;
    static constexpr qint64 kConversionFailed = 4631;

    enum class Matrix { Rec601, Rec709 };

    // Compiles the conversion program on the context (locked by the caller).
    static std::unique_ptr<GLYCbCrConverter> create(const GLContextPtr &context, ErrorPtr *error = nullptr);

    GLYCbCrConverter(ConstructionKey, GLContextPtr context, GLhandleARB program, GLuint frameBuffer);
    ~GLYCbCrConverter();
    GLYCbCrConverter(const GLYCbCrConverter &) = delete;
    GLYCbCrConverter &operator=(const GLYCbCrConverter &) = delete;

    // Gives the destination RGBA8 storage of width x height and fills it
    // from the '2vuy' source. The context's state (bindings, matrices,
    // viewport, program) is as it was afterwards.
    bool convert(GLuint sourceTexture, int width, int height, GLuint destinationTexture, Matrix matrix,
                 ErrorPtr *error = nullptr);

private:
    void drawFullQuad(int width, int height) const;

    const GLContextPtr m_context;
    GLhandleARB m_program = 0;
    GLuint m_frameBuffer = 0;
};

} // namespace plat
