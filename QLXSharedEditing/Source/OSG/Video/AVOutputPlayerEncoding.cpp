// The segment video player's encoding mode: sequential decoding into two
// read-ahead buffers, and the encoder's wait for the frame of each time.
#include "QLXSharedEditing/Source/OSG/Video/AVOutputPlayer.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QStringList>

#include <chrono>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

// How many reading steps one pump runs at most before it lets others at the serializer.
constexpr int kStepsPerPump = 32;
constexpr double kSelectionTimeoutSeconds = 5.0;
constexpr auto kFillPoll = std::chrono::microseconds(1'000'000 / 60);
constexpr auto kSelectionPoll = std::chrono::milliseconds(100);

} // namespace

void AVOutputPlayer::signalFill()
{
    {
        std::lock_guard lock(m_fillMutex);
        ++m_fillGeneration;
    }
    m_fillChanged.notify_all();
}

void AVOutputPlayer::setFirstBufferForNextFrame(plat::SampleBufferPtr frame)
{
    std::lock_guard lock(m_lock);
    m_firstBufferForNextFrame = std::move(frame);
}

plat::SampleBufferPtr AVOutputPlayer::firstBufferForNextFrame() const
{
    std::lock_guard lock(m_lock);
    return m_firstBufferForNextFrame;
}

bool AVOutputPlayer::prepareForEncoding(const MediaTime &frameDuration, const MediaTime &playheadTime,
                                        plat::ErrorPtr *error)
{
    if (m_isEncoding.load())
        return true;
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "%@ is preparing for encoding", description());
    {
        std::lock_guard lock(m_propertyMutex);
        m_encodingFrameDuration = frameDuration;
        m_encodingReaderError.reset();
    }
    {
        std::lock_guard lock(m_lock);
        if (m_player)
            m_player->pause();
    }
    cleanupItem();
    {
        std::lock_guard lock(m_lock);
        m_player.reset();
    }
    m_serializer->serialize([&] {
        m_lastSequentialFrameTime = MediaTime::invalid();
        m_lastRestartTime = MediaTime::invalid();
        m_storedSinceRestart = false;
    });
    turnOffDisplayLink();
    cleanupSequentialReader();
    bool answer = false;
    const MediaTime start = mapPlayheadTimeToSegmentSourceTimeIncludingTransitions(playheadTime);
    m_serializer->serialize([&] {
        m_isEncoding = true;
        {
            std::lock_guard lock(m_propertyMutex);
            m_readaheadBufferOne = TimeBasedImageCache::cacheWithName<ReadAheadBuffer>(QStringLiteral("raOne"));
            m_readaheadBufferTwo = TimeBasedImageCache::cacheWithName<ReadAheadBuffer>(QStringLiteral("raTwo"));
        }
        answer = setupSequentialReader(error, start);
    });
    turnOnDisplayLink();
    return answer;
}

bool AVOutputPlayer::setupSequentialReader(plat::ErrorPtr *error, const MediaTime &overridingStartTime)
{
    const auto asset = trackAsset();
    const auto track = assetTrack();
    if (!asset || !track)
        return false;
    if (asset->tracks().empty()) {
        ErrorDomain::setError(error, "Could not find any tracks to use for sequential reading, from asset: %@",
                              asset->path());
        return false;
    }
    plat::ErrorPtr failure;
    auto reader = plat::AssetReader::videoReader(asset->path(), track->trackID(), &failure);
    if (!reader) {
        if (error)
            *error = failure;
        return false;
    }
    setFirstBufferForNextFrame(nullptr);
    const auto bound = segment();
    MediaTimeRange range = bound ? bound->sourceTimeRangeIncludingTransitions() : track->timeRange();
    if (overridingStartTime.isNumeric() && range.isValid())
        range = MediaTimeRange::makeFromTimeToTime(overridingStartTime, range.end());
    // An encode draws each picture once: the reader's thread turns it into
    // RGB, so the drawing thread uploads it as it is instead of converting;
    // its rows bottom first, as the texture's run, so that a picture drawn
    // texel for pixel is a plain copy of rows.
    reader->setVideoRowsBottomFirst(true);
    if (!reader->setVideoPixelFormat(plat::kPixelFormat32BGRA, &failure) || !reader->setTimeRange(range, &failure)
        || !reader->startReading(&failure)) {
        ErrorDomain::setErrorCausedBy(error, failure, "Unable to start reading the asset: %@",
                                      failure ? failure->localizedDescription() : QString());
        return false;
    }
    m_assetReader = std::move(reader);
    return true;
}

