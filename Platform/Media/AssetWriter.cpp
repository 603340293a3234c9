#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/MediaFileOpenPrivate.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Media/AssetWriterEncoder.h"
#include "Platform/Media/AssetWriterInput.h"
#include "Platform/Media/AssetWriterSettings.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <limits>

#include <sys/resource.h>
#include <sys/statvfs.h>

namespace plat {

const QString kFileTypeQuickTimeMovie = QStringLiteral("com.quillobrantex.quicktime-movie");
const QString kFileTypeMPEG4 = QStringLiteral("public.mpeg-4");
const QString kFileTypeAppleM4V = QStringLiteral("com.quillobrantex.m4v-video");

const QString kVideoCodecKey = QStringLiteral("VideoCodec");
const QString kVideoWidthKey = QStringLiteral("VideoWidth");
const QString kVideoHeightKey = QStringLiteral("VideoHeight");
const QString kVideoScalingModeKey = QStringLiteral("VideoScalingMode");
const QString kVideoColorPropertiesKey = QStringLiteral("VideoColorProperties");
const QString kVideoCompressionPropertiesKey = QStringLiteral("VideoCompressionProperties");
const QString kVideoCodecH264 = QStringLiteral("avc1");
const QString kVideoCodecHEVC = QStringLiteral("hvc1");
const QString kVideoCodecJPEG = QStringLiteral("jpeg");
const QString kVideoCodecProRes422 = QStringLiteral("apcn");
const QString kVideoCodecProRes4444 = QStringLiteral("ap4h");
const QString kVideoScalingModeFit = QStringLiteral("Fit");
const QString kVideoScalingModeResize = QStringLiteral("Resize");
const QString kVideoScalingModeResizeAspect = QStringLiteral("ResizeAspect");
const QString kVideoScalingModeResizeAspectFill = QStringLiteral("ResizeAspectFill");
const QString kVideoColorPrimariesKey = QStringLiteral("ColorPrimaries");
const QString kVideoTransferFunctionKey = QStringLiteral("TransferFunction");
const QString kVideoYCbCrMatrixKey = QStringLiteral("YCbCrMatrix");
const QString kVideoColor_ITU_R_709_2 = QStringLiteral("ITU_R_709_2");
const QString kVideoColorPrimaries_SMPTE_C = QStringLiteral("SMPTE_C");
const QString kVideoColorPrimaries_EBU_3213 = QStringLiteral("EBU_3213");
const QString kVideoColorPrimaries_ITU_R_2020 = QStringLiteral("ITU_R_2020");
const QString kVideoColorPrimaries_DCI_P3 = QStringLiteral("DCI_P3");
const QString kVideoColorPrimaries_P3_D65 = QStringLiteral("P3_D65");
const QString kVideoTransferFunction_SMPTE_240M_1995 = QStringLiteral("SMPTE_240M_1995");
const QString kVideoTransferFunction_ITU_R_2020 = QStringLiteral("ITU_R_2020");
const QString kVideoTransferFunction_SMPTE_ST_2084_PQ = QStringLiteral("SMPTE_ST_2084_PQ");
const QString kVideoTransferFunction_ITU_R_2100_HLG = QStringLiteral("ITU_R_2100_HLG");
const QString kVideoTransferFunction_Linear = QStringLiteral("Linear");
const QString kVideoTransferFunction_sRGB = QStringLiteral("IEC_sRGB");
const QString kVideoYCbCrMatrix_ITU_R_601_4 = QStringLiteral("ITU_R_601_4");
const QString kVideoYCbCrMatrix_SMPTE_240M_1995 = QStringLiteral("SMPTE_240M_1995");
const QString kVideoYCbCrMatrix_ITU_R_2020 = QStringLiteral("ITU_R_2020");
const QString kVideoAverageBitRateKey = QStringLiteral("AverageBitRate");
const QString kVideoQualityKey = QStringLiteral("Quality");
const QString kVideoProfileLevelKey = QStringLiteral("ProfileLevel");
const QString kVideoExpectedSourceFrameRateKey = QStringLiteral("ExpectedFrameRate");
const QString kVideoCleanApertureKey = QStringLiteral("CleanAperture");
const QString kVideoCleanApertureWidthKey = QStringLiteral("Width");
const QString kVideoCleanApertureHeightKey = QStringLiteral("Height");
const QString kVideoCleanApertureHorizontalOffsetKey = QStringLiteral("HorizontalOffset");
const QString kVideoCleanApertureVerticalOffsetKey = QStringLiteral("VerticalOffset");
const QString kVideoProfileLevelH264HighAutoLevel = QStringLiteral("H264_High_AutoLevel");
const QString kVideoProfileLevelHEVCMainAutoLevel = QStringLiteral("HEVC_Main_AutoLevel");
const QString kVideoProfileLevelHEVCMain10AutoLevel = QStringLiteral("HEVC_Main10_AutoLevel");
const QString kAudioFormatIDKey = QStringLiteral("FormatID");
const QString kAudioSampleRateKey = QStringLiteral("SampleRate");
const QString kAudioNumberOfChannelsKey = QStringLiteral("NumberOfChannels");
const QString kAudioChannelLayoutKey = QStringLiteral("ChannelLayout");
const QString kAudioEncoderBitRateKey = QStringLiteral("EncoderBitRate");
const QString kAudioLinearPCMBitDepthKey = QStringLiteral("LinearPCMBitDepth");
const QString kAudioLinearPCMIsFloatKey = QStringLiteral("LinearPCMIsFloat");
const QString kAudioLinearPCMIsBigEndianKey = QStringLiteral("LinearPCMIsBigEndian");
const QString kAudioLinearPCMIsNonInterleavedKey = QStringLiteral("LinearPCMIsNonInterleaved");

namespace assetwriter_detail {

const char *muxerNameForFileType(const QString &fileType)
{
    if (fileType == kFileTypeQuickTimeMovie)
        return "mov";
    if (fileType == kFileTypeMPEG4)
        return "mp4";
    return nullptr;
}

ErrorPtr writerError(qint64 code, const QString &message) { return Error::make(kPlatformErrorDomain, code, message); }

ErrorPtr avError(const QString &what, int status)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return writerError(AssetWriter::kAssetWriterError, plat::format("%@: %@", what, QString::fromUtf8(text)));
}

} // namespace assetwriter_detail
using namespace assetwriter_detail;

