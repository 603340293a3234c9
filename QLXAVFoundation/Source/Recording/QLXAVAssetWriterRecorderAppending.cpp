// Starting the writer and appending buffers to the named inputs.
#include "QLXAVFoundation/Source/Recording/QLXAVAssetWriterRecorder.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Localization/LocalizationBundle.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/MovingAverageOverTime.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Classes/QLXCMTimeUtils.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/HostClock.h"

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace assetwriterrecorder_appending {

constexpr double kPaddingThresholdSeconds = 0.25;

bool isAudioBuffer(const plat::SampleBufferPtr &buffer)
{
    return buffer && buffer->formatDescription() && buffer->formatDescription()->isAudio();
}

bool isFrameRateTrack(const QString &name) { return name == kTrackNameScreenInput || name == kTrackNameiOSVideo; }

} // namespace assetwriterrecorder_appending
using namespace assetwriterrecorder_appending;
using StringCMTimeAdditions::niceStringForCMTime;

const QString QLXAVAssetWriterRecorder::kLossAudioQueueFull = QStringLiteral("audio queue full");
const QString QLXAVAssetWriterRecorder::kLossAudioNotBuffered = QStringLiteral("input busy, audio buffering off");
const QString QLXAVAssetWriterRecorder::kLossVideoInputBusy = QStringLiteral("input busy");
const QString QLXAVAssetWriterRecorder::kLossSilenceNotWritten = QStringLiteral("padding silence not written");
const QString QLXAVAssetWriterRecorder::kLossQueuedAtStop = QStringLiteral("queued audio not written at stop");

void QLXAVAssetWriterRecorder::countLoss(const QString &cause, const QString &trackName, quint64 count)
{
    std::lock_guard lock(m_lock);
    m_lostBuffers[{cause, trackName}] += count;
}

std::map<std::pair<QString, QString>, quint64> QLXAVAssetWriterRecorder::lostBufferCounts() const
{
    std::lock_guard lock(m_lock);
    return m_lostBuffers;
}

bool QLXAVAssetWriterRecorder::startRecordingWithSessionStartTime(const plat::MediaTime &, plat::ErrorPtr *error)
{
    if (!m_hasInputMap.load())
        return plat::fail(
            error, recorderError(0, plat::format("Trying to use instance %@ twice. Please reinstantiate a new one",
                                                 kErrorDomain)));
    if (m_isWriting.load() && !m_isStopping.load() && movieWriter())
        return plat::fail(error, recorderError(0, QStringLiteral("This recorder is already writing its movie")));
    {
        std::lock_guard lock(m_lock);
        m_stopCallCount = 0;
        m_finishedStopOutcome.reset();
        m_lostBuffers.clear();
        m_recordingEnd = plat::MediaTime::invalid();
        m_recordingEndHostTime = plat::MediaTime::invalid();
        m_tracksEndedEarly.clear();
        m_averageVideoFrameRate = std::make_shared<MovingAverageOverTime>();
        m_averageVideoFrameRate->setTimeWidth(1.0);
    }
    bool ok = false;
    m_serializationQueue->serialize([&] {
        m_frameCounts.clear();
        m_doAudioPadding = writerInsertsPaddingIfRequired();
        m_hasSampleBufferQueue = writerBuffersAudioIfRequired();
        m_sampleBufferQueue.clear();
        const plat::AssetWriterPtr writer = movieWriter();
        QString failure;
        plat::ErrorPtr cause;
        if (!writer) {
            failure = plat::format("Could not start writing. Status: %@, Error: %@", stringForWriterStatus(0),
                                   QStringLiteral("(null)"));
        } else if (writer->status() != plat::AssetWriterStatus::Unknown) {
            cause = writer->error();
            failure = plat::format("Could not start writing because the writer isn't at status: "
                                   "AVAssetWriterStatusUnknown. It's actual status is: %@, Error: %@",
                                   stringForWriterStatus(int(writer->status())), cause);
        } else if (!writer->startWriting()) {
            cause = writer->error();
            failure = plat::format("Could not start writing. Status: %@, Error: %@",
                                   stringForWriterStatus(int(writer->status())), cause);
        }
        if (!failure.isEmpty()) {
            plat::fail(error, recorderError(0, failure, cause));
            cleanupWriterAndInputMaps();
            return;
        }
        const plat::MediaTime now = QLXCMTimeUtils::hostTimeAsCMTime();
        {
            std::lock_guard lock(m_lock);
            m_pauseStartedAtHostTime = now;
            m_totalPauseTime = plat::MediaTime::zero();
        }
        m_isWriting = true;
        m_readyForMedia = true;
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync,
                     "Starting recording session at host time: %@", niceStringForCMTime(now));
        writer->startSessionAtSourceTime(plat::MediaTime::zero());
        if (const plat::ErrorPtr writerError = writer->error()) {
            plat::fail(error, writerError);
            m_readyForMedia = false;
            cleanupWriterAndInputMaps();
            return;
        }
        ok = true;
    });
    return ok;
}