void AVOutputPlayer::cleanupSequentialReader()
{
    plat::SampleBufferPtr held;
    m_serializer->serialize([&] {
        if (m_assetReader)
            m_assetReader->cancelReading();
        m_assetReader.reset();
        ReadAheadBufferPtr one, two;
        {
            std::lock_guard lock(m_propertyMutex);
            m_encodingReaderError.reset();
            one = std::move(m_readaheadBufferOne);
            two = std::move(m_readaheadBufferTwo);
            m_readaheadBufferOne.reset();
            m_readaheadBufferTwo.reset();
        }
        if (one)
            one->asyncExpireAllEntries();
        if (two)
            two->asyncExpireAllEntries();
        m_isEncoding = false;
        m_currentBuffer.reset();
        m_lastNotificationTime = QDateTime();
        m_lastWaitingMessage.clear();
        m_eof = false;
        std::lock_guard lock(m_lock);
        held = std::move(m_firstBufferForNextFrame);
        m_firstBufferForNextFrame.reset();
    });
    signalFill(); // a waiter re-reads the state
}

void AVOutputPlayer::finishedEncoding(bool resumeInteractiveDisplay)
{
    if (m_isEncoding.load()) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "%@ (%p) is finished encoding", description(),
               static_cast<const void *>(this));
        cleanupSequentialReader();
    }
    if (resumeInteractiveDisplay)
        turnOnDisplayLink();
}

void AVOutputPlayer::continueWaitingWithMessage(const QString &message)
{
    if (m_lastNotificationTime.isValid()
        && std::abs(m_lastNotificationTime.msecsTo(QDateTime::currentDateTime())) <= 1000
        && message == m_lastWaitingMessage) {
        m_lastWaitingMessage = message;
        return;
    }
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@ %@", description(), message);
    m_lastNotificationTime = QDateTime::currentDateTime();
    m_lastWaitingMessage = message;
}

ReadAheadBufferPtr AVOutputPlayer::configureNextAvailableReadAheadBufferStartingAt(const MediaTime &time)
{
    const ReadAheadBufferPtr one = readaheadBufferOne();
    const ReadAheadBufferPtr two = readaheadBufferTwo();
    ReadAheadBufferPtr chosen;
    if (one && one->freeForUse())
        chosen = one;
    else if (two && two->freeForUse())
        chosen = two;
    if (!chosen)
        return nullptr;
    chosen->setBufferStart(time, readAheadBufferDuration());
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@ setup next read ahead buffer %@", description(),
           chosen->description());
    return chosen;
}

bool AVOutputPlayer::tryToSelectNextReadaheadBuffer(const plat::SampleBufferPtr &sample, const MediaTime &frameTime)
{
    m_currentBuffer = configureNextAvailableReadAheadBufferStartingAt(frameTime);
    if (m_currentBuffer)
        return true;
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync,
           "%@ cannot find a free buffer for time %@ (storing it), it appears all buffers are being used. I'll wait...",
           description(), frameTime.description());
    if (!firstBufferForNextFrame()) {
        setFirstBufferForNextFrame(sample);
        return false;
    }
    QLXLog(kQLXLogFlagError, kQLXLogAsync,
           "%@ *** *** *** *** Can't configure another buffer at time %@ - but we already have a "
           "'firstBufferForNextFrame' of %@. This is BAAAAAD *** *** *** ***",
           description(), frameTime.description(), firstBufferForNextFrame()->presentationTimeStamp().description());
    return false;
}