std::shared_ptr<AssetWriter> AssetWriter::assetWriterWithPath(const QString &path, const QString &fileType,
                                                              ErrorPtr *error)
{
    if (path.isEmpty()) {
        fail(error, writerError(kAssetWriterError, "No output path for the movie"));
        return nullptr;
    }
    if (!muxerNameForFileType(fileType)) {
        fail(error, writerError(kUnsupportedFileType, plat::format("Unsupported movie file type \"%@\"", fileType)));
        return nullptr;
    }
    return std::shared_ptr<AssetWriter>(new AssetWriter(path, fileType));
}

AssetWriter::AssetWriter(QString path, QString fileType)
    : m_path(std::move(path))
    , m_fileType(std::move(fileType))
{}

AssetWriter::~AssetWriter()
{
    std::vector<AssetWriterInputPtr> inputs;
    {
        std::lock_guard lock(m_mutex);
        inputs = m_inputs;
    }
    for (const auto &input : inputs)
        input->stopWorker(true);
    std::lock_guard lock(m_muxMutex);
    closeFileLocked();
}

QStringList AssetWriter::availableMediaTypes() const { return {QStringLiteral("vide"), QStringLiteral("soun")}; }

void AssetWriter::setShouldOptimizeForNetworkUse(bool optimize)
{
    std::lock_guard lock(m_mutex);
    m_optimizeForNetwork = optimize;
}

bool AssetWriter::shouldOptimizeForNetworkUse() const
{
    std::lock_guard lock(m_mutex);
    return m_optimizeForNetwork;
}

void AssetWriter::setMovieFragmentInterval(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_fragmentIntervalSeconds = seconds > 0 ? seconds : 0;
}

double AssetWriter::movieFragmentInterval() const
{
    std::lock_guard lock(m_mutex);
    return m_fragmentIntervalSeconds;
}

bool AssetWriter::canApplyOutputSettings(const QVariantMap &settings, FormatDescription::MediaType mediaType,
                                         ErrorPtr *why) const
{
    const AVOutputFormat *container = av_guess_format(muxerNameForFileType(m_fileType), nullptr, nullptr);
    return AssetWriterEncoder::checkSettings(settings, mediaType, container, why);
}

bool AssetWriter::canAddInput(const AssetWriterInputPtr &input) const
{
    if (!input)
        return false;
    {
        std::lock_guard lock(m_mutex);
        if (m_status != AssetWriterStatus::Unknown)
            return false;
        if (std::find(m_inputs.begin(), m_inputs.end(), input) != m_inputs.end())
            return false;
    }
    return canApplyOutputSettings(input->outputSettings(), input->mediaType());
}

void AssetWriter::addInput(const AssetWriterInputPtr &input)
{
    if (!canAddInput(input) || !input->attachToWriter(this))
        return;
    std::lock_guard lock(m_mutex);
    m_inputs.push_back(input);
}

