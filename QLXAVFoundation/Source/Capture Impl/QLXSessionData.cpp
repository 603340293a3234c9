#include "QLXAVFoundation/Source/Capture Impl/QLXSessionData.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Classes/QLXCMTimeUtils.h"
#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include "Platform/Foundation/Exception.h"

using plat::MediaTime;

const QString kActiveOutputsCollectedHostTimeOfFirstFrame = QStringLiteral("hostTimeOfFirstFrame");
const QString kActiveOutputsCollectedHostTimeLastFrameTime = QStringLiteral("lastFrameTime");
const QString kActiveOutputsCollectedFirstFramePresentationTime = QStringLiteral("firstFrameTime");
const QString kActiveOutputsCollectedLastSeenPresentationTime = QStringLiteral("lastPresentationTime");
const QString kActiveOutputsCollectedFrameSize = QStringLiteral("videoSize");
const QString kActiveOutputsCollectedDataSampleCount = QStringLiteral("sampleCount");
const QString kActiveOutputsCollectedNextExpectedSampleTime = QStringLiteral("nextExpectedSampleTime");
const QString kActiveOutputsCollectedLastBufferAttachments = QStringLiteral("lastBufferAttachments");
const QString kActiveOutputsCollectedTotalSilencePadding = QStringLiteral("totalSilencePadding");
const QString kCMBufferAttachment_HostTime = QStringLiteral("com.apple.cmio.buffer_attachment.hosttime");

namespace {

void sessionDataRequireName(const QString &name)
{
    if (name.isNull())
        throw plat::Exception(QStringLiteral("NoOutputName"), QStringLiteral("Must specify an output name"));
}

MediaTime sessionDataTime(const QVariant &value)
{
    return value.canConvert<MediaTime>() && value.metaType() == QMetaType::fromType<MediaTime>()
               ? value.value<MediaTime>()
               : MediaTime::invalid();
}

QString sessionDataSeconds(const MediaTime &time)
{
    return time.isNumeric() ? QString::number(time.seconds(), 'f', 5) : time.description();
}

} // namespace

std::shared_ptr<QLXSessionData> QLXSessionData::create()
{
    auto data = std::make_shared<QLXSessionData>();
    std::weak_ptr<QLXSessionData> weak = data;
    data->m_timer = QLXDispatchTimer::dispatchTimerWithName(QStringLiteral("com.qlx.session.data.timer"),
                                                            data->m_serializer->queue(),
                                                            [weak](const std::shared_ptr<QLXDispatchTimer> &) {
                                                                if (const auto self = weak.lock())
                                                                    self->cleanupInactiveOutputsLocked();
                                                            });
    data->m_timer->setInterval(kInactivityIntervalSeconds);
    data->m_timer->start();
    return data;
}

QLXSessionData::QLXSessionData()
    : m_serializer(Serializer::serializerWithQueueName(QStringLiteral("com.qlx.session.data")))
{
    m_activeOutputsCollectedData.reserve(4);
}

QLXSessionData::~QLXSessionData() { cleanUp(); }

void QLXSessionData::cleanUp()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->cleanUp();
    }
}

void QLXSessionData::setDelegate(std::weak_ptr<QLXSessionDataDelegate> delegate)
{
    m_serializer->serialize([&] { m_delegate = std::move(delegate); });
}

void QLXSessionData::resetCollectedData()
{
    m_serializer->serialize([&] { m_activeOutputsCollectedData = {}; });
}

QVariantMap *QLXSessionData::collectedDataLocked(const QString &name, bool create)
{
    sessionDataRequireName(name);
    auto it = m_activeOutputsCollectedData.find(name);
    if (it == m_activeOutputsCollectedData.end()) {
        if (!create)
            return nullptr;
        it = m_activeOutputsCollectedData.insert(name, QVariantMap());
    }
    return &it.value();
}