void AVOutputPlayer::setEOF(const MediaTime &time)
{
    if (m_currentBuffer) {
        m_currentBuffer->setBufferFilled(time);
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
               "%@ Completed reading of buffer %@ due to EOF. Output time %@ > end of source %@", description(),
               m_currentBuffer->description(), time.description(),
               visibleEOFInSourceTimeIncludingTransitions().description());
    }
    m_currentBuffer.reset();
    m_eof = true;
    if (m_displayLink)
        m_displayLink->stop();
    signalFill();
}

void AVOutputPlayer::checkStateOfReader()
{
    if (!m_assetReader)
        return;
    switch (m_assetReader->status()) {
    case plat::AssetReader::Status::Failed: {
        const plat::ErrorPtr failure = m_assetReader->error();
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "%@ failed reading with error: %@", description(),
               failure ? failure->localizedDescription() : QString());
        break;
    }
    case plat::AssetReader::Status::Completed: {
        MediaTime frame;
        {
            std::lock_guard lock(m_propertyMutex);
            frame = m_encodingFrameDuration;
        }
        const MediaTime end = m_currentBuffer ? m_currentBuffer->rangeEnd()
                                              : (m_lastSequentialFrameTime.isNumeric() ? m_lastSequentialFrameTime
                                                                                       : MediaTime::zero());
        setEOF(end + frame);
        break;
    }
    default: break;
    }
}

void AVOutputPlayer::pumpReading()
{
    m_serializer->serialize([&] {
        for (int i = 0; i < kStepsPerPump && m_isEncoding.load() && readAnotherIntoReadaheadBuffers(); ++i) {}
    });
}

