#pragma once
// The recorder protocol shared by the capture object and the movie writer:
// the asset-writer recorder implements QLXAVRecording, and installs at
// start-up the factory (QLXAVRecorderServices) through which the capture
// object makes one recorder per recording. The capture object adds one
// input per track name, starts the recorder with an invalid session start
// time, hands it re-timed buffers by track name, pauses, stops and cancels
// it. Also here: the track names (the writer's inputs, the movie's tracks)
// and the keys of a video input's additional parameters.
//
// Threads: a recorder serialises its own work; every member may be called
// from any thread. Stop and pause handlers may run on any thread (the
// capture object moves to the main queue itself). The installed services
// are guarded by a leaf mutex held only while they are copied.
#include "QLXAVFoundationExport.h"

#include "Platform/Capture/CaptureOutput.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <utility>

class AudioDevice;
class QLXAVRecorderSessionTiming;

// Track names: the writer's inputs, the movie's tracks.
QLXAVFOUNDATION_EXPORT extern const QString kTrackNameScreenInput; // "screen"
QLXAVFOUNDATION_EXPORT extern const QString kTrackNameMicrophone; // "microphoneAudio"
QLXAVFOUNDATION_EXPORT extern const QString kTrackNameCamera; // "camera"
QLXAVFOUNDATION_EXPORT extern const QString kTrackNameApplicationAudio; // "applicationAudio"
QLXAVFOUNDATION_EXPORT extern const QString kTrackNameiOSVideo; // "iOSVideo"
QLXAVFOUNDATION_EXPORT extern const QString kTrackNameiOSAudio; // "iOSAudio"

// Keys of a video input's additional parameters, read by the writer.
QLXAVFOUNDATION_EXPORT extern const QString kAWRParameterQuality; // double 0 ... 1
QLXAVFOUNDATION_EXPORT extern const QString kAWRParameterCleanAperture; // QRectF
QLXAVFOUNDATION_EXPORT extern const QString kAWRParameterExpectedSourceFrameRate; // double

class QLXAVFOUNDATION_EXPORT QLXAVRecording
{
public:
    // Called once with the outcome of a stop (or of a pause change). A stop
    // that succeeds with an error (code kMovieCompletedEarlyCode) completed
    // a movie that plays but ended early; the error says why.
    using StopCompletion = std::function<void(bool success, const plat::ErrorPtr &error)>;
    using CompletionHandler = StopCompletion;
    // The writer's error code for a buffer refused because it is stopped,
    // paused, the input went away or the frame is out of order.
    static constexpr qint64 kRecorderStoppedOrPausedCode = 1202;
    // A video frame the writer could not take in time (its input was busy):
    // the caller reports it as a dropped frame.
    static constexpr qint64 kFrameDroppedCode = 1203;
    // The disk filled up: the writer completed the movie written so far.
    static constexpr qint64 kMovieCompletedEarlyCode = 1204;

    virtual ~QLXAVRecording();

    // --- the protocol of every recorder -------------------------------------
    virtual bool startRecordingWithSessionStartTime(const plat::MediaTime &sessionStartTime,
                                                    plat::ErrorPtr *error = nullptr) = 0;
    virtual void stopRecordingWhenDoneCall(StopCompletion completion) = 0;
    virtual void cleanUp() = 0;
    // The path of the movie file.
    virtual QString url() const = 0;
    virtual bool readyForMedia() const = 0;
    virtual QVariantMap sampleStatistics() const = 0;
    virtual bool isStopping() const = 0;

    // --- set-up by the capture object -----------------------------------------
    virtual void setVideoPreset(const QString &preset) = 0;
    virtual void setAudioPreset(const QString &preset) = 0;
    virtual void setFrameTimestampMultiplier(double multiplier) = 0;
    virtual void setSessionData(std::shared_ptr<QLXAVRecorderSessionTiming> sessionData) = 0;

