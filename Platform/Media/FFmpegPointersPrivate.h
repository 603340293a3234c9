#pragma once
// Owning pointers of FFmpeg objects for the media readers and writers of this
// folder, and the text of an FFmpeg status. Stateless; any thread.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

#include "Platform/Media/FFmpegFiltersPrivate.h"

#include <QtCore/QString>

#include <memory>

namespace plat::ffmpeg {

struct InputCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct OutputCloser
{
    void operator()(AVFormatContext *context) const
    {
        if (context && context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CodecCloser
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameCloser
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketCloser
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScalerCloser
{
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};
struct FilterGraphCloser
{
    // A graph was made by the loaded filter library (FFmpegFiltersPrivate.h).
    void operator()(AVFilterGraph *graph) const { filterLibrary()->graphFree(&graph); }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerCloser>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphCloser>;

inline QString errorText(int status)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace plat::ffmpeg