bool QLXAVAssetWriterRecorder::recordSampleBuffer(const plat::SampleBufferPtr &buffer, const QString &inputName,
                                                  plat::ErrorPtr *error)
{
    if (!buffer)
        return plat::fail(error, recorderError(0, QStringLiteral("No buffer supplied, nothing done")));
    if (m_isStopping.load())
        return plat::fail(
            error, recorderError(kBufferRefusedCode, QStringLiteral("Buffer not added - asset writer is stopped")));
    if (!m_readyForMedia.load())
        return plat::fail(error,
                          recorderError(0, QStringLiteral("This recorder instance has not yet been started. Start "
                                                          "it before trying to add sample buffers")));
    if (m_recordingPaused.load())
        return plat::fail(
            error, recorderError(kBufferRefusedCode, QStringLiteral("Buffer not added - asset writer is paused")));
    if (!lookupInputWithName(inputName))
        return plat::fail(error, recorderError(0, plat::format("Cannot find input with name %@", inputName)));
    bool ok = false;
    m_serializationQueue->serialize([&] { ok = recordOnWriterQueue(buffer, inputName, error); });
    return ok;
}

bool QLXAVAssetWriterRecorder::recordOnWriterQueue(const plat::SampleBufferPtr &buffer, const QString &inputName,
                                                   plat::ErrorPtr *error)
{
    if (m_isStopping.load())
        return plat::fail(
            error, recorderError(kBufferRefusedCode, QStringLiteral("Buffer not added - asset writer is stopped")));
    const plat::AssetWriterInputPtr input = lookupInputOnQueue(inputName);
    if (!input)
        return plat::fail(error,
                          recorderError(kBufferRefusedCode,
                                        QStringLiteral("Buffer not added - asset writer av input no longer there")));
    const bool isAudio = isAudioBuffer(buffer);
    bool refused = false;
    if (isAudio) {
        if (m_simulateAudioGaps.load() && simulatedGapSaysDrop())
            return true;
        // A simulated refusal stands for an input that is not ready: it
        // takes neither this buffer nor the queued ones.
        if (m_simulateUnableToWriteAudio.load()) {
            static thread_local std::minstd_rand random(std::random_device {}());
            refused = double(random() % 1000) < m_simulateFailureShare.load() * 1000;
        }
    }
    if (m_hasSampleBufferQueue && !refused && !drainBuffersFromQueue(inputName, input, false, error))
        return false;
    const bool notReady = refused || !input->isReadyForMoreMediaData();
    // A failed writer's inputs are never ready again: say why, rather than
    // dropping frames as busy and queueing sound until the queue overflows.
    if (notReady && !refused && writerFailed(error))
        return false;
    if (notReady && !isAudio) {
        // A busy video input drops the frame; the caller reports it.
        countLoss(kLossVideoInputBusy, inputName);
        return plat::fail(
            error, recorderError(kFrameDroppedCode,
                                 plat::format("The writer's input %@ was busy: the frame was dropped", inputName)));
    }
    // Audio is placed on the movie's clock before it may wait in the queue,
    // so a pause that starts while it waits does not move it.
    const auto statistics = m_frameCounts.find(inputName);
    const bool firstVideoFrame = !isAudio && (statistics == m_frameCounts.end() || statistics->second.count == 0);
    if (firstVideoFrame)
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync,
                     "Forcing first frame of %@ to be kCMTimeZero", inputName);
    const plat::SampleBufferPtr retimed = retimedBuffer(buffer, firstVideoFrame, error);
    if (!retimed)
        return false;
    if (notReady) {
        if (!m_hasSampleBufferQueue) {
            QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagError, kQLXLogAsync,
                         "[really bad], DROPPING Audio SampleBuffer of type: %@", inputName);
            countLoss(kLossAudioNotBuffered, inputName);
            return true;
        }
        auto &queue = m_sampleBufferQueue[inputName];
        if (queue.size() >= kMaximumQueuedAudioBuffers) {
            countLoss(kLossAudioQueueFull, inputName);
            return plat::fail(error, recorderError(0, plat::format("Audio queue of track %@ is full (%d buffers): the "
                                                                   "buffer was dropped",
                                                                   inputName, int(queue.size()))));
        }
        queue.push_back(retimed);
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync,
                     "Queued sample buffer for track: %@. %d in the queue.", inputName, int(queue.size()));
        return true;
    }
    if (!isAudio && statistics != m_frameCounts.end()) {
        const plat::MediaTime previous = statistics->second.lastPresentationTime;
        if (previous.isValid() && previous >= retimed->presentationTimeStamp())
            return plat::fail(error,
                              recorderError(kBufferRefusedCode,
                                            plat::format("Buffer not added on track - it's timestamp (%@) is less "
                                                         "than the previous frame (%@)",
                                                         niceStringForCMTime(retimed->presentationTimeStamp()),
                                                         niceStringForCMTime(previous))));
    }
    if (m_doAudioPadding && isAudio) {
        plat::ErrorPtr paddingError;
        if (!padOutIfRequired(inputName, retimed, input, &paddingError) && paddingError)
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Couldn't pad track %@, error: %@", inputName, paddingError);
    }
    if (!safeAppendBuffer(retimed, inputName, input, error))
        return false;
    {
        std::lock_guard lock(m_lock);
        if (input->mediaType() == plat::FormatDescription::MediaType::Video)
            ++m_videoBuffersWritten;
        else
            ++m_audioBuffersWritten;
    }
    return !writerFailed(error);
}

