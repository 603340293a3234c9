#pragma once
// Turns Y'CbCr textures into an RGBA8 rectangle texture of the picture's size
// by drawing them through a conversion shader into the destination:
//  * '2vuy' (UYVY), held as an RGBA8 rectangle texture of half the picture's
//    width (GLTextureTransfer::upload);
//  * 4:2:0 planes (GLTextureTransfer::uploadPlane): a luminance texture of
//    the picture's size and, at half the size each way (rounded up), either
//    two luminance textures Cb and Cr ('y420') or one luminance-and-alpha
//    texture holding Cb and Cr ('420v').
// The other way (encode420), for reading pictures back as 4:2:0: an RGBA
// rectangle texture drawn into the planes of 'y420' or '420v', packed into
// one RGBA8 texture so that a read of its rows gives the planes' bytes.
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

#include <QtCore/QSize>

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
                     const GLhandleARB (&encoding)[3], GLuint frameBuffer);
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

    // The size of encode420's destination for a width x height picture:
    // ceil(width / 4) texels wide, each texel four bytes of one plane row
    // (R first); rows 0 ... height - 1 hold Y, the next ceil(height / 2)
    // rows hold Cb Cr pairs (interleaved), or ceil(height / 2) rows of Cb
    // and then as many of Cr (planar).
    static QSize encoded420Size(int width, int height, bool interleaved);
    // Gives the destination RGBA8 storage of encoded420Size (when it has
    // another) and fills it from the width x height picture at the origin of
    // the RGBA rectangle texture source (at least that large). Each chroma
    // sample is the mean of its 2 x 2 block; at an odd width or height the
    // last column or row stands in for the one missing. Rows keep the
    // source's order. The context's state is as it was afterwards.
    bool encode420(GLuint sourceTexture, int width, int height, bool interleaved, GLuint destinationTexture,
                   Matrix matrix, ErrorPtr *error = nullptr);

private:
    // Rows top ... bottom - 1 of the destination drawn by one program.
    struct Band
    {
        GLhandleARB program;
        int top;
        int bottom;
        float crPlane; // uniform "crPlane"
    };
    struct Sources
    {
        GLhandleARB program;
        GLuint textures[3]; // bound to texture units 0, 1, 2 (0: none)
        const char *names[3]; // the samplers of those units
        float interleaved; // uniform "interleaved"
        float pictureSize[2]; // uniform "size" (encoding only)
        Band bands[3]; // none: program over the whole destination
        int bandCount;
    };
    bool render(const Sources &sources, int width, int height, GLuint destinationTexture, Matrix matrix,
                ErrorPtr *error);

    const std::weak_ptr<GLContext> m_context;
    GLhandleARB m_program = 0;
    GLhandleARB m_program420 = 0;
    GLhandleARB m_encodeLuma = 0;
    GLhandleARB m_encodePairs = 0;
    GLhandleARB m_encodePlane = 0;
    GLuint m_frameBuffer = 0;
};

} // namespace plat
