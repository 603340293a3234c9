#pragma once
// The two sound sources of an encode. AudioCreatorForOSGScene mixes the
// project's sound (its audio composition and mix) into a temporary M4A file
// beside the final movie with an export session; PassthroughAudioCreator
// stands for a sound file that exists already and reports it finished at
// once (and never deletes it).
//
// Every start ends with exactly one call of the handler: success, or failure
// with an error (also for the early failures, which set the error too).
//
// Threads: the handler runs on the caller's thread for early failures and on
// the export session's thread otherwise; the properties are guarded by
// m_mutex (a leaf lock, never held while the handler or observer runs).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Encoding/IAudioCreatorForOSGScene.h"

#include "Platform/Media/Playback/ExportSession.h"

#include <atomic>
#include <memory>
#include <mutex>

class AVFConverter;
class ExportOption;
class GroupSegment;
class QLXDispatchTimer;

class QLXSHAREDEDITING_EXPORT AudioCreatorForOSGScene : public IAudioCreatorForOSGScene,
                                                        public std::enable_shared_from_this<AudioCreatorForOSGScene>
{
public:
    // Null and the error "project cannot be nil" without a project.
    static std::shared_ptr<AudioCreatorForOSGScene> initWithOSGProject(const std::shared_ptr<GroupSegment> &project,
                                                                       const QString &finalURL,
                                                                       const std::shared_ptr<ExportOption> &option,
                                                                       plat::ErrorPtr *error = nullptr);
    AudioCreatorForOSGScene();
    ~AudioCreatorForOSGScene() override;

    void cancelExport() override;
    void beginAudioExport(CompletionHandler handler) override;
    void _cleanupTemporaryFiles() override;
    bool completed() const override { return m_completed.load(); }
    plat::ErrorPtr audioEncodingError() const override;
    QString audioURL() const override { return m_audioURL; }
    double audioProgress() const override { return m_audioProgress.load(); }
    void setProgressObserver(ProgressObserver observer) override;
    plat::ExportSessionPtr audioEncodingSession() const;

private:
    void setProgress(double progress);
    void setError(plat::ErrorPtr error);
    void stopProgressTimer();

    std::shared_ptr<AVFConverter> m_converter;
    QString m_audioURL;
    QString m_finalURL;
    std::shared_ptr<ExportOption> m_exportOption;
    std::atomic<double> m_audioProgress {0.0};
    std::atomic<bool> m_completed {false};
    std::atomic<bool> m_cancelled {false};
    mutable std::mutex m_mutex;
    plat::ErrorPtr m_audioEncodingError; // m_mutex
    plat::ExportSessionPtr m_audioEncodingSession; // m_mutex
    ProgressObserver m_progressObserver; // m_mutex
    std::shared_ptr<QLXDispatchTimer> m_progressTimer; // m_mutex
};

class QLXSHAREDEDITING_EXPORT PassthroughAudioCreator : public IAudioCreatorForOSGScene
{
public:
    static std::shared_ptr<PassthroughAudioCreator> passthroughCreatorFor(const QString &url);
    explicit PassthroughAudioCreator(const QString &url);

    void cancelExport() override {}
    void beginAudioExport(CompletionHandler handler) override;
    void _cleanupTemporaryFiles() override {}
    bool completed() const override { return m_completed.load(); }
    plat::ErrorPtr audioEncodingError() const override { return nullptr; }
    QString audioURL() const override { return m_url; }
    double audioProgress() const override { return m_audioProgress.load(); }
    void setProgressObserver(ProgressObserver observer) override;

private:
    const QString m_url;
    std::atomic<bool> m_completed {false};
    std::atomic<double> m_audioProgress {0.0};
    std::mutex m_mutex;
    ProgressObserver m_progressObserver; // m_mutex
};
