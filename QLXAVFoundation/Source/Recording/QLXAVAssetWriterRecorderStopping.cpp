// Pausing, stopping, cancelling and cleaning up, and the recorder's state.
#include "QLXAVFoundation/Source/Recording/QLXAVAssetWriterRecorder.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Localization/LocalizationBundle.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/MovingAverageOverTime.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Classes/QLXCMTimeUtils.h"

#include <algorithm>
#include <cmath>
#include <vector>

using StringCMTimeAdditions::niceStringForCMTime;

namespace assetwriterrecorder_stopping {
const QString kFinishErrorDomain = QStringLiteral("QLXAVFoundation");
}
using namespace assetwriterrecorder_stopping;

void QLXAVAssetWriterRecorder::setRecordingPaused(bool paused,
                                                  std::function<void(bool, const plat::ErrorPtr &)> handler)
{
    if (!m_readyForMedia.load()) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Request to pause ignored - we're not ready");
        if (handler)
            handler(false, nullptr);
        return;
    }
    if (paused == m_recordingPaused.load())
        return;
    auto self = weak_from_this().lock();
    m_serializationQueue->async([this, self, paused, handler = std::move(handler)] {
        const plat::MediaTime now = QLXCMTimeUtils::hostTimeAsCMTime();
        plat::MediaTime pauseLength;
        {
            std::lock_guard lock(m_lock);
            if (paused != m_recordingPaused.load()) {
                if (paused) {
                    m_pauseStartedAtHostTime = now;
                } else {
                    pauseLength = now - m_pauseStartedAtHostTime;
                    m_totalPauseTime = m_totalPauseTime + pauseLength;
                }
                m_recordingPaused = paused;
            }
        }
        if (pauseLength.isValid())
            QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Paused for %@",
                         niceStringForCMTime(pauseLength));
        if (handler)
            handler(true, nullptr);
    });
}

void QLXAVAssetWriterRecorder::setRecordingPaused(bool paused) { setRecordingPaused(paused, nullptr); }

bool QLXAVAssetWriterRecorder::recordingPaused() const { return m_recordingPaused.load(); }

bool QLXAVAssetWriterRecorder::answerWithFinishedStop(const StopCompletion &completion)
{
    std::optional<std::pair<bool, plat::ErrorPtr>> outcome;
    {
        std::lock_guard lock(m_lock);
        outcome = m_finishedStopOutcome;
    }
    if (!outcome)
        return false;
    if (completion)
        completion(outcome->first, outcome->second);
    return true;
}

