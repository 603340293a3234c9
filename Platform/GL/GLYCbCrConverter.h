#pragma once
// Turns Y'CbCr textures into an RGBA8 rectangle texture of the picture's size
// by drawing them through a conversion shader into the destination:
//  * '2vuy' (UYVY), held as an RGBA8 rectangle texture of half the picture's
//    width (GLTextureTransfer::upload);
//  * 4:2:0 planes (GLTextureTransfer::uploadPlane): a luminance texture of
//    the picture's size and, at half the size each way (rounded up), either
//    two luminance textures Cb and Cr ('y420') or one luminance-and-alpha
//    texture holding Cb and Cr ('420v').
// Y'CbCr is video range; the matrix is Rec. 601 unless Rec. 709 is asked for.
//
// Threads: a converter belongs to one context: make and use it while holding that
// context's lock (its program is shared with the context's share group, its
// frame buffer is the context's own). It does not keep the context alive:
// once the context is gone, conversions fail and destruction has nothing to
// free. Destruction takes the lock itself.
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

    GLYCbCrConverter(ConstructionKey, GLContextPtr context, GLhandleARB program, GLhandleARB program420,
                     GLuint frameBuffer);
    ~GLYCbCrConverter();
    GLYCbCrConverter(const GLYCbCrConverter &) = delete;
    GLYCbCrConverter &operator=(const GLYCbCrConverter &) = delete;

    // Gives the destination RGBA8 storage of width x height and fills it
    // from the '2vuy' source. The context's state (bindings, matrices,
    // viewport, program) is as it was afterwards.
    bool convert(GLuint sourceTexture, int width, int height, GLuint destinationTexture, Matrix matrix,
                 ErrorPtr *error = nullptr);
    // The same from 4:2:0 planes: crTexture 0 means cbTexture holds both
    // (Cb as luminance, Cr as alpha).
    bool convert420(GLuint lumaTexture, GLuint cbTexture, GLuint crTexture, int width, int height,
                    GLuint destinationTexture, Matrix matrix, ErrorPtr *error = nullptr);

private:
    struct Sources
    {
        GLhandleARB program;
        GLuint textures[3]; // bound to texture units 0, 1, 2 (0: none)
        const char *names[3]; // the samplers of those units
        float interleaved; // uniform "interleaved"
    };
    bool render(const Sources &sources, int width, int height, GLuint destinationTexture, Matrix matrix,
                ErrorPtr *error);

    const std::weak_ptr<GLContext> m_context;
    GLhandleARB m_program = 0;
    GLhandleARB m_program420 = 0;
    GLuint m_frameBuffer = 0;
};

} // namespace plat
