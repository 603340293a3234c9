#pragma once
// Pictures of one video track of a media file at chosen times (libavformat,
// libavcodec, libswscale). A picture at time t is the frame shown at t: the
// last frame that starts at or before t (the first frame for earlier times,
// the last one for later times), scaled to fit the maximum size with its
// aspect kept, as a 'BGRA' pixel buffer. Only plain files are opened.
//
// A tolerance after the time lets a frame that starts a little after it
// stand for it when it is nearer to the time than the frame shown then, or
// when the frame shown then started earlier than the tolerance before the
// time allows (so that timestamps rounded by the container do not pick the
// frame before); the default tolerances are zero. With the track's preferred transform
// applied, pictures come upright as the movie's display matrix says
// (rotations by quarter turns), and the maximum size applies to the upright
// picture.
//
// Batches of ascending times are served in one decoding pass on the
// generator's own worker thread: the decoder seeks only when the key frame
// before the next time lies past what has been decoded, and otherwise
// decodes forward. Each time gets one handler call on that thread.
//
// Threads: the batch runs on the generator's worker thread; the decoder state
// is touched only there (or by copyImageAtTime on the caller's thread, which
// waits for any running batch first). cancelAllImageGeneration() may be
// called from any thread, also from inside a handler; m_mutex guards the
// worker's hand-over only and is never held while decoding or calling out.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QSize>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

class PLAT_MEDIA_EXPORT ImageGenerator
{
public:
    static constexpr qint64 kCannotOpenMovie = PlatformErrorCode::kImageGeneratorCannotOpenMovie;
    static constexpr qint64 kNoFrame = PlatformErrorCode::kImageGeneratorNoFrame;

    enum class Result { Succeeded, Failed, Cancelled };
    // (requested time, picture or null, time of the frame taken, result, error)
    using Handler = std::function<void(const MediaTime &requested, const PixelBufferPtr &image, const MediaTime &actual,
                                       Result result, const ErrorPtr &error)>;

    // A generator over the video track with this identifier (its stream
    // index); null and *error when it cannot be opened or decoded.
    static std::unique_ptr<ImageGenerator> generatorForTrack(const QString &path, int trackID,
                                                             ErrorPtr *error = nullptr);
    ~ImageGenerator();
    ImageGenerator(const ImageGenerator &) = delete;
    ImageGenerator &operator=(const ImageGenerator &) = delete;

    // The largest picture handed out, in pixels; an empty size keeps the
    // frame's own size.
    void setMaximumSize(const QSize &size);
    QSize maximumSize() const;
    // How far before and after a time a picture may start (not negative).
    void setRequestedTimeToleranceBefore(const MediaTime &tolerance);
    void setRequestedTimeToleranceAfter(const MediaTime &tolerance);
    MediaTime requestedTimeToleranceBefore() const;
    MediaTime requestedTimeToleranceAfter() const;
    // Whether pictures are turned upright by the track's display matrix.
    void setAppliesPreferredTrackTransform(bool applies);
    bool appliesPreferredTrackTransform() const;
    // The track's clockwise quarter-turn rotation in degrees (0, 90, 180, 270).
    int preferredRotationDegrees() const;

    // One picture, on the caller's thread; null with *error when there is none.
    PixelBufferPtr copyImageAtTime(const MediaTime &time, MediaTime *actualTime = nullptr, ErrorPtr *error = nullptr);
    // Every time (sorted ascending first) on the worker thread, one handler
    // call each. A batch started while another runs waits for it.
    void generateImagesAsynchronouslyForTimes(std::vector<MediaTime> times, Handler handler);
    // Outstanding times of the running batch answer Cancelled.
    void cancelAllImageGeneration();
    // Waits for the running batch to end (never call from a handler).
    void waitUntilDone();

    // Pictures decoded so far and seeks made (for measurements).
    std::int64_t decodedFrameCount() const;
    std::int64_t seekCount() const;

private:
    struct Decoder;
    explicit ImageGenerator(std::unique_ptr<Decoder> decoder);
    void runBatch(std::uint64_t generation, std::vector<MediaTime> times, const Handler &handler);

    std::unique_ptr<Decoder> m_decoder;
    std::mutex m_mutex; // guards m_worker hand-over
    std::thread m_worker;
    std::atomic<std::uint64_t> m_cancelGeneration {0};
};

} // namespace plat