bool QLXAVAssetWriterRecorder::writerFailed(plat::ErrorPtr *error) const
{
    const plat::AssetWriterPtr writer = movieWriter();
    if (!writer || writer->status() != plat::AssetWriterStatus::Failed)
        return false;
    ErrorDomain::setErrorCausedBy(error, writer->error(),
                                  "Write failed. The movie writer has returned AVAssetWriterStatusFailed. Error: %@",
                                  writer->error());
    return true;
}

plat::SampleBufferPtr QLXAVAssetWriterRecorder::retimedBuffer(const plat::SampleBufferPtr &buffer, bool firstVideoFrame,
                                                              plat::ErrorPtr *error)
{
    plat::SampleBuffer::Timing timing = buffer->timing();
    if (firstVideoFrame) {
        timing.presentationTimeStamp = plat::MediaTime::zero();
        timing.decodeTimeStamp = plat::MediaTime::invalid();
    } else {
        const plat::MediaTime pause = totalPauseTime();
        timing.presentationTimeStamp = timing.presentationTimeStamp - pause;
        if (timing.decodeTimeStamp.isValid())
            timing.decodeTimeStamp = timing.decodeTimeStamp - pause;
    }
    if (!timing.presentationTimeStamp.isNumeric()) {
        plat::fail(error, recorderError(
                              0, QStringLiteral("Unable to get a delayed buffer to represent original source buffer")));
        return nullptr;
    }
    const double multiplier = frameTimestampMultiplier();
    if (multiplier != 1.0) {
        timing.presentationTimeStamp = timing.presentationTimeStamp.multiplyByFloat64(multiplier);
        if (timing.decodeTimeStamp.isValid())
            timing.decodeTimeStamp = timing.decodeTimeStamp.multiplyByFloat64(multiplier);
        if (!timing.presentationTimeStamp.isNumeric()) {
            plat::fail(error,
                       recorderError(0, QStringLiteral("Unable to mutiply buffer for desired output frame rate")));
            return nullptr;
        }
    }
    return buffer->copyWithNewTiming(timing);
}

