#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QHash>

#include <mutex>

const QString TransitionSegment::kClassName = QStringLiteral("TransitionSegment");
const QString TransitionSegment::kTransitionTypeKey = QStringLiteral("transitionType");
const QString TransitionSegment::kTransitionCurveKey = QStringLiteral("transitionCurve");
const QString TransitionSegment::kTransitionPropertiesKey = QStringLiteral("transitionProperties");
const QString TransitionSegment::kFromSegmentKey = QStringLiteral("fromSegment");
const QString TransitionSegment::kToSegmentKey = QStringLiteral("toSegment");
const QString DraggedTransitionSegment::kClassName = QStringLiteral("DraggedTransitionSegment");

namespace {

[[maybe_unused]] const bool kTransitionSegmentsRegistered = [] {
    bool registered = plat::ArchiveClassRegistry::shared().registerClass<TransitionSegment>(
        QStringLiteral("TransitionSegment"), QStringLiteral("BasicSegment"));
    registered = plat::ArchiveClassRegistry::shared().registerClass<DraggedTransitionSegment>(
                     QStringLiteral("DraggedTransitionSegment"), QStringLiteral("TransitionSegment"))
                 && registered;
    BasicSegment::registerSegmentType(QStringLiteral("TransitionSegment"));
    BasicSegment::registerSegmentType(QStringLiteral("DraggedTransitionSegment"));
    return registered;
}();

// Two times at most 1 ms apart count as one (the cut between two segments
// may carry rounding from the media's timescale).
bool equalWithinAMillisecond(const plat::MediaTime &a, const plat::MediaTime &b)
{
    if (!a.isNumeric() || !b.isNumeric())
        return false;
    return (a - b).absoluteValue() < plat::MediaTime::make(1, 1000);
}

// The settings each transition type starts from. Guarded by defaultsMutex().
std::mutex &defaultsMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, QVariantMap> &defaultsByType()
{
    static QHash<QString, QVariantMap> defaults;
    return defaults;
}

} // namespace

plat::MediaTime TransitionSegment::minimumTransitionDuration() { return plat::MediaTime::make(100, 1000); }

plat::MediaTime TransitionSegment::halfMinimumTransitionDuration() { return plat::MediaTime::make(50, 1000); }

// --- The joined segments ------------------------------------------------------------------------

std::shared_ptr<BasicSegment> TransitionSegment::fromSegment() const
{
    std::lock_guard lock(m_bagLock);
    return m_fromSegment.lock();
}

void TransitionSegment::setFromSegment(const std::shared_ptr<BasicSegment> &segment)
{
    willChange(kFromSegmentKey);
    {
        std::lock_guard lock(m_bagLock);
        m_fromSegment = segment;
        m_fromSegmentUID = segment ? segment->uid() : QString();
    }
    didChange(kFromSegmentKey);
}

std::shared_ptr<BasicSegment> TransitionSegment::toSegment() const
{
    std::lock_guard lock(m_bagLock);
    return m_toSegment.lock();
}

void TransitionSegment::setToSegment(const std::shared_ptr<BasicSegment> &segment)
{
    willChange(kToSegmentKey);
    {
        std::lock_guard lock(m_bagLock);
        m_toSegment = segment;
        m_toSegmentUID = segment ? segment->uid() : QString();
    }
    didChange(kToSegmentKey);
}

void TransitionSegment::resolveFromSegment(const std::shared_ptr<BasicSegment> &member)
{
    willChange(kFromSegmentKey);
    {
        std::lock_guard lock(m_bagLock);
        m_fromSegment = member;
    }
    didChange(kFromSegmentKey);
}

void TransitionSegment::resolveToSegment(const std::shared_ptr<BasicSegment> &member)
{
    willChange(kToSegmentKey);
    {
        std::lock_guard lock(m_bagLock);
        m_toSegment = member;
    }
    didChange(kToSegmentKey);
}

QString TransitionSegment::fromSegmentUID() const
{
    std::lock_guard lock(m_bagLock);
    return m_fromSegmentUID;
}

QString TransitionSegment::toSegmentUID() const
{
    std::lock_guard lock(m_bagLock);
    return m_toSegmentUID;
}

bool TransitionSegment::isContainedInSegment() const { return !hasFromSegment() || !hasToSegment(); }

std::vector<std::shared_ptr<BasicSegment>> TransitionSegment::segmentsAndDependents() const
{
    std::vector<std::shared_ptr<BasicSegment>> segments = BasicSegment::segmentsAndDependents();
    if (const std::shared_ptr<BasicSegment> from = fromSegment())
        segments.push_back(from);
    if (const std::shared_ptr<BasicSegment> to = toSegment())
        segments.push_back(to);
    return segments;
}

bool TransitionSegment::isAudioOnlyTransition() const
{
    const std::shared_ptr<BasicSegment> to = toSegment();
    if (!to)
        return true;
    const std::shared_ptr<BasicSegment> from = fromSegment();
    return !((from && from->hasVisualRepresentation()) || to->hasVisualRepresentation());
}

std::shared_ptr<BasicSegment> TransitionSegment::containingSegment() const
{
    if (!isContainedInSegment())
        return nullptr;
    if (hasFromSegment())
        return fromSegment();
    return toSegment();
}

