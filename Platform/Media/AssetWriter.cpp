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
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

// The movie's file, created once and written through a descriptor of our
// own, with disk space reserved past its end (kept out of its size) so that
// the movie can always be completed. Used with m_muxMutex held.
struct AssetWriter::MovieFile
{
    int fd = -1;
    AVIOContext *io = nullptr;
    std::int64_t reservedEnd = 0; // file offset up to which room is reserved
    bool canReserve = true; // the file system can reserve room

    ~MovieFile()
    {
        if (io) {
            avio_flush(io);
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0) {
            releaseReserve();
            ::close(fd);
        }
    }

    static int writeBytes(void *opaque, std::uint8_t *bytes, int size)
    {
        auto *file = static_cast<MovieFile *>(opaque);
        for (int done = 0; done < size;) {
            const ssize_t written = ::write(file->fd, bytes + done, std::size_t(size - done));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return AVERROR(errno);
            }
            done += int(written);
        }
        return size;
    }

    static std::int64_t seekTo(void *opaque, std::int64_t offset, int whence)
    {
        auto *file = static_cast<MovieFile *>(opaque);
        if (whence == AVSEEK_SIZE) {
            struct stat info
            {};
            return ::fstat(file->fd, &info) == 0 ? std::int64_t(info.st_size) : AVERROR(errno);
        }
        const off_t position = ::lseek(file->fd, off_t(offset), whence & ~AVSEEK_FORCE);
        return position < 0 ? AVERROR(errno) : std::int64_t(position);
    }

    // Reserves room up to `wanted`, or at least up to `needed`: 0 when done
    // (or not needed), else the errno (ENOSPC or EDQUOT: the disk is full).
    int reserveUpTo(std::int64_t needed, std::int64_t wanted)
    {
        if (!canReserve || needed <= reservedEnd)
            return 0;
        int why = 0;
        for (const std::int64_t end : {wanted, needed}) {
            const std::int64_t from = std::max<std::int64_t>(reservedEnd, 0);
            if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(from), off_t(end - from)) == 0) {
                reservedEnd = end;
                return 0;
            }
            why = errno;
            if (why != ENOSPC && why != EDQUOT) {
                canReserve = false; // (not supported here: only the free-space check guards the disk)
                return 0;
            }
        }
        return why;
    }

    // Gives back the reserved room past the file's end.
    void releaseReserve()
    {
        if (reservedEnd <= 0)
            return;
        struct stat info
        {};
        if (::fstat(fd, &info) == 0 && reservedEnd > info.st_size
            && ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, info.st_size, reservedEnd - info.st_size)
                   != 0) {
            // A shorter file always gives back what lies past its end.
            if (::ftruncate(fd, info.st_size + 1) == 0)
                (void)!::ftruncate(fd, info.st_size);
        }
        reservedEnd = 0;
    }
};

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
        if (!failure)
            openFileLocked(&failure);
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
        if (failure) {
            // A file this writer created goes again; anyone else's stays.
            const bool created = m_file != nullptr;
            closeFileLocked();
            if (created)
                ::unlink(path.constData());
        }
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

bool AssetWriter::openFileLocked(ErrorPtr *error)
{
    const QByteArray path = QFile::encodeName(m_path);
    auto file = std::make_unique<MovieFile>();
    // Created here and only here: a file already at the path is never
    // truncated or replaced, also not one that appeared a moment ago.
    file->fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file->fd < 0) {
        const int why = errno;
        if (why == EEXIST)
            return fail(error, writerError(kFileExists,
                                           plat::format("A file exists at %@ already and is left as it is", m_path)));
        return fail(error, avError(plat::format("Cannot create the movie file %@", m_path), AVERROR(why)));
    }
    constexpr int kBufferBytes = 64 * 1024;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferBytes));
    file->io = buffer ? avio_alloc_context(buffer, kBufferBytes, 1, file.get(), nullptr, &MovieFile::writeBytes,
                                           &MovieFile::seekTo)
                      : nullptr;
    if (!file->io) {
        av_free(buffer);
        m_file = std::move(file);
        return fail(error, avError(plat::format("Cannot create the movie file %@", m_path), AVERROR(ENOMEM)));
    }
    m_format->pb = file->io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_file = std::move(file);
    return true;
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