void QLXAVAssetWriterRecorder::stopRecordingWhenDoneCall(StopCompletion completion)
{
    // The finish stores its outcome before it lets go of the writer, so a
    // stop that finds no writer after an earlier stop finished hears that
    // outcome, not a failure.
    if (!movieWriter() && answerWithFinishedStop(completion))
        return;
    if (!movieWriter()) {
        QLXLogInArea(kLoggingDebug, kQLXLogFlagWarning, kQLXLogAsync,
                     "Didn't bother stopping the writer, there isn't one to stop.");
        // No movie was finished: say so instead of reporting a success.
        if (completion)
            completion(false, recorderError(0, QStringLiteral("There is no movie writer to stop: the recording was "
                                                              "cancelled, failed to start or has already finished")));
        return;
    }
    auto self = weak_from_this().lock();
    m_serializationQueue->async([this, self, completion = std::move(completion)]() mutable {
        const plat::AssetWriterPtr writer = movieWriter();
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Marking as finished: %@", description());
        if (!writer) {
            if (answerWithFinishedStop(completion))
                return;
            if (completion)
                completion(false, recorderError(0, QStringLiteral("There is no movie writer to stop: the recording was "
                                                                  "cancelled before the stop")));
            return;
        }
        if (!m_isWriting.load()) {
            if (completion)
                completion(false,
                           recorderError(0, QStringLiteral("The recording was never started: there is no movie")));
            return;
        }
        const int statusBefore = int(writer->status());
        int callCount = 0;
        bool finished = false;
        {
            std::lock_guard lock(m_lock);
            // Every requester hears the outcome of the one finish: waiting
            // for it, or at once when it has already come.
            finished = m_finishedStopOutcome.has_value();
            if (!finished) {
                callCount = ++m_stopCallCount;
                if (completion)
                    m_pendingStopCompletions.push_back(std::move(completion));
            }
        }
        if (finished) {
            answerWithFinishedStop(completion);
            return;
        }
        if (callCount > 1) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync,
                   "*** *** *** Writer has status: %li, CALL COUNT %d. This *will* cause a failure!",
                   long(statusBefore), callCount);
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "IGNORING THIS REQUEST.");
            return;
        }
        // Audio still waiting for a busy input goes into the movie first.
        if (m_hasSampleBufferQueue) {
            for (auto &[name, queue] : m_sampleBufferQueue) {
                if (queue.empty())
                    continue;
                if (const plat::AssetWriterInputPtr input = lookupInputOnQueue(name)) {
                    plat::ErrorPtr drainError;
                    if (!drainBuffersFromQueue(name, input, true, &drainError))
                        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagError, kQLXLogAsync,
                                     "Could not write the queued audio of %@ at stop: %@", name, drainError);
                }
                if (!queue.empty())
                    countLoss(kLossQueuedAtStop, name, quint64(queue.size()));
            }
        }
        m_sampleBufferQueue.clear();
        m_hasSampleBufferQueue = false;
        completeSoundTracksWithSilence();
        int inputsMarkedFinished = 0;
        for (const auto &input : writer->inputs()) {
            input->markAsFinished();
            ++inputsMarkedFinished;
        }
        m_isStopping = true;
        m_readyForMedia = false;
        writer->finishWriting([this, self, writer, statusBefore, inputsMarkedFinished] {
            finishStop(writer, statusBefore, inputsMarkedFinished);
        });
    });
}

void QLXAVAssetWriterRecorder::setRecordingEnd(const plat::MediaTime &timelineEnd, const plat::MediaTime &hostTime,
                                               const QStringList &ended)
{
    std::lock_guard lock(m_lock);
    m_recordingEnd = timelineEnd;
    m_recordingEndHostTime = hostTime;
    m_tracksEndedEarly = ended;
}

plat::MediaTime QLXAVAssetWriterRecorder::soundTracksEnd() const
{
    std::lock_guard lock(m_lock);
    if (!m_recordingEnd.isNumeric())
        return plat::MediaTime::invalid();
    plat::MediaTime end = m_recordingEnd;
    // Stopped while paused: the recording ended where the pause began.
    if (m_recordingPaused.load() && m_recordingEndHostTime.isNumeric() && m_pauseStartedAtHostTime.isNumeric()
        && m_pauseStartedAtHostTime < m_recordingEndHostTime)
        end = end - (m_recordingEndHostTime - m_pauseStartedAtHostTime);
    end = end - m_totalPauseTime;
    if (m_frameTimestampMultiplier != 1.0)
        end = end.multiplyByFloat64(m_frameTimestampMultiplier);
    return end;
}

