#pragma once
// One sample of the mouse cursor: the cursor picture shown (null while the
// cursor was hidden), its identity and the mouse position in desktop points.
//
// Archived under "MetadataRecorderCursorEvent" (superclass
// "MetadataRecorderAbstractEvent") with the keys "self.cursor" (a
// plat::CursorImage), "self.cursorIdentity" (data) and
// "self.locationOnScreen" (point).
//
// Two samples are equal when they show the same cursor picture (equal
// identities) at the same position; time stamps do not count.
//
// Threads: immutable once stored by a recorder, except the cache of the
// animated-cursor test, which isAnimated() fills under the record's mutex.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorderAbstractEvent.h"

#include "Platform/Input/CursorImage.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointF>

#include <cstdint>
#include <memory>
#include <mutex>

class MetadataRecorderCursorEvent;
using MetadataRecorderCursorEventPtr = std::shared_ptr<MetadataRecorderCursorEvent>;

class QLXSHAREDMODERN_EXPORT MetadataRecorderCursorEvent : public MetadataRecorderAbstractEvent
{
public:
    static const QString kClassName; // "MetadataRecorderCursorEvent"
    static const QString kCursorKey; // "self.cursor"
    static const QString kCursorIdentityKey; // "self.cursorIdentity"
    static const QString kLocationOnScreenKey; // "self.locationOnScreen"

    // Empty, for decoding and copying.
    MetadataRecorderCursorEvent();
    ~MetadataRecorderCursorEvent() override;

    // A sample made now: host seconds and the pointer's desktop position;
    // no cursor.
    static MetadataRecorderCursorEventPtr init();
    // The same with the time stamp reduced by pauseSeconds.
    static MetadataRecorderCursorEventPtr cursorEventWithPause(double pauseSeconds);
    // The 16-byte identity of the picture (see plat::CursorImage::identity);
    // empty for no cursor.
    static QByteArray identityOfCursor(const plat::CursorImagePtr &cursor);

    plat::CursorImagePtr cursor() const { return m_cursor; }
    QByteArray cursorIdentity() const { return m_cursorIdentity; }
    QPointF locationOnScreen() const { return m_locationOnScreen; }
    void setLocationOnScreen(QPointF location) { m_locationOnScreen = location; }
    // Sets both and forgets the animated-cursor answer. Only before the
    // record is shared.
    void setCursor(plat::CursorImagePtr cursor, const QByteArray &identity);

    bool isEqualToEvent(const MetadataRecorderCursorEvent *other) const;
    bool isEqual(const MetadataRecorderAbstractEvent *other) const;
    std::uint64_t hash() const;

    // Whether the cursor is an animated one (its picture a tall strip of
    // frames); answered once per cursor and kept.
    bool isAnimated() const;
    bool determineIfAnimated() const;

    std::shared_ptr<MetadataRecorderAbstractEvent> copyEvent() const override;
    QString description() const override;
    // As description() with the time stamp minus startTime.
    QString descriptionWithStartTime(double startTime) const;

    void encodeWithCoder(plat::KeyedArchiver &coder) const override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;

private:
    QString describe(double timestamp) const;

    plat::CursorImagePtr m_cursor;
    QByteArray m_cursorIdentity;
    QPointF m_locationOnScreen;

    mutable std::mutex m_animatedMutex; // guards the two fields below
    mutable bool m_haveCachedAnimatedValue = false;
    mutable bool m_cachedAnimatedValue = false;
};
