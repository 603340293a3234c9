#include "Platform/Media/Playback/ExportSession.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Media/FFmpegPointersPrivate.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Media/MediaFileOpenPrivate.h"
#include "Platform/Media/Playback/CompositionAudioRenderer.h"
#include "Platform/Media/Playback/PlaybackTimePrivate.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryFile>

#include <algorithm>
#include <set>
#include <vector>

namespace plat {

const QString ExportSession::kPresetAppleM4A = QStringLiteral("AVAssetExportPresetAppleM4A");
const QString ExportSession::kPresetPassthrough = QStringLiteral("AVAssetExportPresetPassthrough");
const QString ExportSession::kFileTypeAppleM4A = QStringLiteral("com.quillobrantex.m4a-audio");

namespace {

constexpr std::int64_t kAacBitRate = 256000;

ErrorPtr exportError(qint64 code, const QString &message)
{
    return Error::make(kPlatformErrorDomain, code, {{kLocalizedDescriptionKey, message}});
}

ErrorPtr avExportError(const QString &what, int status)
{
    return exportError(ExportSession::kFailed, format("%@: %@", what, ffmpeg::errorText(status)));
}

bool hasSound(const Composition &composition)
{
    for (const auto &track : composition.tracks())
        if (track->mediaType() == MediaAssetTrack::MediaType::Audio)
            for (const auto &segment : track->segments())
                if (!segment.isEmpty())
                    return true;
    return false;
}

// The one source (file and track) of a composition track, when it has one
// and every segment plays at its own speed.
struct TrackSource
{
    const Composition::Track *track = nullptr;
    QString path;
    int sourceTrackID = -1;
};

std::optional<TrackSource> singleSource(const Composition::Track &track)
{
    TrackSource source;
    source.track = &track;
    for (const auto &segment : track.segments()) {
        if (segment.isEmpty())
            continue;
        if (segment.sourceRange.duration() != segment.targetRange.duration())
            return std::nullopt;
        if (source.path.isEmpty()) {
            source.path = segment.sourcePath;
            source.sourceTrackID = segment.sourceTrackID;
        } else if (source.path != segment.sourcePath || source.sourceTrackID != segment.sourceTrackID) {
            return std::nullopt;
        }
    }
    if (source.path.isEmpty())
        return std::nullopt;
    return source;
}

// A temporary file beside `path`, to rename over it at the end.
QString temporaryBeside(const QString &path)
{
    const QFileInfo info(path);
    QTemporaryFile file(info.absoluteDir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".XXXXXX")));
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    return file.fileName();
}

bool openOutput(ffmpeg::OutputPtr &output, const char *formatName, const QString &path, ErrorPtr *error)
{
    AVFormatContext *raw = nullptr;
    int status = avformat_alloc_output_context2(&raw, nullptr, formatName, nullptr);
    if (status < 0 || !raw) {
        fail(error, avExportError(QStringLiteral("Cannot make the output"), status));
        return false;
    }
    output.reset(raw);
    const QByteArray url = QByteArray("file:") + QFile::encodeName(path);
    raw->url = av_strdup(url.constData()); // moving the index to the front reopens the file by it
    status = avio_open(&raw->pb, url.constData(), AVIO_FLAG_WRITE);
    if (status < 0) {
        fail(error, avExportError(format("Cannot write \"%@\"", path), status));
        return false;
    }
    return true;
}

} // namespace

// The container of a file type: M4V (the export formats' MPEG-4 video type)
// is written as MPEG-4.
static QString exportContainerFileType(const QString &fileType)
{
    if (fileType == plat::kFileTypeAppleM4V)
        return ExportSession::kFileTypeMPEG4;
    return fileType;
}

bool ExportSession::isCompatible(const QString &presetName, const Composition &composition,
                                 const QString &requestedFileType)
{
    const QString fileType = exportContainerFileType(requestedFileType);
    if (presetName == kPresetAppleM4A)
        return fileType == kFileTypeAppleM4A && hasSound(composition);
    if (presetName == kPresetPassthrough) {
        if (fileType != kFileTypeQuickTimeMovie && fileType != kFileTypeMPEG4)
            return false;
        int usable = 0;
        for (const auto &track : composition.tracks()) {
            bool any = false;
            for (const auto &segment : track->segments())
                any = any || !segment.isEmpty();
            if (!any)
                continue;
            if (!singleSource(*track))
                return false;
            ++usable;
        }
        return usable > 0;
    }
    return false;
}