void QLXAVAssetWriterRecorder::completeSoundTracksWithSilence()
{
    const plat::MediaTime end = soundTracksEnd();
    const plat::AssetWriterPtr writer = movieWriter();
    if (!end.isNumeric() || end <= plat::MediaTime::zero() || !writer
        || writer->status() != plat::AssetWriterStatus::Writing)
        return;
    QStringList ended;
    {
        std::lock_guard lock(m_lock);
        ended = m_tracksEndedEarly;
    }
    std::vector<InputDescriptor> sound;
    {
        std::lock_guard lock(m_mapMutex);
        for (const auto &[name, descriptor] : m_inputMap) {
            if (descriptor.type == QLatin1String("audio") && descriptor.avInput && !ended.contains(name))
                sound.push_back(descriptor);
        }
    }
    for (const InputDescriptor &descriptor : sound) {
        // From where the track's sound ends, or from the start when its
        // source gave none, in the format its sound came in.
        const auto statistics = m_frameCounts.find(descriptor.name);
        const bool heard = statistics != m_frameCounts.end() && statistics->second.soundEnd.isNumeric();
        const plat::MediaTime from = heard ? statistics->second.soundEnd : plat::MediaTime::zero();
        const plat::FormatDescriptionPtr format = heard && statistics->second.soundFormat
                                                      ? statistics->second.soundFormat
                                                      : descriptor.soundFormat;
        const auto rate = format ? std::int32_t(std::lround(format->sampleRate())) : 0;
        if (rate <= 0 || !(from < end))
            continue;
        const std::int64_t frames = std::llround((end - from).seconds() * rate);
        if (frames <= 0)
            continue;
        const qint64 bytesPerFrame = qint64(format->bytesPerFrame())
                                     * (format->isInterleaved() ? 1 : qint64(format->channelCount()));
        // A second at a time, each waiting for room in the input as the
        // queued sound before it did.
        std::int64_t written = 0;
        while (written < frames) {
            const std::int64_t chunk = std::min<std::int64_t>(frames - written, rate);
            plat::SampleBuffer::Timing timing;
            timing.presentationTimeStamp = from + plat::MediaTime::make(written, rate);
            timing.duration = plat::MediaTime::make(chunk, rate);
            plat::ErrorPtr error;
            const plat::SampleBufferPtr silence = plat::SampleBuffer::createForAudio(
                QByteArray(qsizetype(chunk * bytesPerFrame), '\0'), chunk, format, timing, &error);
            waitForInputToBeReady(descriptor.name, 2.0f);
            if (!silence || !safeAppendBuffer(silence, descriptor.name, descriptor.avInput, &error)) {
                countLoss(kLossSilenceNotWritten, descriptor.name);
                QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagError, kQLXLogAsync,
                             "Could not complete track %@ with silence up to the recording's end: %@", descriptor.name,
                             error);
                break;
            }
            written += chunk;
        }
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync,
                     "Track %@ %@: %@ of silence completes it up to the recording's end", descriptor.name,
                     heard ? QStringLiteral("ended early") : QStringLiteral("received no sound"),
                     niceStringForCMTime(plat::MediaTime::make(written, rate), 3));
    }
}

void QLXAVAssetWriterRecorder::finishStop(const plat::AssetWriterPtr &writer, int statusBefore,
                                          int inputsMarkedFinished)
{
    const int statusAfter = int(writer->status());
    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagVerbose, kQLXLogAsync, "Status changed to : %li, error: %@",
                 long(statusAfter), writer->error());
    const plat::ErrorPtr writerError = writer->error();
    // A disk that filled up ended the recording, but the writer completed
    // the movie written so far: it plays, and the stop says what happened.
    const bool completedEarly = writer->status() == plat::AssetWriterStatus::Failed && writerError
                                && writerError->code() == plat::AssetWriter::kMovieCompletedOnFullDisk;
    const bool success = writer->status() == plat::AssetWriterStatus::Completed || completedEarly;
    for (const auto &input : writer->inputs()) {
        const plat::SoundPlacement placement = input->soundPlacement();
        if (placement.gapCount > 0)
            QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagError, kQLXLogAsync,
                         "Track %@ lost %@ of sound before the writer in %ld gaps; silence keeps the later sound in "
                         "place",
                         input->trackName(), niceStringForCMTime(placement.silenceDuration(), 3),
                         long(placement.gapCount));
    }
    logLossesAtStop();
    plat::ErrorPtr error;
    if (completedEarly) {
        error = recorderError(kMovieCompletedEarlyCode, writerError->localizedDescription(), writerError);
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagWarning, kQLXLogAsync, "%@", error);
    } else if (!success) {
        const quint64 written = numberOfBuffersWritten();
        const int callCount = stopRecordingWhenDoneCallCount();
        const QString message =
            written > 0
                ? plat::format(
                    "Could not complete the recording (finishWriting). %ld samples written. Writer error: %@. "
                    "Call count: %d, Num inputs marked finished: %d. Status before: %d, Status After: %d",
                    long(written), writer->error(), callCount, inputsMarkedFinished, statusBefore, statusAfter)
                : plat::format("Could not complete the recording, no samples were seen before recording was stopped. "
                               "Call count: %d. Num inputs marked finished: %d. Status before: %d, Status After: %d",
                               callCount, inputsMarkedFinished, statusBefore, statusAfter);
        QVariantMap info {{plat::kLocalizedDescriptionKey, message}};
        if (writer->error())
            info.insert(plat::kUnderlyingErrorKey, QVariant::fromValue(writer->error()));
        error = plat::Error::make(kFinishErrorDomain, 0, info);
    }
    std::vector<StopCompletion> completions;
    {
        std::lock_guard lock(m_lock);
        m_finishedStopOutcome = std::make_pair(success, error);
        completions.swap(m_pendingStopCompletions);
    }
    {
        std::lock_guard lock(m_mapMutex);
        if (m_movieWriter == writer)
            m_movieWriter.reset();
    }
    for (const auto &completion : completions)
        completion(success, error);
}

