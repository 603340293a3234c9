#pragma once
// The capture object the application drives: the capture object base plus
// the recording. A recording creates a recorder (QLXAVRecording) for the
// destination, waits until every expected input has delivered its first
// frames (or a time-out; without one, no longer than the first-frames wait
// limit, then the start fails naming the silent inputs), adds one recorder
// input per track name in the
// order "screen", "camera", "applicationAudio", "microphoneAudio",
// "iOSVideo", "iOSAudio", starts it, and from then on hands it every buffer
// the application lets through the sample-buffer syphon, re-timed on the
// host clock from the recording's zero offset. Pause, resume, stop and
// cancel go to the recorder.
//
// Every buffer keeps the time its source stamped on it (host-clock ticks:
// the grab time of a picture, the capture time of sound); the recorder gets
// that time less the recording's zero offset (the moment the recording
// began), never the time it arrived. Frames the writer could not take, and
// frames missed after the recording began, reach the capture delegate as
// dropped frames; other buffers not handed on are counted by cause and
// track (lostBufferCounts) and logged at the stop. An unplugged microphone
// is told to the frame-event callback (device gone) and its track ends. The
// stop tells the recorder where the recording ends (the stop's instant on
// the recording's timeline), so its sound tracks last that long, and keeps
// what the recorder lost (recordingLostBufferCounts). Sound captured before
// the stop that its source has yet to deliver goes in first: the stop waits
// for it (kStopWaitsForSoundSeconds at most) on the configuration queue,
// looking again every few milliseconds without holding the queue; sound
// captured after the stop, like a picture grabbed after it, is left out.
//
// Threads: the writer-initialisation lock (recursive, m_initLock) guards
// only the phase and the stop deferred while the writer is set up; it is
// never held across the set-up, a recorder call or a handler (lock order:
// m_initLock, then the base's m_lock). The set-up runs on the configuration
// queue "com.quillobrantex.avf.sessionq", not on a session's delivery queue,
// so the grab goes on meanwhile: the buffers that arrive during the set-up
// are held (m_heldMutex, a leaf) and handed to the recorder in their order
// once it writes. The start is answered before the held buffers are handed
// on, and that hand-over waits for a busy input for no longer than
// kHeldPicturesCatchUpSeconds, so a stop or tear-down, which waits for the
// configuration queue, is never held up by a grab that outruns the encoder.
// Until that catch-up ends a picture the busy input cannot take at once is
// held as well (the encoder's first second is its slowest), and a stop that
// comes meanwhile follows the hand-over on the configuration queue. The base's recursive lock guards the recorder, the
// handlers and the pause and summary reads; the expectation counting runs
// on the configuration queue; buffers are routed on each session's queue;
// stop completions run on the main queue. The track-name cache has its own
// mutex (a leaf), and so do the loss counters (m_lossMutex).
#include "QLXAVFoundationExport.h"

#include "QLXAVFoundation/Source/Capture Impl/AbstractCaptureImpl.h"
#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"
#include "QLXAVFoundation/Source/Capture Impl/QLXSessionData.h"

#include <QtCore/QRectF>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

class SleepControl;

// The gate to the writer for buffers the application makes itself.
class QLXAVFOUNDATION_EXPORT BufferSyphonFeeder
{
public:
    virtual ~BufferSyphonFeeder() = default;
    virtual bool feedSampleBufferToWriter(const QString &trackName, const plat::SampleBufferPtr &buffer) = 0;
    // Sound of the track the application lost on its way to the writer
    // (`count` losses of that cause), counted with the recording's other
    // losses.
    virtual void countLostBuffers(const QString &cause, const QString &trackName, quint64 count) = 0;
};

QLXAVFOUNDATION_EXPORT extern const QString kUseMovieFileOutputForiOSRecording; // "useMovieFileOutputForiOSRecording"
QLXAVFOUNDATION_EXPORT extern const QString
    kIncludeMicAndAppAudioWhenUsingMFOForiOSRecording; // "includeMicAndAppAudioWhenUsingMOFForiOSRecording"

