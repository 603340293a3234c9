#pragma once
// What the finished-movie audio mixers (the two-channel downmixer and the
// remixer) share: their temporary files, progress and cancel, and the run of
// one mix on a background queue with a completion called once.
//
// Threads: m_mutex (a leaf lock, never held across a call out) guards the
// handler, progress and file list; the cancel flag is atomic. The work runs
// on the default global queue.
#include "QLXAVFoundationExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MovieAudioMixdown.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QLXAVFOUNDATION_EXPORT MovieAudioMixing
{
public:
    // (success, the movie to use: the given one when nothing had to change, error).
    using CompletionHandler = std::function<void(bool success, const QString &result, const plat::ErrorPtr &error)>;
    using ProgressHandler = std::function<void(float)>;

    virtual ~MovieAudioMixing();

    void setProgressHandler(ProgressHandler handler);
    float progress() const;
    QStringList filesToDeleteWhenDone() const;
    // Stops the running mix (reported as a failure) and removes the files.
    void cancel();
    // Removes every file written (a file that cannot be removed is skipped).
    void cleanupTemporaryFiles();
    void reportProgress(float value);

protected:
    MovieAudioMixing() = default;
    // Mixes every audio track of the movie into one AAC track of `channels`
    // channels beside its copied video, into a fresh temporary folder named
    // with the prefix; `noFolderMessage` is the error text when none can be made.
    void startMix(const QString &moviePath, int channels, const QString &prefix, const QString &noFolderMessage,
                  CompletionHandler completion, const std::shared_ptr<MovieAudioMixing> &keepAlive);
    void resetFiles();

private:
    mutable std::mutex m_mutex;
    ProgressHandler m_progressHandler;
    float m_progress = 0;
    QStringList m_filesToDeleteWhenDone;
    std::atomic<bool> m_cancelled {false};
};