void QLXAVAssetWriterRecorder::logLossesAtStop() const
{
    for (const auto &[key, count] : lostBufferCounts())
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagWarning, kQLXLogAsync,
                     "Track %@ lost %ld buffers before the writer (%@)", key.second, long(count), key.first);
}

void QLXAVAssetWriterRecorder::cancelRecording()
{
    m_serializationQueue->serialize([&] {
        {
            std::lock_guard lock(m_lock);
            ++m_stopCallCount;
        }
        plat::AssetWriterPtr writer;
        std::map<QString, InputDescriptor> inputs;
        {
            std::lock_guard lock(m_mapMutex);
            writer.swap(m_movieWriter);
            inputs.swap(m_inputMap);
        }
        if (writer)
            writer->cancelWriting();
        m_isStopping = true;
        m_readyForMedia = false;
        m_sampleBufferQueue.clear();
    });
}

void QLXAVAssetWriterRecorder::cleanupWriterAndInputMaps()
{
    m_serializationQueue->serialize([&] {
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Cleaning up %@ (cleaning input map)",
                     description());
        plat::AssetWriterPtr writer;
        std::map<QString, InputDescriptor> inputs;
        {
            std::lock_guard lock(m_mapMutex);
            writer.swap(m_movieWriter);
            inputs.swap(m_inputMap);
        }
    });
}

void QLXAVAssetWriterRecorder::cleanupWriter()
{
    std::lock_guard lock(m_mapMutex);
    m_movieWriter.reset();
}

void QLXAVAssetWriterRecorder::cleanUp()
{
    cleanupWriterAndInputMaps();
    m_serializationQueue->serialize([&] {
        m_sampleBufferQueue.clear();
        m_hasSampleBufferQueue = false;
        m_simulatedGapCycleStart = QDateTime();
        m_hasInputMap = false;
    });
}

// --- state ---------------------------------------------------------------------------------

plat::AssetWriterPtr QLXAVAssetWriterRecorder::movieWriter() const
{
    std::lock_guard lock(m_mapMutex);
    return m_movieWriter;
}

int QLXAVAssetWriterRecorder::writerStatus() const
{
    const plat::AssetWriterPtr writer = movieWriter();
    return writer ? int(writer->status()) : 0;
}

QString QLXAVAssetWriterRecorder::stringForWriterStatus(int status) const
{
    QString text;
    switch (status) {
    case 1: text = QStringLiteral("the asset writer is successfully writing samples to its output file."); break;
    case 2:
        text = QStringLiteral(
            "the asset writer has successfully written all samples following a call to finishWriting.");
        break;
    case 3:
        text = QStringLiteral("the asset writer can no longer write samples to its output file because of an error.");
        break;
    case 4:
        text = QStringLiteral("the asset writer can no longer write samples because writing was canceled with the "
                              "cancelWriting");
        break;
    default: text = QStringLiteral("the status of the asset writer is not currently known."); break;
    }
    return LocalizationBundle::mainBundle()->localizedStringForKey(text, text, QStringLiteral("QLXAVFoundation"));
}