std::shared_ptr<ExportSession> ExportSession::exportSessionWithComposition(CompositionPtr composition,
                                                                           const QString &presetName, ErrorPtr *error)
{
    if (!composition || (presetName != kPresetAppleM4A && presetName != kPresetPassthrough)) {
        fail(error, exportError(kFailed, format("Cannot export with the preset \"%@\"", presetName)));
        return nullptr;
    }
    return std::make_shared<ExportSession>(ConstructionKey(), std::move(composition), presetName);
}

ExportSession::ExportSession(ConstructionKey, CompositionPtr composition, QString presetName)
    : m_composition(std::move(composition))
    , m_presetName(std::move(presetName))
{}

ExportSession::~ExportSession()
{
    m_cancelled = true;
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

ExportSession::Status ExportSession::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

ErrorPtr ExportSession::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void ExportSession::exportAsynchronously(std::function<void()> completion)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_started)
            return;
        m_started = true;
        m_status = Status::Exporting;
    }
    // The thread holds the session until the completion has run.
    m_thread = std::thread([self = shared_from_this(), completion = std::move(completion)] { self->run(completion); });
}

void ExportSession::waitUntilFinished()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void ExportSession::finish(Status status, ErrorPtr error)
{
    std::lock_guard lock(m_mutex);
    m_status = status;
    m_error = std::move(error);
}

void ExportSession::run(const std::function<void()> &completion)
{
    ErrorPtr error;
    const QString temporary = m_outputPath.isEmpty() ? QString() : temporaryBeside(m_outputPath);
    bool done = false;
    if (m_outputPath.isEmpty() || temporary.isEmpty()) {
        error = exportError(kFailed, format("Cannot write beside \"%@\"", m_outputPath));
    } else if (!isCompatible(m_presetName, *m_composition, m_fileType)) {
        error = exportError(
            kFailed, format("The preset \"%@\" cannot write this composition as \"%@\"", m_presetName, m_fileType));
    } else {
        done = m_presetName == kPresetAppleM4A ? exportAudio(temporary, &error) : exportPassthrough(temporary, &error);
    }
    if (done) {
        // Only now does the output path change: the old file (if any) is replaced at once.
        if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_outputPath).constData()) != 0) {
            done = false;
            error = exportError(kFailed, format("Cannot move the export to \"%@\"", m_outputPath));
        }
    }
    if (!done && !temporary.isEmpty())
        QFile::remove(temporary);
    if (done) {
        m_progress = 1.0f;
        finish(Status::Completed, nullptr);
    } else if (m_cancelled.load()) {
        finish(Status::Cancelled, exportError(kCancelled, QStringLiteral("The export was cancelled")));
    } else {
        finish(Status::Failed, error ? error : exportError(kFailed, QStringLiteral("The export failed")));
    }
    if (completion)
        completion();
}

