#include "Platform/Capture/CaptureMovieFileOutput.h"

#include "Platform/Capture/CaptureDevice.h"
#include "Platform/Capture/CaptureDeviceInput.h"
#include "Platform/Capture/CaptureInput.h"
#include "Platform/Capture/CaptureScreenInput.h"
#include "Platform/Media/AssetWriter.h"
#include "Platform/Media/AssetWriterInput.h"
#include "Platform/Media/AssetWriterSettings.h"

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <cmath>

namespace plat {

namespace {

// Buffers kept per connection until the writer is open: pictures (each may
// hold a pool's frame), and sound (small blocks, a few seconds of them).
constexpr std::size_t kMostWaitingFrames = 64;
constexpr std::size_t kMostWaitingSoundBuffers = 1000;

bool isVideoBuffer(const SampleBufferPtr &sample)
{
    const FormatDescriptionPtr &format = sample->formatDescription();
    return format && format->isVideo();
}

MediaTime endOfBuffer(const SampleBufferPtr &sample)
{
    return sample->duration().isValid() ? sample->presentationTimeStamp() + sample->duration()
                                        : sample->presentationTimeStamp();
}

// The part of a sound buffer from `start` on (the buffer itself when it
// starts there or later; null when nothing of it is left).
SampleBufferPtr soundFrom(const SampleBufferPtr &sample, const MediaTime &start)
{
    if (sample->presentationTimeStamp() >= start)
        return sample;
    const FormatDescriptionPtr &format = sample->formatDescription();
    if (!format || !format->isInterleaved() || format->sampleRate() <= 0 || format->bytesPerFrame() <= 0)
        return nullptr;
    const double cutSeconds = (start - sample->presentationTimeStamp()).seconds();
    const auto cut = std::int64_t(std::llround(cutSeconds * format->sampleRate()));
    const std::int64_t frames = sample->numSamples();
    if (cut >= frames)
        return nullptr;
    const qsizetype bytesPerFrame = format->bytesPerFrame();
    const QByteArray data = sample->audioData().mid(qsizetype(cut) * bytesPerFrame);
    SampleBuffer::Timing timing = sample->timing();
    timing.presentationTimeStamp = start;
    timing.decodeTimeStamp = MediaTime::invalid();
    timing.duration = MediaTime::make(frames - cut, std::int32_t(std::lround(format->sampleRate())));
    return SampleBuffer::createForAudio(data, frames - cut, format, timing);
}

// The name a track gets from the kind of its input, as recordings name them.
QString trackNameOfConnection(const CaptureConnectionPtr &connection)
{
    const CaptureInputPtr &input = connection->input();
    if (std::dynamic_pointer_cast<CaptureScreenInput>(input))
        return QStringLiteral("screen");
    if (const auto deviceInput = std::dynamic_pointer_cast<CaptureDeviceInput>(input)) {
        switch (deviceInput->device()->mediaType()) {
        case CaptureMediaType::Video: return QStringLiteral("camera");
        case CaptureMediaType::Audio: return QStringLiteral("microphoneAudio");
        case CaptureMediaType::Muxed:
            return connection->mediaType() == CaptureMediaType::Video ? QStringLiteral("iOSVideo")
                                                                      : QStringLiteral("iOSAudio");
        }
    }
    return connection->mediaType() == CaptureMediaType::Video ? QStringLiteral("video") : QStringLiteral("audio");
}

ErrorPtr recordingError(const QString &message, const ErrorPtr &cause = nullptr)
{
    QVariantMap info {{kLocalizedDescriptionKey, message}};
    if (cause)
        info.insert(kUnderlyingErrorKey, QVariant::fromValue(cause));
    return Error::make(kCaptureErrorDomain, CaptureErrorCode::kRecordingFailed, info);
}

// The time between the pictures of a connection's input: the screen's grab
// interval or the device's fastest frame; invalid for sound and unknown inputs.
MediaTime frameDurationOfConnection(const CaptureConnectionPtr &connection)
{
    const CaptureInputPtr &input = connection->input();
    if (const auto screen = std::dynamic_pointer_cast<CaptureScreenInput>(input))
        return screen->minFrameDuration();
    if (const auto deviceInput = std::dynamic_pointer_cast<CaptureDeviceInput>(input))
        if (deviceInput->device())
            return deviceInput->device()->activeVideoMinFrameDuration();
    return MediaTime::invalid();
}

// The settings a track's writer input gets. Pictures are told their source's
// rate (frameDuration) unless the settings name one: the encoder spaces its
// key frames by it and assumes 30 a second otherwise.
QVariantMap settingsForBuffer(QVariantMap settings, const SampleBufferPtr &sample, const MediaTime &frameDuration)
{
    const FormatDescriptionPtr &format = sample->formatDescription();
    if (format && format->isVideo()) {
        if (!settings.contains(kVideoCodecKey))
            settings.insert(kVideoCodecKey, kVideoCodecH264);
        if (!settings.contains(kVideoWidthKey) || !settings.contains(kVideoHeightKey)) {
            settings.insert(kVideoWidthKey, format->dimensions().width());
            settings.insert(kVideoHeightKey, format->dimensions().height());
        }
        QVariantMap compression = settings.value(kVideoCompressionPropertiesKey).toMap();
        if (!compression.contains(kVideoExpectedSourceFrameRateKey) && frameDuration.isNumeric()
            && frameDuration.seconds() > 0) {
            compression.insert(kVideoExpectedSourceFrameRateKey, 1.0 / frameDuration.seconds());
            settings.insert(kVideoCompressionPropertiesKey, compression);
        }
    } else if (format) {
        if (!settings.contains(kAudioFormatIDKey)) {
            settings.insert(kAudioFormatIDKey, kAudioFormatIDMPEG4AAC);
            settings.insert(kAudioEncoderBitRateKey, 128000);
        }
        if (!settings.contains(kAudioSampleRateKey))
            settings.insert(kAudioSampleRateKey, format->sampleRate());
        if (!settings.contains(kAudioNumberOfChannelsKey))
            settings.insert(kAudioNumberOfChannelsKey, format->channelCount());
    }
    return settings;
}

} // namespace

void CaptureFileOutputRecordingDelegate::captureOutputDidStartRecording(CaptureMovieFileOutput &, const QString &,
                                                                        const std::vector<CaptureConnectionPtr> &)
{}
void CaptureFileOutputRecordingDelegate::captureOutputDidPauseRecording(CaptureMovieFileOutput &, const QString &,
                                                                        const std::vector<CaptureConnectionPtr> &)
{}
void CaptureFileOutputRecordingDelegate::captureOutputDidResumeRecording(CaptureMovieFileOutput &, const QString &,
                                                                         const std::vector<CaptureConnectionPtr> &)
{}
void CaptureFileOutputRecordingDelegate::captureOutputWillFinishRecording(CaptureMovieFileOutput &, const QString &,
                                                                          const std::vector<CaptureConnectionPtr> &,
                                                                          const ErrorPtr &)
{}

std::shared_ptr<CaptureMovieFileOutput> CaptureMovieFileOutput::create()
{
    return std::make_shared<CaptureMovieFileOutput>(ConstructionKey());
}

CaptureMovieFileOutput::CaptureMovieFileOutput(ConstructionKey)
    : m_delegateQueue(DispatchQueue::createSerial(QStringLiteral("plat.capture.moviefile")))
    , m_openingQueue(DispatchQueue::createSerial(QStringLiteral("plat.capture.moviefile.open")))
{}

CaptureMovieFileOutput::~CaptureMovieFileOutput()
{
    std::shared_ptr<AssetWriter> writer;
    {
        std::lock_guard lock(m_recordingMutex);
        writer = std::move(m_writer);
    }
    if (writer)
        writer->cancelWriting();
}

void CaptureMovieFileOutput::setOutputSettings(const QVariantMap &settings, const CaptureConnectionPtr &connection)
{
    if (!connection)
        return;
    std::lock_guard lock(m_settingsMutex);
    m_settings[connection.get()] = settings;
}

QVariantMap CaptureMovieFileOutput::outputSettings(const CaptureConnectionPtr &connection) const
{
    std::lock_guard lock(m_settingsMutex);
    const auto it = m_settings.find(connection.get());
    return it == m_settings.end() ? QVariantMap() : it->second;
}

void CaptureMovieFileOutput::setTrackName(const QString &name, const CaptureConnectionPtr &connection)
{
    if (!connection)
        return;
    std::lock_guard lock(m_settingsMutex);
    m_trackNames[connection.get()] = name;
}

QString CaptureMovieFileOutput::trackName(const CaptureConnectionPtr &connection) const
{
    if (!connection)
        return {};
    {
        std::lock_guard lock(m_settingsMutex);
        const auto it = m_trackNames.find(connection.get());
        if (it != m_trackNames.end() && !it->second.isEmpty())
            return it->second;
    }
    return trackNameOfConnection(connection);
}

void CaptureMovieFileOutput::tell(const std::weak_ptr<CaptureFileOutputRecordingDelegate> &delegate,
                                  const QString &path, const std::vector<CaptureConnectionPtr> &connections,
                                  DelegateCall call)
{
    std::weak_ptr<CaptureOutput> weakSelf = weak_from_this();
    m_delegateQueue->async([weakSelf, delegate, path, connections, call = std::move(call)] {
        const auto self = std::static_pointer_cast<CaptureMovieFileOutput>(weakSelf.lock());
        const auto target = delegate.lock();
        if (self && target)
            call(*target, *self, path, connections);
    });
}

void CaptureMovieFileOutput::startRecording(const QString &path,
                                            std::weak_ptr<CaptureFileOutputRecordingDelegate> delegate)
{
    ErrorPtr refusal;
    std::vector<CaptureConnectionPtr> recorded;
    {
        std::lock_guard lock(m_recordingMutex);
        if (m_state != State::Idle)
            refusal = recordingError(QStringLiteral("A recording to %1 is already running.").arg(m_path));
        else if (path.isEmpty() || QFileInfo::exists(path))
            refusal = recordingError(QStringLiteral("Cannot record to %1: a file is already there.").arg(path));
        for (const CaptureConnectionPtr &connection : connections())
            if (connection->isEnabled())
                recorded.push_back(connection);
        if (!refusal && recorded.empty())
            refusal = recordingError(QStringLiteral("Nothing to record: the output has no connection."));
        if (!refusal) {
            m_state = State::Starting;
            ++m_recordingNumber;
            m_path = path;
            m_delegate = delegate;
            m_recordedConnections = recorded;
            m_tracks.clear();
            for (const CaptureConnectionPtr &connection : recorded) {
                connection->resetLosses();
                m_tracks[connection.get()] = Track {connection, nullptr, nullptr, {}};
            }
            m_writer.reset();
            m_sessionStart = MediaTime::invalid();
            m_lastEnd = MediaTime::invalid();
            m_pauseTotal = MediaTime::zero();
            m_paused = false;
            m_resumePending = false;
            m_opening = false;
            m_finishWhenOpen = false;
            m_failure.reset();
        }
    }
    if (refusal)
        tell(delegate, path, recorded, [refusal](auto &target, auto &self, const QString &p, const auto &c) {
            target.captureOutputDidFinishRecording(self, p, c, refusal);
        });
}

std::shared_ptr<AssetWriter> CaptureMovieFileOutput::openWriter(const OpeningPlan &plan, MediaTime *start,
                                                                ErrorPtr *error)
{
    const QString suffix = QFileInfo(plan.path).suffix().toLower();
    const QString fileType = suffix == QLatin1String("mp4") || suffix == QLatin1String("m4v") ? kFileTypeMPEG4
                                                                                              : kFileTypeQuickTimeMovie;
    ErrorPtr failure;
    std::shared_ptr<AssetWriter> writer = AssetWriter::assetWriterWithPath(plan.path, fileType, &failure);
    if (!writer) {
        *error = recordingError(QStringLiteral("Cannot record to %1.").arg(plan.path), failure);
        return nullptr;
    }
    // Every track starts at the latest first buffer.
    *start = MediaTime::invalid();
    QStringList names;
    for (const auto &[connection, first] : plan.firstBuffers) {
        const FormatDescriptionPtr &format = first->formatDescription();
        const auto type = format && format->isVideo() ? FormatDescription::MediaType::Video
                                                      : FormatDescription::MediaType::Audio;
        const QVariantMap settings = settingsForBuffer(outputSettings(connection), first,
                                                       frameDurationOfConnection(connection));
        ErrorPtr why;
        auto input = writer->canApplyOutputSettings(settings, type, &why)
                         ? AssetWriterInput::assetWriterInputWithMediaType(type, settings)
                         : nullptr;
        if (input)
            input->setSourceFormatHint(format);
        if (!input || !writer->canAddInput(input)) {
            *error = recordingError(QStringLiteral("The movie %1 cannot hold the %2 of this output.")
                                        .arg(plan.path, type == FormatDescription::MediaType::Video
                                                            ? QStringLiteral("pictures")
                                                            : QStringLiteral("sound")),
                                    why);
            return nullptr;
        }
        input->setExpectsMediaDataInRealTime(true);
        // Two tracks of one kind are told apart by a number.
        QString name = trackName(connection);
        for (int number = 2; names.contains(name); ++number)
            name = trackName(connection) + QString::number(number);
        names.push_back(name);
        input->setTrackName(name);
        input->setMetadata({{QStringLiteral("title"), name}});
        writer->addInput(input);
        const MediaTime time = first->presentationTimeStamp();
        *start = start->isValid() ? MediaTime::maximum(*start, time) : time;
    }
    if (!writer->startWriting()) {
        *error = recordingError(QStringLiteral("Cannot record to %1.").arg(plan.path), writer->error());
        return nullptr;
    }
    writer->startSessionAtSourceTime(*start);
    return writer;
}

void CaptureMovieFileOutput::installWriterLocked(const std::shared_ptr<AssetWriter> &writer, const MediaTime &start)
{
    const std::vector<AssetWriterInputPtr> inputs = writer->inputs();
    std::size_t index = 0;
    for (const CaptureConnectionPtr &connection : m_recordedConnections) {
        auto it = m_tracks.find(connection.get());
        if (it != m_tracks.end() && index < inputs.size())
            it->second.input = inputs[index];
        ++index;
    }
    m_writer = writer;
    m_sessionStart = start;
    m_state = State::Recording;
    for (auto &[connection, track] : m_tracks) {
        std::vector<SampleBufferPtr> waiting = std::move(track.waiting);
        if (m_paused || !track.input)
            continue;
        // A picture: the one shown at the start (the latest from before it)
        // becomes the first frame. Sound: cut to the start.
        SampleBufferPtr shownAtStart;
        for (const SampleBufferPtr &sample : waiting) {
            if (isVideoBuffer(sample)) {
                if (sample->presentationTimeStamp() <= start) {
                    shownAtStart = sample;
                    continue;
                }
                if (shownAtStart) {
                    appendLocked(track, retimed(shownAtStart, start));
                    shownAtStart.reset();
                }
                appendLocked(track, sample);
            } else if (endOfBuffer(sample) > start) {
                if (const SampleBufferPtr part = soundFrom(sample, start))
                    appendLocked(track, part);
            }
        }
        if (shownAtStart)
            appendLocked(track, retimed(shownAtStart, start));
    }
}

SampleBufferPtr CaptureMovieFileOutput::retimed(const SampleBufferPtr &sample, const MediaTime &time)
{
    if (sample->presentationTimeStamp() == time)
        return sample;
    SampleBuffer::Timing timing = sample->timing();
    if (timing.duration.isValid())
        timing.duration = MediaTime::maximum(MediaTime::zero(),
                                             timing.duration - (time - timing.presentationTimeStamp));
    timing.presentationTimeStamp = time;
    timing.decodeTimeStamp = MediaTime::invalid();
    return sample->copyWithNewTiming(timing);
}

void CaptureMovieFileOutput::appendLocked(Track &track, const SampleBufferPtr &sample)
{
    SampleBufferPtr written = sample;
    if (m_pauseTotal != MediaTime::zero()) {
        SampleBuffer::Timing timing = sample->timing();
        timing.presentationTimeStamp = timing.presentationTimeStamp - m_pauseTotal;
        if (timing.decodeTimeStamp.isValid())
            timing.decodeTimeStamp = timing.decodeTimeStamp - m_pauseTotal;
        written = sample->copyWithNewTiming(timing);
    }
    ErrorPtr error;
    if (!track.input->appendSampleBuffer(written, &error)) {
        // A full real-time queue drops the buffer (counted); a failed
        // writer ends the recording.
        if (m_writer && m_writer->status() == AssetWriterStatus::Failed) {
            if (!m_failure)
                m_failure = m_writer->error() ? m_writer->error() : error;
        } else if (track.connection) {
            track.connection->countLoss(
                CaptureLossCause::MovieFileQueueFull, 1,
                isVideoBuffer(sample) ? 0 : std::uint64_t(std::max<std::int64_t>(0, sample->numSamples())));
        }
        return;
    }
    const MediaTime end = sample->duration().isValid() ? sample->presentationTimeStamp() + sample->duration()
                                                       : sample->presentationTimeStamp();
    m_lastEnd = m_lastEnd.isValid() ? MediaTime::maximum(m_lastEnd, end) : end;
}

void CaptureMovieFileOutput::deliver(const SampleBufferPtr &sample, const CaptureConnectionPtr &connection)
{
    CaptureOutput::deliver(sample, connection);
    if (!sample || !connection)
        return;
    ErrorPtr failure;
    OpeningPlan plan;
    {
        std::lock_guard lock(m_recordingMutex);
        const auto it = m_tracks.find(connection.get());
        if (it == m_tracks.end() || (m_state != State::Starting && m_state != State::Recording))
            return;
        Track &track = it->second;
        if (m_finishWhenOpen) {
            // Stopped while the file was opened: nothing after the stop goes
            // into the movie, also once the file is open and the finish has
            // not yet begun.
            return;
        } else if (m_state == State::Starting) {
            if (!track.firstBuffer)
                track.firstBuffer = sample;
            track.waiting.push_back(sample);
            const bool video = isVideoBuffer(sample);
            if (track.waiting.size() > (video ? kMostWaitingFrames : kMostWaitingSoundBuffers)) {
                const SampleBufferPtr &oldest = track.waiting.front();
                connection->countLoss(CaptureLossCause::MovieFileQueueFull, 1,
                                      video ? 0 : std::uint64_t(std::max<std::int64_t>(0, oldest->numSamples())));
                track.waiting.erase(track.waiting.begin());
            }
            bool allDelivered = !m_opening;
            for (const auto &[key, known] : m_tracks)
                allDelivered = allDelivered && known.firstBuffer;
            if (allDelivered) {
                // The writer is made and its file opened on the opening
                // queue; the buffers keep arriving meanwhile.
                m_opening = true;
                plan.recording = m_recordingNumber;
                plan.path = m_path;
                for (const CaptureConnectionPtr &recordedConnection : m_recordedConnections)
                    plan.firstBuffers.emplace_back(recordedConnection, m_tracks[recordedConnection.get()].firstBuffer);
            }
        } else if (!m_paused) {
            if (m_resumePending) {
                // The pause lasted from the end of the last buffer written
                // to this one: it is cut out of every track.
                m_resumePending = false;
                if (m_lastEnd.isValid() && sample->presentationTimeStamp() > m_lastEnd)
                    m_pauseTotal = m_pauseTotal + (sample->presentationTimeStamp() - m_lastEnd);
            }
            appendLocked(track, sample);
        }
        failure = m_failure;
    }
    if (!plan.path.isEmpty()) {
        std::weak_ptr<CaptureOutput> weakSelf = weak_from_this();
        m_openingQueue->async([weakSelf, plan] {
            if (const auto self = std::static_pointer_cast<CaptureMovieFileOutput>(weakSelf.lock()))
                self->openAndStart(plan);
        });
    }
    if (failure)
        finish(failure);
}

void CaptureMovieFileOutput::openAndStart(const OpeningPlan &plan)
{
    MediaTime start;
    ErrorPtr openError;
    std::shared_ptr<AssetWriter> writer = openWriter(plan, &start, &openError);
    bool installed = false;
    ErrorPtr failure;
    std::weak_ptr<CaptureFileOutputRecordingDelegate> delegate;
    QString path;
    std::vector<CaptureConnectionPtr> recorded;
    bool finishNow = false; // a stop came while the file was opened
    {
        std::lock_guard lock(m_recordingMutex);
        if (m_state == State::Starting && m_recordingNumber == plan.recording && m_opening) {
            m_opening = false;
            finishNow = m_finishWhenOpen; // (kept set until the next start)
            if (writer) {
                installWriterLocked(writer, start);
                installed = true;
            } else {
                m_failure = openError;
            }
        }
        failure = m_failure;
        delegate = m_delegate;
        path = m_path;
        recorded = m_recordedConnections;
    }
    if (writer && !installed)
        writer->cancelWriting(); // stopped while the file was opened
    if (installed)
        tell(delegate, path, recorded, [](auto &target, auto &self, const QString &p, const auto &c) {
            target.captureOutputDidStartRecording(self, p, c);
        });
    if (failure || finishNow)
        finish(failure);
}

void CaptureMovieFileOutput::pauseRecording() { setPaused(true); }

void CaptureMovieFileOutput::resumeRecording() { setPaused(false); }

void CaptureMovieFileOutput::setPaused(bool paused)
{
    std::weak_ptr<CaptureFileOutputRecordingDelegate> delegate;
    QString path;
    std::vector<CaptureConnectionPtr> recorded;
    {
        std::lock_guard lock(m_recordingMutex);
        if ((m_state != State::Starting && m_state != State::Recording) || m_paused == paused)
            return;
        m_paused = paused;
        // The first buffer after a resume measures the pause.
        m_resumePending = !paused;
        delegate = m_delegate;
        path = m_path;
        recorded = m_recordedConnections;
    }
    tell(delegate, path, recorded, [paused](auto &target, auto &self, const QString &p, const auto &c) {
        if (paused)
            target.captureOutputDidPauseRecording(self, p, c);
        else
            target.captureOutputDidResumeRecording(self, p, c);
    });
}

void CaptureMovieFileOutput::stopRecording() { finish(nullptr); }

void CaptureMovieFileOutput::sessionDidStopRunning() { finish(nullptr); }

void CaptureMovieFileOutput::finish(const ErrorPtr &error)
{
    std::shared_ptr<AssetWriter> writer;
    std::weak_ptr<CaptureFileOutputRecordingDelegate> delegate;
    QString path;
    std::vector<CaptureConnectionPtr> recorded;
    ErrorPtr failure = error;
    QStringList losses;
    {
        std::lock_guard lock(m_recordingMutex);
        if (m_state != State::Starting && m_state != State::Recording)
            return;
        if (m_state == State::Starting && m_opening && !failure) {
            // Every input delivered and the file is being opened: the
            // recording ends once it is open, with what came until now.
            m_finishWhenOpen = true;
            return;
        }
        m_opening = false;
        if (m_state == State::Starting && !failure)
            failure = recordingError(
                QStringLiteral("Nothing was recorded to %1: not every input delivered before the stop.").arg(m_path));
        m_state = State::Finishing;
        writer = m_writer;
        for (const CaptureConnectionPtr &connection : m_recordedConnections)
            if (connection->hasLosses())
                losses.push_back(QStringLiteral("%1 track: %2")
                                     .arg(captureMediaTypeName(connection->mediaType()), connection->lossSummary()));
        delegate = m_delegate;
        path = m_path;
        recorded = m_recordedConnections;
        m_tracks.clear();
    }
    for (const QString &loss : losses)
        qWarning().noquote() << QStringLiteral("The recording to %1 lost buffers, %2").arg(path, loss);
    tell(delegate, path, recorded, [failure](auto &target, auto &self, const QString &p, const auto &c) {
        target.captureOutputWillFinishRecording(self, p, c, failure);
    });
    std::weak_ptr<CaptureOutput> weakSelf = weak_from_this();
    auto done = [weakSelf, writer, failure, delegate, path, recorded]() {
        ErrorPtr outcome = failure;
        if (!outcome && writer && writer->status() != AssetWriterStatus::Completed)
            outcome = recordingError(QStringLiteral("The movie %1 could not be completed.").arg(path), writer->error());
        const auto self = std::static_pointer_cast<CaptureMovieFileOutput>(weakSelf.lock());
        if (!self)
            return;
        {
            std::lock_guard lock(self->m_recordingMutex);
            if (self->m_writer == writer) {
                self->m_writer.reset();
                self->m_state = State::Idle;
            }
        }
        self->tell(delegate, path, recorded, [outcome](auto &target, auto &output, const QString &p, const auto &c) {
            target.captureOutputDidFinishRecording(output, p, c, outcome);
        });
    };
    if (writer)
        writer->finishWriting(done);
    else
        done();
}

bool CaptureMovieFileOutput::isRecording() const
{
    std::lock_guard lock(m_recordingMutex);
    return m_state == State::Starting || m_state == State::Recording;
}

bool CaptureMovieFileOutput::isRecordingPaused() const
{
    std::lock_guard lock(m_recordingMutex);
    return (m_state == State::Starting || m_state == State::Recording) && m_paused;
}

QString CaptureMovieFileOutput::outputPath() const
{
    std::lock_guard lock(m_recordingMutex);
    return m_path;
}

MediaTime CaptureMovieFileOutput::recordedDuration() const
{
    std::lock_guard lock(m_recordingMutex);
    if (!m_sessionStart.isValid() || !m_lastEnd.isValid())
        return MediaTime::zero();
    return m_lastEnd - m_sessionStart - m_pauseTotal;
}

} // namespace plat