bool QLXSessionData::recordLocked(const MediaTime &hostTimestamp, const plat::SampleBuffer &buffer, const QString &name)
{
    const MediaTime pts = buffer.presentationTimeStamp();
    const QVariantMap attachments = buffer.attachments();
    MediaTime hostTime = hostTimestamp;
    if (attachments.contains(kCMBufferAttachment_HostTime))
        hostTime = MediaTime::make(attachments.value(kCMBufferAttachment_HostTime).toLongLong(), 1000000000);
    QVariantMap *record = collectedDataLocked(name, true);
    if (!record->contains(kActiveOutputsCollectedHostTimeOfFirstFrame)) {
        record->insert(kActiveOutputsCollectedHostTimeOfFirstFrame, QVariant::fromValue(hostTime));
        record->insert(kActiveOutputsCollectedHostTimeLastFrameTime, QVariant::fromValue(hostTime));
        record->insert(kActiveOutputsCollectedFirstFramePresentationTime, QVariant::fromValue(pts));
        record->insert(kActiveOutputsCollectedDataSampleCount, qint64(0));
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagVerbose, kQLXLogAsync,
                     "started receiving sample buffers for: %@ at host time: %@, presentation: %@", name,
                     sessionDataSeconds(hostTime), sessionDataSeconds(pts));
        return true;
    }
    if (!attachments.isEmpty())
        record->insert(kActiveOutputsCollectedLastBufferAttachments, attachments);
    const plat::FormatDescriptionPtr &format = buffer.formatDescription();
    if (format && format->isVideo() && buffer.imageBuffer()) {
        const QSizeF newSize(buffer.imageBuffer()->width(), buffer.imageBuffer()->height());
        const QSizeF oldSize = record->value(kActiveOutputsCollectedFrameSize, QSizeF(0, 0)).toSizeF();
        record->insert(kActiveOutputsCollectedFrameSize, newSize);
        if (oldSize != newSize) {
            if (const auto delegate = m_delegate.lock())
                delegate->qlxSessionDataVideoSizeChanged(name, oldSize, newSize);
            record = collectedDataLocked(name, true); // the delegate may have changed the store
        }
    }
    record->insert(kActiveOutputsCollectedLastSeenPresentationTime, QVariant::fromValue(pts));
    record->insert(kActiveOutputsCollectedDataSampleCount,
                   record->value(kActiveOutputsCollectedDataSampleCount, qint64(0)).toLongLong() + 1);
    record->insert(kActiveOutputsCollectedHostTimeLastFrameTime, QVariant::fromValue(hostTime));
    return false;
}

bool QLXSessionData::asyncRecordActiveOutputTimestamp(const MediaTime &hostTimestamp,
                                                      const plat::SampleBufferPtr &buffer, const QString &outputName,
                                                      std::function<void(bool, QVariant)> handler)
{
    sessionDataRequireName(outputName);
    if (!buffer)
        return false;
    // A copy that shares the samples; recorded on the session-data queue in
    // the order the buffers arrived (a concurrent queue could record a
    // later buffer first and move an output's times backwards).
    if (m_pendingRecords.fetch_add(1) >= kMaximumPendingRecords) {
        m_pendingRecords.fetch_sub(1);
        if (m_droppedRecords.fetch_add(1) == 0)
            QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagWarning, kQLXLogAsync,
                         "The session data queue is stalled: records of %@ are dropped", outputName);
        return false;
    }
    plat::SampleBufferPtr copy = buffer->copyWithNewTiming(buffer->timing());
    std::weak_ptr<QLXSessionData> weak = weak_from_this();
    m_serializer->async([weak, hostTimestamp, copy = std::move(copy), outputName, handler = std::move(handler)] {
        const auto self = weak.lock();
        if (!self)
            return;
        self->m_pendingRecords.fetch_sub(1);
        const bool first = self->recordLocked(hostTimestamp, *copy, outputName);
        if (handler)
            handler(first, QVariant());
    });
    return false;
}

bool QLXSessionData::recordActiveOutputTimestamp(const MediaTime &hostTimestamp, const plat::SampleBufferPtr &buffer,
                                                 const QString &outputName)
{
    sessionDataRequireName(outputName);
    bool first = false;
    if (buffer)
        m_serializer->serialize([&] { first = recordLocked(hostTimestamp, *buffer, outputName); });
    return first;
}

qint64 QLXSessionData::sampleCountForOutput(const QString &outputName)
{
    sessionDataRequireName(outputName);
    qint64 count = 0;
    m_serializer->serialize([&] {
        if (const QVariantMap *record = collectedDataLocked(outputName, false))
            count = record->value(kActiveOutputsCollectedDataSampleCount, qint64(0)).toLongLong();
    });
    return count;
}