class QLXAVFOUNDATION_EXPORT QLXAVCaptureImpl : public AbstractCaptureImpl,
                                                public QLXSessionDataDelegate,
                                                public BufferSyphonFeeder
{
public:
    using SampleBufferSyphon = std::function<void(const QString &trackName, const plat::SampleBufferPtr &buffer,
                                                  bool *passToWriter, BufferSyphonFeeder &feeder)>;
    using FrameEventCallback = std::function<void(const QString &name, bool deviceGone, const plat::SampleBufferPtr &)>;
    using FrameProcessorErrorBlock = std::function<void(AbstractCaptureImpl &, bool, plat::ErrorPtr)>;
    using VideoSizeChangedHandler = std::function<void(const QString &trackName, QSizeF size)>;
    using WaitingForIOSFramesHandler = std::function<void(bool stillWaiting)>;

    // kPhaseSettingUp: the first frames came and the writer is being set up.
    enum Phase { kPhaseNone = 0, kPhaseWaiting = 1, kPhaseDone = 2, kPhaseSettingUp = 3 };

    // Without an expectation time-out a start still gives up when no
    // expected input delivered within this many seconds (an iOS device is
    // waited for, as its handler is told).
    static constexpr double kDefaultFirstFramesWaitLimitSeconds = 20.0;
    // Pictures held while the writer is set up, in bytes (sound is small).
    static constexpr std::size_t kMaximumHeldPictureBytes = 256u * 1024u * 1024u;
    static constexpr std::size_t kMaximumHeldBuffersPerTrack = 2048;
    // For how long after the writer first writes pictures wait for room in
    // their input: those held during the set-up, and any the input cannot
    // take at once meanwhile (held in their turn, within the bounds above).
    // Later ones the input cannot take at once are dropped and reported.
    static constexpr double kHeldPicturesCatchUpSeconds = 2.0;
    // A stop waits at most this long for the sound captured before it that
    // its sources have yet to deliver (a sound server hands a microphone's
    // sound over a buffer or more after it was captured), then completes
    // the tracks with silence.
    static constexpr double kStopWaitsForSoundSeconds = 1.0;

    // Made with its sessions and session data; not running.
    static std::shared_ptr<QLXAVCaptureImpl> create();
    ~QLXAVCaptureImpl() override;

    void start() override;
    void cleanUp() override;
    QString className() const override { return QStringLiteral("QLXAVCaptureImpl"); }

    // --- recording (expectations, writer set-up, stop, cancel) ---------------------
    using AbstractCaptureImpl::startRecordingToURL;
    bool startRecordingToURL(const QUrl &url, const QString &containerType, const QLXAVWorkHandler &handler) override;
    void stopRecordingWhenDoneCall(const QLXAVWorkHandler &handler) override;
    void cancelRecording() override;
    void resetExpectations();
    std::vector<plat::CaptureOutputPtr> expectedOutputs() const;
    bool expectationsAreIrrelevant() const;
    bool haveMetBufferExpectations();
    bool haveSeenBufferWithName(const QString &trackName);
    void unlockCameraDeviceForConfiguration();
    void addAudioAndVideoOutputsToSession();
    int assetWriterInitializationPhase() const;
    QLXAVRecordingPtr recorder() const;
    // The recorder of an iOS device recorded by its own movie-file output
    // (into "<name>-ios.m4v" beside the movie); it stays until the next such
    // start replaces it.
    QLXAVRecordingPtr iOSMovieFileOutputRecorder() const;

    // --- routing -----------------------------------------------------------------------
    void captureOutputDidOutputSampleBuffer(plat::CaptureOutput &output, const plat::SampleBufferPtr &sample,
                                            plat::CaptureConnection &connection) override;
    QString cachedTrackNameForCaptureOutput(const plat::CaptureOutput &output);
    QString trackNameForCaptureOutput(const plat::CaptureOutput &output) const;
    // The buffer with its samples multiplied by volume (the same buffer for
    // exactly 1.0, or when it carries no audio); samples are scaled in their
    // own sample format (16-bit integers are clipped).
    static plat::SampleBufferPtr adjustVolume(float volume, const plat::SampleBufferPtr &buffer);
    bool feedSampleBufferToWriter(const QString &trackName, const plat::SampleBufferPtr &buffer) override;
    // Into lostBufferCounts (any thread).
    void countLostBuffers(const QString &cause, const QString &trackName, quint64 count) override
    {
        countLoss(cause, trackName, count);
    }
    // Asked by a file output whether its recording must start at an exact
    // sample: no (the tracks are cut to one start by the writer anyway).
    bool captureOutputShouldProvideSampleAccurateRecordingStart(const plat::CaptureOutput &output) const;
    // An iOS device is recorded, through its own movie-file output.
    bool isRecordingiOSAndRecordingUsingMovieOutputRecorder() const;
    // Only drops of a running recording (after its writer was set up) reach the delegate.
    void captureOutputDidDropSampleBuffer(plat::CaptureOutput &output, const plat::SampleBufferPtr &sample,
                                          std::uint64_t hostTime, plat::CaptureConnection &connection) override;
    // Buffers the capture object did not hand to the recorder, by cause and
    // track name, since the last start ("held during set-up, bound reached",
    // "device unplugged").
    std::map<std::pair<QString, QString>, quint64> lostBufferCounts() const;
    // Every buffer of the latest recording that did not reach its movie, by
    // cause and track: lostBufferCounts() and, once the recorder's stop has
    // ended, what the recorder lost.
    std::map<std::pair<QString, QString>, quint64> recordingLostBufferCounts() const;
    // Frames reported dropped to the delegate for the current recording.
    quint64 reportedDroppedFrames() const { return m_reportedDroppedFrames.load(); }
    void setRecordingPaused(bool paused, const QLXAVRecording::CompletionHandler &handler = nullptr);
    bool recordingPaused() const override;
    plat::MediaTime totalPauseTime() const;
    plat::MediaTime timeWithTotalPauseSubtracted(const plat::MediaTime &time) const;
    QString captureSummary() const;
    QSizeF videoSizeForTrackNamed(const QString &trackName) const;
    double averageWritingVideoFrameRate() const;

    // --- overrides of the base's hooks ---------------------------------------------------
    QUrl urlForDiskSpaceChecks() const override;
    QVariantMap getWriterAudioSettings() const override;
    bool replaceNamedDevice(const QString &trackName, const plat::CaptureDevicePtr &device,
                            const QLXAVInputOutcomeHandler &handler);

    // --- session data delegate ------------------------------------------------------------
    bool qlxSessionActiveOutputWithSessionName(const QString &name, const QVariantMap &record) override;
    void qlxSessionDataVideoSizeChanged(const QString &name, QSizeF oldSize, QSizeF newSize) override;

    // --- settings -----------------------------------------------------------------------
    const QLXSessionDataPtr &sessionData() const { return m_sessionData; }
    QString requiredTrackNameToBeginWriting() const;
    void setRequiredTrackNameToBeginWriting(const QString &trackName);
    double expectationTimeout() const { return m_expectationTimeout.load(); }
    void setExpectationTimeout(double seconds) { m_expectationTimeout.store(seconds); }
    double firstFramesWaitLimit() const { return m_firstFramesWaitLimit.load(); }
    void setFirstFramesWaitLimit(double seconds) { m_firstFramesWaitLimit.store(seconds); }
    double frameTimestampMultiplier() const { return m_frameTimestampMultiplier.load(); }
    void setFrameTimestampMultiplier(double multiplier) { m_frameTimestampMultiplier.store(multiplier); }
    bool useMovieFileOutputRecorderForiOSDevice() const { return m_useMovieFileOutput.load(); }
    void setUseMovieFileOutputRecorderForiOSDevice(bool use) { m_useMovieFileOutput.store(use); }
    bool isRecordingFromiOSDeviceUsingMovieFileOutputRecorder() const;
    bool recordIOSAudio() const { return m_recordIOSAudio.load(); }
    void setRecordIOSAudio(bool record) { m_recordIOSAudio.store(record); }
    // The frames a second the iOS device is expected to deliver (0: not
    // known): its writer input is told, so the encoder spaces its key frames
    // by it.
    std::uint64_t expectediOSCaptureFrameRateHint() const { return m_expectediOSCaptureFrameRateHint.load(); }
    void setExpectediOSCaptureFrameRateHint(std::uint64_t framesPerSecond)
    {
        m_expectediOSCaptureFrameRateHint.store(framesPerSecond);
    }
    float applicationAudioVolume() const { return m_applicationAudioVolume.load(); }
    void setApplicationAudioVolume(float volume) { m_applicationAudioVolume.store(volume); }
    float microphoneAudioVolume() const { return m_microphoneAudioVolume.load(); }
    void setMicrophoneAudioVolume(float volume) { m_microphoneAudioVolume.store(volume); }
    QRectF screenCleanAperture() const;
    void setScreenCleanAperture(const QRectF &aperture);
    void setMicrophoneAdditionalCompressionParameters(const QVariantMap &parameters);
    void setAppAudioAdditionalCompressionParameters(const QVariantMap &parameters);
    int expectedColourTypeForCamera() const { return m_expectedColourTypeForCamera.load(); }
    bool haveSeenFirstFramesForExpectedActiveOutputs() const { return m_haveSeenFirstFrames.load(); }
    bool letSamplesThroughToMovieWriter() const { return m_letSamplesThrough.load(); }
    plat::MediaTime assetWriterSetupHostTime() const;
    // True from a start until its stop, cancel or failure lets the machine sleep again.
    bool isPreventingSleep() const;
    void setOutputVideoSizeInPixels(QSizeF size);
    QSizeF outputVideoSizeInPixels() const;
    void setScreenScaling(double scaling) { m_screenScaling.store(scaling); }
    void setJpegQuality(float quality) { m_jpegQuality.store(quality); }
    void setVideoSessionPresetKey(const QString &key);
    void setAudioSessionPresetKey(const QString &key);

    void setSampleBufferSyphon(SampleBufferSyphon syphon);
    void setFrameEventCallback(FrameEventCallback callback);
    void setFrameProcessorErrorBlock(FrameProcessorErrorBlock block);
    void setVideoSizeChangedHandler(VideoSizeChangedHandler handler);
    void setWaitingForIOSFramesHandler(WaitingForIOSFramesHandler handler);

    // The user defaults this class registers.
    static void registerDefaults();
    bool useMovieFileOutputForiOSRecording() const;
    bool includeMicAndAppAudioWhenUsingMOFForiOSRecording() const;

protected:
    QLXAVCaptureImpl();

private:
    std::weak_ptr<QLXAVCaptureImpl> weakCaptureImpl();
    // Moves a waiting start to the set-up (on the configuration queue);
    // false when no start waits.
    bool beginAssetWriterSetup();
    void setupAssetWriterRecorder();
    bool setupAssetWriterRecorderInputs(plat::ErrorPtr *error);
    // hostTime: the buffer's own capture time on the host clock.
    void sendBufferToWriter(const plat::SampleBufferPtr &buffer, const QString &trackName,
                            const plat::MediaTime &hostTime);
    void writeBufferToRecorder(const plat::SampleBufferPtr &buffer, const QString &name,
                               const plat::MediaTime &hostTime);
    // True when the buffer was held for a writer still being set up.
    bool holdBufferDuringSetup(const plat::SampleBufferPtr &buffer, const QString &name,
                               const plat::MediaTime &hostTime);
    void releaseHeldBuffers();
    // Holds a picture its busy input cannot take at once while the catch-up
    // lasts, starting the hand-over if none runs; false when it is not held.
    bool holdPictureForBusyInput(const plat::SampleBufferPtr &buffer, const QString &name,
                                 const plat::MediaTime &hostTime);
    // Whether a picture grabbed (or sound captured) at hostTime came after the
    // stop was asked for.
    bool grabbedAfterStopRequest(const plat::MediaTime &hostTime) const;
    struct HeldBuffer
    {
        plat::SampleBufferPtr buffer;
        QString name;
        plat::MediaTime hostTime;
    };
    // Ends the hold; what was held is returned (released outside the lock).
    std::deque<HeldBuffer> discardHeldBuffers();
    void countLoss(const QString &cause, const QString &trackName, quint64 count = 1);
    void reportDroppedFrame(const QString &trackName);
    void recordActiveOutputTimestamp(const plat::MediaTime &hostTime, const QString &name,
                                     const plat::SampleBufferPtr &buffer);
    // The microphone of the recording is gone: the application is told once.
    bool noticeUnpluggedDevice(const QString &name);
    void sendStopMessageToWriter(const QLXAVWorkHandler &handler);
    // On the configuration queue: sends the stop once every sound track has
    // delivered its sound up to the stop, or giveUpAt has passed, looking
    // again every few milliseconds without holding the queue meanwhile.
    void sendStopOnceSoundIsIn(const QLXAVWorkHandler &handler, std::chrono::steady_clock::time_point giveUpAt);
    // Queues that on the configuration queue after delaySeconds (0: at once).
    void queueStopOnceSoundIsIn(const QLXAVWorkHandler &handler, std::chrono::steady_clock::time_point giveUpAt,
                                double delaySeconds);
    // Whether a recorded sound track has yet to deliver sound captured
    // before the stop (false before a stop, while paused, and for an
    // unplugged microphone).
    bool soundStillToCome() const;
    // Notes where a sound track's delivered sound ends (on the host clock).
    void noteSoundHeard(const QString &name, const plat::SampleBufferPtr &buffer, const plat::MediaTime &hostTime);
    // Makes the iOS device's movie-file-output recorder for a start to url;
    // false and *error when it cannot be made.
    bool makeiOSMovieFileOutputRecorder(const QUrl &url, plat::ErrorPtr *error);
    // Starts the writers of a set-up: the iOS movie-file output (and the
    // recorder beside it when the microphone and application sound go with
    // it and it has inputs), or the recorder.
    bool startWriters(const QLXAVRecordingPtr &recorder, bool recorderHasInputs, plat::ErrorPtr *error);
    // The recorder whose pause state counts: the iOS device's movie-file
    // output when it records the device, else the recorder.
    QLXAVRecordingPtr pausingRecorder() const;
    void failStartAfterTimeout(const QString &requiredTrack);
    void releaseSleepPrevention();
    // The handler of a start still waiting for its first frames, taken so
    // that the start can be answered; null when no start is waiting.
    QLXAVWorkHandler takeWaitingStartHandler();

    const QLXSessionDataPtr m_sessionData;

    mutable std::recursive_mutex m_initLock;
    // Guarded by m_initLock.
    int m_phase = kPhaseNone;
    bool m_stopDeferred = false; // a stop came during the set-up
    QLXAVWorkHandler m_deferredStopHandler;

    mutable std::mutex m_heldMutex;
    // Guarded by m_heldMutex.
    bool m_holdBuffers = false;
    // Until then a picture its input cannot take at once is held too (the
    // encoder's first second is its slowest); set when the writer writes.
    std::chrono::steady_clock::time_point m_catchUpEnd {};
    // When the stop was asked for (invalid before): pictures grabbed later
    // are no part of the recording, neither written nor missed.
    plat::MediaTime m_stopRequestedAt = plat::MediaTime::invalid();
    // Where the sound each recorded sound track delivered ends, on the host
    // clock (a track that delivered nothing yet has no entry).
    std::map<QString, plat::MediaTime> m_soundHeardUntil;
    std::deque<HeldBuffer> m_heldBuffers;
    std::size_t m_heldPictureBytes = 0;
    std::map<QString, std::size_t> m_heldPerTrack;

    mutable std::mutex m_lossMutex;
    std::map<std::pair<QString, QString>, quint64> m_lostBuffers; // guarded by m_lossMutex
    std::atomic<quint64> m_reportedDroppedFrames {0};
    std::atomic<bool> m_unplugReported {false};

    // Guarded by the base's m_lock.
    QString m_requiredTrackName;
    QLXAVRecordingPtr m_recorder;
    QLXAVRecordingPtr m_iOSMovieFileOutputRecorder;
    bool m_recorderStartedBesideiOS = false; // the recorder writes beside the iOS movie-file output
    QLXAVWorkHandler m_completionHandler;
    plat::MediaTime m_assetWriterSetupHostTime;
    plat::MediaTime m_writtenZero; // the session data's zero offset, once it is set
    std::shared_ptr<SleepControl> m_sleepPrevention;
    QRectF m_screenCleanAperture;
    QSizeF m_outputVideoSizeInPixels;
    QVariantMap m_microphoneCompression;
    QVariantMap m_appAudioCompression;
    QString m_videoPreset = QStringLiteral("jpeg");
    QString m_audioPreset = QStringLiteral("kAudioCodecHigh");
    SampleBufferSyphon m_syphon;
    FrameEventCallback m_frameEventCallback;
    FrameProcessorErrorBlock m_frameProcessorErrorBlock;
    VideoSizeChangedHandler m_videoSizeChangedHandler;
    WaitingForIOSFramesHandler m_waitingForIOSFramesHandler;

    std::atomic<double> m_expectationTimeout {0.0};
    std::atomic<double> m_firstFramesWaitLimit {kDefaultFirstFramesWaitLimitSeconds};
    std::atomic<double> m_frameTimestampMultiplier {1.0};
    std::atomic<bool> m_useMovieFileOutput {true};
    std::atomic<bool> m_recordIOSAudio {true};
    std::atomic<std::uint64_t> m_expectediOSCaptureFrameRateHint {0};
    std::atomic<float> m_applicationAudioVolume {1.0f};
    std::atomic<float> m_microphoneAudioVolume {1.0f};
    std::atomic<int> m_expectedColourTypeForCamera {0};
    std::atomic<bool> m_haveSeenFirstFrames {false};
    std::atomic<bool> m_letSamplesThrough {false};
    std::atomic<std::uint64_t> m_startedWaitingForExpectations {0};
    std::atomic<std::uint64_t> m_expectationGeneration {0};
    std::atomic<double> m_screenScaling {1.0};
    std::atomic<float> m_jpegQuality {0.9f};

    std::mutex m_cacheMutex;
    // Guarded by m_cacheMutex: outputs by address, held weakly.
    std::map<const plat::CaptureOutput *, std::pair<std::weak_ptr<const plat::CaptureOutput>, QString>>
        m_trackNameCache;
    // What the latest recording's recorder lost, kept at its stop.
    std::map<std::pair<QString, QString>, quint64> m_recorderLostBuffers; // guarded by m_lossMutex
};
