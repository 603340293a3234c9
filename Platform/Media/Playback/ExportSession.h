#pragma once
// Exports a composition into a file: the "AppleM4A" preset renders its sound
// (CompositionAudioRenderer, with the audio mix) into AAC in an M4A file; the
// "Passthrough" preset copies the samples of every track as they are stored
// (nothing decoded or encoded) into a QuickTime or MPEG-4 movie with its
// index at the front. The file is written under a temporary name beside the
// output and renamed over it only when the export succeeded; a failed or
// cancelled export leaves nothing behind and never touches a file that was at
// the output path.
//
// Threads: configure before exportAsynchronously(); the export runs on a
// thread of its own and calls the completion there once. progress(),
// status(), error() and cancelExport() from any thread (atomics and
// m_mutex, a leaf lock).
#include "PlatformPlaybackExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PlatformErrorCodes.h"
#include "Platform/Media/AssetWriterSettings.h"
#include "Platform/Media/AudioMix.h"
#include "Platform/Media/Composition.h"

#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {

class PLAT_PLAYBACK_EXPORT ExportSession : public std::enable_shared_from_this<ExportSession>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    enum class Status { Unknown, Waiting, Exporting, Completed, Failed, Cancelled };

    static const QString kPresetAppleM4A; // "AVAssetExportPresetAppleM4A"
    static const QString kPresetPassthrough; // "AVAssetExportPresetPassthrough"
    static const QString kFileTypeAppleM4A; // "com.quillobrantex.m4a-audio"
    // The movie writer's own names of the containers (AssetWriterSettings.h).
    static constexpr const QString &kFileTypeQuickTimeMovie = plat::kFileTypeQuickTimeMovie;
    static constexpr const QString &kFileTypeMPEG4 = plat::kFileTypeMPEG4;

    static constexpr qint64 kFailed = PlatformErrorCode::kExportSessionFailed;
    static constexpr qint64 kCancelled = PlatformErrorCode::kExportSessionCancelled;

    // A session for a known preset; null and *error for another.
    static std::shared_ptr<ExportSession> exportSessionWithComposition(CompositionPtr composition,
                                                                       const QString &presetName,
                                                                       ErrorPtr *error = nullptr);
    // Whether the preset can write the composition as the file type: M4A
    // needs a sound track; pass-through needs at least one track, segments
    // played at their own speed, and one source track per composition track.
    static bool isCompatible(const QString &presetName, const Composition &composition, const QString &fileType);

    ExportSession(ConstructionKey, CompositionPtr composition, QString presetName);
    ~ExportSession();
    ExportSession(const ExportSession &) = delete;
    ExportSession &operator=(const ExportSession &) = delete;

    void setOutputPath(const QString &path) { m_outputPath = path; }
    QString outputPath() const { return m_outputPath; }
    void setOutputFileType(const QString &fileType) { m_fileType = fileType; }
    QString outputFileType() const { return m_fileType; }
    void setAudioMix(AudioMixPtr audioMix) { m_audioMix = std::move(audioMix); }
    AudioMixPtr audioMix() const { return m_audioMix; }
    void setShouldOptimizeForNetworkUse(bool optimize) { m_optimizeForNetwork = optimize; }
    QString presetName() const { return m_presetName; }

    // 0 ... 1.
    float progress() const { return m_progress.load(); }
    Status status() const;
    ErrorPtr error() const;

    // Starts the export; `completion` runs once on the export's thread when
    // it ended (completed, failed or cancelled). A second call does nothing.
    void exportAsynchronously(std::function<void()> completion);
    void cancelExport() { m_cancelled.store(true); }
    // Waits for the export's thread (after the completion ran); not from the completion.
    void waitUntilFinished();

private:
    void run(const std::function<void()> &completion);
    bool exportAudio(const QString &temporaryPath, ErrorPtr *error);
    bool exportPassthrough(const QString &temporaryPath, ErrorPtr *error);
    void finish(Status status, ErrorPtr error);

    const CompositionPtr m_composition;
    const QString m_presetName;
    QString m_outputPath;
    QString m_fileType;
    AudioMixPtr m_audioMix;
    bool m_optimizeForNetwork = false;

    std::atomic<float> m_progress {0.0f};
    std::atomic<bool> m_cancelled {false};
    mutable std::mutex m_mutex;
    Status m_status = Status::Waiting; // m_mutex
    ErrorPtr m_error; // m_mutex
    bool m_started = false; // m_mutex
    std::thread m_thread;
};

using ExportSessionPtr = std::shared_ptr<ExportSession>;

} // namespace plat