bool QLXAVAssetWriterRecorder::drainBuffersFromQueue(const QString &trackName, const plat::AssetWriterInputPtr &input,
                                                     bool waitForRoom, plat::ErrorPtr *error)
{
    auto found = m_sampleBufferQueue.find(trackName);
    if (found == m_sampleBufferQueue.end() || found->second.empty())
        return true;
    auto &queue = found->second;
    const int atStart = int(queue.size());
    int appended = 0;
    bool ok = true;
    while (!queue.empty()) {
        // A busy real-time input refuses at once: the queue waits for the
        // next buffer of the track (or, at stop, for room).
        if (waitForRoom)
            waitForInputToBeReady(trackName, 2.0f);
        else if (!input->isReadyForMoreMediaData())
            break;
        const plat::SampleBufferPtr next = queue.front();
        queue.pop_front();
        if (!safeAppendBuffer(next, trackName, input, error)) {
            ok = false;
            break;
        }
        ++appended;
    }
    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync,
                 "Drained %d/%d sample buffers from queue for %@.", appended, atStart, trackName);
    return ok;
}

bool QLXAVAssetWriterRecorder::safeAppendBuffer(const plat::SampleBufferPtr &buffer, const QString &trackName,
                                                const plat::AssetWriterInputPtr &input, plat::ErrorPtr *error)
{
    if (applicationLogLevel.load(std::memory_order_relaxed) > 14) {
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagVerbose, kQLXLogAsync,
                     "Writing frame %@, of type %@, at time %@", frameCountForTrack(trackName), trackName,
                     niceStringForCMTime(buffer->presentationTimeStamp(), 5));
    }
    plat::ErrorPtr appendError;
    if (input->appendSampleBuffer(buffer, &appendError)) {
        if (const auto timing = sessionData())
            timing->recordNextExpectedSampleTime(buffer->presentationTimeStamp() + buffer->duration(), trackName);
        incrementFrameInformation(trackName, buffer);
        return true;
    }
    const auto statistics = m_frameCounts.find(trackName);
    const QString firstFormat = statistics != m_frameCounts.end() ? statistics->second.lastFormat : QString();
    const plat::AssetWriterPtr writer = movieWriter();
    const plat::ErrorPtr cause = writer && writer->error() ? writer->error() : appendError;
    plat::ErrorPtr failure;
    ErrorDomain::setErrorCausedBy(
        &failure, cause,
        "Unable to append sample buffer at time %@ for track: %@, to %@. \r\n\r\nFirst Written "
        "Attrs: %@\r\nThis Buffer Attrs: %@\r\n\r\nWriter Input Attrs: %@",
        niceStringForCMTime(buffer->presentationTimeStamp(), 3), trackName, input->trackName(), firstFormat,
        buffer->description(), input->outputSettings().keys().join(","));
    QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagError, kQLXLogAsync, "Could not write buffer %@", failure);
    return plat::fail(error, failure);
}

void QLXAVAssetWriterRecorder::incrementFrameInformation(const QString &trackName, const plat::SampleBufferPtr &buffer)
{
    TrackStatistics &statistics = m_frameCounts[trackName.isNull() ? QStringLiteral("<nil>") : trackName];
    if (statistics.count == 0)
        statistics.lastFormat = buffer ? buffer->description() : QString();
    ++statistics.count;
    statistics.lastPresentationTime = buffer ? buffer->presentationTimeStamp() : plat::MediaTime::invalid();
    if (isAudioBuffer(buffer)) {
        const plat::FormatDescriptionPtr &format = buffer->formatDescription();
        const auto rate = std::int32_t(std::lround(format->sampleRate()));
        if (!statistics.soundFormat)
            statistics.soundFormat = format;
        if (rate > 0)
            statistics.soundEnd = buffer->presentationTimeStamp() + plat::MediaTime::make(buffer->numSamples(), rate);
    }
    if (isFrameRateTrack(trackName)) {
        std::shared_ptr<MovingAverageOverTime> average;
        {
            std::lock_guard lock(m_lock);
            average = m_averageVideoFrameRate;
        }
        if (average)
            average->addValue(1.0);
    }
}

bool QLXAVAssetWriterRecorder::padOutIfRequired(const QString &trackName, const plat::SampleBufferPtr &buffer,
                                                const plat::AssetWriterInputPtr &input, plat::ErrorPtr *error)
{
    const auto timing = sessionData();
    if (!timing || !isAudioBuffer(buffer))
        return true;
    const plat::MediaTime expected = timing->nextExpectedSampleTime(trackName);
    if (!expected.isNumeric())
        return true;
    const plat::MediaTime difference = buffer->presentationTimeStamp() - expected;
    if (difference.seconds() <= -kPaddingThresholdSeconds) {
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync,
                     "Need to drop %@ worth of frames from track %@",
                     niceStringForCMTime(plat::MediaTime::zero() - difference, 5), trackName);
        return true;
    }
    if (difference.seconds() >= kPaddingThresholdSeconds) {
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "%@ padding required on track %@",
                     niceStringForCMTime(difference, 5), trackName);
        timing->silencePadding(difference, trackName);
        return padTrackWithAudioSilence(difference, trackName, buffer, input, error);
    }
    return true;
}