bool AVOutputPlayer::readAnotherIntoReadaheadBuffers()
{
    if (!m_assetReader || m_eof.load())
        return false;
    if (plat::SampleBufferPtr held = firstBufferForNextFrame()) {
        const MediaTime p = held->presentationTimeStamp();
        ReadAheadBufferPtr next = configureNextAvailableReadAheadBufferStartingAt(p);
        if (!next) {
            continueWaitingWithMessage(QStringLiteral("No free buffers available - waiting"));
            return false;
        }
        m_currentBuffer = next;
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@ buffer %@ became available - storing held frame at time %@",
               description(), next->description(), p.description());
        next->setCacheEntry(held, p);
        setFirstBufferForNextFrame(nullptr);
    }
    switch (m_assetReader->status()) {
    case plat::AssetReader::Status::Unknown:
        continueWaitingWithMessage(QStringLiteral("The state of the reader is unknown... waiting"));
        return false;
    case plat::AssetReader::Status::Cancelled:
        continueWaitingWithMessage(QStringLiteral("Reader has been cancelled"));
        return false;
    case plat::AssetReader::Status::Completed:
        continueWaitingWithMessage(QStringLiteral("Reader has completed"));
        checkStateOfReader();
        return false;
    case plat::AssetReader::Status::Failed: {
        std::lock_guard lock(m_propertyMutex);
        if (!m_encodingReaderError) {
            m_encodingReaderError = m_assetReader->error();
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Read of media failed during encoding in %s: %@", Q_FUNC_INFO,
                   m_encodingReaderError ? m_encodingReaderError->localizedDescription() : QString());
        }
        signalFill();
        return false;
    }
    case plat::AssetReader::Status::Reading: break;
    }
    plat::SampleBufferPtr sample = m_assetReader->copyNextSampleBuffer();
    if (!sample && m_assetReader->status() == plat::AssetReader::Status::Failed) {
        // A read error: start again one output frame after the last frame
        // stored (at the segment's start when none was stored), skipping
        // what could not be read. A restart that fails again before storing
        // a frame ends the encode with the error: the damage is not one bad
        // spot, and skipping on frame by frame would hold the last picture
        // to the end and report success.
        const plat::ErrorPtr failure = m_assetReader->error();
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error while getting next sample buffer: %@",
               failure ? failure->localizedDescription() : QString());
        MediaTime frame;
        {
            std::lock_guard lock(m_propertyMutex);
            frame = m_encodingFrameDuration;
        }
        const auto bound = segment();
        MediaTime restart;
        if (!m_lastSequentialFrameTime.isNumeric()) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "*** No last frame, starting from the segment's source start");
            restart = bound ? bound->sourceTimeRangeIncludingTransitions().start() : MediaTime::zero();
        } else {
            restart = m_lastSequentialFrameTime + frame;
        }
        if (m_lastRestartTime.isNumeric() && (restart <= m_lastRestartTime || !m_storedSinceRestart)) {
            std::lock_guard lock(m_propertyMutex);
            if (!m_encodingReaderError) {
                m_encodingReaderError = failure;
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Read of media failed during encoding in %s: %@", Q_FUNC_INFO,
                       failure ? failure->localizedDescription() : QString());
            }
            signalFill();
            return false;
        }
        m_lastRestartTime = restart;
        m_storedSinceRestart = false;
        m_assetReader->cancelReading();
        m_assetReader.reset();
        if (auto one = readaheadBufferOne(); one && !one->filled() && one != m_currentBuffer)
            one->asyncExpireAllEntries();
        m_lastSequentialFrameTime = restart;
        plat::ErrorPtr again;
        if (!setupSequentialReader(&again, restart)) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Could not resetup reader at time %@, %@", restart.description(),
                   again ? again->localizedDescription() : QString());
            std::lock_guard lock(m_propertyMutex);
            if (!m_encodingReaderError)
                m_encodingReaderError = again ? again : failure;
            signalFill();
            return false;
        }
        if (m_displayLink && !m_displayLink->isRunning())
            m_displayLink->start();
        return true; // go on reading from the new reader
    }
    if (!sample) {
        continueWaitingWithMessage(QStringLiteral("Waiting for a new buffer"));
        checkStateOfReader();
        return false;
    }
    const MediaTime p = sample->presentationTimeStamp();
    if (!m_currentBuffer && !tryToSelectNextReadaheadBuffer(sample, p))
        return false;
    if (p > visibleEOFInSourceTimeIncludingTransitions()) {
        setEOF(p);
        return false;
    }
    if (p > m_currentBuffer->rangeEnd()) {
        m_currentBuffer->setBufferFilled(p);
        signalFill();
        if (!tryToSelectNextReadaheadBuffer(sample, p))
            return false;
    }
    m_currentBuffer->setCacheEntry(sample, p);
    setFirstBufferForNextFrame(nullptr);
    m_lastSequentialFrameTime = p;
    m_storedSinceRestart = true;
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@ stored frame for time %@ into %@ - now have %d items.", description(),
           p.description(), m_currentBuffer->description(), m_currentBuffer->count());
    return true;
}

ReadAheadBufferPtr AVOutputPlayer::selectReadAheadBufferFor(const MediaTime &sourceTime, bool requireFilled)
{
    const ReadAheadBufferPtr one = readaheadBufferOne();
    const ReadAheadBufferPtr two = readaheadBufferTwo();
    const MediaTime frame = expectedFrameDuration();
    if (one && (!requireFilled || one->filled()) && one->responsibleForTime(sourceTime, frame))
        return one;
    if (requireFilled && (!two || !two->filled()))
        return nullptr;
    if (two && two->responsibleForTime(sourceTime, frame))
        return two;
    return nullptr;
}

