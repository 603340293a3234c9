#pragma once
// Synthetic capture devices for tests: a tone microphone, a pattern camera
// and a pattern screen. They exist only once a test registers them
// (registerDevice / registerScreen) and are never listed otherwise.
//
// Pacing: RealTime devices produce buffers on a thread of their own at
// their rate, stamped with the host clock; Scripted devices produce a buffer
// only when the test calls emitNext() with the host time it wants, so a
// test drives time itself (an injected clock).
//
// Threads: the registry is guarded by a process-wide mutex (a leaf). A
// device's list of running sources is guarded by its own mutex; emission is
// serialised by the device's emission mutex, which is held while the
// buffer is handed to the sources' sinks (lock order: emission mutex, then
// the session's route lock, then an output's delivery lock). Stopping a
// source waits for an emission in progress.
#include "PlatformCaptureExport.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Display/DisplayIdentity.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QSize>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

class CaptureSourceSinkPrivate;

class PLAT_CAPTURE_EXPORT SyntheticCaptureDevice : public CaptureDevice
{
public:
    enum class Pacing { RealTime, Scripted };

    ~SyntheticCaptureDevice() override;

    // A microphone playing a sine tone (float32 interleaved, the same
    // sample in every channel), delivered in blocks of blockFrames.
    static std::shared_ptr<SyntheticCaptureDevice> toneMicrophone(const QString &uniqueID, double frequency,
                                                                  double amplitude, double sampleRate = 48000,
                                                                  int channels = 2, int blockFrames = 1024,
                                                                  Pacing pacing = Pacing::RealTime);
    // A camera of BGRA frames: vertical bars shifted by the frame number,
    // and the frame number in the first pixel's blue, green and red bytes
    // (low, middle, high byte).
    static std::shared_ptr<SyntheticCaptureDevice> patternCamera(const QString &uniqueID, QSize size,
                                                                 double frameRate = 30,
                                                                 Pacing pacing = Pacing::RealTime);

    // A pattern camera offering the given video formats (the first is
    // active); frames come in the active format's pixel format and size.
    static std::shared_ptr<SyntheticCaptureDevice> patternCameraWithFormats(const QString &uniqueID,
                                                                            std::vector<CaptureDeviceFormat> formats,
                                                                            Pacing pacing = Pacing::RealTime);

    // A muxed device (pictures and sound through one input, as a phone
    // sends them): the pattern camera's frames and, with each frame, a sine
    // tone of the frame's length (float32, 48 kHz, two channels, amplitude 0.5).
    static std::shared_ptr<SyntheticCaptureDevice> patternPhone(const QString &uniqueID, QSize size,
                                                                double frameRate = 30, double frequency = 440,
                                                                Pacing pacing = Pacing::RealTime);

    // Makes the device visible to CaptureDevice::devices() until it is
    // unregistered (or the process ends).
    static void registerDevice(const std::shared_ptr<SyntheticCaptureDevice> &device);
    static void unregisterDevice(const QString &uniqueID);
    static std::vector<CaptureDevicePtr> registeredDevices();

    bool isSynthetic() const override { return true; }
    bool isConnected() const override { return m_connected.load(); }
    // A disconnected device refuses new sources (as one pulled out would).
    void setConnected(bool connected) { m_connected.store(connected); }
    Pacing pacing() const { return m_pacing; }

    // Scripted pacing: produces the next buffer stamped hostTime and hands
    // it to every running source; answers how many sources received it.
    int emitNext(std::uint64_t hostTime);
    // Number of buffers produced so far.
    std::uint64_t producedCount() const { return m_produced.load(); }
    // Number of sources running now.
    int runningSourceCount() const;

    std::unique_ptr<CaptureSourcePrivate> makeSource(ErrorPtr *error) const override;

    // --- used by the sources --------------------------------------------------
    void attachSink(CaptureSourceSinkPrivate *sink);
    void detachSink(CaptureSourceSinkPrivate *sink);

protected:
    enum class Kind { Tone, Pattern, Muxed };
    SyntheticCaptureDevice(Kind kind, const QString &uniqueID, const QString &name, CaptureMediaType type,
                           std::vector<CaptureDeviceFormat> formats, Pacing pacing);

private:
    SampleBufferPtr makeSampleLocked(std::uint64_t hostTime);
    SampleBufferPtr makeToneLocked(std::uint64_t hostTime);
    void emitLocked(std::uint64_t hostTime);
    void pacingLoop();
    double bufferSeconds() const;

    const Kind m_kind;
    const Pacing m_pacing;
    std::atomic<bool> m_connected {true};
    std::atomic<std::uint64_t> m_produced {0};

    // Tone and pattern settings (constant after construction).
    double m_frequency = 0;
    double m_amplitude = 0;
    int m_blockFrames = 0;

    mutable std::mutex m_sinkMutex;
    // Guarded by m_sinkMutex.
    std::vector<CaptureSourceSinkPrivate *> m_sinks;
    bool m_pacingStop = false;
    std::condition_variable m_pacingWake;
    std::thread m_pacingThread;

    // Held while a buffer is produced and handed out.
    std::mutex m_emitMutex;
    // Guarded by m_emitMutex.
    std::uint64_t m_sampleIndex = 0;
    std::uint64_t m_toneIndex = 0;
    FormatDescriptionPtr m_audioFormat;
};

// A synthetic screen: a display identifier that screen inputs accept without
// an X server, showing a fixed test picture (see SyntheticScreen::pixelAt).
struct PLAT_CAPTURE_EXPORT SyntheticScreen
{
    DisplayID displayID = 0;
    QSize pixelSize;
    double backingScaleFactor = 1.0;
    double frameRate = 30;
    SyntheticCaptureDevice::Pacing pacing = SyntheticCaptureDevice::Pacing::RealTime;

    // The picture's BGRA pixel (as 0xAARRGGBB): 8 x 8 blocks whose red is
    // the block column, green the block row, blue 0x40, opaque.
    static std::uint32_t pixelAt(int x, int y);

    static void registerScreen(const SyntheticScreen &screen);
    static void unregisterScreen(DisplayID displayID);
    static bool findScreen(DisplayID displayID, SyntheticScreen *screen);
    // Scripted screens: grabs the next frame of every running screen input
    // of the display, stamped hostTime; answers how many inputs grabbed.
    static int emitNext(DisplayID displayID, std::uint64_t hostTime);
};

} // namespace plat
