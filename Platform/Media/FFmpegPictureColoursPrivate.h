#pragma once
// How a decoded picture's Y'CbCr turns into RGB, for every reader of movie
// pictures in this folder (the asset reader, the image generator, the preview
// decoder): the matrix and range its stream declares. Stateless; any thread.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace plat::ffmpeg {

// The matrix is Rec. 709 when so tagged; Rec. 601 otherwise, which is also
// libswscale's default for an untagged stream (SWS_CS_DEFAULT), and the only
// other matrix the texture upload of '2vuy' pictures applies. The range is
// full when tagged so (or the decoder hands out a JPEG-range format), video
// range otherwise.
struct PictureColours
{
    bool rec709 = false;
    bool fullRange = false;
    bool operator==(const PictureColours &) const = default;

    static bool isFullRangeFormat(int format)
    {
        switch (format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P: return true;
        default: return false;
        }
    }

    // The frame's own tags, else its decoder's (when given).
    static PictureColours of(const AVFrame &frame, const AVCodecContext *decoder)
    {
        AVColorSpace matrix = frame.colorspace;
        if (matrix == AVCOL_SPC_UNSPECIFIED && decoder)
            matrix = decoder->colorspace;
        AVColorRange range = frame.color_range;
        if (range == AVCOL_RANGE_UNSPECIFIED && decoder)
            range = decoder->color_range;
        return {matrix == AVCOL_SPC_BT709, range == AVCOL_RANGE_JPEG || isFullRangeFormat(frame.format)};
    }

    // Has `scaler`, made to turn a picture of `sourceFormat` into an RGB
    // format, apply these (full-range RGB out). Pictures already in RGB, or
    // of a palette, are left as libswscale takes them.
    void applyToRGBScaler(SwsContext *scaler, int sourceFormat) const
    {
        const AVPixFmtDescriptor *source = av_pix_fmt_desc_get(AVPixelFormat(sourceFormat));
        if (!scaler || !source || (source->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)))
            return;
        const int *coefficients = sws_getCoefficients(rec709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
        sws_setColorspaceDetails(scaler, coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16, 1 << 16);
    }
};

} // namespace plat::ffmpeg
