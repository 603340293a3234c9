#pragma once
// An output that records its session straight into a movie file: every
// connection (pictures and sound, whatever their inputs) becomes one track
// of a movie written by the movie writer (AssetWriter). Recording starts
// once every enabled connection has delivered a buffer: the movie starts at
// the latest of the first buffers and every track starts at its beginning
// (the sound cut to that instant, the picture shown then taken as the first
// frame). The writer is made and its file opened on the output's own queue
// "plat.capture.moviefile.open" while the buffers keep arriving, so the
// sources' threads never wait for the disk; a stop meanwhile ends the
// recording once the file is open, with the buffers that came before it. A recording can be paused and
// resumed (the pauses are cut out of the movie), and ends on a stop, when
// the session stops running, or when the writer fails (the delegate is told
// the error). Buffers are also handed to the sample-buffer delegate, as
// every output does.
//
// Tracks are named (the stream's handler name and title) by the kind of
// their input: "screen" for a screen, "camera" for a camera,
// "microphoneAudio" for a microphone, "iOSVideo" and "iOSAudio" for a muxed
// device; setTrackName() names a connection's track otherwise. A buffer the
// writer's real-time queue refuses (full) is counted on its connection
// (CaptureLossCause::MovieFileQueueFull); the losses of the recording are
// logged when it ends.
//
// Per connection output settings are the movie writer's settings
// (AssetWriterSettings.h); without any, pictures become H.264 and sound
// AAC. A picture size missing from the settings is taken from the frames.
//
// Threads: the recording state is guarded by the output's recording mutex
// (a leaf: no call to the writer that may wait and no delegate call is made
// while it is held, apart from appending to a real-time writer input, which
// never waits). The recording delegate is called on the output's serial
// queue "plat.capture.moviefile", one call at a time, in order.
#include "PlatformCaptureExport.h"

#include "Platform/Capture/CaptureOutput.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTime.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <utility>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class AssetWriter;
class AssetWriterInput;
class CaptureMovieFileOutput;

class PLAT_CAPTURE_EXPORT CaptureFileOutputRecordingDelegate
{
public:
    virtual ~CaptureFileOutputRecordingDelegate() = default;
    virtual void captureOutputDidStartRecording(CaptureMovieFileOutput &output, const QString &path,
                                                const std::vector<CaptureConnectionPtr> &connections);
    virtual void captureOutputDidPauseRecording(CaptureMovieFileOutput &output, const QString &path,
                                                const std::vector<CaptureConnectionPtr> &connections);
    virtual void captureOutputDidResumeRecording(CaptureMovieFileOutput &output, const QString &path,
                                                 const std::vector<CaptureConnectionPtr> &connections);
    virtual void captureOutputWillFinishRecording(CaptureMovieFileOutput &output, const QString &path,
                                                  const std::vector<CaptureConnectionPtr> &connections,
                                                  const ErrorPtr &error);
    // The file is complete (error null) or the recording failed.
    virtual void captureOutputDidFinishRecording(CaptureMovieFileOutput &output, const QString &path,
                                                 const std::vector<CaptureConnectionPtr> &connections,
                                                 const ErrorPtr &error) = 0;
};

class PLAT_CAPTURE_EXPORT CaptureMovieFileOutput final : public CaptureOutput
{
public:
    static std::shared_ptr<CaptureMovieFileOutput> create();
    ~CaptureMovieFileOutput() override;

    // Every input connects to it, pictures and sound alike.
    CaptureMediaType mediaType() const override { return CaptureMediaType::Muxed; }

    void setOutputSettings(const QVariantMap &settings, const CaptureConnectionPtr &connection);
    QVariantMap outputSettings(const CaptureConnectionPtr &connection) const;
    // The name of a connection's track (set before the recording starts);
    // empty: named by the kind of its input.
    void setTrackName(const QString &name, const CaptureConnectionPtr &connection);
    QString trackName(const CaptureConnectionPtr &connection) const;

