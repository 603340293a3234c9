// FFmpeg's container library (libavformat), loaded at its first use.
//
// Only reading and writing movie files needs it, and it brings some thirty
// libraries of its own (TLS, network streaming, message queues, Blu-ray,
// tracker music) that every start of a program linking it would load,
// relocate and initialise before `main`, about as much work as all the
// other libraries of the application's start together.
//
// The functions below stand in for the library's own: same names and types,
// hidden inside the library they are compiled into (PlatformMedia and
// PlatformPlayback, which therefore do not link libavformat). The first call
// of any of them loads the library, and each call goes on to the library's
// function. Should the library be missing, each answers the failure its
// caller already handles (an error status, no object).
//
// Threads: any thread; the library is loaded once (a function-local static)
// and stays loaded.
extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/macros.h>
}

#include <QtCore/QDebug>

#include <dlfcn.h>

#include <cerrno>

// Every function of the library that this code calls.
#define VK_FORMAT_LIBRARY_FUNCTIONS(X)                                                                                 \
    X(avformat_open_input)                                                                                             \
    X(avformat_find_stream_info)                                                                                       \
    X(av_find_best_stream)                                                                                             \
    X(av_read_frame)                                                                                                   \
    X(av_seek_frame)                                                                                                   \
    X(av_index_search_timestamp)                                                                                       \
    X(avformat_index_get_entry)                                                                                        \
    X(av_stream_get_side_data)                                                                                         \
    X(avformat_close_input)                                                                                            \
    X(av_guess_format)                                                                                                 \
    X(avformat_query_codec)                                                                                            \
    X(avformat_alloc_output_context2)                                                                                  \
    X(avformat_new_stream)                                                                                             \
    X(avformat_write_header)                                                                                           \
    X(av_write_frame)                                                                                                  \
    X(av_interleaved_write_frame)                                                                                      \
    X(av_write_trailer)                                                                                                \
    X(avformat_free_context)                                                                                           \
    X(avio_open)                                                                                                       \
    X(avio_alloc_context)                                                                                              \
    X(avio_seek)                                                                                                       \
    X(avio_flush)                                                                                                      \
    X(avio_closep)                                                                                                     \
    X(avio_context_free)

namespace plat::ffmpeg_format_on_demand {

struct FormatFunctions
{
#define VK_FORMAT_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
    VK_FORMAT_LIBRARY_FUNCTIONS(VK_FORMAT_LIBRARY_MEMBER)
#undef VK_FORMAT_LIBRARY_MEMBER
};

FormatFunctions loadFormatFunctions()
{
    // The major version this code was built against: the same interface.
    const char *name = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
    // Kept loaded: dlclose of FFmpeg's libraries is not safe.
    void *library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    FormatFunctions f;
    if (!library) {
        const char *reason = dlerror();
        qWarning().noquote() << "Movies cannot be read or written:" << (reason ? reason : name);
        return f;
    }
#define VK_FORMAT_LIBRARY_LOOKUP(name)                                                                                 \
    f.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                               \
    if (!f.name)                                                                                                       \
        qWarning().noquote() << "Movies cannot be read or written: the container library lacks" << #name;
    VK_FORMAT_LIBRARY_FUNCTIONS(VK_FORMAT_LIBRARY_LOOKUP)
#undef VK_FORMAT_LIBRARY_LOOKUP
    return f;
}

const FormatFunctions &formatFunctions()
{
    static const FormatFunctions functions = loadFormatFunctions();
    return functions;
}

} // namespace plat::ffmpeg_format_on_demand

#undef VK_FORMAT_LIBRARY_FUNCTIONS

// The stand-ins. Each calls the library's function of its name, or answers
// the failure it documents when the library could not be loaded.
#define VK_FORMAT_STAND_IN extern "C" __attribute__((visibility("hidden")))
#define VK_FORMAT_FUNCTION(name) (plat::ffmpeg_format_on_demand::formatFunctions().name)

VK_FORMAT_STAND_IN int avformat_open_input(AVFormatContext **context, const char *url, const AVInputFormat *format,
                                           AVDictionary **options)
{
    if (const auto f = VK_FORMAT_FUNCTION(avformat_open_input))
        return f(context, url, format, options);
    // As the library leaves it on failure: no context.
    if (context)
        *context = nullptr;
    return AVERROR(ENOSYS);
}

VK_FORMAT_STAND_IN int avformat_find_stream_info(AVFormatContext *context, AVDictionary **options)
{
    const auto f = VK_FORMAT_FUNCTION(avformat_find_stream_info);
    return f ? f(context, options) : AVERROR(ENOSYS);
}

VK_FORMAT_STAND_IN int av_find_best_stream(AVFormatContext *context, enum AVMediaType type, int wanted, int related,
                                           const AVCodec **decoder, int flags)
{
    const auto f = VK_FORMAT_FUNCTION(av_find_best_stream);
    return f ? f(context, type, wanted, related, decoder, flags) : AVERROR_STREAM_NOT_FOUND;
}

VK_FORMAT_STAND_IN int av_read_frame(AVFormatContext *context, AVPacket *packet)
{
    const auto f = VK_FORMAT_FUNCTION(av_read_frame);
    return f ? f(context, packet) : AVERROR(ENOSYS);
}

VK_FORMAT_STAND_IN int av_seek_frame(AVFormatContext *context, int streamIndex, int64_t timestamp, int flags)
{
    const auto f = VK_FORMAT_FUNCTION(av_seek_frame);
    return f ? f(context, streamIndex, timestamp, flags) : AVERROR(ENOSYS);
}