ErrorPtr AssetWriter::warning() const
{
    std::lock_guard lock(m_mutex);
    return m_warning;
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
    m_largestPacket = std::max(m_largestPacket, packetBytes);
    if (!m_format->pb || (m_format->pb->seekable & AVIO_SEEKABLE_NORMAL) == 0)
        return true;
    const std::int64_t position = avio_tell(m_format->pb);
    // What completing the movie still writes: the packets the muxer holds
    // back for interleaving, and the sample tables (a few words a packet),
    // with as much again to spare.
    const std::int64_t held = std::max<std::int64_t>(0, m_packetBytesHandedOver - (position - m_dataStart));
    const std::int64_t needed = 2 * (held + 64 * m_packetsWritten + 64 * 1024);
    // Room reserved ahead for that and for the next packet (twice the largest
    // so far, and what the file's buffer holds), renewed up to a megabyte
    // further at a time so that most packets find it reserved already.
    const std::int64_t ahead = needed + 2 * m_largestPacket + 64 * 1024;
    const QByteArray path = QFile::encodeName(m_path);
    std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    rlimit fileSize {};
    if (getrlimit(RLIMIT_FSIZE, &fileSize) == 0 && fileSize.rlim_cur != RLIM_INFINITY)
        limit = std::int64_t(fileSize.rlim_cur);
    bool full = limit - position < needed;
    if (!full && m_file) {
        full = m_file->reserveUpTo(std::min(limit, position + ahead), std::min(limit, position + ahead + 1024 * 1024))
               != 0;
        if (!m_file->canReserve)
            full = roomForFile(path, position) < needed;
    }
    if (!full)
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
    if (!m_format) {
        m_file.reset();
        return;
    }
    if (m_file) {
        // The context is ours: the container must not close it.
        m_format->pb = nullptr;
        m_file.reset();
    } else if (m_format->pb) {
        avio_closep(&m_format->pb);
    }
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
        self->finishOnQueue(inputs);
        if (completion)
            completion();
    });
}

void AssetWriter::finishOnQueue(const std::vector<AssetWriterInputPtr> &inputs)
{
    ErrorPtr failure;
    for (const auto &input : inputs) {
        input->stopWorker(false);
        if (status() == AssetWriterStatus::Writing && !input->flushEncoder(*this, &failure))
            failWithError(failure ? failure : writerError(kAssetWriterError, "Cannot flush the encoder"));
    }
    {
        std::lock_guard mux(m_muxMutex);
        if (m_format && m_headerWritten && status() == AssetWriterStatus::Writing) {
            const int result = av_write_trailer(m_format);
            if (result < 0)
                failWithError(avError("Cannot complete the movie file", result));
        }
        closeFileLocked();
    }
    bool fragmented = false;
    {
        std::lock_guard lock(m_mutex);
        fragmented = m_fragmentIntervalSeconds > 0;
    }
    if (fragmented && status() == AssetWriterStatus::Writing)
        rewriteFragmentedMovie();
    std::lock_guard lock(m_mutex);
    if (m_status == AssetWriterStatus::Writing)
        m_status = AssetWriterStatus::Completed;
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

void AssetWriter::rewriteFragmentedMovie()
{
    // A finished recording is an ordinary movie: the fragments are copied
    // into one movie beside it, which then replaces the fragmented file. The
    // fragmented movie plays as it is, so when there is no room for the copy
    // or the copy fails, it stays and the writer completes with a warning.
    const QByteArray path = QFile::encodeName(m_path);
    struct stat info
    {};
    ErrorPtr why;
    if (::stat(path.constData(), &info) != 0) {
        why = Error::posix(errno, m_path);
    } else {
        // The copy is about as large as the fragments, less their headers.
        const std::int64_t needed = std::int64_t(info.st_size) + std::int64_t(info.st_size) / 20 + 1024 * 1024;
        const QByteArray folder = QFile::encodeName(QFileInfo(m_path).absolutePath());
        const std::int64_t room = roomForFile(folder, 0);
        if (room < needed)
            why = writerError(kAssetWriterError,
                              plat::format("There is no room on the disk of %@ to rewrite it as an ordinary movie "
                                           "(%lld bytes needed, %lld free)",
                                           m_path, static_cast<long long>(needed), static_cast<long long>(room)));
        else
            remuxMovie(m_path, m_path, &why);
    }
    if (!why)
        return;
    std::lock_guard lock(m_mutex);
    const QString message = plat::format("The movie %@ was kept as it was recorded, in fragments (it plays): %@",
                                         m_path, why->localizedDescription());
    m_warning = Error::make(
        kPlatformErrorDomain, kAssetWriterError,
        QVariantMap {{kLocalizedDescriptionKey, message}, {kUnderlyingErrorKey, QVariant::fromValue(why)}});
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
        // Every track is copied (timecode, text and data tracks too): one the
        // container cannot hold fails the copy rather than vanish. A timecode
        // track has no codec of its own; the container copies it by its tag.
        const bool timecode = in->codecpar->codec_tag == MKTAG('t', 'm', 'c', 'd');
        if (!timecode && avformat_query_codec(output->oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
            failure = writerError(AssetWriter::kUnsupportedOutputSettings,
                                  plat::format("The %s container cannot hold the %s track %d (%s)",
                                               output->oformat->name,
                                               av_get_media_type_string(in->codecpar->codec_type)
                                                   ? av_get_media_type_string(in->codecpar->codec_type)
                                                   : "unknown",
                                               int(i), avcodec_get_name(in->codecpar->codec_id)));
            break;
        }
        AVStream *out = avformat_new_stream(output, nullptr);
        avcodec_parameters_copy(out->codecpar, in->codecpar);
        if (!timecode)
            out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        out->sample_aspect_ratio = in->sample_aspect_ratio;
        out->avg_frame_rate = in->avg_frame_rate; // (a timecode track counts in frames)
        out->r_frame_rate = in->r_frame_rate;
        out->disposition = in->disposition;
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
