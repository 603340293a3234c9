#include "Platform/Media/AssetReader.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/PlatformErrorCodes.h"
#include "Platform/Media/FFmpegPictureColoursPrivate.h"
#include "Platform/Media/FFmpegPointersPrivate.h"
#include "Platform/Media/FormatDescription.h"
#include "Platform/Media/MediaFileOpenPrivate.h"
#include "Platform/Media/PixelBuffer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <deque>
#include <vector>

namespace plat {

namespace {

ErrorPtr readerError(qint64 code, const QString &message) { return Error::make(kPlatformErrorDomain, code, message); }

ErrorPtr readerAvError(qint64 code, const QString &what, int status)
{
    return readerError(code, format("%@: %@", what, ffmpeg::errorText(status)));
}

struct ResamplerCloser
{
    void operator()(SwrContext *context) const { swr_free(&context); }
};

constexpr int kAssetReaderAudioChunk = 4096;

} // namespace

// The pictures of one reader. A picture its last user lets go of comes back
// here (up to kKeptIdle wait for reuse), so that reading does not allocate,
// clear and fault in a new picture frame after frame. Pictures are let go
// of on any thread; the mutex is a leaf, held only to move a pointer.
class ReaderPicturePool : public std::enable_shared_from_this<ReaderPicturePool>
{
public:
    // More than the read-ahead of an encode lets go of at a time (a buffer
    // of a few frames).
    static constexpr std::size_t kKeptIdle = 16;

    // A picture of the size and format, with no attachments; its bytes are
    // those of an earlier picture, or zeros.
    PixelBufferPtr take(int width, int height, std::uint32_t pixelFormat, ErrorPtr *error)
    {
        PixelBufferPtr picture;
        std::vector<PixelBufferPtr> unfit; // freed after the mutex
        {
            std::lock_guard lock(m_mutex);
            while (!m_idle.empty() && !picture) {
                PixelBufferPtr idle = std::move(m_idle.back());
                m_idle.pop_back();
                if (idle->width() == width && idle->height() == height && idle->pixelFormatType() == pixelFormat)
                    picture = std::move(idle);
                else
                    unfit.push_back(std::move(idle));
            }
        }
        if (picture)
            picture->removeAllAttachments();
        else
            picture = PixelBuffer::create(width, height, pixelFormat, PixelBufferAttributes {.pooled = true}, error);
        if (!picture)
            return nullptr;
        PixelBuffer *raw = picture.get();
        return PixelBufferPtr(raw, [pool = weak_from_this(), picture = std::move(picture)](PixelBuffer *) mutable {
            if (const std::shared_ptr<ReaderPicturePool> owner = pool.lock())
                owner->giveBack(std::move(picture));
            picture.reset();
        });
    }

private:
    void giveBack(PixelBufferPtr picture)
    {
        // An FFmpeg frame may still read a picture nobody holds any more: its
        // memory goes with that frame, never to a new picture.
        if (picture->isReferencedByFrames())
            return;
        std::lock_guard lock(m_mutex);
        if (m_idle.size() < kKeptIdle)
            m_idle.push_back(std::move(picture));
    } // a picture not kept is freed here, after the mutex

    std::mutex m_mutex;
    std::vector<PixelBufferPtr> m_idle; // m_mutex
};

// The chroma of one row of a '2vuy' picture made from a 4:2:0 one: chroma
// row `first` of the source, or the rounded mean of it and the next one.
struct UyvyChromaRow
{
    int first = 0;
    bool mean = false;
};

struct AssetReader::Private
{
    QString path;
    ffmpeg::InputPtr input;
    std::unique_ptr<AVCodecContext, ffmpeg::CodecCloser> decoder;
    std::unique_ptr<AVPacket, ffmpeg::PacketCloser> packet {av_packet_alloc()};
    int streamIndex = -1;
    AVRational timeBase {1, 1};
    bool isVideo = false;
    AudioSettings audio;

    bool flushed = false; // the decoder was told the input ended
    bool reachedEnd = false;

