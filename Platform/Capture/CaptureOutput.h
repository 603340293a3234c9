#pragma once
// Outputs of a capture session, and the delegate that receives their
// buffers. Data outputs hand every buffer of their connections to the
// delegate on the delegate's queue (the session's serial delivery queue in
// this system), in the order the source produced them. A video output that
// discards late frames lets up to kMostQueuedLateVideoFrames frames wait for
// a busy delegate (a delegate late for a moment, on a loaded machine, still
// gets every frame in order); a frame beyond that is dropped and said so
// through the drop callback. Sound waits in
// the delegate's queue up to kMostQueuedAudioBuffers buffers; a buffer
// beyond that (a delegate stalled for seconds) is dropped and counted on its
// connection (CaptureLossCause::DeliveryQueueFull), and the buffers after it
// keep their capture times.
//
// Threads: the delegate, its queue and the connections are guarded by the
// output's mutex (taken after the session's route lock; nothing is called
// while it is held). Delegate callbacks run on the delegate's queue only.
#include "PlatformCaptureExport.h"

#include "Platform/Capture/CaptureConnection.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Media/SampleBuffer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class CaptureOutput;

class PLAT_CAPTURE_EXPORT CaptureOutputDelegate
{
public:
    virtual ~CaptureOutputDelegate() = default;
    virtual void captureOutputDidOutputSampleBuffer(CaptureOutput &output, const SampleBufferPtr &sample,
                                                    CaptureConnection &connection);
    // A buffer that was not delivered: the dropped sample, or null for a
    // frame the source could not grab in time (hostTime says when it was due).
    virtual void captureOutputDidDropSampleBuffer(CaptureOutput &output, const SampleBufferPtr &sample,
                                                  std::uint64_t hostTime, CaptureConnection &connection);
};

class PLAT_CAPTURE_EXPORT CaptureOutput : public std::enable_shared_from_this<CaptureOutput>
{
public:
    // Sound buffers (about 10 ms each from a microphone) waiting for the
    // delegate at most.
    static constexpr int kMostQueuedAudioBuffers = 1000;
    // Frames of a video output that discards late frames waiting for the
    // delegate at most, the one it is handling included: a tenth of a
    // second at 60 frames a second.
    static constexpr int kMostQueuedLateVideoFrames = 6;

    virtual ~CaptureOutput();
    CaptureOutput(const CaptureOutput &) = delete;
    CaptureOutput &operator=(const CaptureOutput &) = delete;

    virtual CaptureMediaType mediaType() const = 0;

    std::vector<CaptureConnectionPtr> connections() const;
    CaptureConnectionPtr connectionWithMediaType(CaptureMediaType type) const;

    // The delegate is held weakly; a null queue means the main queue.
    void setSampleBufferDelegate(std::weak_ptr<CaptureOutputDelegate> delegate, DispatchQueuePtr queue);
    std::shared_ptr<CaptureOutputDelegate> sampleBufferDelegate() const;
    DispatchQueuePtr sampleBufferCallbackQueue() const;

    // --- used by the session --------------------------------------------------
    void setConnections(std::vector<CaptureConnectionPtr> connections);
    // The pixel format the output wants from a video source (0: any).
    virtual std::uint32_t requestedPixelFormat() const { return 0; }
    virtual void deliver(const SampleBufferPtr &sample, const CaptureConnectionPtr &connection);
    // The session started or stopped running with this output in it.
    virtual void sessionDidStartRunning() {}
    virtual void sessionDidStopRunning() {}
    void deliverMiss(std::uint64_t hostTime, const CaptureConnectionPtr &connection);
    // Buffers queued to the delegate and not yet handled.
    int buffersInFlight() const { return m_inFlight.load(); }

protected:
    CaptureOutput() = default;
    // Whether a video frame is dropped while kMostQueuedLateVideoFrames
    // wait for the delegate.
    virtual bool dropsWhileBusy() const { return false; }
    // The buffer as the delegate receives it (a format conversion), or null
    // when it cannot be made.
    virtual SampleBufferPtr prepare(const SampleBufferPtr &sample) const { return sample; }

private:
    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    std::weak_ptr<CaptureOutputDelegate> m_delegate;
    DispatchQueuePtr m_queue;
    std::vector<CaptureConnectionPtr> m_connections;

    std::atomic<int> m_inFlight {0};
    std::atomic<int> m_audioInFlight {0};
};

using CaptureOutputPtr = std::shared_ptr<CaptureOutput>;

// Video frames to a delegate, in BGRA, BGRX or 4:2:0 video range.
class PLAT_CAPTURE_EXPORT CaptureVideoDataOutput final : public CaptureOutput
{
public:
    CaptureMediaType mediaType() const override { return CaptureMediaType::Video; }

    // kPixelFormat32BGRA (the default), kPixelFormat32BGRX (opaque; the screen
    // delivers it without touching a pixel) or
    // kPixelFormat420YpCbCr8BiPlanarVideoRange; false for any other format.
    bool setPixelFormat(std::uint32_t pixelFormat);
    std::uint32_t pixelFormat() const { return m_pixelFormat.load(); }
    bool alwaysDiscardsLateVideoFrames() const { return m_discardsLate.load(); }
    void setAlwaysDiscardsLateVideoFrames(bool discards) { m_discardsLate.store(discards); }

    std::uint32_t requestedPixelFormat() const override { return pixelFormat(); }

protected:
    bool dropsWhileBusy() const override { return alwaysDiscardsLateVideoFrames(); }
    SampleBufferPtr prepare(const SampleBufferPtr &sample) const override;

private:
    std::atomic<std::uint32_t> m_pixelFormat {kPixelFormat32BGRA};
    std::atomic<bool> m_discardsLate {true};
};

// Sound to a delegate, as the source records it (float32 interleaved).
// The settings (format keys of the writer's audio settings) are kept for
// whoever reads them; the buffers stay in the source's format.
class PLAT_CAPTURE_EXPORT CaptureAudioDataOutput final : public CaptureOutput
{
public:
    CaptureMediaType mediaType() const override { return CaptureMediaType::Audio; }

    QVariantMap audioSettings() const;
    void setAudioSettings(const QVariantMap &settings);
    bool hasAudioSettings() const;

private:
    mutable std::mutex m_settingsMutex;
    QVariantMap m_settings; // guarded by m_settingsMutex
    bool m_hasSettings = false;
};

} // namespace plat
