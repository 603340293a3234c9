#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/ChangeScope.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/OSG/Transitions/Transitions/TransitionFactory.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QSet>

#include <mutex>

const QString TransitionSegment::kClassName = QStringLiteral("TransitionSegment");
const QString TransitionSegment::kTransitionTypeKey = QStringLiteral("transitionType");
const QString TransitionSegment::kTransitionCurveKey = QStringLiteral("transitionCurve");
const QString TransitionSegment::kTransitionPropertiesKey = QStringLiteral("transitionProperties");
const QString TransitionSegment::kTransitionPropertyChangedKey = QStringLiteral("transitionPropertyChanged");
const QString TransitionSegment::kTransitionPropertiesPrefix = QStringLiteral("transitionProperties_");
const QString TransitionSegment::kFromSegmentKey = QStringLiteral("self.fromSegment");
const QString TransitionSegment::kToSegmentKey = QStringLiteral("self.toSegment");
const QString TransitionSegment::kLegacyFromSegmentKey = QStringLiteral("fromSegment");
const QString TransitionSegment::kLegacyToSegmentKey = QStringLiteral("toSegment");
const QString TransitionSegment::kDefaultTransitionType = QStringLiteral("defaultTransitionType");
const QString TransitionSegment::kDefaultTransitionDuration = QStringLiteral("defaultTransitionDuration");
const QString TransitionSegment::kLastCustomTransitionDuration = QStringLiteral("lastCustomTransitionDuration");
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

// Kinds whose defaults could not be applied and were presented already
// (one alert per kind, not one per segment). Guarded by presentedMutex().
std::mutex &presentedMutex()
{
    static std::mutex mutex;
    return mutex;
}

QSet<QString> &presentedKinds()
{
    static QSet<QString> kinds;
    return kinds;
}

[[maybe_unused]] const bool kTransitionUserDefaultsRegistered = [] {
    TransitionSegment::registerTransitionDefaults();
    return true;
}();

} // namespace

void TransitionSegment::registerTransitionDefaults()
{
    static std::once_flag once;
    std::call_once(once, [] {
        plat::UserDefaults::standardUserDefaults().registerDefaults({
            {kDefaultTransitionType, QStringLiteral("crossfade")},
            {kDefaultTransitionDuration, 2},
            {kLastCustomTransitionDuration, 2},
        });
    });
}

QString TransitionSegment::defaultTransitionType()
{
    registerTransitionDefaults();
    return plat::UserDefaults::standardUserDefaults().objectForKey(kDefaultTransitionType).toString();
}

plat::MediaTime TransitionSegment::defaultTransitionDuration()
{
    registerTransitionDefaults();
    const double seconds = plat::UserDefaults::standardUserDefaults().doubleForKey(kDefaultTransitionDuration);
    return plat::MediaTime::makeWithSeconds(seconds, 1000);
}

double TransitionSegment::lastCustomTransitionDuration()
{
    registerTransitionDefaults();
    return plat::UserDefaults::standardUserDefaults().doubleForKey(kLastCustomTransitionDuration);
}

void TransitionSegment::setLastCustomTransitionDuration(double seconds)
{
    plat::UserDefaults::standardUserDefaults().setDouble(seconds, kLastCustomTransitionDuration);
}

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
    const plat::ChangeScope change(*this, kFromSegmentKey);
    {
        std::lock_guard lock(m_bagLock);
        m_fromSegment = segment;
        m_fromSegmentUID = segment ? segment->uid() : QString();
    }
}

std::shared_ptr<BasicSegment> TransitionSegment::toSegment() const
{
    std::lock_guard lock(m_bagLock);
    return m_toSegment.lock();
}

void TransitionSegment::setToSegment(const std::shared_ptr<BasicSegment> &segment)
{
    const plat::ChangeScope change(*this, kToSegmentKey);
    {
        std::lock_guard lock(m_bagLock);
        m_toSegment = segment;
        m_toSegmentUID = segment ? segment->uid() : QString();
    }
}

void TransitionSegment::resolveFromSegment(const std::shared_ptr<BasicSegment> &member)
{
    const plat::ChangeScope change(*this, kFromSegmentKey);
    {
        std::lock_guard lock(m_bagLock);
        m_fromSegment = member;
    }
}