std::vector<AssetWriterInputPtr> AssetWriter::inputs() const
{
    std::lock_guard lock(m_mutex);
    return m_inputs;
}

bool AssetWriter::startWriting()
{
    std::vector<AssetWriterInputPtr> inputs;
    bool optimize = false;
    double fragmentSeconds = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_status != AssetWriterStatus::Unknown)
            return false;
        inputs = m_inputs;
        optimize = m_optimizeForNetwork;
        fragmentSeconds = m_fragmentIntervalSeconds;
    }
    ErrorPtr failure;
    {
        std::lock_guard mux(m_muxMutex);
        const QByteArray path = QFile::encodeName(m_path);
        int status = avformat_alloc_output_context2(&m_format, nullptr, muxerNameForFileType(m_fileType),
                                                    path.constData());
        if (status < 0 || !m_format) {
            failure = avError("Cannot make the movie container", status);
        } else if (inputs.empty()) {
            failure = writerError(kAssetWriterError, "A movie needs at least one input");
        } else {
            for (const auto &input : inputs) {
                if (!input->openEncoder(*this, m_format, &failure))
                    break;
            }
        }
        if (!failure) {
            status = avio_open(&m_format->pb, path.constData(), AVIO_FLAG_WRITE);
            if (status < 0)
                failure = avError(plat::format("Cannot create the movie file %@", m_path), status);
        }
        if (!failure) {
            AVDictionary *options = nullptr;
            QByteArray flags;
            if (fragmentSeconds > 0) {
                // Each finished fragment reaches the file at once, so a
                // process that dies keeps every fragment written before.
                flags = "+empty_moov+default_base_moof";
                m_format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
                av_dict_set_int(&options, "frag_duration", std::int64_t(fragmentSeconds * 1e6), 0);
            } else if (optimize) {
                flags = "+faststart";
            }
            if (!flags.isEmpty())
                av_dict_set(&options, "movflags", flags.constData(), 0);
            status = avformat_write_header(m_format, &options);
            av_dict_free(&options);
            if (status < 0) {
                failure = avError("Cannot write the movie header", status);
            } else {
                m_headerWritten = true;
                m_packetsWritten = 0;
                m_packetBytesHandedOver = 0;
                m_dataStart = avio_tell(m_format->pb);
            }
        }
        if (failure)
            closeFileLocked();
    }
    if (failure) {
        std::lock_guard lock(m_mutex);
        m_status = AssetWriterStatus::Failed;
        m_error = failure;
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_status = AssetWriterStatus::Writing;
    }
    for (const auto &input : inputs)
        input->startWorker(shared_from_this());
    return true;
}

void AssetWriter::startSessionAtSourceTime(const MediaTime &time)
{
    std::lock_guard lock(m_mutex);
    m_sessionStart = time;
}

MediaTime AssetWriter::sessionStartTime() const
{
    std::lock_guard lock(m_mutex);
    return m_sessionStart;
}

AssetWriterStatus AssetWriter::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

ErrorPtr AssetWriter::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void AssetWriter::failWithError(const ErrorPtr &error)
{
    std::lock_guard lock(m_mutex);
    if (m_status == AssetWriterStatus::Completed || m_status == AssetWriterStatus::Cancelled)
        return;
    if (!m_error)
        m_error = error;
    m_status = AssetWriterStatus::Failed;
}

bool AssetWriter::writePacket(AVStream *stream, AVPacket *packet)
{
    (void)stream;
    std::lock_guard mux(m_muxMutex);
    if (!m_format || !m_headerWritten) {
        av_packet_unref(packet);
        return false;
    }
    const std::int64_t bytes = packet->size;
    const int status = av_interleaved_write_frame(m_format, packet);
    if (status < 0) {
        failWithError(avError("Cannot write to the movie file", status));
        return false;
    }
    return keepRoomForTrailerLocked(bytes);
}

namespace assetwriter_detail {

// The bytes the file at `path`, now `fileSize` long, may still grow by: the
// free space of its volume for this user, and what the process's file-size
// limit allows.
std::int64_t roomForFile(const QByteArray &path, std::int64_t fileSize)
{
    std::int64_t room = std::numeric_limits<std::int64_t>::max();
    rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        room = std::int64_t(limit.rlim_cur) - fileSize;
    struct statvfs volume
    {};
    if (statvfs(path.constData(), &volume) == 0)
        room = std::min(room, std::int64_t(volume.f_bavail) * std::int64_t(volume.f_frsize));
    return room;
}

} // namespace assetwriter_detail

