#include "QLXAVFoundation/Source/Capture Impl/QLXAVIndependentSessionCapture.h"

#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QFile>

#include <condition_variable>

std::shared_ptr<QLXAVIndependentSessionCapture> QLXAVIndependentSessionCapture::create()
{
    auto capture = std::shared_ptr<QLXAVIndependentSessionCapture>(new QLXAVIndependentSessionCapture);
    capture->setupStandardSessions();
    return capture;
}

QLXAVSessionPtr QLXAVIndependentSessionCapture::makeSession(const QString &name)
{
    const std::weak_ptr<AbstractCaptureImpl> self = weak_from_this();
    return std::make_shared<QLXAVSessionWithMovieWriter>(name, self, self);
}

std::vector<std::shared_ptr<QLXAVSessionWithMovieWriter>> QLXAVIndependentSessionCapture::writerSessions() const
{
    std::vector<std::shared_ptr<QLXAVSessionWithMovieWriter>> result;
    for (const QLXAVSessionPtr &session : sessions()) {
        if (auto withWriter = std::dynamic_pointer_cast<QLXAVSessionWithMovieWriter>(session))
            result.push_back(std::move(withWriter));
    }
    return result;
}

bool QLXAVIndependentSessionCapture::startRecordingToURL(const QUrl &url, const QString &containerType,
                                                         const QLXAVWorkHandler &handler)
{
    AbstractCaptureImpl::startRecordingToURL(url, containerType, handler);
    std::vector<std::shared_ptr<QLXAVSessionWithMovieWriter>> recording;
    for (const auto &session : writerSessions()) {
        if (session->hasInputs())
            recording.push_back(session);
    }
    const auto failWith = [&](plat::ErrorPtr error) {
        if (handler)
            handler(false, std::move(error));
        return false;
    };
    if (recording.empty())
        return failWith(ErrorQLXAdditions::errorWithDomain(className(), "No configured inputs - nothing to record."));
    for (const auto &session : recording) {
        const QUrl sessionURL = session->uniqueSessionURLFor(url);
        if (sessionURL.isEmpty())
            return failWith(ErrorQLXAdditions::errorWithDomain(className(), "Didn't get a URL back for session %@",
                                                               session->description()));
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Starting recording of session %@ -> %@",
                     session->name(), sessionURL.toString());
        if (!session->createMovieWriterForURL(sessionURL))
            return failWith(ErrorQLXAdditions::errorWithDomain(className(),
                                                               "Couldn't create a movie writer for URL %@, session %@",
                                                               sessionURL.toString(), session->description()));
    }
    for (const auto &session : recording) {
        plat::ErrorPtr error;
        if (!session->startMovieWriter(&error))
            return failWith(error);
    }
    setRecordingInProgress(true);
    if (handler)
        handler(true, nullptr);
    return true;
}

void QLXAVIndependentSessionCapture::stopRecordingWhenDoneCall(const QLXAVWorkHandler &handler)
{
    struct StopWait
    {
        std::mutex mutex;
        std::condition_variable done;
        int pending = 0;
        bool allSucceeded = true;
    };
    auto wait = std::make_shared<StopWait>();
    for (const auto &session : writerSessions()) {
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Stopping recording of session %@ -> %@",
                     session->name(), session->writerURL().toString());
        if (!session->writer())
            continue; // a session without a writer reports nothing
        {
            std::lock_guard lock(wait->mutex);
            ++wait->pending;
        }
        session->stopMovieWriterAndWhenDoneCall([wait](bool success, plat::ErrorPtr) {
            std::lock_guard lock(wait->mutex);
            --wait->pending;
            wait->allSucceeded = wait->allSucceeded && success;
            wait->done.notify_all();
        });
    }
    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Stop messages sent. Waiting for completion");
    // Waits for the writers to finish their files (a wait of a few
    // nanoseconds would report every stop as timed out).
    bool finished = false;
    {
        std::unique_lock lock(wait->mutex);
        finished = wait->done.wait_for(lock, std::chrono::duration<double>(kStopTimeoutSeconds), [&] {
            return wait->pending == 0;
        }) && wait->allSucceeded;
    }
    setRecordingInProgress(false);
    if (!handler)
        return;
    if (finished)
        handler(true, nullptr);
    else
        handler(false, ErrorQLXAdditions::errorWithDomain(
                           className(), "Timed out, or other error while waiting for recording to stop"));
}

void QLXAVIndependentSessionCapture::cancelRecording()
{
    for (const auto &session : writerSessions()) {
        const QUrl url = session->writerURL();
        session->stopMovieWriterAndWhenDoneCall([url](bool success, plat::ErrorPtr error) {
            QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync,
                         "Cancelled writing of %@. Success: %d, Error: %@", url.toString(), int(success),
                         error ? error->description() : QString());
            if (url.isEmpty())
                return;
            QFile file(url.toLocalFile());
            if (file.exists() && !file.remove())
                QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Unable to remove %@. %@", url.toString(), file.errorString());
        });
    }
}

std::vector<QUrl> QLXAVIndependentSessionCapture::destinationURLsGivenURL(const QUrl &url) const
{
    std::vector<QUrl> urls;
    for (const auto &session : writerSessions()) {
        if (session->hasInputs())
            urls.push_back(session->uniqueSessionURLFor(url));
    }
    return urls;
}