    // Video.
    std::unique_ptr<SwsContext, ffmpeg::ScalerCloser> scaler;
    struct ScalerKey
    {
        int width = 0;
        int height = 0;
        int sourceFormat = AV_PIX_FMT_NONE;
        std::uint32_t pixelFormat = 0;
        ffmpeg::PictureColours colours;
        bool operator==(const ScalerKey &) const = default;
    } scalerKey;
    // Where libswscale's '2vuy' conversion of this key takes each row's
    // chroma from, when it has the shape packUyvy() copies (else empty).
    std::vector<UyvyChromaRow> uyvyChromaRows;
    const std::shared_ptr<ReaderPicturePool> pictures = std::make_shared<ReaderPicturePool>();
    FormatDescriptionPtr videoDescription;
    std::unique_ptr<AVFrame, ffmpeg::FrameCloser> held; // the latest frame at or before the start
    std::deque<std::unique_ptr<AVFrame, ffmpeg::FrameCloser>> ready;

    // Sound.
    std::unique_ptr<SwrContext, ResamplerCloser> resampler;
    FormatDescriptionPtr audioDescription;
    std::vector<float> fifo; // interleaved
    std::int64_t fifoStartSample = 0; // at audio.sampleRate
    bool fifoStarted = false;

    MediaTime frameTime(const AVFrame &frame) const
    {
        const std::int64_t pts = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp
                                                                               : frame.pts;
        if (pts == AV_NOPTS_VALUE)
            return MediaTime::invalid();
        return MediaTime::make(pts * timeBase.num, timeBase.den);
    }
};

namespace {

// Opens the file and a decoder of the stream; null and *error otherwise.
std::unique_ptr<AssetReader::Private> openForDecoding(const QString &path, int trackID, bool video, ErrorPtr *error)
{
    auto d = std::make_unique<AssetReader::Private>();
    d->path = path;
    AVFormatContext *raw = nullptr;
    int status = media_file::openLocalFile(&raw, path);
    if (status < 0) {
        fail(error, readerAvError(AssetReader::kCannotOpen, format("Cannot open \"%@\"", path), status));
        return nullptr;
    }
    d->input.reset(raw);
    status = avformat_find_stream_info(raw, nullptr);
    if (status < 0) {
        fail(error, readerAvError(AssetReader::kCannotOpen, format("Cannot read the tracks of \"%@\"", path), status));
        return nullptr;
    }
    const AVMediaType wanted = video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    if (trackID < 0 || trackID >= static_cast<int>(raw->nb_streams)
        || raw->streams[trackID]->codecpar->codec_type != wanted) {
        fail(error, readerError(AssetReader::kCannotOpen,
                                format("\"%@\" has no %@ track %d", path,
                                       video ? QStringLiteral("video") : QStringLiteral("sound"), trackID)));
        return nullptr;
    }
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        raw->streams[i]->discard = static_cast<int>(i) == trackID ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    AVStream *stream = raw->streams[trackID];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        fail(error,
             readerError(AssetReader::kCannotDecode, format("No decoder for track %d of \"%@\"", trackID, path)));
        return nullptr;
    }
    d->decoder.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(d->decoder.get(), stream->codecpar);
    d->decoder->pkt_timebase = stream->time_base;
    if (video) {
        d->decoder->thread_count = 0; // as many as the machine has
        d->decoder->thread_type = FF_THREAD_FRAME;
    }
    status = avcodec_open2(d->decoder.get(), codec, nullptr);
    if (status < 0) {
        fail(error, readerAvError(AssetReader::kCannotDecode, format("Cannot decode track %d of \"%@\"", trackID, path),
                                  status));
        return nullptr;
    }
    d->streamIndex = trackID;
    d->timeBase = stream->time_base;
    d->isVideo = video;
    return d;
}

// The next decoded frame of the stream; null at the end or on a failure
// (then *failure is set).
std::unique_ptr<AVFrame, ffmpeg::FrameCloser> decodeNext(AssetReader::Private &d, ErrorPtr *failure)
{
    std::unique_ptr<AVFrame, ffmpeg::FrameCloser> frame(av_frame_alloc());
    for (;;) {
        int status = avcodec_receive_frame(d.decoder.get(), frame.get());
        if (status >= 0)
            return frame;
        if (status == AVERROR_EOF)
            return nullptr;
        if (status != AVERROR(EAGAIN)) {
            *failure = readerAvError(AssetReader::kCannotDecode, format("Cannot decode \"%@\"", d.path), status);
            return nullptr;
        }
        if (d.flushed)
            return nullptr;
        status = av_read_frame(d.input.get(), d.packet.get());
        if (status == AVERROR_EOF) {
            d.flushed = true;
            avcodec_send_packet(d.decoder.get(), nullptr);
            continue;
        }
        if (status < 0) {
            *failure = readerAvError(AssetReader::kCannotRead, format("Cannot read \"%@\"", d.path), status);
            return nullptr;
        }
        if (d.packet->stream_index == d.streamIndex)
            status = avcodec_send_packet(d.decoder.get(), d.packet.get());
        else
            status = 0;
        av_packet_unref(d.packet.get());
        if (status < 0 && status != AVERROR(EAGAIN) && status != AVERROR_INVALIDDATA) {
            *failure = readerAvError(AssetReader::kCannotDecode, format("Cannot decode \"%@\"", d.path), status);
            return nullptr;
        }
    }
}

} // namespace

