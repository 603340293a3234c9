#include "QLXSharedModern/MetadataRecorder/MetadataRecorderCursorEvent.h"

#include "Platform/Display/ScreenList.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QHashFunctions>

const QString MetadataRecorderCursorEvent::kClassName = QStringLiteral("MetadataRecorderCursorEvent");
const QString MetadataRecorderCursorEvent::kCursorKey = QStringLiteral("self.cursor");
const QString MetadataRecorderCursorEvent::kCursorIdentityKey = QStringLiteral("self.cursorIdentity");
const QString MetadataRecorderCursorEvent::kLocationOnScreenKey = QStringLiteral("self.locationOnScreen");

namespace {
[[maybe_unused]] const bool kMetadataRecorderCursorEventRegistered =
    plat::registerArchiveClassWhenLoaded<MetadataRecorderCursorEvent>(MetadataRecorderCursorEvent::kClassName,
                                                                      QStringLiteral("MetadataRecorderAbstractEvent"));

// A picture counts as a strip of animation frames when it is this many times
// taller in pixels than in points.
constexpr double kAnimatedCursorStripFactor = 10.0;
} // namespace

MetadataRecorderCursorEvent::MetadataRecorderCursorEvent() = default;
MetadataRecorderCursorEvent::~MetadataRecorderCursorEvent() = default;

MetadataRecorderCursorEventPtr MetadataRecorderCursorEvent::init() { return cursorEventWithPause(0.0); }

MetadataRecorderCursorEventPtr MetadataRecorderCursorEvent::cursorEventWithPause(double pauseSeconds)
{
    auto sample = std::make_shared<MetadataRecorderCursorEvent>();
    sample->setTimestamp(plat::HostClock::toSeconds(plat::HostClock::now()) - pauseSeconds);
    sample->m_locationOnScreen = plat::ScreenList::shared().mouseLocation();
    return sample;
}

QByteArray MetadataRecorderCursorEvent::identityOfCursor(const plat::CursorImagePtr &cursor)
{
    return cursor ? cursor->identity() : QByteArray();
}

void MetadataRecorderCursorEvent::setCursor(plat::CursorImagePtr cursor, const QByteArray &identity)
{
    m_cursor = std::move(cursor);
    m_cursorIdentity = identity;
    std::lock_guard lock(m_animatedMutex);
    m_haveCachedAnimatedValue = false;
    m_cachedAnimatedValue = false;
}

bool MetadataRecorderCursorEvent::isEqualToEvent(const MetadataRecorderCursorEvent *other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    // Two missing identities count as the same.
    const bool sameIdentity = m_cursorIdentity == other->m_cursorIdentity;
    return sameIdentity && m_locationOnScreen.x() == other->m_locationOnScreen.x()
           && m_locationOnScreen.y() == other->m_locationOnScreen.y();
}

bool MetadataRecorderCursorEvent::isEqual(const MetadataRecorderAbstractEvent *other) const
{
    if (other == this)
        return true;
    const auto *cursorEvent = dynamic_cast<const MetadataRecorderCursorEvent *>(other);
    return cursorEvent && typeid(*cursorEvent) == typeid(*this) && isEqualToEvent(cursorEvent);
}

std::uint64_t MetadataRecorderCursorEvent::hash() const
{
    const std::uint64_t identityHash = qHash(m_cursorIdentity);
    const std::uint64_t xHash = qHash(m_locationOnScreen.x());
    const std::uint64_t yHash = qHash(m_locationOnScreen.y());
    return identityHash * 961u + xHash * 31u + yHash;
}

bool MetadataRecorderCursorEvent::isAnimated() const
{
    std::lock_guard lock(m_animatedMutex);
    if (m_haveCachedAnimatedValue)
        return m_cachedAnimatedValue;
    if (!m_cursor)
        return false;
    m_cachedAnimatedValue = determineIfAnimated();
    m_haveCachedAnimatedValue = true;
    return m_cachedAnimatedValue;
}

bool MetadataRecorderCursorEvent::determineIfAnimated() const
{
    if (!m_cursor || m_cursor->isEmpty())
        return false;
    const double pointHeight = m_cursor->sizeInPoints().height();
    if (!(pointHeight > 0.0))
        return false;
    return m_cursor->sizeInPixels().height() / pointHeight > kAnimatedCursorStripFactor;
}

std::shared_ptr<MetadataRecorderAbstractEvent> MetadataRecorderCursorEvent::copyEvent() const
{
    auto copy = std::make_shared<MetadataRecorderCursorEvent>();
    copy->setTimestamp(timestamp());
    copy->m_cursor = m_cursor;
    copy->m_cursorIdentity = m_cursorIdentity;
    copy->m_locationOnScreen = m_locationOnScreen;
    return copy;
}

QString MetadataRecorderCursorEvent::describe(double shownTimestamp) const
{
    return plat::format("<%@: ", kClassName) + plat::format("self.cursor=%@", m_cursor)
           + plat::format(", self.timestamp=%f", shownTimestamp)
           + plat::format(", self.locationOnScreen.x=%f", m_locationOnScreen.x())
           + plat::format(", self.locationOnScreen.y=%f", m_locationOnScreen.y()) + QStringLiteral(">");
}

QString MetadataRecorderCursorEvent::description() const { return describe(timestamp()); }

QString MetadataRecorderCursorEvent::descriptionWithStartTime(double startTime) const
{
    return describe(timestamp() - startTime);
}

void MetadataRecorderCursorEvent::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    MetadataRecorderAbstractEvent::encodeWithCoder(coder);
    coder.encodeObject(m_cursor, kCursorKey);
    coder.encodeData(m_cursorIdentity, kCursorIdentityKey);
    coder.encodePoint(m_locationOnScreen, kLocationOnScreenKey);
}

bool MetadataRecorderCursorEvent::initWithCoder(plat::KeyedUnarchiver &coder)
{
    MetadataRecorderAbstractEvent::initWithCoder(coder);
    m_cursor = coder.decodeObjectOfClass<plat::CursorImage>(kCursorKey);
    m_cursorIdentity = coder.decodeData(kCursorIdentityKey);
    m_locationOnScreen = coder.decodePoint(kLocationOnScreenKey);
    return true;
}
