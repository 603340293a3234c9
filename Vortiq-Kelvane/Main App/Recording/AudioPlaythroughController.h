#pragma once
// The microphone graph: the audio engine through which the microphone (or
// any other input device) passes on its way to the movie. The same sound is
// played to the preview output device, so the user hears it, and handed,
// after channel mapping and the three effects, to an encoding tap from which
// the recorded microphone track is made. The recording controller makes one
// for the whole run, feeds it the captured microphone buffers
// (enqueueBuffer) and configures it from the preset.
//
//   input queue → varispeed → "Encoding" mixer → dynamics → compressor →
//   graphic equaliser ─┬→ "Preview" mixer → output node (preview device)
//                      └→ encoding tap
//
// The "Encoding" mixer maps the input device's channels onto the encoding
// layout (the recorded channels); the "Preview" mixer maps the encoding
// layout onto the preview device's channels. Sound is 32-bit float PCM at
// the engine's rate throughout; the movie writer encodes it later.
//
// Format changes (input device, mappings, rate, preview device) reach the
// engine as live updates; a running graph is then stopped and started once
// more, since after a live update it would no longer pull its input queue.
//
// The encoding tap: the graphic equaliser's render notification runs on the
// audio render thread and only copies each rendered block into a
// preallocated ring (no lock, no allocation, no log there). The tap block
// given to setEncodingTap() is called for every block, in order, on the
// serial queue "com.qlx.kelvane.encodingtap", with the render flags of a
// finished render (kAudioUnitRenderAction_PostRender), the block's sample
// time in the time stamp, bus 0, its frame count and its buffer list (in
// encodingFormat(); valid during the call only). The time stamp's host time
// is the presentation time, in nanoseconds of the enqueued buffers' clock
// (the host clock for captured sound), of the captured sound the block's
// first frame carries; 0 until a block carried captured sound. Blocks
// follow each other on that time; where the engine dropped captured sound
// (a render cycle came late and the input queue primed again) or played
// silence while waiting for it, the next block's time jumps by as much, so
// later sound keeps its time and is never moved earlier. Each render that failed is
// reported with PostRender | PostRenderError, no frames and no list. A
// block that finds the ring full (the tap fell a whole ring behind) is
// dropped and counted (droppedEncodingBlocks()); the tap's queue logs the
// loss once per run of dropped blocks, and the total when the tap is removed
// or replaced. The ring's slots hold the largest block the equaliser renders
// (its maximum frames per slice, at least kEncodingTapFramesPerBlock).
//
// Threads:
// - configuration (devices, mappings, volumes, effects, tap, start, stop)
//   on the main thread;
// - enqueueBuffer on the capture session's queue (the engine's own lock);
//   while a tap is installed and the output stops asking for sound long
//   enough that the input queue nears its end, it first renders the
//   recording branch itself, lock-free, until the queue's backlog is a
//   quarter of the queue lower, so the microphone's sound still reaches the tap, in
//   order and at its own times (the output's cycle and it take turns
//   through the equaliser's render gate, never waiting for each other);
//   sound the queue loses all the same is counted by cause
//   (kLossInputQueueBehind, kLossInputBlockTooLong) and the recording
//   controller counts it with the recording's losses;
// - the render thread pulls the graph and fills the tap's ring, lock-free;
// - the tap block on "com.qlx.kelvane.encodingtap". Removing or replacing
//   the tap (setEncodingTap) waits until a tap call in progress has ended,
//   so it must not be called from inside the tap block, and the tap block
//   must not wait for the thread that removes it (the main thread);
// - the nominal-sample-rate listener on the device model's notification
//   queue.
// m_configMutex guards the tap state and the input device; it is a leaf,
// never held across an engine call or a wait.
#include "VortiqKelvaneAppExport.h"

#include "QLXSharedModern/Audio/Nodes/QLXAudioEngineNode.h"

#include "Platform/Audio/Util/AudioPlaneStorage.h"
#include "Platform/Audio/Util/AudioStreamFormat.h"
#include "Platform/Capture/CaptureOutput.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AudioDevice;
class DOTGraph;
class QLXAudioChannelLayout;
class QLXAudioEffectCompressor;
class QLXAudioEffectDynamics;
class QLXAudioEffectGraphicEQ;
class QLXAudioEngine;
class QLXAudioFormat;
class QLXAudioMatrixMixerNode;
class QLXAudioStreamBasicDescription;
class QWidget;

namespace plat {
class DispatchQueue;
}