bool AVOutputPlayer::expiredFilledReadaheadBuffer(const ReadAheadBufferPtr &buffer, const MediaTime &sourceTime)
{
    if (!buffer || !buffer->filled() || !buffer->canBeRecycledGivenPlayheadAt(sourceTime))
        return false;
    QLXLog(kQLXLogFlagVerbose, kQLXLogAsync,
           "%@ Buffer %@ is filled, but the requested time %@ > %@, so we're freeing it up.", description(),
           buffer->description(), sourceTime.description(), buffer->rangeEnd().description());
    buffer->setFreeForUse();
    return true;
}

bool AVOutputPlayer::waitForBufferToBeFilled(const ReadAheadBufferPtr &buffer)
{
    // Reading runs as fast as the buffers have room (the waiting encoder
    // drives it), not at the screen's refresh rate. The wait ends when the
    // buffer is filled, at the end of the file, on a reader error, or when
    // encoding ends.
    int passes = 0;
    bool waited = false;
    auto error = [this] {
        std::lock_guard lock(m_propertyMutex);
        return m_encodingReaderError != nullptr;
    };
    while (!buffer->filled() && !m_eof.load() && !error() && m_isEncoding.load()) {
        waited = true;
        std::uint64_t generation;
        {
            std::lock_guard lock(m_fillMutex);
            generation = m_fillGeneration;
        }
        pumpReading();
        if (buffer->filled() || m_eof.load() || error())
            break;
        if (passes++ % 60 == 0)
            QLXLog(kQLXLogFlagVerbose, kQLXLogAsync,
                   "%@ Waiting for buffer %@ to be filled ... (currently has %d items)", description(),
                   buffer->description(), buffer->count());
        std::unique_lock lock(m_fillMutex);
        m_fillChanged.wait_for(lock, kFillPoll, [&] { return m_fillGeneration != generation; });
    }
    if (waited && !m_eof.load())
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@ Buffer %@ is ready, with %d items", description(),
               buffer->description(), buffer->count());
    return buffer->filled() || m_eof.load();
}