    // Starts a recording into `path` (".mp4" and ".m4v" make MPEG-4 movies,
    // anything else QuickTime). A recording already running, or a file
    // already at `path`, is refused: the delegate is told at once (finish
    // with an error) and nothing is written.
    void startRecording(const QString &path, std::weak_ptr<CaptureFileOutputRecordingDelegate> delegate);
    // Ends the recording; the delegate hears of the finished file.
    void stopRecording();
    void pauseRecording();
    void resumeRecording();
    bool isRecording() const;
    bool isRecordingPaused() const;
    QString outputPath() const;
    // The length of the movie written so far.
    MediaTime recordedDuration() const;

    // --- used by the session ---
    void deliver(const SampleBufferPtr &sample, const CaptureConnectionPtr &connection) override;
    void sessionDidStopRunning() override;

    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };
    explicit CaptureMovieFileOutput(ConstructionKey);

private:
    enum class State { Idle, Starting, Recording, Finishing };
    struct Track
    {
        CaptureConnectionPtr connection;
        std::shared_ptr<AssetWriterInput> input;
        SampleBufferPtr firstBuffer;
        std::vector<SampleBufferPtr> waiting; // buffers before the writer started
    };
    using DelegateCall = std::function<void(CaptureFileOutputRecordingDelegate &, CaptureMovieFileOutput &,
                                            const QString &, const std::vector<CaptureConnectionPtr> &)>;

    void tell(const std::weak_ptr<CaptureFileOutputRecordingDelegate> &delegate, const QString &path,
              const std::vector<CaptureConnectionPtr> &connections, DelegateCall call);
    // What opening the writer needs, copied under the lock.
    struct OpeningPlan
    {
        std::uint64_t recording = 0; // m_recordingNumber of the recording
        QString path;
        std::vector<std::pair<CaptureConnectionPtr, SampleBufferPtr>> firstBuffers;
    };
    // Makes and starts the writer (no lock held: it opens the file).
    std::shared_ptr<AssetWriter> openWriter(const OpeningPlan &plan, MediaTime *start, ErrorPtr *error);
    // On the opening queue: opens the writer and starts the recording.
    void openAndStart(const OpeningPlan &plan);
    void installWriterLocked(const std::shared_ptr<AssetWriter> &writer, const MediaTime &start);
    static SampleBufferPtr retimed(const SampleBufferPtr &sample, const MediaTime &time);
    void appendLocked(Track &track, const SampleBufferPtr &sample);
    void setPaused(bool paused);
    // Ends the recording (error: why it failed).
    void finish(const ErrorPtr &error);

    const DispatchQueuePtr m_delegateQueue;
    const DispatchQueuePtr m_openingQueue;

    mutable std::mutex m_settingsMutex;
    // Guarded by m_settingsMutex.
    std::map<const CaptureConnection *, QVariantMap> m_settings;
    std::map<const CaptureConnection *, QString> m_trackNames;

    mutable std::mutex m_recordingMutex;
    // Guarded by m_recordingMutex.
    State m_state = State::Idle;
    QString m_path;
    std::weak_ptr<CaptureFileOutputRecordingDelegate> m_delegate;
    std::vector<CaptureConnectionPtr> m_recordedConnections;
    std::map<const CaptureConnection *, Track> m_tracks;
    std::shared_ptr<AssetWriter> m_writer;
    MediaTime m_sessionStart;
    MediaTime m_lastEnd; // end of the latest buffer written, on the source clock
    MediaTime m_pauseTotal = MediaTime::zero();
    bool m_paused = false;
    bool m_resumePending = false;
    bool m_opening = false; // a writer is being opened for the recording
    bool m_finishWhenOpen = false; // stopped while the writer was being opened
    std::uint64_t m_recordingNumber = 0; // counts the recordings started
    ErrorPtr m_failure;
};

using CaptureMovieFileOutputPtr = std::shared_ptr<CaptureMovieFileOutput>;

} // namespace plat