bool QLXAVAssetWriterRecorder::padTrackWithAudioSilence(const plat::MediaTime &duration, const QString &trackName,
                                                        const plat::SampleBufferPtr &formatSource,
                                                        const plat::AssetWriterInputPtr &input, plat::ErrorPtr *error)
{
    const plat::FormatDescriptionPtr format = formatSource->formatDescription();
    if (!duration.isNumeric() || duration.seconds() <= 0)
        return true;
    const auto frames = std::int64_t(quint32(duration.seconds() * format->sampleRate()));
    const qint64 bytes = frames * format->bytesPerFrame() * (format->isInterleaved() ? 1 : format->channelCount());
    if (frames <= 0 || bytes <= 0 || bytes > (qint64(1) << 31))
        return plat::fail(error,
                          recorderError(0, plat::format("Could not create a buffer list with %d frames", int(frames))));
    const auto timing = sessionData();
    plat::SampleBuffer::Timing silenceTiming;
    silenceTiming.presentationTimeStamp = timing->nextExpectedSampleTime(trackName);
    silenceTiming.duration = plat::MediaTime::make(frames, std::int32_t(format->sampleRate()));
    plat::ErrorPtr creationError;
    const plat::SampleBufferPtr silence = plat::SampleBuffer::createForAudio(QByteArray(qsizetype(bytes), '\0'), frames,
                                                                             format, silenceTiming, &creationError);
    if (!silence)
        return plat::fail(
            error, recorderError(0, QStringLiteral("Could not create a CMSampleBuffer from the ABL (during padding)"),
                                 creationError));
    if (input->isReadyForMoreMediaData()) {
        plat::ErrorPtr appendError;
        if (!safeAppendBuffer(silence, trackName, input, &appendError))
            return plat::fail(error, recorderError(0,
                                                   plat::format("Unable to append %d frames of silence to track %@",
                                                                int(frames), trackName),
                                                   appendError));
        QLXLogInArea(kLoggingQLXAVFoundation | kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync,
                     "Padding track %@ with %d frames of silence", trackName, int(frames));
        return true;
    }
    if (!m_hasSampleBufferQueue) {
        countLoss(kLossSilenceNotWritten, trackName);
        return plat::fail(error,
                          recorderError(0, plat::format("%d frames of silence for track %@ were lost: the input is "
                                                        "busy and audio is not queued",
                                                        int(frames), trackName)));
    }
    m_sampleBufferQueue[trackName].push_back(silence);
    return true;
}

bool QLXAVAssetWriterRecorder::simulatedGapSaysDrop()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!m_simulatedGapCycleStart.isValid()) {
        m_simulatedGapCycleStart = now;
        return false;
    }
    const double elapsed = m_simulatedGapCycleStart.msecsTo(now) / 1000.0;
    if (elapsed < 3.0)
        return false;
    if (elapsed < 3.0 + m_simulatedGapSize.seconds())
        return true;
    m_simulatedGapCycleStart = QDateTime();
    return false;
}