bool AVOutputPlayer::syncForwardToTime(const MediaTime &playheadTime, plat::ErrorPtr *error)
{
    if (!m_isEncoding.load() && !readaheadBufferOne() && !readaheadBufferTwo()) {
        QLXLogInArea(kLoggingDebug, kQLXLogFlagWarning, kQLXLogAsync, "Calling %s on %@, but encoding = false.",
                     Q_FUNC_INFO, description());
        return true;
    }
    const auto bound = segment();
    const MediaTimeRange target = bound ? bound->targetTimeRangeIncludingTransitions() : MediaTimeRange::invalid();
    if (!target.isValid() || playheadTime < target.start() || playheadTime >= target.end()) {
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync,
               "%@ skipping sync request for %@, it's not in the target time range %@", description(),
               playheadTime.description(), target.description());
        return false;
    }
    auto recordedError = [this] {
        std::lock_guard lock(m_propertyMutex);
        return m_encodingReaderError;
    };
    if (const plat::ErrorPtr failure = recordedError()) {
        if (error)
            *error = failure;
        return false;
    }
    const MediaTime s = mapPlayheadTimeToSegmentSourceTimeIncludingTransitions(playheadTime);
    if (!m_eof.load()) {
        m_serializer->serialize([&] {
            expiredFilledReadaheadBuffer(readaheadBufferOne(), s);
            expiredFilledReadaheadBuffer(readaheadBufferTwo(), s);
        });
        ReadAheadBufferPtr chosen;
        const auto started = std::chrono::steady_clock::now();
        for (;;) {
            // A time past both buffers (a sped-up segment, a jump) frees them
            // as they fill, so reading goes on towards it.
            m_serializer->serialize([&] {
                expiredFilledReadaheadBuffer(readaheadBufferOne(), s);
                expiredFilledReadaheadBuffer(readaheadBufferTwo(), s);
                chosen = selectReadAheadBufferFor(s, false);
            });
            if (chosen || m_eof.load() || recordedError())
                break;
            if (std::chrono::steady_clock::now() - started > std::chrono::duration<double>(kSelectionTimeoutSeconds))
                break;
            std::uint64_t generation;
            {
                std::lock_guard lock(m_fillMutex);
                generation = m_fillGeneration;
            }
            pumpReading();
            std::unique_lock lock(m_fillMutex);
            m_fillChanged.wait_for(lock, kSelectionPoll, [&] { return m_fillGeneration != generation; });
        }
        if (chosen) {
            QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "Selected readahead buffer: %@, having: %@", chosen->description(),
                   chosen->descriptionOfFrameTimes());
            waitForBufferToBeFilled(chosen);
        } else if (!m_eof.load()) {
            const auto one = readaheadBufferOne();
            const auto two = readaheadBufferTwo();
            QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
                   "Trying to find a readahead buffer for time %@, but neither readahead was selected. One: %@ (has: "
                   "%@), Two: %@ (has: %@)",
                   s.description(), one ? one->description() : QString(),
                   one ? one->descriptionOfFrameTimes() : QString(), two ? two->description() : QString(),
                   two ? two->descriptionOfFrameTimes() : QString());
        }
        if (const plat::ErrorPtr failure = recordedError()) {
            if (error)
                *error = failure;
            return false;
        }
    }
    // The frame showing at s: the latest one that starts at or before it
    // (the nearest one could be the next frame, shown a frame early).
    const MediaTime tolerance = lookupTolerance();
    plat::SampleBufferPtr frame;
    std::shared_ptr<ReadAheadBuffer> store;
    m_serializer->serialize([&] { store = selectReadAheadBufferFor(s, true); });
    if (store) {
        std::optional<MediaTime> showing;
        for (const MediaTime &key : store->timeKeysInOrder()) {
            if (key <= s)
                showing = key;
        }
        if (showing && (s - *showing) <= tolerance)
            frame = store->cacheEntryForTime(*showing, MediaTime::zero(), MediaTime::zero());
        else
            frame = store->cacheEntryForTime(s, tolerance, tolerance);
    }
    if (frame) {
        QLXLog(kQLXLogFlagVerbose, kQLXLogAsync, "%@ Buffers %@", description(), bufferDebugging(s));
        informDelegateOfCompletedSeek(s, frame);
    } else {
        const auto one = readaheadBufferOne();
        const auto two = readaheadBufferTwo();
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "%@ *** **** Warning - buffers have been read. Yet no sample buffer exists for %@ (tolerance: %@) %@ - "
               "buffer one times: %@ %@ - buffer two times: %@",
               description(), MediaTimeRange::makeFromTimeToTime(s - tolerance, s + tolerance).description(),
               tolerance.description(), description(), one ? one->descriptionOfFrameTimes() : QString(), description(),
               two ? two->descriptionOfFrameTimes() : QString());
    }
    return true;
}

QString AVOutputPlayer::debugStringForBuffer(const ReadAheadBufferPtr &buffer, const MediaTime &sourceTime)
{
    if (!buffer)
        return QStringLiteral("(none)");
    QString text = plat::format("%@:", buffer->range().description()) + QLatin1Char('[');
    const MediaTime tolerance = lookupTolerance();
    const std::optional<MediaTime> nearest = buffer->keyValueClosestTo(sourceTime, tolerance, tolerance);
    for (const MediaTime &key : buffer->timeKeysInOrder())
        text += nearest && key == *nearest ? QLatin1Char('|') : QLatin1Char('-');
    if (!buffer->filled() && buffer->range().isValid())
        text += QStringLiteral(" ... filling ...");
    return text + QLatin1Char(']');
}

QString AVOutputPlayer::bufferDebugging(const MediaTime &sourceTime)
{
    return plat::format("1:%@, ", debugStringForBuffer(readaheadBufferOne(), sourceTime))
           + plat::format("2:%@", debugStringForBuffer(readaheadBufferTwo(), sourceTime));
}