bool AssetWriter::keepRoomForTrailerLocked(std::int64_t packetBytes)
{
    ++m_packetsWritten;
    m_packetBytesHandedOver += packetBytes;
    if (!m_format->pb || (m_format->pb->seekable & AVIO_SEEKABLE_NORMAL) == 0)
        return true;
    const std::int64_t position = avio_tell(m_format->pb);
    // What completing the movie still writes: the packets the muxer holds
    // back for interleaving, and the sample tables (a few words a packet),
    // with as much again to spare.
    const std::int64_t held = std::max<std::int64_t>(0, m_packetBytesHandedOver - (position - m_dataStart));
    const std::int64_t needed = 2 * (held + 64 * m_packetsWritten + 64 * 1024);
    const std::int64_t room = roomForFile(QFile::encodeName(m_path), position);
    if (room >= needed)
        return true;
    const int status = av_write_trailer(m_format);
    closeFileLocked();
    if (status < 0) {
        failWithError(avError("Cannot complete the movie file", status));
    } else {
        failWithError(writerError(
            kMovieCompletedOnFullDisk,
            plat::format("There is no more room for the movie file %@ on its disk: the recording stopped and the "
                         "movie written so far was completed",
                         m_path)));
    }
    return false;
}

void AssetWriter::closeFileLocked()
{
    if (!m_format)
        return;
    if (m_format->pb)
        avio_closep(&m_format->pb);
    avformat_free_context(m_format);
    m_format = nullptr;
    m_headerWritten = false;
}

void AssetWriter::finishWriting(std::function<void()> completion)
{
    std::vector<AssetWriterInputPtr> inputs;
    bool alreadyFinishing = false;
    {
        std::lock_guard lock(m_mutex);
        alreadyFinishing = m_finishRequested || m_status != AssetWriterStatus::Writing;
        m_finishRequested = true;
        inputs = m_inputs;
    }
    auto self = shared_from_this();
    if (alreadyFinishing) {
        // Nothing to finish: report the status as it stands.
        DispatchQueue::global()->async([completion = std::move(completion)] {
            if (completion)
                completion();
        });
        return;
    }
    for (const auto &input : inputs)
        input->markAsFinished();
    DispatchQueue::global()->async([self, inputs, completion = std::move(completion)] {
        ErrorPtr failure;
        for (const auto &input : inputs) {
            input->stopWorker(false);
            if (self->status() == AssetWriterStatus::Writing && !input->flushEncoder(*self, &failure))
                self->failWithError(failure ? failure : writerError(kAssetWriterError, "Cannot flush the encoder"));
        }
        bool fragmented = false;
        {
            std::lock_guard mux(self->m_muxMutex);
            if (self->m_format && self->m_headerWritten && self->status() == AssetWriterStatus::Writing) {
                const int status = av_write_trailer(self->m_format);
                if (status < 0)
                    self->failWithError(avError("Cannot complete the movie file", status));
            }
            self->closeFileLocked();
        }
        {
            std::lock_guard lock(self->m_mutex);
            fragmented = self->m_fragmentIntervalSeconds > 0;
        }
        if (fragmented && self->status() == AssetWriterStatus::Writing) {
            ErrorPtr rewriteError;
            if (!self->rewriteFragmentedMovie(&rewriteError))
                self->failWithError(rewriteError);
        }
        {
            std::lock_guard lock(self->m_mutex);
            if (self->m_status == AssetWriterStatus::Writing)
                self->m_status = AssetWriterStatus::Completed;
        }
        if (completion)
            completion();
    });
}

void AssetWriter::cancelWriting()
{
    std::vector<AssetWriterInputPtr> inputs;
    {
        std::lock_guard lock(m_mutex);
        if (m_status == AssetWriterStatus::Completed || m_status == AssetWriterStatus::Cancelled)
            return;
        m_status = AssetWriterStatus::Cancelled;
        m_finishRequested = true;
        inputs = m_inputs;
    }
    for (const auto &input : inputs)
        input->stopWorker(true);
    std::lock_guard mux(m_muxMutex);
    closeFileLocked();
}

bool AssetWriter::rewriteFragmentedMovie(ErrorPtr *error)
{
    // A finished recording is an ordinary movie: the fragments are copied
    // into one movie beside it, which then replaces the fragmented file.
    return remuxMovie(m_path, m_path, error);
}

namespace assetwriter_detail {

const char *muxerForExtension(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "mov")
        return "mov";
    if (suffix == "mp4" || suffix == "m4v")
        return "mp4";
    if (suffix == "m4a")
        return "ipod";
    return "mov";
}

} // namespace assetwriter_detail

