#pragma once
// The movie writer's picture conversion: a picture appended to a video track
// is placed inside the encoder's frame by the track's scaling mode (fitted
// with black bars, cropped, stretched) and converted by libswscale into the
// encoder's Y'CbCr format with the track's matrix (Rec. 709 or 601) and
// range. The writer's encoder uses one per video track; the benchmarks and
// tests drive it directly.
//
// Threads: used by one thread at a time.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>

#include <cstdint>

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
    Target m_target;
    SwsContext *m_scaler = nullptr;
};

} // namespace plat
