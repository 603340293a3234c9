#pragma once
// Writes one movie: named inputs (one track per track name), captured or
// rendered buffers re-timed onto the movie's clock (first video frame of
// each track at zero, pauses removed, the frame-timestamp multiplier
// applied), audio held back while its input is busy, optional silence
// padding, pause, stop with an outcome, and cancel. At the stop every sound
// track of a captured device is completed with silence up to the
// recording's end (setRecordingEnd): a source that gave no sound for a while
// (a sound server that suspended it, nothing playing) leaves silence there,
// not a short or missing track. A track whose device went ends where its
// sound did.
//
// Every buffer that does not reach the writer is counted by cause and track
// (lostBufferCounts) and the counts are logged at the stop; audio keeps the
// time it was given (less pauses), so later sound is never moved.
//
// Threads: the writer, the inputs, the audio queue, the statistics and the
// state flags are owned by the serial queue "com.quillobrantex.qlxavf.assetWriter"
// (start, appends, input registration, cancel and clean-up run on it
// synchronously; pause and stop asynchronously). m_lock (a leaf lock, never
// held across a call out) guards the paused flag, the pause times, the
// buffer counters and the pending stop completions; the flags the caller's
// thread reads before queueing an append are atomics. Owners keep the
// recorder in a std::shared_ptr: queued pause and stop steps hold it alive.
#include "QLXAVFoundationExport.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecorderSessionTiming.h"
#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/AssetWriterInput.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/PixelBuffer.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QDateTime>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AudioDevice;
class MovingAverageOverTime;
class Serializer;

namespace plat::audio {
struct ChannelLayout;
}

// The track names and the video inputs' parameter keys are in QLXAVRecording.h.
// In an audio input's additional parameters: true means they are the complete output settings.
QLXAVFOUNDATION_EXPORT extern const QString kAudioSettingLayoutFullySpecified;
// User defaults (registered true and false).
QLXAVFOUNDATION_EXPORT extern const QString kWriterBuffersAudioIfRequired; // "writerBuffersAudioIfRequired"
QLXAVFOUNDATION_EXPORT extern const QString kWriterInsertsPaddingIfRequired; // "writerInsertsPaddingIfRequired"

