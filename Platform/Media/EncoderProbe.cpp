#include "Platform/Media/EncoderProbe.h"

#include <QtCore/QByteArray>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

#include <vector>

namespace plat {

namespace encoder_probe_detail {

// Opens a 512 x 512 encoder of the first name that works.
bool probeEncoderNames(const std::vector<const char *> &names)
{
    for (const char *name : names) {
        const AVCodec *codec = avcodec_find_encoder_by_name(name);
        if (!codec)
            continue;
        AVCodecContext *context = avcodec_alloc_context3(codec);
        context->width = 512;
        context->height = 512;
        context->time_base = AVRational {1, 30};
        context->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
        AVDictionary *options = nullptr;
        if (QByteArray(name) == "libx265")
            av_dict_set(&options, "x265-params", "log-level=none", 0);
        const int status = avcodec_open2(context, codec, &options);
        av_dict_free(&options);
        avcodec_free_context(&context);
        if (status >= 0)
            return true;
    }
    return false;
}

} // namespace encoder_probe_detail

bool EncoderProbe::canEncodeH264()
{
    static const bool available = encoder_probe_detail::probeEncoderNames(
        {"h264_vaapi", "h264_nvenc", "h264_qsv", "libx264"});
    return available;
}

bool EncoderProbe::canEncodeHEVC()
{
    static const bool available = encoder_probe_detail::probeEncoderNames(
        {"hevc_vaapi", "hevc_nvenc", "hevc_qsv", "libx265"});
    return available;
}

bool EncoderProbe::hasSoftwareHEVCEncoder() { return avcodec_find_encoder_by_name("libx265") != nullptr; }

} // namespace plat
