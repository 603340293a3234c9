#pragma once
// The movie writer's picture conversion: a picture appended to a video track
// is placed inside the encoder's frame by the track's scaling mode (fitted
// with black bars, cropped, stretched) and converted into the encoder's
// Y'CbCr format with the track's matrix (Rec. 709 or 601) and range: a
// 'BGRA' or 'BGRX' picture of the movie's size going into 8-bit 4:2:0 (a
// screen recording) directly, as libswscale's bilinear conversion would
// (within one level), every other picture by libswscale. The writer's
// encoder uses one per video track; the benchmarks and tests drive it
// directly. See docs/colour.md.
//
// Threads: used by one thread at a time.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace plat {

class PLAT_MEDIA_EXPORT WriterPictureConverterPrivate
{
public:
    struct Target
    {
        int width = 0;
        int height = 0;
        int pixelFormat = -1; // the encoder's AVPixelFormat
        bool rec709 = false; // else Rec. 601
        bool fullRange = false; // else video range
        QString scalingMode; // a kVideoScalingMode value
    };

    explicit WriterPictureConverterPrivate(const Target &target);
    ~WriterPictureConverterPrivate();
    WriterPictureConverterPrivate(const WriterPictureConverterPrivate &) = delete;
    WriterPictureConverterPrivate &operator=(const WriterPictureConverterPrivate &) = delete;

    // The AVPixelFormat the conversion reads a pixel buffer format as; -1
    // (AV_PIX_FMT_NONE) for a format the writer does not take.
    static int sourceFormatOf(std::uint32_t pixelFormat);

    // Where a source picture lies inside the encoder's frame (possibly
    // beyond it when cropping); evenEdges keeps a subsampled chroma plane's
    // edges on whole samples.
    static QRect placeSource(const QSize &source, const QSize &output, const QString &scalingMode, bool evenEdges);

    // Draws `image` into `frame`, a writable frame of the target's size and
    // format. False and *error for a picture of a format the writer does
    // not take or a conversion libswscale refuses.
    bool convert(PixelBuffer &image, AVFrame *frame, ErrorPtr *error);

private:
    struct Made
    {
        int sourceWidth = 0, sourceHeight = 0, sourceFormat = -1, width = 0, height = 0;
        bool operator==(const Made &) const = default;
    };
    Target m_target;
    SwsContext *m_scaler = nullptr;
    Made m_made;
    std::vector<int> m_directRows; // the direct conversion's rows of chroma
    AVFrame *m_scratch = nullptr; // a filled picture's whole target, kept for the next
};

} // namespace plat
