#pragma once
// Renders a project's scene frame by frame, off screen, into a temporary
// movie with one video track ("<final name>-video.<ext>" beside the final
// movie). It is the picture half of an export: AudioAndVideoOSGSceneEncoder
// adds the sound and merges both into the final movie.
//
//   auto encoder = AVAssetWriterOSGSceneEncoder::initWithOSGProjectScene(scene);
//   encoder->encodeSceneTo(path, nullptr, format, range, handler);
//
// The frame loop steps the playhead, lets the scene and its video players
// catch up, renders and takes the read-back picture. The read-back lags one
// render behind, so each picture is stamped with the time it was rendered
// for (the read-back tells it), written only when it is the next frame due,
// and one more pass renders at the end so that the last frame is written
// too. Frames go to the writer from the first pass after the read-back is
// primed and a non-black picture was seen. A frame the writer does not take
// keeps its time and is offered again; past kMaximumWriterWaits waits of
// kWriterWaitSeconds each (setWriterWait() changes both) the encode fails
// (code 16). Every failure ends the video part unsuccessfully
// with an error; a cancel ends it at the next pass.
//
// The start runs the overridable steps _setOsgExportFormat, _workOutFinal-
// Filenames and _beginVideoExport, which AudioAndVideoOSGSceneEncoder
// extends. This class sends the final report (progress handler with
// completed true) itself only when a start fails or, in the base class, at
// the end of the video export; the subclass takes over the latter.
//
// Threads: the start runs on the caller's thread (the scene is prepared
// there: the main thread). The frame loop runs on the encoder's own serial
// queue "com.qlx.v3.encode.render" (a dedicated thread, so that the players'
// work on the global queue, which the loop waits for, never waits behind
// it); each frame is rendered on the render queue when one is given (the
// loop waits for it), else inline. The scene leaves encoding mode on the
// main thread, which the loop waits for: the main thread must never wait
// for the loop. The writer's completion, and so the export's completion,
// run on the writer's queue. The progress handler is called from the loop,
// the writer's queue and, in the subclass, other threads. The flags are
// atomics; the objects below are guarded by m_mutex (a leaf lock, never
// held across a call out).
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QDateTime>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class ExportOption;
class OSGProjectScene;
class Project;
class QLXAVAssetWriterRecorder;
class Serializer;

// The user default that saves every read-back frame as a PNG file (debugging).
QLXSHAREDEDITING_EXPORT extern const QString kDebuggingSaveEncodedPixelBuffers; // "kDebuggingSaveEncodedPixelBuffers"