bool TransitionSegment::setTargetTimeRange(const plat::MediaTimeRange &range, plat::ErrorPtr *error)
{
    if (!BasicSegment::setTargetTimeRange(range, error))
        return false;
    const std::shared_ptr<BasicSegment> from = fromSegment();
    const std::shared_ptr<BasicSegment> to = toSegment();
    if ((from && from->containsAudio()) || (to && to->containsAudio()))
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
            QLX_REDRAW_REASON(kRedrawAudioTracksModified));
    return true;
}

bool TransitionSegment::isValid() const
{
    const auto from = fromSegment();
    const auto to = toSegment();
    // A segment named by uid but no longer there breaks the transition.
    if ((hasFromSegment() && !from) || (hasToSegment() && !to))
        return false;
    if (from && to)
        return from->zOrder() == to->zOrder()
               && equalWithinAMillisecond(to->targetTimeRangeStart(), from->targetTimeRangeEnd());
    if (to)
        return equalWithinAMillisecond(targetTimeRangeStart(), to->targetTimeRangeStart());
    if (from)
        return equalWithinAMillisecond(targetTimeRangeEnd(), from->targetTimeRangeEnd());
    return false;
}

plat::MediaTime TransitionSegment::halfDuration() const { return duration().multiplyByRatio(1, 2); }

// --- Settings -------------------------------------------------------------------------------------

QString TransitionSegment::transitionType() const { return getObjectProperty(kTransitionTypeKey).toString(); }

void TransitionSegment::setTransitionType(const QString &type)
{
    willChange(kTransitionTypeKey);
    setObjectProperty(kTransitionTypeKey, type.isEmpty() ? QVariant() : QVariant(type));
    setObjectProperty(kTransitionPropertiesKey, deepCopyDictionary(defaultsForTransitionType(type)));
    didChange(kTransitionTypeKey);
}

int TransitionSegment::transitionCurve() const { return getIntProperty(kTransitionCurveKey); }

void TransitionSegment::setTransitionCurve(int curve)
{
    willChange(kTransitionCurveKey);
    setProperty(kTransitionCurveKey, curve);
    didChange(kTransitionCurveKey);
}

QVariantMap TransitionSegment::transitionProperties() const
{
    return getObjectProperty(kTransitionPropertiesKey).toMap();
}

void TransitionSegment::setTransitionProperties(const QVariantMap &properties)
{
    willChange(kTransitionPropertiesKey);
    setObjectProperty(kTransitionPropertiesKey, properties);
    didChange(kTransitionPropertiesKey);
}

void TransitionSegment::registerDefaultsForTransitionType(const QString &type, const QVariantMap &defaults)
{
    if (type.isEmpty())
        return;
    std::lock_guard lock(defaultsMutex());
    defaultsByType().insert(type, defaults);
}

QVariantMap TransitionSegment::defaultsForTransitionType(const QString &type)
{
    std::lock_guard lock(defaultsMutex());
    return defaultsByType().value(type);
}

void TransitionSegment::copyTransitionPropertiesFrom(const TransitionSegment &other)
{
    const QString type = other.transitionType();
    willChange(kTransitionTypeKey);
    setObjectProperty(kTransitionTypeKey, type.isEmpty() ? QVariant() : QVariant(type));
    didChange(kTransitionTypeKey);
    setTransitionCurve(other.transitionCurve());
    setTransitionProperties(deepCopyDictionary(other.transitionProperties()));
}

// --- Segment kind -----------------------------------------------------------------------------------

int TransitionSegment::zOrder() const
{
    if (const auto from = fromSegment())
        return from->zOrder();
    if (const auto to = toSegment())
        return to->zOrder();
    return BasicSegment::zOrder();
}

void TransitionSegment::adoptTrackOfSegments()
{
    if (fromSegment() || toSegment())
        setZOrderWithoutNotification(zOrder());
}

std::shared_ptr<BasicSegment> TransitionSegment::copySegment() const
{
    auto copy = std::dynamic_pointer_cast<TransitionSegment>(BasicSegment::copySegment());
    if (!copy)
        return nullptr;
    std::scoped_lock lock(m_bagLock, copy->m_bagLock);
    copy->m_fromSegment = m_fromSegment;
    copy->m_toSegment = m_toSegment;
    copy->m_fromSegmentUID = m_fromSegmentUID;
    copy->m_toSegmentUID = m_toSegmentUID;
    return copy;
}

void TransitionSegment::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    BasicSegment::encodeWithCoder(coder);
    if (const auto from = fromSegment())
        coder.encodeObject(from, kFromSegmentKey);
    if (const auto to = toSegment())
        coder.encodeObject(to, kToSegmentKey);
}

bool TransitionSegment::initWithCoder(plat::KeyedUnarchiver &coder)
{
    if (!BasicSegment::initWithCoder(coder))
        return false;
    // Decoded in two phases, so a segment still being decoded (the one that
    // archived this transition) comes back as that same object.
    const auto from = coder.decodeObjectOfClass<BasicSegment>(kFromSegmentKey);
    const auto to = coder.decodeObjectOfClass<BasicSegment>(kToSegmentKey);
    std::lock_guard lock(m_bagLock);
    m_fromSegment = from;
    m_toSegment = to;
    m_fromSegmentUID = from ? from->uid() : QString();
    m_toSegmentUID = to ? to->uid() : QString();
    return true;
}
