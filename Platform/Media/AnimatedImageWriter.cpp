#include "Platform/Media/AnimatedImageWriter.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Media/FFmpegFiltersPrivate.h"
#include "Platform/Media/FFmpegPointersPrivate.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

const QString kImageTypeGIF = QStringLiteral("com.compuserve.gif");
const QString kImageTypePNG = QStringLiteral("public.png");

namespace animated_image_detail {

ErrorPtr writerError(qint64 code, const QString &message, const QString &path)
{
    QVariantMap userInfo;
    userInfo.insert(kLocalizedDescriptionKey, message);
    userInfo.insert(kFilePathErrorKey, path);
    return Error::make(kPlatformErrorDomain, code, userInfo);
}

// Something (a file, a folder, a dangling link) is at the path.
bool somethingAt(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Moves from to to unless something is at to (atomically where the file
// system can; else by a hard link, which fails on an existing name).
bool moveWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

// The mode of a new file under the process's umask (read without changing
// it, which would race with other threads).
mode_t newFileMode()
{
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint parsed = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = mode_t(parsed);
                break;
            }
        }
    }
    return mode_t(0666) & ~mask;
}

// The muxer's output: the temporary file's descriptor, which `opaque` carries.
int writeToDescriptor(void *opaque, uint8_t *buffer, int size)
{
    const int descriptor = int(reinterpret_cast<intptr_t>(opaque));
    int written = 0;
    while (written < size) {
        const ssize_t n = ::write(descriptor, buffer + written, size_t(size - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return AVERROR(n < 0 ? errno : EIO);
        written += int(n);
    }
    return size;
}

int64_t seekDescriptor(void *opaque, int64_t offset, int whence)
{
    const int descriptor = int(reinterpret_cast<intptr_t>(opaque));
    if (whence & AVSEEK_SIZE) {
        struct stat status
        {};
        return ::fstat(descriptor, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
    }
    const off_t position = ::lseek(descriptor, off_t(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : int64_t(position);
}

struct DescriptorOutputCloser
{
    void operator()(AVIOContext *context) const
    {
        if (!context)
            return;
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};

} // namespace animated_image_detail

using ffmpeg::FramePtr;

struct AnimatedImageWriter::Encoder
{
    // The output belongs to us, not to the muxer: it is taken back before the
    // muxer is freed.
    ~Encoder()
    {
        if (muxer)
            muxer->pb = nullptr;
    }

    std::unique_ptr<AVIOContext, animated_image_detail::DescriptorOutputCloser> output;
    ffmpeg::OutputPtr muxer;
    ffmpeg::CodecPtr codec;
    ffmpeg::FilterGraphPtr graph; // GIF: the palette filters
    AVFilterContext *source = nullptr;
    AVFilterContext *sink = nullptr;
    ffmpeg::ScalerPtr scaler; // APNG: to RGB
    ffmpeg::PacketPtr packet {av_packet_alloc()};
    AVStream *stream = nullptr;
    int width = 0;
    int height = 0;
    std::int64_t step = 1; // pts units per picture
    bool headerWritten = false;
};

std::optional<AnimatedImageWriter::Format> AnimatedImageWriter::formatForType(const QString &imageType)
{
    if (imageType == kImageTypeGIF)
        return Format::GIF;
    if (imageType == kImageTypePNG)
        return Format::APNG;
    return std::nullopt;
}

AnimatedImageWriter::AnimatedImageWriter(QString path, QString temporaryPath, int descriptor, Format format,
                                         double delaySeconds)
    : m_path(std::move(path))
    , m_temporaryPath(std::move(temporaryPath))
    , m_descriptor(descriptor)
    , m_format(format)
    , m_delaySeconds(delaySeconds)
{}

AnimatedImageWriter::~AnimatedImageWriter()
{
    if (!m_done)
        abort();
}

std::unique_ptr<AnimatedImageWriter> AnimatedImageWriter::create(const QString &path, Format format,
                                                                 double delaySeconds, ErrorPtr *error)
{
    if (!(delaySeconds > 0.0) || !std::isfinite(delaySeconds)) {
        plat::fail(error, animated_image_detail::writerError(
                              kCannotWrite, plat::format("Bad picture delay %f s", delaySeconds), path));
        return nullptr;
    }
    if (animated_image_detail::somethingAt(path)) {
        plat::fail(error,
                   animated_image_detail::writerError(kFileExists, plat::format("\"%@\" exists already", path), path));
        return nullptr;
    }
    const QFileInfo info(path);
    QByteArray pattern = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                           + QStringLiteral(".XXXXXX"));
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) {
        plat::fail(error, animated_image_detail::writerError(
                              kCannotWrite, plat::format("Cannot write into the folder of \"%@\"", path), path));
        return nullptr;
    }
    return std::unique_ptr<AnimatedImageWriter>(
        new AnimatedImageWriter(path, QFile::decodeName(pattern), descriptor, format, delaySeconds));
}

int AnimatedImageWriter::gifDelayCentiseconds() const
{
    return std::max(1, static_cast<int>(std::lround(m_delaySeconds * 100.0)));
}

std::pair<int, int> AnimatedImageWriter::apngDelay() const
{
    const AVRational delay = av_d2q(m_delaySeconds, 65535);
    return {delay.num, delay.den};
}

bool AnimatedImageWriter::fail(ErrorPtr *error, const QString &message)
{
    plat::fail(error, animated_image_detail::writerError(kCannotWrite, message, m_path));
    return false;
}

bool AnimatedImageWriter::temporaryNameIsOurs() const
{
    struct stat opened
    {};
    struct stat named
    {};
    return m_descriptor >= 0 && !m_temporaryPath.isEmpty() && ::fstat(m_descriptor, &opened) == 0
           && ::lstat(QFile::encodeName(m_temporaryPath).constData(), &named) == 0 && S_ISREG(named.st_mode)
           && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

void AnimatedImageWriter::abort()
{
    m_encoder.reset();
    // Whatever took the temporary name's place is not ours to remove.
    if (temporaryNameIsOurs())
        ::unlink(QFile::encodeName(m_temporaryPath).constData());
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    m_temporaryPath.clear();
    m_done = true;
}

namespace {

// buffer (BGRA) -> split -> palettegen (one palette per picture) -> paletteuse (new palette each time) -> sink
bool buildPaletteGraph(const ffmpeg::FilterLibrary &f, AVFilterGraph *graph, int width, int height,
                       AVFilterContext **source, AVFilterContext **sink)
{
    const QByteArray arguments = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=1/100:pixel_aspect=1/1")
                                     .arg(width)
                                     .arg(height)
                                     .arg(static_cast<int>(AV_PIX_FMT_BGRA))
                                     .toLatin1();
    if (f.graphCreateFilter(source, f.getByName("buffer"), "in", arguments.constData(), nullptr, graph) < 0
        || f.graphCreateFilter(sink, f.getByName("buffersink"), "out", nullptr, nullptr, graph) < 0)
        return false;
    const AVPixelFormat paletted[] = {AV_PIX_FMT_PAL8, AV_PIX_FMT_NONE};
    if (av_opt_set_int_list(*sink, "pix_fmts", paletted, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0)
        return false;
    AVFilterInOut *outputs = f.inoutAlloc();
    AVFilterInOut *inputs = f.inoutAlloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = *source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = *sink;
    const int parsed = f.graphParse(graph, "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1",
                                    &inputs, &outputs, nullptr);
    f.inoutFree(&inputs);
    f.inoutFree(&outputs);
    return parsed >= 0 && f.graphConfig(graph, nullptr) >= 0;
}

} // namespace

bool AnimatedImageWriter::addImage(const PixelBufferPtr &image, ErrorPtr *error)
{
    if (m_done)
        return fail(error, QStringLiteral("The animated image is finished"));
    if (!image || image->width() <= 0 || image->height() <= 0)
        return fail(error, QStringLiteral("No picture to add"));
    if (!m_encoder) {
        m_encoder = std::make_unique<Encoder>();
        m_encoder->width = image->width();
        m_encoder->height = image->height();
        if (!openEncoder(error))
            return false;
    }
    Encoder &e = *m_encoder;
    if (image->width() != e.width || image->height() != e.height)
        return fail(error, plat::format("A picture of %dx%d in an animation of %dx%d", image->width(), image->height(),
                                        e.width, e.height));
    PixelBufferPtr bgra = image;
    if (image->pixelFormatType() != kPixelFormat32BGRA) {
        bgra = image->copyConverted(kPixelFormat32BGRA, error);
        if (!bgra)
            return false;
    }
    FramePtr frame(bgra->createFrameReference(error));
    if (!frame)
        return false;
    frame->pts = m_imageCount * e.step;
    const bool sent = m_format == Format::GIF ? filterAndEncode(frame.get(), error)
                                              : convertAndEncode(frame.get(), error);
    if (sent)
        ++m_imageCount;
    return sent;
}

bool AnimatedImageWriter::openEncoder(ErrorPtr *error)
{
    Encoder &e = *m_encoder;
    const bool gif = m_format == Format::GIF;
    AVFormatContext *muxer = nullptr;
    const QByteArray url = QFile::encodeName(m_temporaryPath);
    if (avformat_alloc_output_context2(&muxer, nullptr, gif ? "gif" : "apng", url.constData()) < 0 || !muxer)
        return fail(error, QStringLiteral("No animated image muxer"));
    e.muxer.reset(muxer);
    const AVCodec *codec = avcodec_find_encoder(gif ? AV_CODEC_ID_GIF : AV_CODEC_ID_APNG);
    e.codec.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!e.codec)
        return fail(error, QStringLiteral("No animated image encoder"));
    AVRational timeBase {1, 100};
    if (gif) {
        e.step = gifDelayCentiseconds();
        e.codec->pix_fmt = AV_PIX_FMT_PAL8;
        av_opt_set_int(e.codec->priv_data, "global_palette", 0, 0);
        // Whole pictures: the encoder's cropping and transparency between
        // pictures compare palette indices, which mean other colours once
        // every picture has a palette of its own (a flat picture after
        // another flat one would be dropped as unchanged).
        av_opt_set_int(e.codec->priv_data, "gifflags", 0, 0);
        const ffmpeg::FilterLibrary *filters = ffmpeg::filterLibrary();
        if (filters)
            e.graph.reset(filters->graphAlloc());
        if (!e.graph || !buildPaletteGraph(*filters, e.graph.get(), e.width, e.height, &e.source, &e.sink))
            return fail(error, QStringLiteral("Cannot set up the palette filters"));
    } else {
        const auto [num, den] = apngDelay();
        timeBase = AVRational {num, den};
        e.step = 1;
        e.codec->pix_fmt = AV_PIX_FMT_RGB24;
        e.scaler.reset(sws_getContext(e.width, e.height, AV_PIX_FMT_BGRA, e.width, e.height, AV_PIX_FMT_RGB24,
                                      SWS_POINT, nullptr, nullptr, nullptr));
        if (!e.scaler)
            return fail(error, QStringLiteral("Cannot convert pictures to RGB"));
    }
    e.codec->width = e.width;
    e.codec->height = e.height;
    e.codec->time_base = timeBase;
    e.codec->framerate = av_inv_q(timeBase);
    if (muxer->oformat->flags & AVFMT_GLOBALHEADER)
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int status = avcodec_open2(e.codec.get(), codec, nullptr);
    if (status < 0)
        return fail(error, plat::format("Cannot open the animated image encoder (%@)", ffmpeg::errorText(status)));
    e.stream = avformat_new_stream(muxer, nullptr);
    if (!e.stream || avcodec_parameters_from_context(e.stream->codecpar, e.codec.get()) < 0)
        return fail(error, QStringLiteral("Cannot add the picture stream"));
    e.stream->time_base = timeBase;
    // The muxer writes through the descriptor the temporary file was made
    // with; FFmpeg never opens the name.
    constexpr int kOutputBufferSize = 64 * 1024;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kOutputBufferSize));
    if (buffer)
        e.output.reset(avio_alloc_context(
            buffer, kOutputBufferSize, 1, reinterpret_cast<void *>(static_cast<intptr_t>(m_descriptor)), nullptr,
            animated_image_detail::writeToDescriptor, animated_image_detail::seekDescriptor));
    if (!e.output) {
        av_free(buffer);
        return fail(error, plat::format("Cannot write \"%@\" (out of memory)", m_temporaryPath));
    }
    muxer->pb = e.output.get();
    muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary *options = nullptr;
    if (gif) {
        av_dict_set_int(&options, "loop", 0, 0);
        av_dict_set_int(&options, "final_delay", gifDelayCentiseconds(), 0);
    } else {
        const auto [num, den] = apngDelay();
        av_dict_set_int(&options, "plays", 0, 0);
        av_dict_set(&options, "final_delay", plat::format("%d/%d", num, den).toLatin1().constData(), 0);
    }
    status = avformat_write_header(muxer, &options);
    av_dict_free(&options);
    if (status < 0)
        return fail(error, plat::format("Cannot start \"%@\" (%@)", m_temporaryPath, ffmpeg::errorText(status)));
    e.headerWritten = true;
    return true;
}

bool AnimatedImageWriter::filterAndEncode(AVFrame *frame, ErrorPtr *error)
{
    Encoder &e = *m_encoder;
    // The graph exists, so the filter library is loaded.
    const int status = ffmpeg::filterLibrary()->sourceAddFrame(e.source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (status < 0)
        return fail(error, plat::format("Cannot reduce a picture to a palette (%@)", ffmpeg::errorText(status)));
    return drainFilters(error);
}

bool AnimatedImageWriter::drainFilters(ErrorPtr *error)
{
    Encoder &e = *m_encoder;
    FramePtr paletted(av_frame_alloc());
    for (;;) {
        const int status = ffmpeg::filterLibrary()->sinkGetFrame(e.sink, paletted.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return true;
        if (status < 0)
            return fail(error, plat::format("Cannot reduce a picture to a palette (%@)", ffmpeg::errorText(status)));
        const bool encoded = encode(paletted.get(), error);
        av_frame_unref(paletted.get());
        if (!encoded)
            return false;
    }
}

bool AnimatedImageWriter::convertAndEncode(AVFrame *frame, ErrorPtr *error)
{
    Encoder &e = *m_encoder;
    FramePtr rgb(av_frame_alloc());
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = e.width;
    rgb->height = e.height;
    if (av_frame_get_buffer(rgb.get(), 0) < 0)
        return fail(error, QStringLiteral("Out of memory for a picture"));
    sws_scale(e.scaler.get(), frame->data, frame->linesize, 0, e.height, rgb->data, rgb->linesize);
    rgb->pts = frame->pts;
    return encode(rgb.get(), error);
}

bool AnimatedImageWriter::encode(AVFrame *frame, ErrorPtr *error)
{
    Encoder &e = *m_encoder;
    int status = avcodec_send_frame(e.codec.get(), frame);
    if (status < 0)
        return fail(error, plat::format("Cannot encode a picture (%@)", ffmpeg::errorText(status)));
    for (;;) {
        status = avcodec_receive_packet(e.codec.get(), e.packet.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return true;
        if (status < 0)
            return fail(error, plat::format("Cannot encode a picture (%@)", ffmpeg::errorText(status)));
        e.packet->stream_index = e.stream->index;
        e.packet->duration = e.step;
        av_packet_rescale_ts(e.packet.get(), e.codec->time_base, e.stream->time_base);
        status = av_write_frame(e.muxer.get(), e.packet.get());
        av_packet_unref(e.packet.get());
        if (status < 0)
            return fail(error, plat::format("Cannot write \"%@\" (%@)", m_temporaryPath, ffmpeg::errorText(status)));
    }
}

bool AnimatedImageWriter::finish(ErrorPtr *error)
{
    if (m_done)
        return fail(error, QStringLiteral("The animated image is finished"));
    const auto failAndAbort = [&](const QString &message, qint64 code = kCannotWrite) {
        plat::fail(error, animated_image_detail::writerError(code, message, m_path));
        abort();
        return false;
    };
    if (m_imageCount == 0 || !m_encoder || !m_encoder->headerWritten)
        return failAndAbort(QStringLiteral("An animated image needs at least one picture"));
    Encoder &e = *m_encoder;
    ErrorPtr local;
    if (m_format == Format::GIF) {
        if (ffmpeg::filterLibrary()->sourceAddFrame(e.source, nullptr, 0) < 0 || !drainFilters(&local))
            return failAndAbort(QStringLiteral("Cannot reduce the last pictures to palettes"));
    }
    if (!encode(nullptr, &local))
        return failAndAbort(local ? local->localizedDescription() : QStringLiteral("Cannot encode the last pictures"));
    const int status = av_write_trailer(e.muxer.get());
    if (status < 0)
        return failAndAbort(plat::format("Cannot finish \"%@\" (%@)", m_temporaryPath, ffmpeg::errorText(status)));
    avio_flush(e.muxer->pb);
    const bool written = e.muxer->pb->error >= 0;
    m_encoder.reset();
    if (!written)
        return failAndAbort(plat::format("Cannot write \"%@\"", m_temporaryPath));
    if (::fchmod(m_descriptor, animated_image_detail::newFileMode()) != 0)
        return failAndAbort(plat::format("Cannot set the mode of \"%@\"", m_temporaryPath));
    if (!temporaryNameIsOurs())
        return failAndAbort(plat::format("Something took the place of \"%@\"", m_temporaryPath));
    if (!animated_image_detail::moveWithoutReplacing(m_temporaryPath, m_path)) {
        const bool exists = errno == EEXIST || animated_image_detail::somethingAt(m_path);
        return failAndAbort(exists ? plat::format("\"%@\" exists already", m_path)
                                   : plat::format("Cannot move the animated image to \"%@\"", m_path),
                            exists ? kFileExists : kCannotWrite);
    }
    ::close(m_descriptor);
    m_descriptor = -1;
    m_temporaryPath.clear();
    m_done = true;
    return true;
}

} // namespace plat
