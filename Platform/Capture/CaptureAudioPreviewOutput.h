#pragma once
// Plays the sound of its connections to an audio output device while its
// session runs (float32 frames at the device's rate; sources at another rate
// play at the wrong speed), mixed and scaled by a volume.
//
// Threads: the device identifier and the playback are guarded by the
// output's configuration mutex (taken by the session's run-lock owner and
// by the setters; playback start and stop wait for the sound server). The
// sources' threads add frames to a mixing ring under the producers' mutex;
// the audio thread reads it through atomics only (no lock, no allocation).
#include "PlatformCaptureExport.h"

#include "Platform/Capture/CaptureOutput.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <atomic>
#include <mutex>
#include <vector>

namespace plat {

class PLAT_CAPTURE_EXPORT CaptureAudioPreviewOutput final : public CaptureOutput
{
public:
    CaptureAudioPreviewOutput();
    ~CaptureAudioPreviewOutput() override;

    CaptureMediaType mediaType() const override { return CaptureMediaType::Audio; }

    // Empty: the system's default output. Re-points a playing output at once.
    QString outputDeviceUniqueID() const;
    void setOutputDeviceUniqueID(const QString &uniqueID);
    float volume() const { return m_volume.load(); }
    void setVolume(float volume) { m_volume.store(std::max(0.0f, volume)); }
    bool isPlaying() const;

    void deliver(const SampleBufferPtr &sample, const CaptureConnectionPtr &connection) override;
    void sessionDidStartRunning() override;
    void sessionDidStopRunning() override;

private:
    static void fillFromRing(void *client, float *samples, quint32 channels, quint32 frames);
    void startPlaybackLocked();
    void stopPlaybackLocked();

    static constexpr std::size_t kRingFrames = 1 << 15; // 0.68 s at 48 kHz
    static constexpr std::uint64_t kLeadFrames = 2048;

    mutable std::mutex m_configMutex;
    // Guarded by m_configMutex.
    QString m_deviceUID;
    quint32 m_deviceID = 0;
    quintptr m_procID = 0;
    bool m_wanted = false;

    std::atomic<float> m_volume {1.0f};
    std::atomic<int> m_channels {0}; // of the playing device; 0 while stopped
    std::vector<float> m_ring; // kRingFrames x 8 channels at most
    std::atomic<std::uint64_t> m_readFrame {0}; // advanced by the audio thread
    std::atomic<quint32> m_largestCallback {0}; // frames, written by the audio thread

    std::mutex m_producerMutex;
    // Guarded by m_producerMutex: each connection's next frame in the ring.
    QHash<const CaptureConnection *, std::uint64_t> m_writeFrames;
};

} // namespace plat