QString QLXAVAssetWriterRecorder::description() const
{
    int video = 0, audio = 0;
    {
        std::lock_guard lock(m_mapMutex);
        for (const auto &[name, descriptor] : m_inputMap) {
            if (descriptor.type == QLatin1String("video"))
                ++video;
            else if (descriptor.type == QLatin1String("audio"))
                ++audio;
        }
    }
    return plat::format("%@ (%d video inputs, %d audio inputs)", kErrorDomain, video, audio);
}

quint64 QLXAVAssetWriterRecorder::numberOfBuffersWritten() const
{
    std::lock_guard lock(m_lock);
    return m_videoBuffersWritten + m_audioBuffersWritten;
}

quint64 QLXAVAssetWriterRecorder::numberOfVideoBuffersWritten() const
{
    std::lock_guard lock(m_lock);
    return m_videoBuffersWritten;
}

quint64 QLXAVAssetWriterRecorder::numberOfAudioBuffersWritten() const
{
    std::lock_guard lock(m_lock);
    return m_audioBuffersWritten;
}

plat::MediaTime QLXAVAssetWriterRecorder::totalPauseTime() const
{
    std::lock_guard lock(m_lock);
    return m_totalPauseTime;
}

plat::MediaTime QLXAVAssetWriterRecorder::pauseStartedAtHostTime() const
{
    std::lock_guard lock(m_lock);
    return m_pauseStartedAtHostTime;
}

double QLXAVAssetWriterRecorder::averageVideoFrameRate() const
{
    std::shared_ptr<MovingAverageOverTime> average;
    {
        std::lock_guard lock(m_lock);
        average = m_averageVideoFrameRate;
    }
    return average ? average->average() : 0.0;
}

int QLXAVAssetWriterRecorder::stopRecordingWhenDoneCallCount() const
{
    std::lock_guard lock(m_lock);
    return m_stopCallCount;
}

QString QLXAVAssetWriterRecorder::videoPreset() const
{
    std::lock_guard lock(m_lock);
    return m_videoPreset;
}

void QLXAVAssetWriterRecorder::setVideoPreset(const QString &codec)
{
    std::lock_guard lock(m_lock);
    m_videoPreset = codec;
}

QString QLXAVAssetWriterRecorder::audioPreset() const
{
    std::lock_guard lock(m_lock);
    return m_audioPreset;
}

void QLXAVAssetWriterRecorder::setAudioPreset(const QString &preset)
{
    std::lock_guard lock(m_lock);
    m_audioPreset = preset;
}

double QLXAVAssetWriterRecorder::overallScale() const
{
    std::lock_guard lock(m_lock);
    return m_overallScale;
}

void QLXAVAssetWriterRecorder::setOverallScale(double scale)
{
    std::lock_guard lock(m_lock);
    m_overallScale = scale;
}

double QLXAVAssetWriterRecorder::frameTimestampMultiplier() const
{
    std::lock_guard lock(m_lock);
    return m_frameTimestampMultiplier;
}

void QLXAVAssetWriterRecorder::setFrameTimestampMultiplier(double multiplier)
{
    std::lock_guard lock(m_lock);
    m_frameTimestampMultiplier = multiplier;
}

std::shared_ptr<QLXAVRecorderSessionTiming> QLXAVAssetWriterRecorder::sessionData() const
{
    std::lock_guard lock(m_lock);
    return m_sessionData;
}

void QLXAVAssetWriterRecorder::setSessionData(std::shared_ptr<QLXAVRecorderSessionTiming> sessionData)
{
    std::lock_guard lock(m_lock);
    m_sessionData = std::move(sessionData);
}