class VORTIQKELVANEAPP_EXPORT AudioPlaythroughController
    : public plat::CaptureOutputDelegate,
      public std::enable_shared_from_this<AudioPlaythroughController>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    // node, render flags, time stamp, bus, frames, buffer list (see above).
    using EncodingTap = QLXAudioEngineNode::AudioTap;

    // The code of "Preview device %@ is not alive." and of the recording
    // controller's "Preview device %@ is dead. …".
    static constexpr qint64 kDeadPreviewDeviceErrorCode = -12345;
    // The tap's ring: blocks of at least this many frames (the equaliser's
    // maximum frames per slice when larger), this many blocks.
    static constexpr quint32 kEncodingTapFramesPerBlock = 4096;
    static constexpr quint32 kEncodingTapBlocks = 64;
    static const QString kEncodingTapQueueLabel; // "com.qlx.kelvane.encodingtap"
    // Causes of captured sound the graph lost before its tap (the recording
    // controller counts them with the recording's losses): the input
    // queue's reader fell a whole queue behind and skipped to the newest
    // sound; a block longer than the queue kept only its newest frames.
    static const QString kLossInputQueueBehind; // "microphone graph's queue not read in time"
    static const QString kLossInputBlockTooLong; // "block longer than the microphone graph's queue"

    // Builds the graph for the preview device; null with the error of the
    // step that failed.
    static std::shared_ptr<AudioPlaythroughController> playthroughWithPreviewDevice(
        const std::shared_ptr<AudioDevice> &previewDevice, plat::ErrorPtr *error = nullptr);
    explicit AudioPlaythroughController(ConstructionKey);
    ~AudioPlaythroughController() override;
    AudioPlaythroughController(const AudioPlaythroughController &) = delete;
    AudioPlaythroughController &operator=(const AudioPlaythroughController &) = delete;

    // --- state ---------------------------------------------------------------------
    // True between a successful start and a successful stop.
    bool isPlaythroughRunning() const { return m_isPlaythroughRunning.load(); }
    // The device whose sound is enqueued (held weakly).
    std::shared_ptr<AudioDevice> inputDevice() const;
    // Only stores the reference; setInputDevice(device, error) changes the graph.
    void setInputDevice(const std::shared_ptr<AudioDevice> &device);

    const std::shared_ptr<QLXAudioEngine> &engine() const { return m_engine; }
    const std::shared_ptr<QLXAudioMatrixMixerNode> &encodingMixer() const { return m_encodingMixer; }
    const std::shared_ptr<QLXAudioEffectDynamics> &dynamics() const { return m_dynamics; }
    const std::shared_ptr<QLXAudioEffectCompressor> &compressor() const { return m_compressor; }
    const std::shared_ptr<QLXAudioEffectGraphicEQ> &graphicEQ() const { return m_graphicEQ; }
    const std::shared_ptr<QLXAudioMatrixMixerNode> &previewMixer() const { return m_previewMixer; }

    // Shown in the graph picture: the description of the last enqueued buffer.
    QString lastEnqueuedBufferDescription() const;
    void setLastEnqueuedBufferDescription(const QString &description);

    // The engine's output device.
    std::shared_ptr<AudioDevice> previewDevice() const;
    // The output unit's volume (0 to 1): monitoring only, the recorded sound
    // does not change.
    float previewVolume() const;
    void setPreviewVolume(float volume);
    // The encoding mixer's output format: non-interleaved float, one channel
    // per channel of the encoding layout, at the engine's rate; null when it
    // cannot be read.
    std::shared_ptr<QLXAudioStreamBasicDescription> encodingFormat() const;

    // --- running -------------------------------------------------------------------
    // True at once when already running.
    bool startPlaythrough(plat::ErrorPtr *error = nullptr);
    bool stopPlaythrough(plat::ErrorPtr *error = nullptr);

    // --- devices, mappings, volumes, format ------------------------------------------
    bool setInputDevice(const std::shared_ptr<AudioDevice> &device, plat::ErrorPtr *error);
    bool setPreviewDevice(const std::shared_ptr<AudioDevice> &device, plat::ErrorPtr *error = nullptr);
    // The encoding mixer maps the input layout onto the encoding layout, the
    // preview mixer the encoding layout onto the preview device's channels.
    bool setEncoderAndPreviewMappingsUsing(const QLXAudioChannelLayout &inputLayout,
                                           const QLXAudioChannelLayout &encodingLayout,
                                           plat::ErrorPtr *error = nullptr);
    // Volume (0 to 1) of one input channel in the recorded sound.
    bool setEncodingVolume(float volume, quint32 inputDeviceChannel, plat::ErrorPtr *error = nullptr);
    // Sets the engine's rate; the format itself does not change the graph.
    bool setEncodingFormat(const QLXAudioFormat *format, double sampleRate, plat::ErrorPtr *error = nullptr);
    void recomputeEngineLatency();

    // --- effects -----------------------------------------------------------------------
    bool setEnableDynamics(bool enable, plat::ErrorPtr *error = nullptr);
    bool setEnableCompressor(bool enable, plat::ErrorPtr *error = nullptr);
    bool setEnableGraphicEQ(bool enable, plat::ErrorPtr *error = nullptr);
    bool setDynamicsSettings(const QVariantMap &settings, plat::ErrorPtr *error = nullptr);
    bool setCompressorSettings(const QVariantMap &settings, plat::ErrorPtr *error = nullptr);
    bool setGraphicEQSettings(const QVariantMap &settings, plat::ErrorPtr *error = nullptr);
    std::optional<QVariantMap> dynamicsSettings(plat::ErrorPtr *error = nullptr);
    std::optional<QVariantMap> compressorSettings(plat::ErrorPtr *error = nullptr);
    std::optional<QVariantMap> graphicEQSettings(plat::ErrorPtr *error = nullptr);
    // A new editor owned by the caller, or null with the error.
    QWidget *dynamicsView(plat::ErrorPtr *error = nullptr);
    QWidget *compressorView(plat::ErrorPtr *error = nullptr);
    QWidget *graphicEQView(plat::ErrorPtr *error = nullptr);

    // --- input and tap -------------------------------------------------------------------
    // Into the engine's queue (capture session's queue).
    bool enqueueBuffer(const plat::SampleBufferPtr &buffer, plat::ErrorPtr *error = nullptr);
    // The capture delegate entry: enqueues, logging a failure.
    void captureOutputDidOutputSampleBuffer(plat::CaptureOutput &output, const plat::SampleBufferPtr &sample,
                                            plat::CaptureConnection &connection) override;
    // Installs the tap block (see above); an empty one removes it.
    bool setEncodingTap(EncodingTap tap, plat::ErrorPtr *error = nullptr);
    bool hasEncodingTap() const;
    std::uint64_t droppedEncodingBlocks() const;

    // --- diagnostics ---------------------------------------------------------------------
    std::shared_ptr<DOTGraph> dotGraphForAudio(plat::ErrorPtr *error = nullptr);
    void logAllNodeFormats();

