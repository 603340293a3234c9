#include "QLXAVFoundation/Source/Video/VideoReencoder.h"

#include "QLXShared/Source/Categories/FileManagerTemporaryNames.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Media/AssetWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

std::shared_ptr<VideoReencoder> VideoReencoder::create()
{
    return std::shared_ptr<VideoReencoder>(new VideoReencoder());
}

void VideoReencoder::reencodeMovie(const QString &moviePath, const QString &outputFileType,
                                   CompletionHandler completion)
{
    {
        std::lock_guard lock(m_mutex);
        m_filesToDeleteWhenDone.clear();
    }
    m_inEncoding = false;
    auto self = shared_from_this();
    plat::DispatchQueue::global(plat::DispatchQueue::Priority::High)
        ->async([this, self, moviePath, outputFileType, completion = std::move(completion)] {
            const std::optional<QString> target = FileManagerNameForTempFile::tempFileURLForExistingFile(
                moviePath, QStringLiteral("video-only"));
            if (!target) {
                plat::ErrorPtr error;
                ErrorDomain::setError(&error, 0, "Unable to create audio file.");
                if (completion)
                    completion(false, false, QString(), error);
                return;
            }
            {
                std::lock_guard lock(m_mutex);
                m_videoOutputURL = *target;
                m_filesToDeleteWhenDone << *target;
            }
            m_inEncoding = true;
            plat::ErrorPtr error;
            const bool ok = plat::remuxMovie(moviePath, *target, &error, outputFileType, &m_cancelled,
                                             [this](double value) { reportProgress(float(value)); });
            QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Video encoding to %@ is done",
                         *target);
            if (!completion)
                return;
            if (ok) {
                completion(true, false, *target, nullptr);
            } else if (error && error->code() == plat::AssetWriter::kWritingCancelled) {
                completion(false, true, *target, error);
            } else {
                // A movie that cannot be read names the movie; any other failure the new file.
                const bool readProblem = error && error->code() == plat::AssetWriter::kSourceUnreadable;
                completion(false, false, readProblem ? moviePath : *target, error);
            }
        });
}

void VideoReencoder::cancel() { m_cancelled = true; }

float VideoReencoder::progress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

void VideoReencoder::setProgressHandler(std::function<void(float)> handler)
{
    std::lock_guard lock(m_mutex);
    m_progressHandler = std::move(handler);
}

void VideoReencoder::reportProgress(float value)
{
    std::function<void(float)> handler;
    {
        std::lock_guard lock(m_mutex);
        m_progress = value;
        handler = m_progressHandler;
    }
    if (handler)
        handler(value);
}

QString VideoReencoder::videoOutputURL() const
{
    std::lock_guard lock(m_mutex);
    return m_videoOutputURL;
}

QStringList VideoReencoder::filesToDeleteWhenDone() const
{
    std::lock_guard lock(m_mutex);
    return m_filesToDeleteWhenDone;
}

void VideoReencoder::cleanupTemporaryFiles()
{
    QStringList files;
    {
        std::lock_guard lock(m_mutex);
        files.swap(m_filesToDeleteWhenDone);
    }
    for (const QString &file : files) {
        QFile::remove(file);
        QDir().rmdir(QFileInfo(file).absolutePath());
    }
}