void TransitionSegment::resolveToSegment(const std::shared_ptr<BasicSegment> &member)
{
    const plat::ChangeScope change(*this, kToSegmentKey);
    {
        std::lock_guard lock(m_bagLock);
        m_toSegment = member;
    }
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
    const std::shared_ptr<BasicSegment> from = fromSegment();
    if (from && from->hasVisualRepresentation())
        return false;
    const std::shared_ptr<BasicSegment> to = toSegment();
    return !(to && to->hasVisualRepresentation());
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

bool TransitionSegment::setsTargetRangePlainly() const { return false; }

bool TransitionSegment::isValid() const
{
    const auto from = fromSegment();
    const auto to = toSegment();
    // A segment named by uid but no longer there breaks the transition.
    if ((hasFromSegment() && !from) || (hasToSegment() && !to))
        return false;
    if (from && to) {
        if (from->zOrder() != to->zOrder() || from->targetTimeRangeEnd() != to->targetTimeRangeStart())
            return false;
        // Starts half its duration before the cut: compared doubled, so an
        // odd duration is not rounded.
        return (to->targetTimeRangeStart() - targetTimeRangeStart()).multiplyByRatio(2, 1) == duration();
    }
    if (to)
        return targetTimeRangeStart() == to->targetTimeRangeStart();
    if (from)
        return targetTimeRangeEnd() == from->targetTimeRangeEnd();
    return true;
}

plat::MediaTime TransitionSegment::halfDuration() const { return duration().multiplyByRatio(1, 2); }

// --- Settings -------------------------------------------------------------------------------------

QString TransitionSegment::transitionType() const { return getObjectProperty(kTransitionTypeKey).toString(); }

void TransitionSegment::setTransitionType(const QString &type)
{
    {
        const plat::ChangeScope change(*this, kTransitionTypeKey);
        setObjectProperty(kTransitionTypeKey, type.isEmpty() ? QVariant() : QVariant(type));
    }
    setupTransitionDefaults();
}

unsigned TransitionSegment::transitionCurve() const { return unsigned(getIntProperty(kTransitionCurveKey)); }

void TransitionSegment::setTransitionCurve(unsigned curve)
{
    const plat::ChangeScope change(*this, kTransitionCurveKey);
    setProperty(kTransitionCurveKey, int(curve));
}

QVariantMap TransitionSegment::transitionProperties() const
{
    const QVariant stored = getObjectProperty(kTransitionPropertiesKey);
    if (!stored.isValid())
        return {};
    if (stored.metaType() != QMetaType::fromType<QVariantMap>()) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "Transition properties is of type %@, not NSMutableDictionary - returning empty properties",
               QString::fromLatin1(stored.metaType().name()));
        return {};
    }
    return stored.toMap();
}

void TransitionSegment::setTransitionProperties(const QVariantMap &properties)
{
    const plat::ChangeScope change(*this, kTransitionPropertiesKey);
    setObjectProperty(kTransitionPropertiesKey, properties);
}

QVariant TransitionSegment::transitionProperty(const QString &name) const { return transitionProperties().value(name); }

void TransitionSegment::setTransitionProperty(const QString &name, const QVariant &value)
{
    if (name.isEmpty())
        return;
    const QString key = kTransitionPropertiesPrefix + name;
    const plat::ChangeScopes change(*this, {key, kTransitionPropertyChangedKey});
    QVariantMap properties = transitionProperties();
    if (value.isValid())
        properties.insert(name, value);
    else
        properties.remove(name);
    setObjectProperty(kTransitionPropertiesKey, properties);
}

bool TransitionSegment::setupTransitionDefaults()
{
    const QString type = transitionType();
    QVariantMap properties = transitionProperties();
    plat::ErrorPtr error;
    if (!TransitionFactory::applyDefaults(type, properties, &error)) {
        QLXLogInArea(kLoggingTransitions, kQLXLogFlagError, kQLXLogAsync, "%@",
                     error ? error->description() : QString());
        bool first = false;
        {
            std::lock_guard lock(presentedMutex());
            first = !presentedKinds().contains(type);
            presentedKinds().insert(type);
        }
        if (first)
            Project::presentError(error);
        return false;
    }
    // A stored value of another type stays where it is (it is logged when read).
    const QVariant stored = getObjectProperty(kTransitionPropertiesKey);
    if (!stored.isValid() || (stored.metaType() == QMetaType::fromType<QVariantMap>() && stored.toMap() != properties))
        setTransitionProperties(properties);
    return true;
}

void TransitionSegment::copyTransitionPropertiesFrom(const TransitionSegment &other)
{
    setTransitionType(other.transitionType());
    setTransitionCurve(other.transitionCurve());
    setTransitionProperties(deepCopyDictionary(other.transitionProperties()));
}

QVariant TransitionSegment::valueForKey(const QString &key, plat::ErrorPtr *error) const
{
    if (key.startsWith(kTransitionPropertiesPrefix)) {
        const QString name = key.mid(kTransitionPropertiesPrefix.size());
        return name.isEmpty() ? QVariant() : transitionProperty(name);
    }
    if (key == kTransitionTypeKey)
        return transitionType();
    if (key == kTransitionCurveKey)
        return transitionCurve();
    if (key == kTransitionPropertiesKey)
        return transitionProperties();
    if (key == kTransitionPropertyChangedKey)
        return false;
    return BasicSegment::valueForKey(key, error);
}

bool TransitionSegment::setValueForKey(const QVariant &value, const QString &key, plat::ErrorPtr *error)
{
    if (key.startsWith(kTransitionPropertiesPrefix)) {
        setTransitionProperty(key.mid(kTransitionPropertiesPrefix.size()), value);
        return true;
    }
    if (key == kTransitionTypeKey) {
        setTransitionType(value.toString());
        return true;
    }
    if (key == kTransitionCurveKey) {
        setTransitionCurve(value.toUInt());
        return true;
    }
    if (key == kTransitionPropertiesKey) {
        setTransitionProperties(value.toMap());
        return true;
    }
    return BasicSegment::setValueForKey(value, key, error);
}