bool QLXAVAssetWriterRecorder::recordPixelBuffer(const plat::PixelBufferPtr &pixelBuffer, const QString &inputName,
                                                 const plat::MediaTime &presentationTime, plat::ErrorPtr *error)
{
    if (m_isStopping.load())
        return plat::fail(
            error, recorderError(kBufferRefusedCode, QStringLiteral("Buffer not added - asset writer is stopped")));
    if (!m_readyForMedia.load())
        return plat::fail(error,
                          recorderError(0, QStringLiteral("This recorder instance has not yet been started. Start "
                                                          "it before trying to add sample buffers")));
    if (m_recordingPaused.load())
        return plat::fail(
            error, recorderError(kBufferRefusedCode, QStringLiteral("Buffer not added - asset writer is paused")));
    if (!lookupInputWithName(inputName))
        return plat::fail(error, recorderError(0, plat::format("Cannot find input with name %@", inputName)));
    bool ok = false;
    m_serializationQueue->serialize([&] {
        if (m_isStopping.load()) {
            plat::fail(error,
                       recorderError(kBufferRefusedCode, QStringLiteral("Buffer not added - asset writer is stopped")));
            return;
        }
        const plat::AssetWriterInputPtr input = lookupPixelBufferAdaptorForInputWithName(inputName);
        if (!input) {
            plat::fail(error, recorderError(0, plat::format("Could not get pixel buffer adaptor for video input '%@'",
                                                            inputName)));
            return;
        }
        if (!input->isReadyForMoreMediaData()) {
            ok = true;
            return;
        }
        plat::ErrorPtr appendError;
        if (!input->appendPixelBuffer(pixelBuffer, presentationTime - totalPauseTime(), &appendError)) {
            plat::fail(error,
                       recorderError(0, plat::format("Unable to append pixel buffer to %@. %@", inputName, appendError),
                                     appendError));
            return;
        }
        std::lock_guard lock(m_lock);
        ++m_videoBuffersWritten;
        ok = true;
    });
    return ok;
}

bool QLXAVAssetWriterRecorder::readyOnInputNamed(const QString &name) const
{
    const plat::AssetWriterInputPtr input = lookupInputWithName(name);
    return input && input->isReadyForMoreMediaData();
}

bool QLXAVAssetWriterRecorder::waitForInputToBeReady(const QString &name, float seconds) const
{
    const plat::AssetWriterInputPtr input = lookupInputWithName(name);
    if (!input)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0f, seconds));
    while (std::chrono::steady_clock::now() < deadline) {
        if (input->isReadyForMoreMediaData())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return input->isReadyForMoreMediaData();
}

QVariantMap QLXAVAssetWriterRecorder::sampleStatistics() const { return QVariantMap(); }

qint64 QLXAVAssetWriterRecorder::frameCountForTrack(const QString &trackName) const
{
    qint64 count = 0;
    m_serializationQueue->serialize([&] {
        const auto it = m_frameCounts.find(trackName);
        count = it == m_frameCounts.end() ? 0 : it->second.count;
    });
    return count;
}

plat::MediaTime QLXAVAssetWriterRecorder::lastPresentationTimeForTrack(const QString &trackName) const
{
    plat::MediaTime time;
    m_serializationQueue->serialize([&] {
        const auto it = m_frameCounts.find(trackName);
        time = it == m_frameCounts.end() ? plat::MediaTime::invalid() : it->second.lastPresentationTime;
    });
    return time;
}

QString QLXAVAssetWriterRecorder::firstFrameFormatForTrack(const QString &trackName) const
{
    QString format;
    m_serializationQueue->serialize([&] {
        const auto it = m_frameCounts.find(trackName);
        format = it == m_frameCounts.end() ? QString() : it->second.lastFormat;
    });
    return format;
}

plat::MediaTime QLXAVAssetWriterRecorder::timeWithTotalPauseSubtracted(const plat::MediaTime &time) const
{
    return time - totalPauseTime();
}

plat::AssetWriterInputPtr QLXAVAssetWriterRecorder::lookupInputWithName(const QString &name) const
{
    std::lock_guard lock(m_mapMutex);
    const auto it = m_inputMap.find(name);
    return it == m_inputMap.end() ? nullptr : it->second.avInput;
}

plat::AssetWriterInputPtr QLXAVAssetWriterRecorder::lookupInputOnQueue(const QString &name) const
{
    return lookupInputWithName(name);
}

plat::AssetWriterInputPtr QLXAVAssetWriterRecorder::lookupPixelBufferAdaptorForInputWithName(const QString &name) const
{
    const plat::AssetWriterInputPtr input = lookupInputWithName(name);
    return input && input->mediaType() == plat::FormatDescription::MediaType::Video ? input : nullptr;
}

void QLXAVAssetWriterRecorder::checkStateOfAllInputs() const
{
    std::vector<std::pair<QString, plat::AssetWriterInputPtr>> inputs;
    {
        std::lock_guard lock(m_mapMutex);
        for (const auto &[name, descriptor] : m_inputMap)
            inputs.emplace_back(name, descriptor.avInput);
    }
    for (const auto &[name, input] : inputs) {
        if (input && !input->isReadyForMoreMediaData())
            QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "Input %@ not ready", name);
    }
}