    // An empty scaling mode means resizing with the aspect kept; colour type
    // 4 tags the track ITU-R 709-2.
    virtual bool addVideoInput(const QSizeF &size, const QSizeF &naturalSize, const QString &name, double scale,
                               const QString &scalingMode, const QVariantMap &additionalParameters,
                               bool expectsRealtimeData, int colourType, plat::ErrorPtr *error = nullptr) = 0;
    // The sound of that audio device.
    virtual bool addAudioInput(const std::shared_ptr<AudioDevice> &device, const QString &name,
                               const QVariantMap &additionalCompressionParameters, plat::ErrorPtr *error = nullptr) = 0;
    virtual bool addiOSVideoInput(const QSizeF &size, const QString &name, double scale,
                                  const QVariantMap &additionalParameters, plat::ErrorPtr *error = nullptr) = 0;
    virtual bool addiOSAudioInputWithName(const QString &name, const QVariantMap &additionalCompressionParameters,
                                          plat::ErrorPtr *error = nullptr) = 0;

    // --- running ------------------------------------------------------------------
    // False and *error (code kRecorderStoppedOrPausedCode when stopped or
    // paused, kFrameDroppedCode for a frame the busy writer dropped) when
    // the buffer was not taken.
    virtual bool recordSampleBuffer(const plat::SampleBufferPtr &buffer, const QString &inputName,
                                    plat::ErrorPtr *error = nullptr) = 0;
    virtual void cancelRecording() = 0;
    // Waits up to `seconds` until the named input takes a buffer at once;
    // for a caller handing over buffers it held back (a recorder without
    // such a limit answers true at once).
    virtual bool waitForInputToBeReady(const QString &, float) const { return true; }
    // A request that does not change the state calls no handler; a recorder
    // that is not ready answers false.
    virtual void setRecordingPaused(bool paused, CompletionHandler handler) = 0;
    virtual bool recordingPaused() const = 0;
    virtual plat::MediaTime totalPauseTime() const = 0;
    virtual plat::MediaTime timeWithTotalPauseSubtracted(const plat::MediaTime &time) const = 0;
    // Frames per second written lately.
    virtual double averageVideoFrameRate() const = 0;

    // --- the recording's end and its losses ----------------------------------------
    // Where the recording ends: `timelineEnd` on the timeline the buffers are
    // handed on (before pauses are taken out), which is the host-clock
    // instant `hostTime`. Told before the stop. A recorder that completes its
    // sound tracks fills each one with silence from where its sound ends up
    // to there at the stop (a source that gave no sound leaves a whole,
    // silent track), except the tracks named in `ended`, whose device went:
    // they end where their sound did. This one writes only what it is given.
    virtual void setRecordingEnd(const plat::MediaTime &timelineEnd, const plat::MediaTime &hostTime,
                                 const QStringList &ended);
    // Buffers that did not reach the movie since the start, by cause and
    // track; this one counts none.
    virtual std::map<std::pair<QString, QString>, quint64> lostBufferCounts() const;
};

using QLXAVRecordingPtr = std::shared_ptr<QLXAVRecording>;

// How a movie-file-output recorder is made beyond its file and session.
struct QLXAVMovieFileOutputOptions
{
    // Sound as linear PCM (as captured) instead of AAC.
    bool audioAsPassthrough = false;
    // Also receives every buffer the output sees (held strongly).
    std::shared_ptr<plat::CaptureOutputDelegate> bufferDelegate;
    // Told (false, error) when the recording stopped because of an error.
    QLXAVRecording::CompletionHandler recordingHandler;
};

// What the movie writer provides to the capture library.
struct QLXAVFOUNDATION_EXPORT QLXAVRecorderServices
{
    // A new recorder writing to url in the container type (a file type
    // name; empty: the QuickTime movie); null and *error when it cannot.
    std::function<QLXAVRecordingPtr(const QUrl &url, const QString &containerType, plat::ErrorPtr *error)> makeRecorder;
    // A recorder writing what the capture session delivers through an
    // output of its own (the movie-file output of one named session).
    std::function<QLXAVRecordingPtr(const QUrl &url, const plat::CaptureSessionPtr &session,
                                    const QLXAVMovieFileOutputOptions &options, plat::ErrorPtr *error)>
        makeMovieFileOutputRecorder;
    // The writer's audio settings for an audio preset key.
    std::function<QVariantMap(const QString &preset)> audioSettingsForPreset;

    // The asset-writer recorder installs its services when the library is
    // loaded; tests install their own (an empty set removes them).
    static void install(QLXAVRecorderServices services);
    static QLXAVRecorderServices installed();
};