VK_FORMAT_STAND_IN int av_index_search_timestamp(AVStream *stream, int64_t timestamp, int flags)
{
    const auto f = VK_FORMAT_FUNCTION(av_index_search_timestamp);
    return f ? f(stream, timestamp, flags) : -1;
}

VK_FORMAT_STAND_IN const AVIndexEntry *avformat_index_get_entry(AVStream *stream, int index)
{
    const auto f = VK_FORMAT_FUNCTION(avformat_index_get_entry);
    return f ? f(stream, index) : nullptr;
}

VK_FORMAT_STAND_IN uint8_t *av_stream_get_side_data(const AVStream *stream, enum AVPacketSideDataType type,
                                                    size_t *size)
{
    if (const auto f = VK_FORMAT_FUNCTION(av_stream_get_side_data))
        return f(stream, type, size);
    if (size)
        *size = 0;
    return nullptr;
}

VK_FORMAT_STAND_IN void avformat_close_input(AVFormatContext **context)
{
    if (const auto f = VK_FORMAT_FUNCTION(avformat_close_input))
        f(context);
}

VK_FORMAT_STAND_IN const AVOutputFormat *av_guess_format(const char *shortName, const char *fileName,
                                                         const char *mimeType)
{
    const auto f = VK_FORMAT_FUNCTION(av_guess_format);
    return f ? f(shortName, fileName, mimeType) : nullptr;
}

VK_FORMAT_STAND_IN int avformat_query_codec(const AVOutputFormat *format, enum AVCodecID codec, int compliance)
{
    const auto f = VK_FORMAT_FUNCTION(avformat_query_codec);
    return f ? f(format, codec, compliance) : AVERROR(ENOSYS);
}

VK_FORMAT_STAND_IN int avformat_alloc_output_context2(AVFormatContext **context, const AVOutputFormat *format,
                                                      const char *formatName, const char *fileName)
{
    if (const auto f = VK_FORMAT_FUNCTION(avformat_alloc_output_context2))
        return f(context, format, formatName, fileName);
    if (context)
        *context = nullptr;
    return AVERROR(ENOSYS);
}

VK_FORMAT_STAND_IN AVStream *avformat_new_stream(AVFormatContext *context, const AVCodec *codec)
{
    const auto f = VK_FORMAT_FUNCTION(avformat_new_stream);
    return f ? f(context, codec) : nullptr;
}

VK_FORMAT_STAND_IN int avformat_write_header(AVFormatContext *context, AVDictionary **options)
{
    const auto f = VK_FORMAT_FUNCTION(avformat_write_header);
    return f ? f(context, options) : AVERROR(ENOSYS);
}

VK_FORMAT_STAND_IN int av_write_frame(AVFormatContext *context, AVPacket *packet)
{
    const auto f = VK_FORMAT_FUNCTION(av_write_frame);
    return f ? f(context, packet) : AVERROR(ENOSYS);
}

VK_FORMAT_STAND_IN int av_interleaved_write_frame(AVFormatContext *context, AVPacket *packet)
{
    const auto f = VK_FORMAT_FUNCTION(av_interleaved_write_frame);
    return f ? f(context, packet) : AVERROR(ENOSYS);
}

VK_FORMAT_STAND_IN int av_write_trailer(AVFormatContext *context)
{
    const auto f = VK_FORMAT_FUNCTION(av_write_trailer);
    return f ? f(context) : AVERROR(ENOSYS);
}

VK_FORMAT_STAND_IN void avformat_free_context(AVFormatContext *context)
{
    if (const auto f = VK_FORMAT_FUNCTION(avformat_free_context))
        f(context);
}

VK_FORMAT_STAND_IN int avio_open(AVIOContext **context, const char *url, int flags)
{
    if (const auto f = VK_FORMAT_FUNCTION(avio_open))
        return f(context, url, flags);
    if (context)
        *context = nullptr;
    return AVERROR(ENOSYS);
}

VK_FORMAT_STAND_IN AVIOContext *avio_alloc_context(unsigned char *buffer, int bufferSize, int writeFlag, void *opaque,
                                                   int (*readPacket)(void *, uint8_t *, int),
                                                   int (*writePacket)(void *, uint8_t *, int),
                                                   int64_t (*seek)(void *, int64_t, int))
{
    const auto f = VK_FORMAT_FUNCTION(avio_alloc_context);
    return f ? f(buffer, bufferSize, writeFlag, opaque, readPacket, writePacket, seek) : nullptr;
}

VK_FORMAT_STAND_IN int64_t avio_seek(AVIOContext *context, int64_t offset, int whence)
{
    const auto f = VK_FORMAT_FUNCTION(avio_seek);
    return f ? f(context, offset, whence) : AVERROR(ENOSYS);
}

VK_FORMAT_STAND_IN void avio_flush(AVIOContext *context)
{
    if (const auto f = VK_FORMAT_FUNCTION(avio_flush))
        f(context);
}

VK_FORMAT_STAND_IN int avio_closep(AVIOContext **context)
{
    if (const auto f = VK_FORMAT_FUNCTION(avio_closep))
        return f(context);
    return 0;
}

VK_FORMAT_STAND_IN void avio_context_free(AVIOContext **context)
{
    if (const auto f = VK_FORMAT_FUNCTION(avio_context_free))
        f(context);
}

#undef VK_FORMAT_FUNCTION
#undef VK_FORMAT_STAND_IN
