#pragma once
// A recorder that records one capture session straight into a movie file
// through a movie-file output added to that session, instead of appending
// buffers to a movie writer. It speaks the recording protocol of every
// recorder (start, stop, clean-up, pause and resume), records once, and is
// spent after its recording finished. Inputs are not added one by one: every
// input of the session becomes a track.
//
// Threads: start, stop, pause and resume come from the capture object's
// queues; the output's reports arrive on its queue "plat.capture.moviefile".
// The recorder's state is guarded by its own mutex (a leaf: it is never held
// while a handler, the output or the session is called). The handlers run on
// the queue that delivers the finish, pause or resume report.
#include "QLXAVFoundationExport.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecording.h"

#include "Platform/Capture/CaptureMovieFileOutput.h"
#include "Platform/Capture/CaptureSession.h"

#include <mutex>

class QLXAVFOUNDATION_EXPORT QLXAVMovieFileOutputRecorder final
    : public QLXAVRecording,
      public plat::CaptureFileOutputRecordingDelegate,
      public plat::CaptureOutputDelegate,
      public std::enable_shared_from_this<QLXAVMovieFileOutputRecorder>
{
public:
    static const QString kExceptionName; // "QLXAVMovieFileOutputRecorder"
    static const QString kVideoPresetHigh; // "high": the session's own best quality

    // Adds a movie-file output to the session. Raises kExceptionName for a
    // null session ("Session must be supplied. You supplied nil!"), an empty
    // path ("Url must be supplied. You supplied nil!"), a file already at
    // the path, or an output the session refuses.
    static std::shared_ptr<QLXAVMovieFileOutputRecorder> create(const QString &path,
                                                                const plat::CaptureSessionPtr &session);
    ~QLXAVMovieFileOutputRecorder() override;

    // Sound of every audio connection as AAC (256 kbit/s) or as linear PCM
    // (32-bit float), both at 48 kHz.
    void recordAudioAsAAC();
    void recordAudioAsPassthrough();

    // --- the recording protocol ---
    // Raises kExceptionName when the recorder is spent; else always true.
    bool startRecordingWithSessionStartTime(const plat::MediaTime &sessionStartTime,
                                            plat::ErrorPtr *error = nullptr) override;
    void stopRecordingWhenDoneCall(StopCompletion completion) override;
    void cleanUp() override;
    QString url() const override { return m_path; }
    bool readyForMedia() const override;
    QVariantMap sampleStatistics() const override { return {}; }
    bool isStopping() const override;
    void setRecordingPaused(bool paused, CompletionHandler handler) override;
    bool recordingPaused() const override;
    plat::MediaTime totalPauseTime() const override;
    plat::MediaTime timeWithTotalPauseSubtracted(const plat::MediaTime &time) const override;

    // --- parts of the protocol that concern writers fed buffer by buffer:
    // this recorder has no inputs of its own, so they do nothing ---
    void setVideoPreset(const QString &preset) override;
    QString videoPreset() const;
    void setAudioPreset(const QString &) override {}
    void setFrameTimestampMultiplier(double) override {}
    void setSessionData(std::shared_ptr<QLXAVRecorderSessionTiming>) override {}
    bool addVideoInput(const QSizeF &, const QSizeF &, const QString &, double, const QString &, const QVariantMap &,
                       bool, int, plat::ErrorPtr *error = nullptr) override;
    bool addAudioInput(const std::shared_ptr<AudioDevice> &, const QString &, const QVariantMap &,
                       plat::ErrorPtr *error = nullptr) override;
    bool addiOSVideoInput(const QSizeF &, const QString &, double, const QVariantMap &,
                          plat::ErrorPtr *error = nullptr) override;
    bool addiOSAudioInputWithName(const QString &, const QVariantMap &, plat::ErrorPtr *error = nullptr) override;
    bool recordSampleBuffer(const plat::SampleBufferPtr &, const QString &, plat::ErrorPtr *error = nullptr) override;
    void cancelRecording() override;
    double averageVideoFrameRate() const override { return 0; }

    // Told (false, error) when the recording stopped because of an error.
    void setRecordingHandler(CompletionHandler handler);
    // Receives the buffers the output sees (the capture object).
    void setAVCaptureFileOutputDelegate(std::shared_ptr<plat::CaptureOutputDelegate> delegate);
    // The current host time with timescale 30.
    static plat::MediaTime getCurrentCMTime();

    plat::CaptureMovieFileOutputPtr movieFileOutput() const;

    // --- reports of the movie-file output ---
    void captureOutputDidStartRecording(plat::CaptureMovieFileOutput &output, const QString &path,
                                        const std::vector<plat::CaptureConnectionPtr> &connections) override;
    void captureOutputDidPauseRecording(plat::CaptureMovieFileOutput &output, const QString &path,
                                        const std::vector<plat::CaptureConnectionPtr> &connections) override;
    void captureOutputDidResumeRecording(plat::CaptureMovieFileOutput &output, const QString &path,
                                         const std::vector<plat::CaptureConnectionPtr> &connections) override;
    void captureOutputWillFinishRecording(plat::CaptureMovieFileOutput &output, const QString &path,
                                          const std::vector<plat::CaptureConnectionPtr> &connections,
                                          const plat::ErrorPtr &error) override;
    void captureOutputDidFinishRecording(plat::CaptureMovieFileOutput &output, const QString &path,
                                         const std::vector<plat::CaptureConnectionPtr> &connections,
                                         const plat::ErrorPtr &error) override;
    void captureOutputDidOutputSampleBuffer(plat::CaptureOutput &output, const plat::SampleBufferPtr &sample,
                                            plat::CaptureConnection &connection) override;

    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };
    QLXAVMovieFileOutputRecorder(ConstructionKey, QString path, plat::CaptureSessionPtr session);

private:
    void setAudioSettings(const QVariantMap &settings);
    void callPauseResumeHandler();

    const QString m_path;

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    bool m_isStopping = false;
    bool m_readyForMedia = false;
    std::shared_ptr<plat::CaptureOutputDelegate> m_fileOutputDelegate;
    QString m_videoPreset;
    CompletionHandler m_recordingHandler;
    plat::CaptureSessionPtr m_session;
    plat::CaptureMovieFileOutputPtr m_movieFileOutput;
    StopCompletion m_completionHandlerToCallWhenStopped;
    plat::ErrorPtr m_movieRecordingError;
    CompletionHandler m_savedPauseResumeHandler;
    plat::MediaTime m_totalPauseTime = plat::MediaTime::zero();
    plat::MediaTime m_pauseStartedAtHostTime = plat::MediaTime::zero();
};