private:
    struct TapHandoff;
    struct TapLoss;

    bool buildGraph(const std::shared_ptr<AudioDevice> &previewDevice, plat::ErrorPtr *error);
    void restartAfterLiveChange(bool wasRunning);
    bool updateEngineInputFormat(const std::shared_ptr<AudioDevice> &device, plat::ErrorPtr *error);
    // A new hand-off when the tap is installed and the encoding format
    // changed (main thread).
    void refreshTapHandoff();
    void publishHandoff(std::unique_ptr<TapHandoff> handoff);
    // Render thread.
    void renderTap(plat::UnitRenderFlags *flags, quint32 frames, plat::AudioPlaneList *data);
    // Capture thread, before a store of `arriving` frames: when the output
    // stopped asking for sound long enough that the input queue would near
    // its end (three quarters of it held), renders the recording branch
    // (the equaliser and its tap) from here until the queue, with those
    // frames, holds a quarter of itself less.
    void renderWhileTheOutputStalls(quint64 arriving);
    // Logs what a stopped hand-off lost, if anything (the retiring thread).
    static void reportLossAtRetirement(TapHandoff &handoff);

    std::atomic<bool> m_isPlaythroughRunning {false};
    std::shared_ptr<QLXAudioEngine> m_engine;
    std::shared_ptr<QLXAudioMatrixMixerNode> m_encodingMixer;
    std::shared_ptr<QLXAudioEffectDynamics> m_dynamics;
    std::shared_ptr<QLXAudioEffectCompressor> m_compressor;
    std::shared_ptr<QLXAudioEffectGraphicEQ> m_graphicEQ;
    std::shared_ptr<QLXAudioMatrixMixerNode> m_previewMixer;

    mutable std::mutex m_configMutex; // a leaf: the fields below it
    std::weak_ptr<AudioDevice> m_inputDevice;
    std::weak_ptr<AudioDevice> m_listenedDevice; // the device carrying our 'nsrt' listener
    QString m_lastEnqueuedBufferDescription;
    EncodingTap m_tap; // read by the hand-off queue
    std::shared_ptr<plat::DispatchQueue> m_tapQueue;

    // The render thread's view of the hand-off: published through an atomic
    // pointer; the render tap counts itself in m_renderTapsInFlight, so a
    // retired hand-off is freed once no render tap can still hold it.
    std::unique_ptr<TapHandoff> m_handoff; // main thread
    std::atomic<TapHandoff *> m_renderHandoff {nullptr};
    std::atomic<int> m_renderTapsInFlight {0};
    std::atomic<bool> m_renderFailed {false};
    std::atomic<std::uint64_t> m_droppedBlocks {0};
    // The rate of the enqueued buffers' times (the input queue's frames).
    std::atomic<double> m_enqueuedRate {0};
    qint64 m_tapSoundEnd = -1; // render thread: the sound end the last tapped block saw
    // The capture thread's renders of the recording branch: one at a time
    // (the flag), into planes of the equaliser's output format.
    std::atomic<bool> m_inputSideRendering {false};
    plat::AudioStreamFormat m_inputSideFormat; // m_inputSideRendering
    plat::AudioPlaneStorage m_inputSidePlanes; // m_inputSideRendering
};

// Display texts of bit rates and sample rates.
namespace AudioFormatting {
// "%d kbps" of value / 1000 (integer division); "n/a" for 0.
VORTIQKELVANEAPP_EXPORT QString asKbps(qint64 value);
// "%0.1f kHz" of value / 1000.0.
VORTIQKELVANEAPP_EXPORT QString asKhz(qint64 value);
} // namespace AudioFormatting
