#pragma once
// Per-output timing of the capture sessions (an output is named by its
// track name): first and last arrival in host time, first and last
// presentation time, buffer count, video size, last attachments, and two
// values the movie writer keeps (the next expected sample time and the
// silence it padded); plus the recording's one zero offset. A timer
// forgets outputs that stopped delivering, with the delegate's consent.
//
// Threads: every record, the zero offset and the delegate belong to the
// serial queue "com.qlx.session.data"; every public entry hops onto it
// synchronously (in place when already there), except the asynchronous
// record entry, which queues the bookkeeping on it in arrival order (at most
// kMaximumPendingRecords wait; a record beyond that is dropped and counted,
// so a stalled queue cannot grow without limit). The delegate is called on
// that queue, inside the operation that caused it.
#include "QLXAVFoundationExport.h"

#include "QLXAVFoundation/Source/Recording/QLXAVRecorderSessionTiming.h"

#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Media/MediaTime.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QHash>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class QLXDispatchTimer;

QLXAVFOUNDATION_EXPORT extern const QString kActiveOutputsCollectedHostTimeOfFirstFrame; // "hostTimeOfFirstFrame"
QLXAVFOUNDATION_EXPORT extern const QString kActiveOutputsCollectedHostTimeLastFrameTime; // "lastFrameTime"
QLXAVFOUNDATION_EXPORT extern const QString kActiveOutputsCollectedFirstFramePresentationTime; // "firstFrameTime"
QLXAVFOUNDATION_EXPORT extern const QString kActiveOutputsCollectedLastSeenPresentationTime; // "lastPresentationTime"
QLXAVFOUNDATION_EXPORT extern const QString kActiveOutputsCollectedFrameSize; // "videoSize"
QLXAVFOUNDATION_EXPORT extern const QString kActiveOutputsCollectedDataSampleCount; // "sampleCount"
QLXAVFOUNDATION_EXPORT extern const QString kActiveOutputsCollectedNextExpectedSampleTime; // "nextExpectedSampleTime"
QLXAVFOUNDATION_EXPORT extern const QString kActiveOutputsCollectedLastBufferAttachments; // "lastBufferAttachments"
QLXAVFOUNDATION_EXPORT extern const QString kActiveOutputsCollectedTotalSilencePadding; // "totalSilencePadding"
// A buffer attachment: the host time (nanoseconds) the buffer was captured at.
QLXAVFOUNDATION_EXPORT extern const QString kCMBufferAttachment_HostTime; // "com.apple.cmio.buffer_attachment.hosttime"

class QLXAVFOUNDATION_EXPORT QLXSessionDataDelegate
{
public:
    virtual ~QLXSessionDataDelegate() = default;
    // True lets the silent output's record go.
    virtual bool qlxSessionActiveOutputWithSessionName(const QString &name, const QVariantMap &record) = 0;
    virtual void qlxSessionDataVideoSizeChanged(const QString &name, QSizeF oldSize, QSizeF newSize) = 0;
};

class QLXAVFOUNDATION_EXPORT QLXSessionData : public QLXAVRecorderSessionTiming,
                                              public std::enable_shared_from_this<QLXSessionData>
{
public:
    static constexpr float kInactivityIntervalSeconds = 0.35f;
    static constexpr int kMaximumPendingRecords = 1024;

    // Made with its timer running.
    static std::shared_ptr<QLXSessionData> create();
    QLXSessionData();
    ~QLXSessionData() override;
    QLXSessionData(const QLXSessionData &) = delete;
    QLXSessionData &operator=(const QLXSessionData &) = delete;

    void cleanUp();

    void setDelegate(std::weak_ptr<QLXSessionDataDelegate> delegate);
    const SerializerPtr &serializer() const { return m_serializer; }

    void resetCollectedData();
    // Queues the bookkeeping of the buffer on the session-data queue (in the
    // order of the calls) and returns false at once; the handler gets the
    // result (true for an output's first buffer). Dropped (no handler call)
    // when kMaximumPendingRecords already wait.
    bool asyncRecordActiveOutputTimestamp(const plat::MediaTime &hostTimestamp, const plat::SampleBufferPtr &buffer,
                                          const QString &outputName, std::function<void(bool, QVariant)> handler);
    // True when this was the output's first buffer.
    bool recordActiveOutputTimestamp(const plat::MediaTime &hostTimestamp, const plat::SampleBufferPtr &buffer,
                                     const QString &outputName);
    qint64 sampleCountForOutput(const QString &outputName);
    plat::MediaTime hostTimeOfFirstFrame(const QString &outputName);
    plat::MediaTime hostTimeOfLastFrame(const QString &outputName);
    plat::MediaTime presentationTimeOfFirstFrameFor(const QString &outputName);
    plat::MediaTime presentationTimeToHostTimeForOutput(const plat::MediaTime &presentationTime,
                                                        const QString &outputName);
    QSizeF videoSizeForTrackNamed(const QString &outputName);
    plat::MediaTime zeroOffsetForFirstWrittenBufferTimeStamp(const QString &outputName);
    // The same, taking firstWrittenTime (a host-clock instant no written
    // buffer precedes) as the zero when none is set yet.
    plat::MediaTime zeroOffsetForFirstWrittenBufferTimeStamp(const QString &outputName,
                                                             const plat::MediaTime &firstWrittenTime);
    void clearZeroOffsetForFirstWrittenBuffer();
    void removeCollectedDataFor(const QString &outputName);
    // The movie writer's per-track timing (QLXAVRecorderSessionTiming); the
    // next expected time is recorded asynchronously, in order.
    plat::MediaTime nextExpectedSampleTime(const QString &trackName) override;
    void recordNextExpectedSampleTime(const plat::MediaTime &time, const QString &trackName) override;
    void silencePadding(const plat::MediaTime &duration, const QString &trackName) override;
    QString debugDescription();
    // A copy of the records (for tests and diagnostics).
    QHash<QString, QVariantMap> activeOutputsCopy();
    // Records dropped because too many waited, since the object was made.
    quint64 droppedRecordCount() const { return m_droppedRecords.load(); }
    int pendingRecordCount() const { return m_pendingRecords.load(); }

private:
    QVariantMap *collectedDataLocked(const QString &name, bool create);
    bool recordLocked(const plat::MediaTime &hostTimestamp, const plat::SampleBuffer &buffer, const QString &name);
    void cleanupInactiveOutputsLocked();
    plat::MediaTime timeInRecordLocked(const QString &name, const QString &key);
    QString debugDescriptionLocked();

    const SerializerPtr m_serializer;
    std::shared_ptr<QLXDispatchTimer> m_timer; // set once in create()

    // Owned by the serializer's queue.
    QHash<QString, QVariantMap> m_activeOutputsCollectedData;
    plat::MediaTime m_firstWrittenSampleBufferTime;
    std::weak_ptr<QLXSessionDataDelegate> m_delegate;

    std::atomic<int> m_pendingRecords {0};
    std::atomic<quint64> m_droppedRecords {0};
};

using QLXSessionDataPtr = std::shared_ptr<QLXSessionData>;
