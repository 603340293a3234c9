#include "QLXAVFoundation/Source/Audio/MovieAudioMixing.h"

#include "QLXShared/Source/Categories/FileManagerTemporaryNames.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

MovieAudioMixing::~MovieAudioMixing() { cleanupTemporaryFiles(); }

void MovieAudioMixing::setProgressHandler(ProgressHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_progressHandler = std::move(handler);
}

float MovieAudioMixing::progress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

QStringList MovieAudioMixing::filesToDeleteWhenDone() const
{
    std::lock_guard lock(m_mutex);
    return m_filesToDeleteWhenDone;
}

void MovieAudioMixing::reportProgress(float value)
{
    ProgressHandler handler;
    {
        std::lock_guard lock(m_mutex);
        m_progress = value;
        handler = m_progressHandler;
    }
    if (handler)
        handler(value);
}

void MovieAudioMixing::cancel()
{
    m_cancelled = true;
    cleanupTemporaryFiles();
}

void MovieAudioMixing::cleanupTemporaryFiles()
{
    QStringList files;
    {
        std::lock_guard lock(m_mutex);
        files.swap(m_filesToDeleteWhenDone);
    }
    for (const QString &file : files) {
        QFile::remove(file);
        // The folder was made for this file alone.
        QDir().rmdir(QFileInfo(file).absolutePath());
    }
}

void MovieAudioMixing::resetFiles()
{
    std::lock_guard lock(m_mutex);
    m_filesToDeleteWhenDone.clear();
}

void MovieAudioMixing::startMix(const QString &moviePath, int channels, const QString &prefix,
                                const QString &noFolderMessage, CompletionHandler completion,
                                const std::shared_ptr<MovieAudioMixing> &keepAlive)
{
    const std::optional<QString> target = FileManagerNameForTempFile::tempFileURLForExistingFile(moviePath, prefix);
    if (!target) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error, 0, "%@", noFolderMessage);
        if (completion)
            completion(false, QString(), error);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_filesToDeleteWhenDone << *target;
    }
    plat::DispatchQueue::global()->async(
        [this, keepAlive, moviePath, channels, path = *target, completion = std::move(completion)] {
            plat::MovieAudioMixdown::Options options;
            options.channels = channels;
            plat::ErrorPtr error;
            const bool ok = plat::MovieAudioMixdown::mixdown(
                moviePath, path, options, m_cancelled, [this](double value) { reportProgress(float(value)); }, &error);
            if (!ok)
                QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagError, kQLXLogAsync,
                             "Mixing the audio of %@ failed: %@", moviePath, error);
            if (completion)
                completion(ok, ok ? path : QString(), error);
        });
}
