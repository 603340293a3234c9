#pragma once
// The recorder that receives the capture object's buffers: the movie
// writer's asset-writer recorder implements this interface, and installs
// the factory that makes one per recording (QLXAVRecorderServices). The
// capture object adds one input per track name, starts it with an invalid
// session start time, hands it re-timed buffers by track name, pauses,
// stops and cancels it.
//
// Threads: the recorder serialises its own work; every member may be
// called from any thread. The stop handler may run on any thread (the
// capture object moves to the main queue itself).
#include "QLXAVFoundationExport.h"

#include "Platform/Capture/CaptureSession.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

class QLXSessionData;

// Keys of the video inputs' additional parameters, read by the writer.
QLXAVFOUNDATION_EXPORT extern const QString kAWRParameterQuality;               // "kAWRParameterQuality"
QLXAVFOUNDATION_EXPORT extern const QString kAWRParameterCleanAperture;         // "kAWRParameterCleanAperture"
QLXAVFOUNDATION_EXPORT extern const QString kAWRParameterExpectedSourceFrameRate; // "kAWRParameterExpectedSourceFrameRate"

class QLXAVFOUNDATION_EXPORT QLXAVRecording
{
public:
    using CompletionHandler = std::function<void(bool success, plat::ErrorPtr error)>;
    // The writer's error code for a buffer refused because it is stopped or paused.
    static constexpr qint64 kRecorderStoppedOrPausedCode = 1202;

    virtual ~QLXAVRecording() = default;

    virtual QUrl url() const = 0;
    virtual void setVideoPreset(const QString &preset) = 0;
    virtual void setAudioPreset(const QString &preset) = 0;
    virtual void setFrameTimestampMultiplier(double multiplier) = 0;
    virtual void setSessionData(std::shared_ptr<QLXSessionData> sessionData) = 0;

    virtual bool addVideoInput(QSizeF frameSize, QSizeF naturalSize, const QString &name, double scale,
                               const QVariantMap &additionalParameters, bool expectsRealtimeData, int colourType,
                               plat::ErrorPtr *error) = 0;
    // The sound of the audio device with that unique identifier.
    virtual bool addAudioInput(const QString &audioDeviceUID, const QString &name,
                               const QVariantMap &additionalCompressionParameters, plat::ErrorPtr *error) = 0;
    virtual bool addiOSVideoInput(QSizeF size, const QString &name, double scale,
                                  const QVariantMap &additionalParameters, plat::ErrorPtr *error) = 0;
    virtual bool addiOSAudioInput(const QString &name, const QVariantMap &additionalCompressionParameters,
                                  plat::ErrorPtr *error) = 0;

    virtual bool startRecordingWithSessionStartTime(const plat::MediaTime &sessionStartTime, plat::ErrorPtr *error) = 0;
    virtual void stopRecordingWhenDoneCall(CompletionHandler handler) = 0;
    virtual void cancelRecording() = 0;

    virtual bool readyForMedia() const = 0;
    // False and *error (code kRecorderStoppedOrPausedCode when stopped or
    // paused) when the buffer was not taken.
    virtual bool recordSampleBuffer(const plat::SampleBufferPtr &buffer, const QString &inputName,
                                    plat::ErrorPtr *error) = 0;

    // A request that does not change the state calls no handler; a recorder
    // that is not ready answers false.
    virtual void setRecordingPaused(bool paused, CompletionHandler handler) = 0;
    virtual bool recordingPaused() const = 0;
    virtual plat::MediaTime totalPauseTime() const = 0;
    virtual plat::MediaTime timeWithTotalPauseSubtracted(const plat::MediaTime &time) const = 0;
    virtual QVariantMap sampleStatistics() const = 0;
    // Frames per second written lately.
    virtual double averageVideoFrameRate() const = 0;
};

using QLXAVRecordingPtr = std::shared_ptr<QLXAVRecording>;

// What the movie writer provides to the capture library.
struct QLXAVFOUNDATION_EXPORT QLXAVRecorderServices
{
    // A new recorder writing to url in the container type (a file type
    // name; empty: the QuickTime movie); null and *error when it cannot.
    std::function<QLXAVRecordingPtr(const QUrl &url, const QString &containerType, plat::ErrorPtr *error)> makeRecorder;
    // A recorder writing what the capture session delivers through an
    // output of its own (the movie-file output of one named session).
    std::function<QLXAVRecordingPtr(const QUrl &url, const plat::CaptureSessionPtr &session, plat::ErrorPtr *error)>
        makeMovieFileOutputRecorder;
    // The writer's audio settings for an audio preset key.
    std::function<QVariantMap(const QString &preset)> audioSettingsForPreset;

    // Installed once by the movie writer at start-up (tests install their own).
    static void install(QLXAVRecorderServices services);
    static QLXAVRecorderServices installed();
};
