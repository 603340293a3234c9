#pragma once
// Writes a finished movie again into a new file of another container, track
// by track in the same order, copying every sample as stored (nothing is
// decoded). The new file has the movie's own name in a fresh temporary
// folder "video-only_<n>"; it belongs to the caller and is not deleted with
// the re-encoder.
//
// Threads: m_mutex (a leaf lock) guards the handler, progress, target and
// file list; cancel is an atomic flag. The copy runs on the high-priority
// global queue; the completion is called once, from there.
#include "QLXAVFoundationExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QLXAVFOUNDATION_EXPORT VideoReencoder : public std::enable_shared_from_this<VideoReencoder>
{
public:
    // (success, cancelled, the target: the new file, or the movie for a
    // problem reading it, empty when no location could be made; error).
    using CompletionHandler =
        std::function<void(bool success, bool cancelled, const QString &target, const plat::ErrorPtr &error)>;

    static std::shared_ptr<VideoReencoder> create();

    // outputFileType: plat::kFileTypeQuickTimeMovie or plat::kFileTypeMPEG4.
    void reencodeMovie(const QString &moviePath, const QString &outputFileType, CompletionHandler completion);
    void cancel();
    bool cancelled() const { return m_cancelled.load(); }
    bool inEncoding() const { return m_inEncoding.load(); }
    float progress() const;
    void setProgressHandler(std::function<void(float)> handler);
    QString videoOutputURL() const;
    QStringList filesToDeleteWhenDone() const;
    void cleanupTemporaryFiles();

private:
    VideoReencoder() = default;
    void reportProgress(float value);

    mutable std::mutex m_mutex;
    std::function<void(float)> m_progressHandler;
    float m_progress = 0;
    QString m_videoOutputURL;
    QStringList m_filesToDeleteWhenDone;
    std::atomic<bool> m_cancelled {false};
    std::atomic<bool> m_inEncoding {false};
};