std::unique_ptr<AssetReader> AssetReader::videoReader(const QString &path, int trackID, ErrorPtr *error)
{
    auto d = openForDecoding(path, trackID, true, error);
    if (!d)
        return nullptr;
    return std::unique_ptr<AssetReader>(new AssetReader(std::move(d)));
}

std::unique_ptr<AssetReader> AssetReader::audioReader(const QString &path, int trackID, const AudioSettings &settings,
                                                      ErrorPtr *error)
{
    if (settings.sampleRate <= 0 || settings.channels < 1 || settings.channels > 64) {
        fail(error, readerError(kCannotDecode, format("Cannot convert sound to %d Hz with %d channels",
                                                      settings.sampleRate, settings.channels)));
        return nullptr;
    }
    auto d = openForDecoding(path, trackID, false, error);
    if (!d)
        return nullptr;
    d->audio = settings;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, settings.channels);
    AVChannelLayout inLayout;
    if (d->decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, d->decoder->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&inLayout, &d->decoder->ch_layout);
    SwrContext *resampler = nullptr;
    int status = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_FLT, settings.sampleRate, &inLayout,
                                     d->decoder->sample_fmt, d->decoder->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    d->resampler.reset(resampler);
    if (status < 0 || (status = swr_init(resampler)) < 0) {
        fail(error, readerAvError(kCannotDecode, format("Cannot convert the sound of \"%@\"", path), status));
        return nullptr;
    }
    d->audioDescription = FormatDescription::audioDescription(settings.sampleRate, settings.channels,
                                                              FormatDescription::AudioSampleFormat::Float32, true);
    return std::unique_ptr<AssetReader>(new AssetReader(std::move(d)));
}

AssetReader::AssetReader(std::unique_ptr<Private> d)
    : d(std::move(d))
{}

AssetReader::~AssetReader() = default;

bool AssetReader::setTimeRange(const MediaTimeRange &range, ErrorPtr *error)
{
    if (!range.isValid() || range.isEmpty() || !range.start().isNumeric() || !range.duration().isNumeric()) {
        fail(error, readerError(kBadRange, format("Cannot read over %@: it is not a finite range of some duration",
                                                  range.description())));
        return false;
    }
    m_range = range;
    return true;
}

bool AssetReader::setVideoPixelFormat(std::uint32_t pixelFormat, ErrorPtr *error)
{
    if (!d->isVideo || (pixelFormat != kPixelFormat422YpCbCr8 && pixelFormat != kPixelFormat32BGRA)) {
        fail(error, readerError(kCannotDecode, format("Cannot hand out pictures of \"%@\" as %@", d->path,
                                                      PixelBuffer::pixelFormatName(pixelFormat))));
        return false;
    }
    m_videoPixelFormat = pixelFormat;
    return true;
}

bool AssetReader::startReading(ErrorPtr *error)
{
    if (m_range.isValid() && m_range.start() > MediaTime::zero()) {
        const std::int64_t target = av_rescale_q(
            static_cast<std::int64_t>(std::llround(m_range.start().seconds() * 1e6)), AVRational {1, 1000000},
            d->timeBase);
        const int status = av_seek_frame(d->input.get(), d->streamIndex, target, AVSEEK_FLAG_BACKWARD);
        if (status < 0) {
            ErrorPtr failure = readerAvError(
                kCannotRead, format("Cannot go to %@ in \"%@\"", m_range.start().description(), d->path), status);
            finish(Status::Failed, failure);
            fail(error, failure);
            return false;
        }
        avcodec_flush_buffers(d->decoder.get());
    }
    std::lock_guard lock(m_stateMutex);
    m_status = Status::Reading;
    return true;
}

