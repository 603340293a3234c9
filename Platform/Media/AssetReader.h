#pragma once
// Reads one track of a movie or sound file in order over a time range:
// video decoded (frame threads) and converted once into 4:2:2 YCbCr ('2vuy')
// pixel buffers (or 'BGRA' ones when asked: setVideoPixelFormat), or sound decoded and converted to interleaved 32-bit float
// at a chosen rate and channel count. Each call of copyNextSampleBuffer()
// answers the next sample buffer, its presentation time a time of the file.
//
// Video: the frame showing at the range's start comes first (it may start
// before it), then every frame that starts before the range's end. Sound:
// exactly the samples inside the range.
//
// Threads: one thread at a time uses a reader, except cancelReading(),
// status() and error(), which any thread may call (status and error are
// guarded by m_stateMutex, a leaf lock).
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PlatformErrorCodes.h"
#include "Platform/Media/MediaTimeRange.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace plat {

class PLAT_MEDIA_EXPORT AssetReader
{
public:
    enum class Status { Unknown, Reading, Completed, Failed, Cancelled };

    // Codes of kPlatformErrorDomain.
    static constexpr qint64 kCannotOpen = PlatformErrorCode::kAssetReaderCannotOpen;
    static constexpr qint64 kCannotDecode = PlatformErrorCode::kAssetReaderCannotDecode;
    static constexpr qint64 kBadRange = PlatformErrorCode::kAssetReaderBadRange;
    static constexpr qint64 kCannotRead = PlatformErrorCode::kAssetReaderCannotRead;

    struct AudioSettings
    {
        int sampleRate = 48000;
        int channels = 2;
    };

    // A reader of the track (its stream index) of the file; null and *error
    // when the file or the track cannot be opened for decoding.
    static std::unique_ptr<AssetReader> videoReader(const QString &path, int trackID, ErrorPtr *error = nullptr);
    static std::unique_ptr<AssetReader> audioReader(const QString &path, int trackID, const AudioSettings &settings,
                                                    ErrorPtr *error = nullptr);
    ~AssetReader();
    AssetReader(const AssetReader &) = delete;
    AssetReader &operator=(const AssetReader &) = delete;

    // Before startReading(): the range read (default: the whole track). A
    // range that is not finite and of some duration is refused.
    bool setTimeRange(const MediaTimeRange &range, ErrorPtr *error = nullptr);
    MediaTimeRange timeRange() const { return m_range; }
    // Before startReading(), video: the pixel format pictures are converted
    // into, kPixelFormat422YpCbCr8 (the default; video range, tagged
    // kPixelBufferYCbCrMatrixKey Rec. 709 when the stream's matrix is, for
    // the upload to turn into RGB) or kPixelFormat32BGRA (full range,
    // through the stream's own matrix and range; untagged: Rec. 601, video
    // range; alpha 255 and tagged kPixelBufferOpaqueAlphaKey when the stream
    // has no alpha). Any other is refused (kCannotDecode).
    bool setVideoPixelFormat(std::uint32_t pixelFormat, ErrorPtr *error = nullptr);
    std::uint32_t videoPixelFormat() const { return m_videoPixelFormat; }
    // Before startReading(), video: pictures written bottom row first
    // (PixelBuffer::rowsBottomFirst), as OpenGL's rows run, for pictures
    // that go to a texture alone: the conversion writes every row anyway,
    // so this costs nothing. Default: top row first.
    void setVideoRowsBottomFirst(bool bottomFirst) { m_videoRowsBottomFirst = bottomFirst; }
    bool videoRowsBottomFirst() const { return m_videoRowsBottomFirst; }
    // Seeks to the range's start; false and *error (status Failed) when the
    // file cannot be positioned.
    bool startReading(ErrorPtr *error = nullptr);
    // The next sample buffer; null at the end (status Completed), after a
    // failure (status Failed, error()) or once cancelled.
    SampleBufferPtr copyNextSampleBuffer();
    void cancelReading();
    // Video, any thread: pictures that end at or before the (source) time
    // are still decoded (later ones may need them) but neither converted
    // nor handed out; for a player whose decoding fell behind its clock.
    void setSkipPicturesEndingBefore(const MediaTime &time);

    Status status() const;
    ErrorPtr error() const;

    // The decoding state (internal to the reader's source file).
    struct Private;

private:
    explicit AssetReader(std::unique_ptr<Private> d);

    SampleBufferPtr nextVideo();
    SampleBufferPtr nextAudio();
    void finish(Status status, ErrorPtr error = nullptr);

    std::unique_ptr<Private> d;
    MediaTimeRange m_range;
    std::atomic<bool> m_cancelled {false};
    std::atomic<std::int64_t> m_skipBeforeNs {INT64_MIN};
    std::uint32_t m_videoPixelFormat = kPixelFormat422YpCbCr8;
    bool m_videoRowsBottomFirst = false;
    mutable std::mutex m_stateMutex;
    Status m_status = Status::Unknown; // guarded by m_stateMutex
    ErrorPtr m_error; // guarded by m_stateMutex
};

} // namespace plat