bool ExportSession::exportAudio(const QString &temporaryPath, ErrorPtr *error)
{
    CompositionAudioRenderer renderer(m_composition, m_audioMix);
    const std::int64_t total = renderer.endInSamples();
    if (total <= 0) {
        fail(error, exportError(kFailed, QStringLiteral("The composition has no sound to export")));
        return false;
    }
    ffmpeg::OutputPtr output;
    if (!openOutput(output, "ipod", temporaryPath, error))
        return false;
    const AVCodec *codec = avcodec_find_encoder_by_name("aac");
    ffmpeg::CodecPtr encoder(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!encoder) {
        fail(error, exportError(kFailed, QStringLiteral("No AAC encoder")));
        return false;
    }
    encoder->sample_rate = CompositionAudioRenderer::kSampleRate;
    av_channel_layout_default(&encoder->ch_layout, CompositionAudioRenderer::kChannels);
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->bit_rate = kAacBitRate;
    encoder->time_base = AVRational {1, CompositionAudioRenderer::kSampleRate};
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int status = avcodec_open2(encoder.get(), codec, nullptr);
    AVStream *stream = status >= 0 ? avformat_new_stream(output.get(), nullptr) : nullptr;
    if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0) {
        fail(error, avExportError(QStringLiteral("Cannot set up the AAC encoder"), status));
        return false;
    }
    stream->time_base = encoder->time_base;
    AVDictionary *options = nullptr;
    if (m_optimizeForNetwork)
        av_dict_set(&options, "movflags", "+faststart", 0);
    status = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    if (status < 0) {
        fail(error, avExportError(QStringLiteral("Cannot start the M4A file"), status));
        return false;
    }
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    std::vector<float> interleaved(std::size_t(frameSize) * CompositionAudioRenderer::kChannels);
    ffmpeg::FramePtr frame(av_frame_alloc());
    ffmpeg::PacketPtr packet(av_packet_alloc());
    auto drain = [&]() -> bool {
        for (;;) {
            const int got = avcodec_receive_packet(encoder.get(), packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0) {
                fail(error, avExportError(QStringLiteral("Cannot encode the sound"), got));
                return false;
            }
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (const int written = av_interleaved_write_frame(output.get(), packet.get()); written < 0) {
                fail(error, avExportError(QStringLiteral("Cannot write the M4A file"), written));
                return false;
            }
        }
    };
    for (std::int64_t at = 0; at < total; at += frameSize) {
        if (m_cancelled.load())
            return false;
        const int count = int(std::min<std::int64_t>(frameSize, total - at));
        ErrorPtr renderFailure;
        if (!renderer.render(interleaved.data(), count, &renderFailure)) {
            fail(error, renderFailure ? renderFailure : exportError(kFailed, QStringLiteral("Cannot read the sound")));
            return false;
        }
        av_frame_unref(frame.get());
        frame->nb_samples = count;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = encoder->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            fail(error, exportError(kFailed, QStringLiteral("Out of memory")));
            return false;
        }
        for (int c = 0; c < CompositionAudioRenderer::kChannels; ++c) {
            auto *plane = reinterpret_cast<float *>(frame->data[c]);
            for (int i = 0; i < count; ++i)
                plane[i] = interleaved[std::size_t(i) * CompositionAudioRenderer::kChannels + c];
        }
        frame->pts = at;
        if (avcodec_send_frame(encoder.get(), frame.get()) < 0 || !drain())
            return false;
        m_progress = float(double(at + count) / double(total));
    }
    if (avcodec_send_frame(encoder.get(), nullptr) < 0 || !drain())
        return false;
    status = av_write_trailer(output.get());
    if (status < 0) {
        fail(error, avExportError(QStringLiteral("Cannot finish the M4A file"), status));
        return false;
    }
    return !m_cancelled.load();
}

namespace {

// One composition track being copied: its source file, the segment being
// read and the next packet, re-timed to the composition.
struct CopyCursor
{
    TrackSource source;
    ffmpeg::InputPtr input;
    AVStream *inputStream = nullptr;
    AVStream *outputStream = nullptr;
    std::size_t segmentIndex = 0;
    bool segmentOpen = false;
    bool done = false;
    ffmpeg::PacketPtr packet {av_packet_alloc()};
    bool hasPacket = false;
    double packetSeconds = 0;
};

// Positions the cursor at its next packet; false with *error on a failure.
bool advance(CopyCursor &cursor, ErrorPtr *error)
{
    const auto &segments = cursor.source.track->segments();
    while (!cursor.done) {
        if (cursor.segmentIndex >= segments.size()) {
            cursor.done = true;
            break;
        }
        const Composition::Segment &segment = segments[cursor.segmentIndex];
        if (segment.isEmpty()) {
            ++cursor.segmentIndex;
            cursor.segmentOpen = false;
            continue;
        }
        const AVRational tb = cursor.inputStream->time_base;
        const std::int64_t start = av_rescale_q(playback::toNanoseconds(segment.sourceRange.start()),
                                                AVRational {1, 1000000000}, tb);
        const std::int64_t end = av_rescale_q(playback::toNanoseconds(segment.sourceRange.end()),
                                              AVRational {1, 1000000000}, tb);
        const std::int64_t target = av_rescale_q(playback::toNanoseconds(segment.targetRange.start()),
                                                 AVRational {1, 1000000000}, cursor.outputStream->time_base);
        if (!cursor.segmentOpen) {
            const int status = av_seek_frame(cursor.input.get(), cursor.inputStream->index, start,
                                             AVSEEK_FLAG_BACKWARD);
            if (status < 0 && start > 0) {
                fail(error, avExportError(format("Cannot go to %@ in \"%@\"", segment.sourceRange.start().description(),
                                                 cursor.source.path),
                                          status));
                return false;
            }
            cursor.segmentOpen = true;
        }
        const int status = av_read_frame(cursor.input.get(), cursor.packet.get());
        if (status == AVERROR_EOF) {
            ++cursor.segmentIndex;
            cursor.segmentOpen = false;
            continue;
        }
        if (status < 0) {
            fail(error, avExportError(format("Cannot read \"%@\"", cursor.source.path), status));
            return false;
        }
        if (cursor.packet->stream_index != cursor.inputStream->index) {
            av_packet_unref(cursor.packet.get());
            continue;
        }
        const std::int64_t pts = cursor.packet->pts != AV_NOPTS_VALUE ? cursor.packet->pts : cursor.packet->dts;
        if (pts >= end) {
            av_packet_unref(cursor.packet.get());
            ++cursor.segmentIndex;
            cursor.segmentOpen = false;
            continue;
        }
        // Pictures before the start belong to the first group of pictures
        // only when the segment starts at the file's start; sound before it is dropped.
        if (pts < start && !(start <= 0)) {
            av_packet_unref(cursor.packet.get());
            continue;
        }
        av_packet_rescale_ts(cursor.packet.get(), tb, cursor.outputStream->time_base);
        const std::int64_t offset = target - av_rescale_q(start, tb, cursor.outputStream->time_base);
        if (cursor.packet->pts != AV_NOPTS_VALUE)
            cursor.packet->pts += offset;
        if (cursor.packet->dts != AV_NOPTS_VALUE)
            cursor.packet->dts += offset;
        cursor.packet->stream_index = cursor.outputStream->index;
        cursor.packet->pos = -1;
        const std::int64_t when = cursor.packet->dts != AV_NOPTS_VALUE ? cursor.packet->dts : cursor.packet->pts;
        cursor.packetSeconds = double(when) * av_q2d(cursor.outputStream->time_base);
        cursor.hasPacket = true;
        return true;
    }
    cursor.hasPacket = false;
    return true;
}

} // namespace

