#pragma once
// The encoder that turns an edited project into a finished movie: beside the
// rendered picture (its base) it runs a sound part, either the project's
// mixed sound (AudioCreatorForOSGScene) or an existing sound file taken over
// unchanged (PassthroughAudioCreator), and when both parts are done it
// merges the temporary picture and sound files into the final movie without
// encoding again (AVExportSessionAssetCombiner with the pass-through
// preset). Progress of rendering (71.25 %), mixing (3.75 %) and merging
// (25 %) reaches the caller as one value; a cancel stops all three parts and
// removes the encode's files.
//
//   auto encoder = AudioAndVideoOSGSceneEncoder::sceneEncoderWith(scene);
//   encoder->setPassthroughAudioFromURL(sourceMovie);     // optional
//   encoder->encodeSceneTo(path, nullptr, format, handler);
//
// The end is decided once, under the encoder's serializer, when the second
// part ends: a cancel or a failure of either part ends the encode with one
// failure report (never a merge); otherwise the merge runs and its end is
// the final report. Exactly one report has completed true, and no report
// follows it.
//
// Threads: the parts end on their own threads (the writer's queue, the sound
// export's thread); their bookkeeping runs on the serializer
// "com.qlx.v3.encode.feeder", the decision's work on the thread of the part
// that ended last. The merge runs on the main queue and ends on the export's
// thread. The cancel's wait runs on the global queue and calls back on the
// main queue. The combiner and creator pointers are guarded by m_partsMutex
// (a leaf lock, never held across a call out); the flags are atomics.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Encoding/AVAssetWriterOSGSceneEncoder.h"

#include <atomic>
#include <memory>
#include <mutex>

class AVExportSessionAssetCombiner;
class IAudioCreatorForOSGScene;

class QLXSHAREDEDITING_EXPORT AudioAndVideoOSGSceneEncoder : public AVAssetWriterOSGSceneEncoder
{
public:
    static const QString kBadURLException; // "BadURL"
    // Seconds a cancel waits for the encode to end before it calls back.
    static constexpr double kCancelWaitSeconds = 10.0;

    // (timed out, seconds waited), on the main thread.
    using CancelWaitHandler = std::function<void(bool timedOut, double secondsWaited)>;

    static std::shared_ptr<AudioAndVideoOSGSceneEncoder> sceneEncoderWith(
        const std::shared_ptr<OSGProjectScene> &scene);
    explicit AudioAndVideoOSGSceneEncoder(const std::shared_ptr<OSGProjectScene> &scene);
    ~AudioAndVideoOSGSceneEncoder() override;

    // Takes the sound of this file over unchanged; before the start. A null
    // or empty path throws "BadURL".
    void setPassthroughAudioFromURL(const QString &url);
    bool passthroughAudioEncoding() const { return m_passthroughAudioEncoding.load(); }
    QString passthroughAudioSourceURL() const;

    std::shared_ptr<Project> project() const override { return m_project.lock(); }
    // The pass-through counterpart of the caller's format.
    std::shared_ptr<ExportOption> finalVideoFormat() const;
    std::shared_ptr<ExportOption> exportOption() const { return finalVideoFormat(); }
    bool shouldRemoveAllFilesAtEnd() const { return m_shouldRemoveAllFilesAtEnd.load(); }
    bool videoCompleted() const { return m_videoCompleted.load(); }
    std::shared_ptr<IAudioCreatorForOSGScene> audioEncoder() const;
    std::shared_ptr<AVExportSessionAssetCombiner> flattener() const;
    ProgressHandler originalInstalledProgressHandler() const;

    // Sets the cancel, stops every part and removes the encode's files once
    // both parts have ended; the handler hears at once with false.
    void cancelEncodingAndPublishing(CancelHandler handler) override;
    // The same, then waits (off the main thread) until the encode has ended
    // or kCancelWaitSeconds have passed, and tells the handler on the main
    // queue whether the wait ran out.
    void cancelEncodingAndWait(CancelWaitHandler handler);
    // The combined progress (0 while idle and after the end) to the caller.
    void reportProgress();
    double combinedProgress() const;
    // Where both parts meet when they end (each exactly once).
    void videoAudioMergeCheck(bool isVideo, bool success, plat::ErrorPtr error);

    bool _setOsgExportFormat(const std::shared_ptr<ExportOption> &format, plat::ErrorPtr *error) override;
    bool _workOutFinalFilenames(plat::ErrorPtr *error) override;
    bool _beginVideoExport(ExportCompletion completion) override;
    void _cleanupTemporaryFiles() override;

protected:
    // The sound part: the pass-through creator or the project's mix (null
    // with *error when it cannot be made).
    virtual std::shared_ptr<IAudioCreatorForOSGScene> makeAudioCreator(plat::ErrorPtr *error);

private:
    void beginMerge();
    void endCancelled();

    const std::weak_ptr<Project> m_project;
    std::atomic<bool> m_passthroughAudioEncoding {false};
    std::atomic<bool> m_shouldRemoveAllFilesAtEnd {false};
    std::atomic<bool> m_videoCompleted {false};
    std::atomic<bool> m_audioCompleted {false};
    std::atomic<bool> m_endDecided {false};

    mutable std::mutex m_partsMutex;
    // Guarded by m_partsMutex.
    QString m_passthroughAudioSourceURL;
    std::shared_ptr<ExportOption> m_finalVideoFormat;
    std::shared_ptr<IAudioCreatorForOSGScene> m_audioEncoder;
    std::shared_ptr<AVExportSessionAssetCombiner> m_flattener;
    ProgressHandler m_originalInstalledProgressHandler;
};