bool remuxMovie(const QString &sourcePath, const QString &targetPath, ErrorPtr *error, const QString &fileType,
                const std::atomic<bool> *cancelled, const std::function<void(double)> &progress)
{
    const char *muxer = fileType.isEmpty() ? muxerForExtension(targetPath) : muxerNameForFileType(fileType);
    if (!muxer)
        return fail(error, writerError(AssetWriter::kUnsupportedFileType,
                                       plat::format("Unsupported movie file type \"%@\"", fileType)));
    AVFormatContext *input = nullptr;
    int status = media_file::openLocalFile(&input, sourcePath);
    if (status >= 0) {
        status = avformat_find_stream_info(input, nullptr);
        if (status < 0)
            avformat_close_input(&input);
    }
    if (status < 0)
        return fail(error,
                    writerError(AssetWriter::kSourceUnreadable, plat::format("Cannot read the movie %@", sourcePath)));
    const QFileInfo targetInfo(targetPath);
    QTemporaryFile temporary(targetInfo.absolutePath() + "/." + targetInfo.completeBaseName() + "-XXXXXX."
                             + targetInfo.suffix());
    if (!temporary.open()) {
        avformat_close_input(&input);
        return fail(error, writerError(AssetWriter::kAssetWriterError,
                                       plat::format("Cannot create a file beside %@", targetPath)));
    }
    const QByteArray temporaryPath = QFile::encodeName(temporary.fileName());
    AVFormatContext *output = nullptr;
    ErrorPtr failure;
    status = avformat_alloc_output_context2(&output, nullptr, muxer, temporaryPath.constData());
    if (status < 0)
        failure = avError("Cannot make the movie container", status);
    std::vector<int> streamMap(input->nb_streams, -1);
    for (unsigned i = 0; !failure && i < input->nb_streams; ++i) {
        AVStream *in = input->streams[i];
        const AVMediaType type = in->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (avformat_query_codec(output->oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
            failure = writerError(AssetWriter::kUnsupportedOutputSettings,
                                  plat::format("The %s container cannot hold a track of %s", output->oformat->name,
                                               avcodec_get_name(in->codecpar->codec_id)));
            break;
        }
        AVStream *out = avformat_new_stream(output, nullptr);
        avcodec_parameters_copy(out->codecpar, in->codecpar);
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        out->sample_aspect_ratio = in->sample_aspect_ratio;
        av_dict_copy(&out->metadata, in->metadata, 0);
        streamMap[i] = out->index;
    }
    if (!failure) {
        status = avio_open(&output->pb, temporaryPath.constData(), AVIO_FLAG_WRITE);
        if (status < 0)
            failure = avError("Cannot write the movie", status);
    }
    if (!failure) {
        AVDictionary *options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        status = avformat_write_header(output, &options);
        av_dict_free(&options);
        if (status < 0)
            failure = avError("Cannot write the movie header", status);
    }
    AVPacket *packet = av_packet_alloc();
    const double duration = input->duration > 0 ? double(input->duration) / AV_TIME_BASE : 0;
    while (!failure && av_read_frame(input, packet) >= 0) {
        if (cancelled && cancelled->load()) {
            av_packet_unref(packet);
            failure = writerError(AssetWriter::kWritingCancelled,
                                  QStringLiteral("The copy of the movie was cancelled"));
            break;
        }
        const int index = packet->stream_index;
        if (progress && duration > 0 && packet->pts != AV_NOPTS_VALUE && index >= 0 && index < int(input->nb_streams))
            progress(std::clamp(packet->pts * av_q2d(input->streams[index]->time_base) / duration, 0.0, 1.0));
        if (index < 0 || index >= int(streamMap.size()) || streamMap[index] < 0) {
            av_packet_unref(packet);
            continue;
        }
        AVStream *out = output->streams[streamMap[index]];
        av_packet_rescale_ts(packet, input->streams[index]->time_base, out->time_base);
        packet->stream_index = out->index;
        packet->pos = -1;
        status = av_interleaved_write_frame(output, packet);
        if (status < 0)
            failure = avError("Cannot copy the movie", status);
    }
    av_packet_free(&packet);
    if (!failure) {
        status = av_write_trailer(output);
        if (status < 0)
            failure = avError("Cannot complete the movie", status);
    }
    if (output) {
        if (output->pb)
            avio_closep(&output->pb);
        avformat_free_context(output);
    }
    avformat_close_input(&input);
    if (failure)
        return fail(error, failure);
    if (::rename(temporaryPath.constData(), QFile::encodeName(targetPath).constData()) != 0)
        return fail(error, Error::posix(errno, targetPath));
    temporary.setAutoRemove(false);
    if (progress)
        progress(1.0);
    return true;
}

} // namespace plat