void AssetReader::finish(Status status, ErrorPtr error)
{
    std::lock_guard lock(m_stateMutex);
    if (m_status == Status::Failed || m_status == Status::Cancelled)
        return;
    m_status = status;
    if (error)
        m_error = std::move(error);
}

AssetReader::Status AssetReader::status() const
{
    std::lock_guard lock(m_stateMutex);
    return m_status;
}

ErrorPtr AssetReader::error() const
{
    std::lock_guard lock(m_stateMutex);
    return m_error;
}

void AssetReader::cancelReading()
{
    m_cancelled.store(true);
    std::lock_guard lock(m_stateMutex);
    if (m_status == Status::Reading || m_status == Status::Unknown)
        m_status = Status::Cancelled;
}

SampleBufferPtr AssetReader::copyNextSampleBuffer()
{
    if (m_cancelled.load() || status() != Status::Reading)
        return nullptr;
    return d->isVideo ? nextVideo() : nextAudio();
}

void AssetReader::setSkipPicturesEndingBefore(const MediaTime &time)
{
    if (!time.isNumeric() || time.timescale() <= 0)
        return;
    const __int128 ns = static_cast<__int128>(time.value()) * 1'000'000'000 / time.timescale();
    m_skipBeforeNs.store(static_cast<std::int64_t>(ns), std::memory_order_relaxed);
}

namespace {

ffmpeg::ScalerPtr makeScaler(int width, int height, int sourceFormat, int destinationFormat, bool sourceFullRange,
                             bool destinationFullRange)
{
    ffmpeg::ScalerPtr scaler(sws_alloc_context());
    if (!scaler)
        return nullptr;
    // The ranges are known before the set-up, so that libswscale picks a
    // conversion that applies them.
    SwsContext *context = scaler.get();
    const bool set = av_opt_set_int(context, "srcw", width, 0) >= 0 && av_opt_set_int(context, "srch", height, 0) >= 0
                     && av_opt_set_int(context, "src_format", sourceFormat, 0) >= 0
                     && av_opt_set_int(context, "dstw", width, 0) >= 0
                     && av_opt_set_int(context, "dsth", height, 0) >= 0
                     && av_opt_set_int(context, "dst_format", destinationFormat, 0) >= 0
                     && av_opt_set_int(context, "sws_flags", SWS_BILINEAR, 0) >= 0
                     && av_opt_set_int(context, "src_range", sourceFullRange ? 1 : 0, 0) >= 0
                     && av_opt_set_int(context, "dst_range", destinationFullRange ? 1 : 0, 0) >= 0;
    if (!set || sws_init_context(context, nullptr, nullptr) < 0)
        return nullptr;
    return scaler;
}

// Copies a 4:2:0 picture (even width) into '2vuy' rows: luma as it is,
// chroma from the rows the table names.
void packUyvy(const std::uint8_t *const planes[3], const int strides[3], int width, int height,
              const std::vector<UyvyChromaRow> &rows, std::uint8_t *destination, std::ptrdiff_t destinationStride)
{
    const int pairs = width / 2;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *luma = planes[0] + std::ptrdiff_t(y) * strides[0];
        const UyvyChromaRow row = rows[std::size_t(y)];
        const std::uint8_t *cb = planes[1] + std::ptrdiff_t(row.first) * strides[1];
        const std::uint8_t *cr = planes[2] + std::ptrdiff_t(row.first) * strides[2];
        std::uint8_t *out = destination + std::ptrdiff_t(y) * destinationStride;
        if (!row.mean) {
            for (int i = 0; i < pairs; ++i) {
                out[4 * i] = cb[i];
                out[4 * i + 1] = luma[2 * i];
                out[4 * i + 2] = cr[i];
                out[4 * i + 3] = luma[2 * i + 1];
            }
            continue;
        }
        const std::uint8_t *cbNext = cb + strides[1];
        const std::uint8_t *crNext = cr + strides[2];
        for (int i = 0; i < pairs; ++i) {
            out[4 * i] = std::uint8_t((cb[i] + cbNext[i] + 1) >> 1);
            out[4 * i + 1] = luma[2 * i];
            out[4 * i + 2] = std::uint8_t((cr[i] + crNext[i] + 1) >> 1);
            out[4 * i + 3] = luma[2 * i + 1];
        }
    }
}