bool ExportSession::exportPassthrough(const QString &temporaryPath, ErrorPtr *error)
{
    ffmpeg::OutputPtr output;
    if (!openOutput(output, exportContainerFileType(m_fileType) == kFileTypeMPEG4 ? "mp4" : "mov", temporaryPath,
                    error))
        return false;
    std::vector<std::unique_ptr<CopyCursor>> cursors;
    for (const auto &track : m_composition->tracks()) {
        const auto source = singleSource(*track);
        if (!source)
            continue;
        auto cursor = std::make_unique<CopyCursor>();
        cursor->source = *source;
        AVFormatContext *raw = nullptr;
        int status = media_file::openLocalFile(&raw, source->path);
        if (status < 0) {
            fail(error, avExportError(format("Cannot open \"%@\"", source->path), status));
            return false;
        }
        cursor->input.reset(raw);
        if ((status = avformat_find_stream_info(raw, nullptr)) < 0 || source->sourceTrackID < 0
            || source->sourceTrackID >= int(raw->nb_streams)) {
            fail(error,
                 exportError(kFailed, format("Cannot read track %d of \"%@\"", source->sourceTrackID, source->path)));
            return false;
        }
        cursor->inputStream = raw->streams[source->sourceTrackID];
        cursor->outputStream = avformat_new_stream(output.get(), nullptr);
        if (!cursor->outputStream
            || avcodec_parameters_copy(cursor->outputStream->codecpar, cursor->inputStream->codecpar) < 0) {
            fail(error, exportError(kFailed, QStringLiteral("Cannot add a track to the movie")));
            return false;
        }
        cursor->outputStream->codecpar->codec_tag = 0;
        cursor->outputStream->time_base = cursor->inputStream->time_base;
        if (const AVDictionaryEntry *name = av_dict_get(cursor->inputStream->metadata, "handler_name", nullptr, 0))
            av_dict_set(&cursor->outputStream->metadata, "handler_name", name->value, 0);
        cursors.push_back(std::move(cursor));
    }
    AVDictionary *options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0); // the index first
    int status = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    if (status < 0) {
        fail(error, avExportError(QStringLiteral("Cannot start the movie"), status));
        return false;
    }
    for (auto &cursor : cursors)
        if (!advance(*cursor, error))
            return false;
    const double total = std::max(1e-9, m_composition->duration().seconds());
    for (;;) {
        if (m_cancelled.load())
            return false;
        CopyCursor *next = nullptr;
        for (auto &cursor : cursors)
            if (cursor->hasPacket && (!next || cursor->packetSeconds < next->packetSeconds))
                next = cursor.get();
        if (!next)
            break;
        const double at = next->packetSeconds;
        if ((status = av_interleaved_write_frame(output.get(), next->packet.get())) < 0) {
            fail(error, avExportError(QStringLiteral("Cannot write the movie"), status));
            return false;
        }
        m_progress = float(std::clamp(at / total, 0.0, 0.99));
        if (!advance(*next, error))
            return false;
    }
    if ((status = av_write_trailer(output.get())) < 0) {
        fail(error, avExportError(QStringLiteral("Cannot finish the movie"), status));
        return false;
    }
    return !m_cancelled.load();
}

} // namespace plat