MediaTime QLXSessionData::timeInRecordLocked(const QString &name, const QString &key)
{
    const QVariantMap *record = collectedDataLocked(name, false);
    return record ? sessionDataTime(record->value(key)) : MediaTime::invalid();
}

MediaTime QLXSessionData::hostTimeOfFirstFrame(const QString &outputName)
{
    sessionDataRequireName(outputName);
    MediaTime time;
    m_serializer->serialize(
        [&] { time = timeInRecordLocked(outputName, kActiveOutputsCollectedHostTimeOfFirstFrame); });
    return time;
}

MediaTime QLXSessionData::hostTimeOfLastFrame(const QString &outputName)
{
    sessionDataRequireName(outputName);
    MediaTime time;
    m_serializer->serialize(
        [&] { time = timeInRecordLocked(outputName, kActiveOutputsCollectedHostTimeLastFrameTime); });
    return time;
}

MediaTime QLXSessionData::presentationTimeOfFirstFrameFor(const QString &outputName)
{
    sessionDataRequireName(outputName);
    MediaTime time;
    m_serializer->serialize(
        [&] { time = timeInRecordLocked(outputName, kActiveOutputsCollectedFirstFramePresentationTime); });
    return time;
}

MediaTime QLXSessionData::presentationTimeToHostTimeForOutput(const MediaTime &presentationTime,
                                                              const QString &outputName)
{
    sessionDataRequireName(outputName);
    MediaTime result;
    m_serializer->serialize([&] {
        const MediaTime first = timeInRecordLocked(outputName, kActiveOutputsCollectedFirstFramePresentationTime);
        const MediaTime host = timeInRecordLocked(outputName, kActiveOutputsCollectedHostTimeOfFirstFrame);
        result = first.isValid() && host.isValid() ? host + (presentationTime - first) : MediaTime::invalid();
    });
    return result;
}

QSizeF QLXSessionData::videoSizeForTrackNamed(const QString &outputName)
{
    QSizeF size(0, 0);
    if (outputName.isNull())
        return size;
    m_serializer->serialize([&] {
        const auto it = m_activeOutputsCollectedData.constFind(outputName);
        if (it != m_activeOutputsCollectedData.constEnd())
            size = it.value().value(kActiveOutputsCollectedFrameSize, QSizeF(0, 0)).toSizeF();
    });
    return size;
}

MediaTime QLXSessionData::zeroOffsetForFirstWrittenBufferTimeStamp(const QString &outputName)
{
    return zeroOffsetForFirstWrittenBufferTimeStamp(outputName, MediaTime::invalid());
}

MediaTime QLXSessionData::zeroOffsetForFirstWrittenBufferTimeStamp(const QString &outputName,
                                                                   const MediaTime &firstWrittenTime)
{
    sessionDataRequireName(outputName);
    MediaTime offset;
    m_serializer->serialize([&] {
        if (!m_firstWrittenSampleBufferTime.isValid()) {
            m_firstWrittenSampleBufferTime = firstWrittenTime.isValid()
                                                 ? firstWrittenTime
                                                 : timeInRecordLocked(outputName,
                                                                      kActiveOutputsCollectedHostTimeLastFrameTime);
            QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "First written sample time: %@",
                         sessionDataSeconds(m_firstWrittenSampleBufferTime));
            QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagInfo, kQLXLogAsync, "State at first write: %@",
                         debugDescriptionLocked());
        }
        offset = m_firstWrittenSampleBufferTime;
    });
    return offset;
}

void QLXSessionData::clearZeroOffsetForFirstWrittenBuffer()
{
    m_serializer->serialize([&] { m_firstWrittenSampleBufferTime = MediaTime::invalid(); });
}

void QLXSessionData::removeCollectedDataFor(const QString &outputName)
{
    if (outputName.isNull())
        return;
    m_serializer->serialize([&] { m_activeOutputsCollectedData.remove(outputName); });
}

MediaTime QLXSessionData::nextExpectedSampleTime(const QString &trackName)
{
    sessionDataRequireName(trackName);
    MediaTime time;
    m_serializer->serialize(
        [&] { time = timeInRecordLocked(trackName, kActiveOutputsCollectedNextExpectedSampleTime); });
    return time;
}