class QLXSHAREDEDITING_EXPORT AVAssetWriterOSGSceneEncoder
    : public std::enable_shared_from_this<AVAssetWriterOSGSceneEncoder>
{
public:
    static const QString kNilSceneException; // "NilScene"
    static const QString kNoProjectException; // "No Project"
    static const QString kNilHandlerException; // "NilHanlder"
    // The writer input of the rendered frames.
    static const QString kVideoInputName; // "video"
    // Seconds one wait for the writer input lasts, and how many waits a
    // frame gets before the encode fails.
    static constexpr float kWriterWaitSeconds = 10.0f;
    static constexpr int kMaximumWriterWaits = 6;
    // The writer waits of this encoder (before a start; a test shortens them).
    void setWriterWait(double seconds, int waits);
    double writerWaitSeconds() const { return m_writerWaitSeconds.load(); }
    int maximumWriterWaits() const { return m_maximumWriterWaits.load(); }
    // Passes without a written frame after which the encode gives up.
    static constexpr int kMaximumPrimingPasses = 100;
    // Black pictures after which the black-frame check is given up.
    static constexpr int kMaximumBadBuffers = 20;

    // (encoder, completed, unused flag (always false), success, error,
    // progress 0...1) → true asks the subclass to cancel (this class ignores
    // the answer). Called from several threads; exactly one call has
    // completed true, and none follows it.
    using ProgressHandler = std::function<bool(AVAssetWriterOSGSceneEncoder &encoder, bool completed, bool unused,
                                               bool success, plat::ErrorPtr error, double progress)>;
    using ExportCompletion = std::function<void(bool success, plat::ErrorPtr error)>;
    using CancelHandler = std::function<void(bool timedOut)>;

    // Throws plat::Exception "NilScene" for no scene and "No Project" for a
    // scene without project.
    static std::shared_ptr<AVAssetWriterOSGSceneEncoder> initWithOSGProjectScene(
        const std::shared_ptr<OSGProjectScene> &scene);
    explicit AVAssetWriterOSGSceneEncoder(const std::shared_ptr<OSGProjectScene> &scene);
    virtual ~AVAssetWriterOSGSceneEncoder();
    AVAssetWriterOSGSceneEncoder(const AVAssetWriterOSGSceneEncoder &) = delete;
    AVAssetWriterOSGSceneEncoder &operator=(const AVAssetWriterOSGSceneEncoder &) = delete;

    // --- Starting (the outcome comes through the handler; a null handler
    // throws "NilHanlder") ------------------------------------------------------
    // Renders on the main queue, the whole project.
    void encodeSceneTo(const QString &finalURL, const std::shared_ptr<ExportOption> &format, ProgressHandler progress);
    // Renders on the main queue, the given range.
    void encodeSceneTo(const QString &finalURL, const std::shared_ptr<ExportOption> &format,
                       const plat::MediaTimeRange &timeRange, ProgressHandler progress);
    // Renders on the queue (null: on the encoder's worker), the whole project.
    void encodeSceneTo(const QString &finalURL, const plat::DispatchQueuePtr &renderQueue,
                       const std::shared_ptr<ExportOption> &format, ProgressHandler progress);
    // An invalid range means the whole project.
    void encodeSceneTo(const QString &finalURL, const plat::DispatchQueuePtr &renderQueue,
                       const std::shared_ptr<ExportOption> &format, const plat::MediaTimeRange &timeRange,
                       ProgressHandler progress);

    // --- Control and reporting ---------------------------------------------------
    // Asks the loop to stop at its next pass and the writer to cancel; the
    // handler (when given) hears at once, with false.
    virtual void cancelEncodingAndPublishing(CancelHandler handler);
    // The scene is encoding and no cancel was asked for.
    bool encodingShouldContinue() const;
    void setEncodingProgress(double progress);
    void reportEncodingSuccess();
    void reportEncodingFailed(plat::ErrorPtr error);
    void setEncodingErrorAndCancelEncoding(plat::ErrorPtr error);
    void setEncodingError(plat::ErrorPtr error);
    virtual void setEncodingCompleted();

    // --- State ----------------------------------------------------------------------
    std::shared_ptr<OSGProjectScene> projectScene() const { return m_projectScene.lock(); }
    virtual std::shared_ptr<Project> project() const;
    std::shared_ptr<Serializer> encodingSerializer() const { return m_encodingSerializer; }
    QString finalURL() const;
    QString videoURL() const;
    std::shared_ptr<ExportOption> osgExportFormat() const;
    QSizeF videoEncodingSize() const;
    plat::MediaTime encodingFrameDuration() const;
    plat::MediaTimeRange encodingRange() const;
    std::shared_ptr<QLXAVAssetWriterRecorder> recorder() const;
    ProgressHandler encodingProgressHandler() const;
    void setEncodingProgressHandler(ProgressHandler handler);
    double encodingProgress() const { return m_encodingProgress.load(); }
    bool encodingCompleted() const { return m_encodingCompleted.load(); }
    bool shouldCancelEncode() const { return m_shouldCancelEncode.load(); }
    void setShouldCancelEncode(bool cancel) { m_shouldCancelEncode = cancel; }
    plat::ErrorPtr encoderError() const;
    bool isPrimingPBOs() const { return m_isPrimingPBOs.load(); }
    bool checkForBadBuffers() const { return m_checkForBadBuffers.load(); }
    int numberOfBadBuffersSeen() const { return m_numberOfBadBuffersSeen.load(); }
    int frameNumber() const { return m_frameNumber.load(); }
    // Whether this encode made the placeholder at the final path.
    bool createdFinalPlaceholder() const { return m_createdFinalPlaceholder.load(); }
    // The frame duration of a format whose own is unusable: 1000 on a
    // timescale of the rate times 1000, rounded (29.97 fps: 1000/29970 s).
    static plat::MediaTime frameDurationForRate(double framesPerSecond);

    // --- Steps the start runs, in this order (the subclass extends each) --------
    virtual bool _setOsgExportFormat(const std::shared_ptr<ExportOption> &format, plat::ErrorPtr *error);
    virtual bool _workOutFinalFilenames(plat::ErrorPtr *error);
    virtual bool _beginVideoExport(ExportCompletion completion);
    // Removes the temporary video file.
    virtual void _cleanupTemporaryFiles();

protected:
    // The movie writer of the rendered frames (a QuickTime movie at the path).
    virtual std::shared_ptr<QLXAVAssetWriterRecorder> makeVideoRecorder(const QString &path) const;
    // Whether the final report has gone out (nothing may follow it).
    bool finalReported() const { return m_finalReported.load(); }
    // The final file when it is this encode's empty placeholder (or an empty
    // file): removed; anything else stays.
    void removeFinalPlaceholderIfOwn();
    void notifyEncodingCompletedWaiters();
    // Waits until encodingCompleted() or the seconds have passed; true when
    // it completed.
    bool waitForEncodingCompleted(double seconds) const;

private:
    void exportVideoWithCompletionHandler(ExportCompletion completion);
    void runFrameLoop(ExportCompletion completion);
    bool renderPass(const plat::MediaTime &time, plat::ErrorPtr *error);
    bool appendFrame(const std::shared_ptr<QLXAVAssetWriterRecorder> &recorder, const plat::MediaTime &stamp,
                     const plat::PixelBufferPtr &pixelBuffer, plat::ErrorPtr *error);
    void finishVideoExport(bool loopSucceeded, plat::ErrorPtr loopError, ExportCompletion completion);
    void report(bool completed, bool success, plat::ErrorPtr error, double progress);
    void failStart(plat::ErrorPtr error);

    const std::weak_ptr<OSGProjectScene> m_projectScene;
    const std::shared_ptr<Serializer> m_encodingSerializer;
    plat::DispatchQueuePtr m_loopQueue;

    std::atomic<double> m_encodingProgress {0.0};
    std::atomic<bool> m_encodingCompleted {false};
    std::atomic<bool> m_shouldCancelEncode {false};
    std::atomic<bool> m_finalReported {false};
    std::atomic<bool> m_isPrimingPBOs {false};
    std::atomic<bool> m_checkForBadBuffers {false};
    std::atomic<int> m_numberOfBadBuffersSeen {0};
    std::atomic<int> m_frameNumber {0};
    std::atomic<bool> m_createdFinalPlaceholder {false};
    std::atomic<bool> m_dumpFrames {false};
    std::atomic<double> m_writerWaitSeconds {kWriterWaitSeconds};
    std::atomic<int> m_maximumWriterWaits {kMaximumWriterWaits};

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_completedChanged; // with m_mutex
    // Guarded by m_mutex.
    QString m_finalURL;
    QString m_videoURL;
    std::shared_ptr<ExportOption> m_osgExportFormat;
    QSizeF m_videoEncodingSize;
    plat::MediaTime m_encodingFrameDuration;
    plat::MediaTimeRange m_encodingRange;
    plat::DispatchQueuePtr m_renderQueue;
    std::shared_ptr<QLXAVAssetWriterRecorder> m_recorder;
    ProgressHandler m_encodingProgressHandler;
    plat::ErrorPtr m_encoderError;
    int m_lastFrameNumber = 0;
    QDateTime m_lastReportedFPSDate;
};