// For a video-range 4:2:0 picture of the same size, libswscale's bilinear
// '2vuy' conversion passes luma through and gives each output row the
// chroma of one source row or the rounded mean of two neighbouring ones;
// which, row by row, depends on the height alone, and is learnt here from
// libswscale itself: a narrow picture whose chroma rows carry their numbers
// (Cb twice the low seven bits, Cr twice the rest, so a mean comes out odd).
// The table is then checked against libswscale on a second picture of
// varied values; empty when a row does not fit, and the general conversion
// stays.
std::vector<UyvyChromaRow> learnUyvyChromaRows(int height)
{
    constexpr int kWidth = 16;
    constexpr int kChromaWidth = kWidth / 2;
    const int chromaHeight = (height + 1) / 2;
    if (height < 1 || chromaHeight > 127 * 128)
        return {};
    const ffmpeg::ScalerPtr scaler = makeScaler(kWidth, height, AV_PIX_FMT_YUV420P, AV_PIX_FMT_UYVY422, false, false);
    if (!scaler)
        return {};
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(kWidth) * height);
    std::vector<std::uint8_t> cb(static_cast<std::size_t>(kChromaWidth) * chromaHeight);
    std::vector<std::uint8_t> cr(cb.size());
    const std::size_t outStride = kWidth * 2;
    std::vector<std::uint8_t> converted(outStride * height);
    const std::uint8_t *const planes[3] = {luma.data(), cb.data(), cr.data()};
    const int strides[3] = {kWidth, kChromaWidth, kChromaWidth};
    const auto convert = [&] {
        std::uint8_t *destination[4] = {converted.data(), nullptr, nullptr, nullptr};
        const int destinationStrides[4] = {int(outStride), 0, 0, 0};
        return sws_scale(scaler.get(), planes, strides, 0, height, destination, destinationStrides) == height;
    };

    for (int k = 0; k < chromaHeight; ++k) {
        std::fill_n(cb.begin() + std::ptrdiff_t(k) * kChromaWidth, kChromaWidth, std::uint8_t(2 * (k & 127)));
        std::fill_n(cr.begin() + std::ptrdiff_t(k) * kChromaWidth, kChromaWidth, std::uint8_t(2 * (k >> 7)));
    }
    if (!convert())
        return {};
    std::vector<UyvyChromaRow> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const int u = converted[std::size_t(y) * outStride];
        const int v = converted[std::size_t(y) * outStride + 2];
        UyvyChromaRow &row = rows[std::size_t(y)];
        if (u % 2 == 0 && v % 2 == 0)
            row = {(v / 2) * 128 + u / 2, false};
        else if (u % 2 == 1 && v % 2 == 0)
            row = {(v / 2) * 128 + u / 2, true};
        else if (u == 127 && v % 2 == 1)
            row = {(v / 2) * 128 + 127, true};
        else
            return {};
        if (row.first >= chromaHeight - (row.mean ? 1 : 0))
            return {};
    }

    std::uint32_t seed = 0x2545f491u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return std::uint8_t(seed >> 24);
    };
    for (auto *plane : {&luma, &cb, &cr})
        for (std::uint8_t &value : *plane)
            value = next();
    if (!convert())
        return {};
    std::vector<std::uint8_t> packed(converted.size());
    packUyvy(planes, strides, kWidth, height, rows, packed.data(), std::ptrdiff_t(outStride));
    if (packed != converted)
        return {};
    return rows;
}

// The picture converter of the reader for frames of this format, size and
// colours into the pixel format (kept while they stay the same); false when
// libswscale cannot make it. '2vuy' pictures are video range and keep the
// source's matrix (their tag tells the upload which); 'BGRA' ones are
// full-range RGB.
bool prepareScaler(AssetReader::Private &d, std::uint32_t pixelFormat, int sourceFormat, int width, int height,
                   const ffmpeg::PictureColours &colours)
{
    const bool bgra = pixelFormat == kPixelFormat32BGRA;
    const AssetReader::Private::ScalerKey key {width, height, sourceFormat, pixelFormat, colours};
    if (d.scaler && d.scalerKey == key)
        return true;
    d.scaler = makeScaler(width, height, sourceFormat, bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_UYVY422, colours.fullRange,
                          bgra);
    d.uyvyChromaRows.clear();
    if (!d.scaler)
        return false;
    if (bgra)
        colours.applyToRGBScaler(d.scaler.get(), sourceFormat);
    // libswscale has no direct path from 4:2:0 to '2vuy' and takes its
    // general one, at three times the cost of decoding; its result is
    // copied row by row instead where it has that shape.
    else if (sourceFormat == AV_PIX_FMT_YUV420P && !colours.fullRange && width % 2 == 0)
        d.uyvyChromaRows = learnUyvyChromaRows(height);
    d.scalerKey = key;
    return true;
}