void QLXSessionData::recordNextExpectedSampleTime(const MediaTime &time, const QString &trackName)
{
    sessionDataRequireName(trackName);
    // Called by the writer for every buffer it appends: queued, not waited
    // for (a later read on the same queue sees it).
    std::weak_ptr<QLXSessionData> weak = weak_from_this();
    m_serializer->async([weak, time, trackName] {
        if (const auto self = weak.lock())
            self->collectedDataLocked(trackName, true)
                ->insert(kActiveOutputsCollectedNextExpectedSampleTime, QVariant::fromValue(time));
    });
}

void QLXSessionData::silencePadding(const MediaTime &duration, const QString &trackName)
{
    sessionDataRequireName(trackName);
    m_serializer->serialize([&] {
        QVariantMap *record = collectedDataLocked(trackName, true);
        MediaTime total = sessionDataTime(record->value(kActiveOutputsCollectedTotalSilencePadding));
        if (!total.isValid())
            total = MediaTime::zero();
        record->insert(kActiveOutputsCollectedTotalSilencePadding, QVariant::fromValue(total + duration));
    });
}

void QLXSessionData::cleanupInactiveOutputsLocked()
{
    const MediaTime now = QLXCMTimeUtils::hostTimeAsCMTime();
    const QHash<QString, QVariantMap> copy = m_activeOutputsCollectedData;
    for (auto it = copy.constBegin(); it != copy.constEnd(); ++it) {
        const MediaTime last = sessionDataTime(it.value().value(kActiveOutputsCollectedHostTimeLastFrameTime));
        if (!last.isValid())
            continue;
        if (!((now - last).seconds() > double(kInactivityIntervalSeconds)))
            continue;
        if (const auto delegate = m_delegate.lock()) {
            if (!delegate->qlxSessionActiveOutputWithSessionName(it.key(), it.value()))
                continue;
        }
        QLXLogInArea(kLoggingQLXAVFoundation, kQLXLogFlagVerbose, kQLXLogAsync,
                     "Making \"%@\" inactive, since it hadn't been receiving sample buffers.", it.key());
        m_activeOutputsCollectedData.remove(it.key());
    }
}

QString QLXSessionData::debugDescriptionLocked()
{
    QString text = QStringLiteral("SessionData information. Have %1 outputs, Now: %2")
                       .arg(m_activeOutputsCollectedData.size())
                       .arg(QLXCMTimeUtils::hostTimeAsCMTime().seconds(), 0, 'f', 5);
    unsigned long index = 0;
    for (auto it = m_activeOutputsCollectedData.constBegin(); it != m_activeOutputsCollectedData.constEnd(); ++it) {
        ++index;
        const QVariantMap &record = it.value();
        if (record.isEmpty()) {
            text += QStringLiteral("\r\n  [%1=%2], No data yet").arg(index).arg(it.key());
            continue;
        }
        text +=
            QStringLiteral("\r\n  [%1=%2], %3 samples, Host, First: %4, Last, %5. Presentation, First: %6, Last: %7,")
                .arg(index)
                .arg(it.key())
                .arg(record.value(kActiveOutputsCollectedDataSampleCount).toLongLong())
                .arg(
                    sessionDataSeconds(sessionDataTime(record.value(kActiveOutputsCollectedHostTimeOfFirstFrame))),
                    sessionDataSeconds(sessionDataTime(record.value(kActiveOutputsCollectedHostTimeLastFrameTime))),
                    sessionDataSeconds(
                        sessionDataTime(record.value(kActiveOutputsCollectedFirstFramePresentationTime))),
                    sessionDataSeconds(sessionDataTime(record.value(kActiveOutputsCollectedLastSeenPresentationTime))));
    }
    return text;
}

QString QLXSessionData::debugDescription()
{
    QString text;
    m_serializer->serialize([&] { text = debugDescriptionLocked(); });
    return text;
}

QHash<QString, QVariantMap> QLXSessionData::activeOutputsCopy()
{
    QHash<QString, QVariantMap> copy;
    m_serializer->serialize([&] { copy = m_activeOutputsCollectedData; });
    return copy;
}
