#pragma once
// One track of an AssetWriter: its output settings, track name (stored as
// the stream's handler name), natural size and real-time flag, and a bounded
// hand-off queue drained by the input's own worker thread, which converts,
// encodes and hands packets to the writer.
//
// "Ready for more media data" means the queue has room. A real-time input
// refuses a sample when the queue is full (never blocks the caller); any
// other input waits for room. A real-time video input queues pictures up to
// kRealTimeVideoQueueBytes (at least kVideoQueueCapacity, at most
// kMostRealTimeVideoQueue of them), so an encoder late for a moment on a
// busy machine catches up instead of losing pictures while the recording
// keeps up on average; other inputs need no more than a few.
//
// Threads: the queue and flags are guarded by m_queueMutex, a leaf lock
// (never held while encoding or calling the writer); the encoder state is
// touched only by the worker thread (before it starts: by the writer's
// startWriting(), after it ends: by the finishing thread).
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/FormatDescription.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/SampleBuffer.h"
#include "Platform/Media/SoundPlacement.h"

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

struct AVFormatContext;

namespace plat {

class AssetWriter;
class AssetWriterEncoder;

class PLAT_MEDIA_EXPORT AssetWriterInput : public std::enable_shared_from_this<AssetWriterInput>
{
public:
    static constexpr qint64 kInputNotReady = 4361;
    static constexpr qint64 kInputNotWriting = 4362;
    static constexpr qint64 kInputRefusedSample = 4363;

    // Samples held between the caller and the encoder.
    static constexpr std::size_t kVideoQueueCapacity = 6;
    static constexpr std::size_t kAudioQueueCapacity = 64;
    // A real-time video input's pictures held at most: about half a second
    // of 1920 x 1080 pictures at 60 a second, a second of smaller ones.
    static constexpr std::size_t kRealTimeVideoQueueBytes = 256u * 1024u * 1024u;
    static constexpr std::size_t kMostRealTimeVideoQueue = 60;

    // The pictures of `pictureBytes` each a video input holds at most.
    static std::size_t videoQueueCapacity(bool realTime, std::size_t pictureBytes);

    static std::shared_ptr<AssetWriterInput> assetWriterInputWithMediaType(FormatDescription::MediaType mediaType,
                                                                           const QVariantMap &outputSettings);
    ~AssetWriterInput();
    AssetWriterInput(const AssetWriterInput &) = delete;
    AssetWriterInput &operator=(const AssetWriterInput &) = delete;

    FormatDescription::MediaType mediaType() const { return m_mediaType; }
    const QVariantMap &outputSettings() const { return m_outputSettings; }

    // Set before the writer starts.
    void setTrackName(const QString &name);
    QString trackName() const;
    // Free text metadata of the track (key -> value), stored with the stream.
    void setMetadata(const QVariantMap &metadata);
    QVariantMap metadata() const;
    void setNaturalSize(const QSize &size);
    QSize naturalSize() const;
    void setExpectsMediaDataInRealTime(bool realTime);
    bool expectsMediaDataInRealTime() const;
    // The format of the samples to come (pass-through audio uses its rate,
    // channel count and sample format).
    void setSourceFormatHint(const FormatDescriptionPtr &format);

    bool isReadyForMoreMediaData() const;
    // Queues the sample for encoding. False and *error when the writer is not
    // writing, the input was finished, the sample's kind or time is refused,
    // or (real-time input) the queue is full.
    bool appendSampleBuffer(const SampleBufferPtr &sample, ErrorPtr *error = nullptr);
    // A video frame at the given time (duration unknown).
    bool appendPixelBuffer(const PixelBufferPtr &pixelBuffer, const MediaTime &presentationTime,
                           ErrorPtr *error = nullptr);
    // No more samples: what is queued is still encoded.
    void markAsFinished();
    // The greatest number of samples that waited in the queue at once.
    std::size_t peakQueueLength() const;
    // Samples not yet handed to the writer: those waiting and the one being
    // encoded. 0: everything appended so far has reached the file's writer.
    std::size_t pendingSampleCount() const;
    // How an audio input placed its sound so far: the gaps it filled with
    // silence (sound lost before it reached the input), the overlaps it left
    // out and the drift it follows. Every sound sample keeps its buffer's time.
    SoundPlacement soundPlacement() const;

    // --- for the writer ---
    bool openEncoder(AssetWriter &writer, AVFormatContext *format, ErrorPtr *error);
    void startWorker(const std::shared_ptr<AssetWriter> &writer);
    // Waits for the worker to drain the queue (or drops it when `discard`),
    // flushes the encoder (unless discarding) and ends the worker.
    void stopWorker(bool discard);
    bool attachToWriter(const AssetWriter *writer);
    // After stopWorker(false): encodes what the encoder holds back.
    bool flushEncoder(AssetWriter &writer, ErrorPtr *error);

private:
    AssetWriterInput(FormatDescription::MediaType mediaType, QVariantMap outputSettings);
    void workerLoop(std::weak_ptr<AssetWriter> writer);
    bool enqueue(SampleBufferPtr sample, ErrorPtr *error);
    std::size_t queueCapacityLocked() const;

    const FormatDescription::MediaType m_mediaType;
    const QVariantMap m_outputSettings;

    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    // Guarded by m_queueMutex.
    QString m_trackName;
    QVariantMap m_metadata;
    QSize m_naturalSize;
    bool m_realTime = false;
    FormatDescriptionPtr m_sourceFormatHint;
    std::deque<SampleBufferPtr> m_queue;
    std::size_t m_peakQueueLength = 0;
    std::size_t m_pictureBytes = 0; // the size of the latest picture offered
    bool m_writing = false;
    bool m_finished = false;
    bool m_stopWorker = false;
    bool m_discard = false;
    bool m_workerBusy = false;
    const AssetWriter *m_owner = nullptr;
    MediaTime m_lastPresentationTime;
    SoundPlacement m_soundPlacement;

    // Worker-owned (see the Threads line).
    std::unique_ptr<AssetWriterEncoder> m_encoder;
    std::thread m_worker;
};

} // namespace plat