bool sourceHasAlpha(int format)
{
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(AVPixelFormat(format));
    return !descriptor || (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

} // namespace

SampleBufferPtr AssetReader::nextVideo()
{
    const bool ranged = m_range.isValid();
    for (;;) {
        if (m_cancelled.load())
            return nullptr;
        if (!d->ready.empty()) {
            std::unique_ptr<AVFrame, ffmpeg::FrameCloser> frame = std::move(d->ready.front());
            d->ready.pop_front();
            const std::int64_t skipBefore = m_skipBeforeNs.load(std::memory_order_relaxed);
            if (skipBefore != INT64_MIN && frame->pkt_duration > 0) {
                const MediaTime end = d->frameTime(*frame)
                                      + MediaTime::make(frame->pkt_duration * d->timeBase.num, d->timeBase.den);
                if (end <= MediaTime::make(skipBefore, 1'000'000'000))
                    continue; // over before it could be shown
            }
            const int width = frame->width;
            const int height = frame->height;
            ErrorPtr failure;
            const bool bgra = m_videoPixelFormat == kPixelFormat32BGRA;
            PixelBufferPtr pixels = d->pictures->take(width, height, m_videoPixelFormat, &failure);
            const ffmpeg::PictureColours colours = ffmpeg::PictureColours::of(*frame, d->decoder.get());
            const bool scaler = pixels && prepareScaler(*d, m_videoPixelFormat, frame->format, width, height, colours);
            if (pixels && !bgra && colours.rec709)
                pixels->setAttachment(kPixelBufferYCbCrMatrixKey, kColorTagITU_R_709_2,
                                      PixelBuffer::AttachmentMode::ShouldPropagate);
            // libswscale writes alpha 255 where the source has none.
            if (pixels && bgra && !sourceHasAlpha(frame->format))
                pixels->setAttachment(kPixelBufferOpaqueAlphaKey, true,
                                      PixelBuffer::AttachmentMode::ShouldNotPropagate);
            if (!pixels || !scaler || !pixels->lockBaseAddress()) {
                finish(Status::Failed,
                       failure ? failure
                               : readerError(kCannotDecode, format("Cannot convert a picture of \"%@\"", d->path)));
                return nullptr;
            }
            // Bottom row first: written from the last row of memory up.
            pixels->setRowsBottomFirst(m_videoRowsBottomFirst);
            std::uint8_t *destination[4] = {pixels->topRowOfPlane(0), nullptr, nullptr, nullptr};
            int strides[4] = {static_cast<int>(pixels->rowStepOfPlane(0)), 0, 0, 0};
            if (!bgra && !d->uyvyChromaRows.empty() && frame->linesize[0] > 0 && frame->linesize[1] > 0
                && frame->linesize[2] > 0)
                packUyvy(frame->data, frame->linesize, width, height, d->uyvyChromaRows, destination[0],
                         pixels->rowStepOfPlane(0));
            else
                sws_scale(d->scaler.get(), frame->data, frame->linesize, 0, height, destination, strides);
            pixels->unlockBaseAddress();
            if (!d->videoDescription || !d->videoDescription->matchesImageBuffer(*pixels))
                d->videoDescription = FormatDescription::videoDescriptionForImageBuffer(*pixels);
            const MediaTime duration = frame->pkt_duration > 0
                                           ? MediaTime::make(frame->pkt_duration * d->timeBase.num, d->timeBase.den)
                                           : MediaTime::invalid();
            return SampleBuffer::createForImageBuffer(
                pixels, SampleBuffer::Timing {duration, d->frameTime(*frame), MediaTime::invalid()},
                d->videoDescription);
        }
        if (d->reachedEnd) {
            if (d->held) {
                d->ready.push_back(std::move(d->held));
                continue;
            }
            finish(Status::Completed);
            return nullptr;
        }
        ErrorPtr failure;
        std::unique_ptr<AVFrame, ffmpeg::FrameCloser> frame = decodeNext(*d, &failure);
        if (failure) {
            finish(Status::Failed, failure);
            return nullptr;
        }
        if (!frame) {
            d->reachedEnd = true;
            continue;
        }
        const MediaTime time = d->frameTime(*frame);
        if (ranged && time.isNumeric() && time >= m_range.end()) {
            d->reachedEnd = true;
            continue;
        }
        if (ranged && time.isNumeric() && time <= m_range.start()) {
            d->held = std::move(frame);
            continue;
        }
        if (d->held)
            d->ready.push_back(std::move(d->held));
        d->ready.push_back(std::move(frame));
    }
}

SampleBufferPtr AssetReader::nextAudio()
{
    const int channels = d->audio.channels;
    const int rate = d->audio.sampleRate;
    const bool ranged = m_range.isValid();
    const std::int64_t startSample = ranged ? std::llround(m_range.start().seconds() * rate) : 0;
    const std::int64_t endSample = ranged ? std::llround(m_range.end().seconds() * rate)
                                          : std::numeric_limits<std::int64_t>::max();
    for (;;) {
        if (m_cancelled.load())
            return nullptr;
        // Samples before the range go; the range's end cuts the rest.
        if (d->fifoStarted && d->fifoStartSample < startSample) {
            const std::int64_t drop = std::min<std::int64_t>(startSample - d->fifoStartSample,
                                                             std::int64_t(d->fifo.size() / channels));
            d->fifo.erase(d->fifo.begin(), d->fifo.begin() + drop * channels);
            d->fifoStartSample += drop;
        }
        if (d->fifoStarted) {
            const std::int64_t available = std::int64_t(d->fifo.size() / channels);
            const std::int64_t beforeEnd = std::max<std::int64_t>(0, endSample - d->fifoStartSample);
            if (available >= beforeEnd && !d->reachedEnd) {
                d->fifo.resize(std::size_t(beforeEnd) * channels);
                d->reachedEnd = true;
            }
        }
        const std::int64_t available = std::int64_t(d->fifo.size() / channels);
        if (available >= kAssetReaderAudioChunk || (d->reachedEnd && available > 0)) {
            const std::int64_t count = std::min<std::int64_t>(available, kAssetReaderAudioChunk);
            const QByteArray data(reinterpret_cast<const char *>(d->fifo.data()),
                                  qsizetype(count * channels * sizeof(float)));
            const MediaTime start = MediaTime::make(d->fifoStartSample, rate);
            d->fifo.erase(d->fifo.begin(), d->fifo.begin() + count * channels);
            d->fifoStartSample += count;
            ErrorPtr failure;
            auto buffer = SampleBuffer::createForAudio(
                data, count, d->audioDescription,
                SampleBuffer::Timing {MediaTime::make(count, rate), start, MediaTime::invalid()}, &failure);
            if (!buffer)
                finish(Status::Failed, failure);
            return buffer;
        }
        if (d->reachedEnd) {
            finish(Status::Completed);
            return nullptr;
        }
        ErrorPtr failure;
        std::unique_ptr<AVFrame, ffmpeg::FrameCloser> frame = decodeNext(*d, &failure);
        if (failure) {
            finish(Status::Failed, failure);
            return nullptr;
        }
        if (!d->fifoStarted && frame) {
            const MediaTime time = d->frameTime(*frame);
            d->fifoStartSample = time.isNumeric() ? std::llround(time.seconds() * rate) : 0;
            d->fifoStarted = true;
        }
        const int capacity = swr_get_out_samples(d->resampler.get(), frame ? frame->nb_samples : 0);
        if (capacity > 0) {
            std::vector<float> converted(std::size_t(capacity) * channels);
            std::uint8_t *out = reinterpret_cast<std::uint8_t *>(converted.data());
            const int got = swr_convert(d->resampler.get(), &out, capacity,
                                        frame ? const_cast<const std::uint8_t **>(frame->extended_data) : nullptr,
                                        frame ? frame->nb_samples : 0);
            if (got < 0) {
                finish(Status::Failed,
                       readerAvError(kCannotDecode, format("Cannot convert the sound of \"%@\"", d->path), got));
                return nullptr;
            }
            d->fifo.insert(d->fifo.end(), converted.begin(), converted.begin() + std::ptrdiff_t(got) * channels);
            if (!d->fifoStarted)
                d->fifoStarted = true;
        }
        if (!frame)
            d->reachedEnd = true;
    }
}

} // namespace plat