class QLXAVFOUNDATION_EXPORT QLXAVAssetWriterRecorder : public QLXAVRecording,
                                                        public std::enable_shared_from_this<QLXAVAssetWriterRecorder>
{
public:
    // Errors of the recorder: domain "QLXAVAssetWriterRecorder".
    static const QString kErrorDomain;
    // Buffers refused because the recorder is stopped, paused, the input
    // went away or the frame is out of order: expected, not worth reporting.
    static constexpr qint64 kBufferRefusedCode = kRecorderStoppedOrPausedCode;
    // Exception name of an impossible construction.
    static const QString kExceptionName; // "QLXAVAssetWriter"
    // Audio buffers held back per track while an input is busy.
    static constexpr std::size_t kMaximumQueuedAudioBuffers = 512;
    // Causes of lost buffers (lostBufferCounts).
    static const QString kLossAudioQueueFull; // "audio queue full"
    static const QString kLossAudioNotBuffered; // "input busy, audio buffering off"
    static const QString kLossVideoInputBusy; // "input busy"
    static const QString kLossSilenceNotWritten; // "padding silence not written"
    static const QString kLossQueuedAtStop; // "queued audio not written at stop"

    enum ColourType : int { kColourTypeNone = 1, kColourTypeITU709 = 4 };

    // Throws plat::Exception named kExceptionName when the location cannot
    // be written (an existing file is never removed) or the writer cannot be
    // made. containerType: plat::kFileTypeQuickTimeMovie or plat::kFileTypeMPEG4.
    QLXAVAssetWriterRecorder(const QString &url, bool optimizeForNetwork, const QString &containerType);
    QLXAVAssetWriterRecorder(const QString &url, const QString &containerType);
    explicit QLXAVAssetWriterRecorder(const QString &url);
    ~QLXAVAssetWriterRecorder() override;
    QLXAVAssetWriterRecorder(const QLXAVAssetWriterRecorder &) = delete;
    QLXAVAssetWriterRecorder &operator=(const QLXAVAssetWriterRecorder &) = delete;

    // --- inputs -------------------------------------------------------------
    bool addVideoInput(const QSizeF &size, const QSizeF &naturalSize, const QString &name, double scale,
                       const QString &scalingMode, const QVariantMap &additionalParameters, bool expectsRealtimeData,
                       int colourType, plat::ErrorPtr *error = nullptr) override;
    bool addVideoInput(const QSizeF &size, const QString &name, double scale, const QString &scalingMode,
                       const QVariantMap &additionalParameters, bool expectsRealtimeData, int colourType,
                       plat::ErrorPtr *error = nullptr);
    bool addVideoInput(const QSizeF &size, const QString &name, double scale, const QVariantMap &additionalParameters,
                       plat::ErrorPtr *error = nullptr);
    bool addVideoInput(const QSizeF &size, const QString &name, double scale, plat::ErrorPtr *error = nullptr);
    bool addiOSVideoInput(const QSizeF &size, const QString &name, double scale,
                          const QVariantMap &additionalParameters, plat::ErrorPtr *error = nullptr) override;
    bool addiOSVideoAndAudioInput(const QSizeF &size, const QString &videoName, const QString &audioName,
                                  double videoScale, const QVariantMap &videoCompressionParameters,
                                  plat::ErrorPtr *error = nullptr);
    bool addPixelBufferVideoInput(const QSizeF &size, const QString &name, const QVariantMap &additionalParameters,
                                  bool expectsRealtimeData, int colourType, plat::ErrorPtr *error = nullptr);
    bool addAudioInput(const std::shared_ptr<AudioDevice> &device, const QString &name,
                       const QVariantMap &additionalCompressionParameters, plat::ErrorPtr *error = nullptr) override;
    bool addAudioInput(const std::shared_ptr<AudioDevice> &device, const QString &name,
                       plat::ErrorPtr *error = nullptr);
    bool addiOSAudioInputWithName(const QString &name, const QVariantMap &additionalCompressionParameters,
                                  plat::ErrorPtr *error = nullptr) override;

    // --- output settings ------------------------------------------------------
    static QVariantMap audioSettingsForPreset(const QString &preset);
    QVariantMap audioSettingsForDevice(const std::shared_ptr<AudioDevice> &device) const;
    static quint32 audioFormatForAVFPresetString(const QString &preset);
    QVariantMap videoSettingsForSize(const QSizeF &size, const QString &scalingMode,
                                     const QVariantMap &compressionProperties, int colourTypeTag) const;
    QVariantMap videoSettingsForSize(const QSizeF &size, const QString &scalingMode,
                                     const QVariantMap &compressionProperties,
                                     const QVariantMap &colourAttachments) const;
    // Empty when nothing applies.
    QVariantMap createVideoCompressionPropertiesFromAdditionalParams(const QVariantMap &additionalParameters) const;
    // Size in bytes of a new layout handed out through outLayout (free() it); 0 when there is none.
    quint64 createAudioLayout(const std::shared_ptr<AudioDevice> &device, plat::audio::ChannelLayout **outLayout,
                              plat::ErrorPtr *error = nullptr) const;
    static quint64 createDefaultAudioLayout(plat::audio::ChannelLayout **outLayout, quint32 audioFormat,
                                            quint32 numberOfChannels, plat::ErrorPtr *error = nullptr);

    // --- running --------------------------------------------------------------
    bool startRecordingWithSessionStartTime(const plat::MediaTime &sessionStartTime,
                                            plat::ErrorPtr *error = nullptr) override;
    // True when the buffer was written or queued; a video frame the busy
    // input could not take fails with kFrameDroppedCode (and is counted).
    bool recordSampleBuffer(const plat::SampleBufferPtr &buffer, const QString &inputName,
                            plat::ErrorPtr *error = nullptr) override;
    bool recordPixelBuffer(const plat::PixelBufferPtr &pixelBuffer, const QString &inputName,
                           const plat::MediaTime &presentationTime, plat::ErrorPtr *error = nullptr);
    bool readyOnInputNamed(const QString &name) const;
    // Waits (sleeping between looks) until the input is ready or the time is up.
    bool waitForInputToBeReady(const QString &name, float seconds) const override;
    QVariantMap sampleStatistics() const override;
    qint64 frameCountForTrack(const QString &trackName) const;
    plat::MediaTime lastPresentationTimeForTrack(const QString &trackName) const;
    QString firstFrameFormatForTrack(const QString &trackName) const;
    plat::MediaTime timeWithTotalPauseSubtracted(const plat::MediaTime &time) const override;
    plat::AssetWriterInputPtr lookupInputWithName(const QString &name) const;
    // Pixel buffers are appended through the video input itself.
    plat::AssetWriterInputPtr lookupPixelBufferAdaptorForInputWithName(const QString &name) const;
    void checkStateOfAllInputs() const;

    // --- pause, stop, cancel ----------------------------------------------------
    void setRecordingPaused(bool paused, CompletionHandler handler) override;
    void setRecordingPaused(bool paused);
    bool recordingPaused() const override;
    void stopRecordingWhenDoneCall(StopCompletion completion) override;
    void cancelRecording() override;
    void cleanupWriterAndInputMaps();
    void cleanupWriter();
    void cleanUp() override;

    // --- state --------------------------------------------------------------------
    QString url() const override { return m_url; }
    bool readyForMedia() const override { return m_readyForMedia.load(); }
    bool isStopping() const override { return m_isStopping.load(); }
    bool isWriting() const { return m_isWriting.load(); }
    bool optimizeForNetwork() const { return m_optimizeForNetwork; }
    plat::AssetWriterPtr movieWriter() const;
    int writerStatus() const;
    QString stringForWriterStatus(int status) const;
    QString description() const;
    quint64 numberOfBuffersWritten() const;
    quint64 numberOfVideoBuffersWritten() const;
    quint64 numberOfAudioBuffersWritten() const;
    plat::MediaTime totalPauseTime() const override;
    plat::MediaTime pauseStartedAtHostTime() const;
    double averageVideoFrameRate() const override;
    int stopRecordingWhenDoneCallCount() const;
    // Buffers that did not reach the writer since the start, by cause and track.
    std::map<std::pair<QString, QString>, quint64> lostBufferCounts() const override;
    void setRecordingEnd(const plat::MediaTime &timelineEnd, const plat::MediaTime &hostTime,
                         const QStringList &ended) override;

    QString videoPreset() const;
    void setVideoPreset(const QString &codec) override;
    QString audioPreset() const;
    void setAudioPreset(const QString &preset) override;
    double overallScale() const;
    void setOverallScale(double scale);
    double frameTimestampMultiplier() const;
    void setFrameTimestampMultiplier(double multiplier) override;
    std::shared_ptr<QLXAVRecorderSessionTiming> sessionData() const;
    void setSessionData(std::shared_ptr<QLXAVRecorderSessionTiming> sessionData) override;

    // Debug switches (off after construction).
    void setSimulateUnableToWriteAudio(bool on) { m_simulateUnableToWriteAudio = on; }
    void setSimulateUnableToWriteAudioPercentageFailure(double share) { m_simulateFailureShare = share; }
    void setSimulateAudioGapsByNotWritingSectionsOfAudio(bool on) { m_simulateAudioGaps = on; }
    void setSimulateAudioGapsByNotWritingSectionsOfAudioGapSize(const plat::MediaTime &gap)
    {
        m_simulatedGapSize = gap;
    }

    // The services the capture object makes its recorders through (no
    // movie-file output recorder); installed when the library is loaded.
    static QLXAVRecorderServices recorderServices();

    static bool writerBuffersAudioIfRequired();
    static bool writerInsertsPaddingIfRequired();
    // Registers the two user defaults (done once by the constructor).
    static void registerDefaults();

    // Calls block once per element, in order; nothing for an empty block.
    template <typename Collection, typename Block>
    static void executeBlockOn(const Collection &collection, const Block &block)
    {
        if (!block)
            return;
        for (const auto &element : collection)
            block(element);
    }

private:
    struct InputDescriptor
    {
        QString type; // "video", "audio" or "iosAudio"
        QString name;
        QSizeF size;
        QSizeF naturalSize;
        double scale = 1.0;
        bool hasScale = false;
        QString scalingMode;
        bool realtime = true;
        int colourTypeTag = 1;
        std::shared_ptr<AudioDevice> audioDevice;
        plat::AssetWriterInputPtr avInput;
        // The sound a device's input is fed with (its silence, when the
        // source gave none).
        plat::FormatDescriptionPtr soundFormat;
    };
    struct TrackStatistics
    {
        qint64 count = 0;
        plat::MediaTime lastPresentationTime;
        QString lastFormat;
        // Sound: where the latest buffer ends, and the first buffer's format.
        plat::MediaTime soundEnd;
        plat::FormatDescriptionPtr soundFormat;
    };

    bool verifyCanWriteToURL(const QString &url, plat::ErrorPtr *error);
    bool constructMovieWriter(const QString &url, const QString &containerType, plat::ErrorPtr *error);
    bool registerInput(InputDescriptor descriptor, const QVariantMap &additionalParameters, plat::ErrorPtr *error);
    bool addInputFor(InputDescriptor &descriptor, const QVariantMap &additionalParameters, plat::ErrorPtr *error);
    bool addVideoWriterInput(InputDescriptor &descriptor, const QVariantMap &additionalParameters,
                             plat::ErrorPtr *error);
    bool addAudioWriterInput(InputDescriptor &descriptor, const QVariantMap &additionalParameters,
                             plat::ErrorPtr *error);
    bool recordOnWriterQueue(const plat::SampleBufferPtr &buffer, const QString &inputName, plat::ErrorPtr *error);
    // True, with the writer's own error, once the movie writer has failed.
    bool writerFailed(plat::ErrorPtr *error) const;
    plat::SampleBufferPtr retimedBuffer(const plat::SampleBufferPtr &buffer, bool firstVideoFrame,
                                        plat::ErrorPtr *error);
    bool drainBuffersFromQueue(const QString &trackName, const plat::AssetWriterInputPtr &input, bool waitForRoom,
                               plat::ErrorPtr *error);
    bool safeAppendBuffer(const plat::SampleBufferPtr &buffer, const QString &trackName,
                          const plat::AssetWriterInputPtr &input, plat::ErrorPtr *error);
    void incrementFrameInformation(const QString &trackName, const plat::SampleBufferPtr &buffer);
    bool padOutIfRequired(const QString &trackName, const plat::SampleBufferPtr &buffer,
                          const plat::AssetWriterInputPtr &input, plat::ErrorPtr *error);
    bool padTrackWithAudioSilence(const plat::MediaTime &duration, const QString &trackName,
                                  const plat::SampleBufferPtr &formatSource, const plat::AssetWriterInputPtr &input,
                                  plat::ErrorPtr *error);
    bool simulatedGapSaysDrop();
    // The recording's end on the movie's clock (pauses out, the multiplier
    // applied); invalid when it was not told.
    plat::MediaTime soundTracksEnd() const;
    // On the writer queue at the stop: each device's sound track that ends
    // before soundTracksEnd() is filled with silence up to it.
    void completeSoundTracksWithSilence();
    void countLoss(const QString &cause, const QString &trackName, quint64 count = 1);
    void logLossesAtStop() const;
    void finishStop(const plat::AssetWriterPtr &writer, int statusBefore, int inputsMarkedFinished);
    // Answers a stop with the outcome of this recording's finished movie;
    // false while no finish has ended.
    bool answerWithFinishedStop(const StopCompletion &completion);
    plat::AssetWriterInputPtr lookupInputOnQueue(const QString &name) const;
    static plat::ErrorPtr recorderError(qint64 code, const QString &message, const plat::ErrorPtr &cause = nullptr);

    const QString m_url;
    const bool m_optimizeForNetwork;
    std::shared_ptr<Serializer> m_serializationQueue;

    // Read on callers' threads before an append is queued.
    std::atomic<bool> m_readyForMedia {false};
    std::atomic<bool> m_isStopping {false};
    std::atomic<bool> m_isWriting {false};
    std::atomic<bool> m_recordingPaused {false};
    std::atomic<bool> m_hasInputMap {true};

    // Owned by the writer queue (inputs are registered from one thread, the
    // owner's, before the start; the map's descriptors are written on the queue).
    mutable std::mutex m_mapMutex; // leaf: guards m_inputMap and m_movieWriter for readers off the queue
    std::map<QString, InputDescriptor> m_inputMap;
    plat::AssetWriterPtr m_movieWriter;
    std::map<QString, std::deque<plat::SampleBufferPtr>> m_sampleBufferQueue;
    bool m_hasSampleBufferQueue = false;
    bool m_doAudioPadding = false;
    std::map<QString, TrackStatistics> m_frameCounts;
    std::shared_ptr<MovingAverageOverTime> m_averageVideoFrameRate; // pointer guarded by m_lock
    QDateTime m_simulatedGapCycleStart;

    mutable std::mutex m_lock;
    // Guarded by m_lock.
    plat::MediaTime m_totalPauseTime = plat::MediaTime::zero();
    plat::MediaTime m_pauseStartedAtHostTime;
    quint64 m_videoBuffersWritten = 0;
    quint64 m_audioBuffersWritten = 0;
    int m_stopCallCount = 0;
    std::vector<StopCompletion> m_pendingStopCompletions;
    // What the finish of this recording's movie ended with, once it has
    // ended: a stop asked for after that hears it too.
    std::optional<std::pair<bool, plat::ErrorPtr>> m_finishedStopOutcome;
    std::map<std::pair<QString, QString>, quint64> m_lostBuffers;
    QString m_videoPreset;
    QString m_audioPreset;
    double m_overallScale = 1.0;
    double m_frameTimestampMultiplier = 1.0;
    std::shared_ptr<QLXAVRecorderSessionTiming> m_sessionData;

    std::atomic<bool> m_simulateUnableToWriteAudio {false};
    std::atomic<double> m_simulateFailureShare {0.15};
    std::atomic<bool> m_simulateAudioGaps {false};
    plat::MediaTime m_simulatedGapSize = plat::MediaTime::make(15, 30);
    // Guarded by m_lock: setRecordingEnd's timeline end, its host-clock
    // instant and the tracks that end where their sound did.
    plat::MediaTime m_recordingEnd;
    plat::MediaTime m_recordingEndHostTime;
    QStringList m_tracksEndedEarly;
};

using QLXAVAssetWriterRecorderPtr = std::shared_ptr<QLXAVAssetWriterRecorder>;