void TransitionSegment::initWithTimeRange(const plat::MediaTimeRange &range)
{
    BasicSegment::initWithTimeRange(range);
    // The base applied the defaults map in key order, the kind's parameters
    // map among them; the kind's own defaults go last so they are never lost.
    setupTransitionDefaults();
}

QVariantMap TransitionSegment::projectIndependentDefaults()
{
    QVariantMap defaults = BasicSegment::projectIndependentDefaults();
    defaults.insert(kTransitionTypeKey, defaultTransitionType());
    defaults.insert(kTransitionCurveKey, TransitionFactory::defaultTransitionCurve());
    defaults.insert(kTransitionPropertiesKey, QVariantMap());
    defaults.insert(QStringLiteral("borderWidth"), 0);
    defaults.insert(QStringLiteral("reflectionEnabled"), false);
    defaults.insert(QStringLiteral("shadowRadius"), 0);
    return defaults;
}

void TransitionSegment::setProjectIndependentDefaults()
{
    BasicSegment::setProjectIndependentDefaults();
    setupTransitionDefaults();
}

QStringList TransitionSegment::observablePropertiesAffectingVisualization() const
{
    QStringList keys = BasicSegment::observablePropertiesAffectingVisualization();
    keys << kTransitionTypeKey << kTransitionCurveKey << kTransitionPropertyChangedKey;
    return keys;
}

void TransitionSegment::upgradeObjectPropertiesAfterInitWithCoder()
{
    // A parameter map of another type stays as it is (and is logged when read).
    const QVariant stored = getObjectProperty(kTransitionPropertiesKey);
    if (!stored.isValid())
        setObjectProperty(kTransitionPropertiesKey, QVariantMap());
    setupTransitionDefaults();
    BasicSegment::upgradeObjectPropertiesAfterInitWithCoder();
}

unsigned TransitionSegment::participationOf(const std::set<std::shared_ptr<BasicSegment>> &set,
                                            const std::shared_ptr<BasicSegment> &a,
                                            const std::shared_ptr<BasicSegment> &b)
{
    return (set.count(a) ? 1u : 0u) | (set.count(b) ? 2u : 0u);
}

std::set<std::shared_ptr<BasicSegment>> TransitionSegment::setWithSegmentsRequiringTwoTransitions(
    const std::vector<std::shared_ptr<BasicSegment>> &segments)
{
    std::set<std::shared_ptr<BasicSegment>> firsts;
    std::set<std::shared_ptr<BasicSegment>> seconds;
    for (size_t i = 0; i + 1 < segments.size(); i += 2) {
        firsts.insert(segments[i]);
        seconds.insert(segments[i + 1]);
    }
    std::set<std::shared_ptr<BasicSegment>> both;
    for (const auto &segment : firsts)
        if (seconds.count(segment))
            both.insert(segment);
    return both;
}

// --- Segment kind -----------------------------------------------------------------------------------

int TransitionSegment::zOrder() const
{
    const auto from = fromSegment();
    const auto to = toSegment();
    if (from && to)
        return segmentIsBeingDragged() == from->segmentIsBeingDragged() ? from->zOrder() : to->zOrder();
    if (from)
        return from->zOrder();
    if (to)
        return to->zOrder();
    return BasicSegment::zOrder();
}

std::shared_ptr<ZephroSize> TransitionSegment::defaultSizeForSegment()
{
    const auto owner = project();
    return owner ? owner->projectCanvasSize() : nullptr;
}

std::shared_ptr<DraggedTransitionSegment> DraggedTransitionSegment::draggedTransitionSegmentWithType(
    const QString &type, const std::optional<QVariantMap> &properties)
{
    auto placeholder = BasicSegment::segmentWithTimeRange<DraggedTransitionSegment>(
        plat::MediaTimeRange(plat::MediaTime::zero(), defaultTransitionDuration()));
    placeholder->setTransitionType(type);
    if (properties)
        placeholder->setTransitionProperties(*properties);
    return placeholder;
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
    const auto decodeSide = [&coder](const QString &key, const QString &legacyKey) {
        return coder.containsValueForKey(key) ? coder.decodeObjectOfClass<BasicSegment>(key)
                                              : coder.decodeObjectOfClass<BasicSegment>(legacyKey);
    };
    const auto from = decodeSide(kFromSegmentKey, kLegacyFromSegmentKey);
    const auto to = decodeSide(kToSegmentKey, kLegacyToSegmentKey);
    {
        std::lock_guard lock(m_bagLock);
        m_fromSegment = from;
        m_toSegment = to;
        m_fromSegmentUID = from ? from->uid() : QString();
        m_toSegmentUID = to ? to->uid() : QString();
    }
    // An archive without a kind takes the new-transition values.
    if (transitionType().isEmpty()) {
        setDefaultForKey(kTransitionTypeKey);
        setDefaultForKey(kTransitionCurveKey);
        setDefaultForKey(kTransitionPropertiesKey);
    }
    return true;
}
