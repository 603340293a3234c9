#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"

#include "QLXSharedEditing/Source/Model/ContentHash.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"

#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/Vector/PositionAndScale.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ChangeScope.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/PropertyTable.h"

#include <cmath>

const QString kEffectNameOpacity = QStringLiteral("kEffectNameOpacity");
const QString kEffectTypeOpacity = QStringLiteral("opacity");
const QString kEffectNameVolume = QStringLiteral("kEffectNameVolume");
const QString kEffectTypeVolume = QStringLiteral("volumeEffect");
const QString kEffectNamePanZoom = QStringLiteral("kEffectNamePanZoom");
const QString kEffectTypePanZoom = QStringLiteral("panZoom");

const QString BasicEffect::kClassName = QStringLiteral("BasicEffect");
const QString BasicEffect::kCantConvertException = QStringLiteral("CantConvert");
const QString BasicEffect::kCantTakeValuesException = QStringLiteral("CantTakeValues");
const QString PanZoomEffect::kClassName = QStringLiteral("PanZoomEffect");

namespace {

const QString kBasicEffectNameKey = QStringLiteral("_name");
const QString kRampKey = QStringLiteral("_ramp");
const QString kTypeKey = QStringLiteral("self.type");
const QString kDefaultValueKey = QStringLiteral("_defaultValue");

[[maybe_unused]] const bool kEffectRegistered = plat::registerArchiveClassWhenLoaded<BasicEffect>(
    QStringLiteral("BasicEffect"), QStringLiteral("KeyframeContainerImpl"));
[[maybe_unused]] const bool kPanZoomRegistered = plat::registerArchiveClassWhenLoaded<PanZoomEffect>(
    QStringLiteral("PanZoomEffect"), QStringLiteral("BasicEffect"));

bool basicEffectIsNumber(const QVariant &value)
{
    return KeyframeValues::kindOf(value) == KeyframeValues::Kind::Number;
}

} // namespace

BasicEffect::BasicEffect() = default;
BasicEffect::~BasicEffect() = default;

void BasicEffect::initWithEffectName(const QString &name, const QString &type, const std::weak_ptr<BasicSegment> &owner,
                                     const KeyframePtr &defaultValue)
{
    setMotionType(2);
    setDefaultValue(defaultValue);
    setName(name);
    setType(type);
    setOwner(owner);
    const QVariant value = defaultValue ? defaultValue->value() : QVariant();
    setRamp(SimpleEffectRamp::identityWithDefaultStartValue(value, value, owner));
    setDefaultValues();
}

void BasicEffect::setDefaultValues()
{
    if (const auto value = defaultValue())
        addKeyframe(value);
}

QString BasicEffect::name() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_name;
}

void BasicEffect::setName(const QString &name)
{
    std::lock_guard lock(m_fieldsMutex);
    m_name = name;
}

QString BasicEffect::type() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_type;
}

void BasicEffect::setType(const QString &type)
{
    std::lock_guard lock(m_fieldsMutex);
    m_type = type;
}

KeyframePtr BasicEffect::defaultValue() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_defaultValue;
}

void BasicEffect::setDefaultValue(const KeyframePtr &value)
{
    {
        std::lock_guard lock(m_fieldsMutex);
        m_defaultValue = value;
    }
    // Answered when there are no keyframes: readers holding the list learn of
    // the change by a new one.
    republishList();
}

std::shared_ptr<SimpleEffectRamp> BasicEffect::ramp() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_ramp;
}

void BasicEffect::setRamp(const std::shared_ptr<SimpleEffectRamp> &ramp)
{
    std::lock_guard lock(m_fieldsMutex);
    m_ramp = ramp;
}

std::shared_ptr<BasicSegment> BasicEffect::owner() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_owner.lock();
}

bool BasicEffect::isOwnedBy(const BasicSegment *segment) const
{
    std::lock_guard lock(m_fieldsMutex);
    // A live owner at that address is that segment: another object can only
    // take the address once the owner is gone.
    return segment && m_ownerAddress == segment && !m_owner.expired();
}

void BasicEffect::setOwner(const std::weak_ptr<BasicSegment> &owner)
{
    std::shared_ptr<SimpleEffectRamp> rampToTell;
    {
        const auto living = owner.lock();
        std::lock_guard lock(m_fieldsMutex);
        m_owner = owner;
        m_ownerAddress = living.get();
        rampToTell = m_ramp;
    }
    if (rampToTell)
        rampToTell->setOwner(owner);
}

QStringList BasicEffect::keysChangesByTakingValues() const
{
    return {QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("defaultValue"), QStringLiteral("ramp")};
}

void BasicEffect::takeValuesFrom(const BasicEffect &other)
{
    const auto *expected = this;
    if (!other.segmentKindMatches(*expected))
        plat::Exception::raise(kCantTakeValuesException, "Effect given (%@) isn't of the expected type: %@",
                               other.effectTypeDescription(), effectTypeDescription());
    const plat::ChangeScopes change(*this, keysChangesByTakingValues(), plat::ChangeScopes::EndOrder::Reversed);
    setName(other.name());
    setType(other.type());
    setDefaultValue(other.defaultValue());
    const auto mine = ramp();
    const auto theirs = other.ramp();
    // The ramp keeps reporting to this effect's segment, not to the segment
    // of the effect the values came from.
    const std::weak_ptr<BasicSegment> segment = owner();
    if (mine && theirs) {
        mine->bulkChangeBegin();
        mine->takeValuesFrom(*theirs);
        mine->setOwner(segment);
        mine->bulkChangeEnd();
    } else if (theirs) {
        setRamp(theirs->copy());
        setOwner(segment);
    }
    copyKeyframesFrom(other);
}

void BasicEffect::changingKeyframes(const std::function<void()> &change)
{
    const plat::ChangeScope scope(*this, QStringLiteral("keyframes"));
    change();
}

bool BasicEffect::segmentKindMatches(const BasicEffect &expected) const
{
    const auto hierarchy = plat::ArchiveClassRegistry::shared().classInfo(effectTypeDescription());
    return hierarchy && hierarchy->hierarchy.contains(expected.effectTypeDescription());
}

bool BasicEffect::createKeyframesFromRampOverTime(const BasicSegment &segment, const QVariant &max)
{
    const auto drag = segment.dragState();
    const plat::MediaTimeRange range = drag ? drag->snappedTargetTimeRange() : plat::MediaTimeRange::zero();
    // The check runs for every segment on every frame: one hold of the
    // fields' lock, no reference taken to the ramp while the keyframes stand.
    std::shared_ptr<SimpleEffectRamp> shape;
    quint64 rampChange = 0;
    {
        std::lock_guard lock(m_fieldsMutex);
        if (!m_ramp)
            return false;
        rampChange = m_ramp->changeCount();
        const GeneratedFrom &last = m_generatedFrom;
        const bool sameRamp = !last.ramp.owner_before(m_ramp) && !m_ramp.owner_before(last.ramp);
        // The keyframes lie on the segment's own time: only the range's
        // duration shapes them, so a segment that only moved keeps them.
        if (sameRamp && last.rampChange == rampChange && last.range.duration() == range.duration() && last.max == max
            && last.list.get() == listAddress())
            return false;
        shape = m_ramp;
    }
    const double total = range.duration().seconds();
    if (shape->inDuration() + shape->outDuration() > total)
        QLXLogInArea(kLoggingDebug | kLoggingSegmentModifications, kQLXLogFlagVerbose, kQLXLogAsync,
                     "Effect %@ on %@ has an In + Out time totalling:%f, target time total is %f, Must reduce.",
                     description(), segment.description(), shape->inDuration() + shape->outDuration(), total);
    std::vector<KeyframePtr> keyframes = shape->keyframesOverTimeRange(range, max);
    GeneratedFrom made;
    made.ramp = shape;
    made.rampChange = rampChange;
    made.range = range;
    made.max = max;
    // Made from the ramp and the snapped range, whose changes count already.
    made.list = storeKeyframes(std::move(keyframes), true);
    std::lock_guard lock(m_fieldsMutex);
    m_generatedFrom = std::move(made);
    return true;
}

KeyframePtr BasicEffect::defaultValueWhenDisabled() { return Keyframe::doubleKeyframe(1.0, 0); }

void BasicEffect::replaceKeyframesOnAnimationProperty(KeyframeContainer &property) const
{
    property.removeAllKeyframes();
    const auto shape = ramp();
    if (shape && !shape->enabled()) {
        const KeyframePtr disabled = defaultValueWhenDisabled();
        if (basicEffectIsNumber(disabled->value()))
            property.addDoubleKeyframe(0, disabled->value().toDouble());
        return;
    }
    const auto segment = owner();
    const plat::MediaTime start = segment ? segment->targetTimeRangeStart() : plat::MediaTime::invalid();
    if (!segment || !start.isValid())
        plat::Exception::raise(kCantConvertException, "Cannot convert effect control points to animation path - "
                                                      "there's no valid target time range start");
    for (const KeyframePtr &keyframe : sortedKeyframes()) {
        if (!basicEffectIsNumber(keyframe->value()))
            continue;
        const plat::MediaTime real = segment->convertTargetTimeToRealtime(keyframe->cmTime() + start);
        property.addDoubleKeyframe(real.seconds(), keyframe->value().toDouble());
    }
}

QVariant BasicEffect::getValueForTime(double seconds)
{
    if (numberOfControlPoints() > 0)
        return KeyframeContainerImpl::getValueForTime(seconds);
    const auto value = defaultValue();
    return value ? value->numberValue() : QVariant();
}

double BasicEffect::ownerDurationSeconds() const
{
    const auto segment = owner();
    return segment ? segment->duration().seconds() : 0.0;
}

void BasicEffect::iterateControlPoints(const ControlPointVisitor &visitor) const
{
    const std::vector<KeyframePtr> keyframes = sortedKeyframes();
    const double end = ownerDurationSeconds();
    if (keyframes.empty()) {
        const auto value = defaultValue();
        const QVariant v = value ? value->value() : QVariant();
        visitor(Keyframe::objectKeyframe(v, 0), Keyframe::objectKeyframe(v, end));
        return;
    }
    if (keyframes.size() == 1) {
        visitor(keyframes.front(), Keyframe::objectKeyframe(keyframes.front()->value(), end));
        return;
    }
    for (std::size_t i = 0; i + 1 < keyframes.size(); ++i)
        if (!visitor(keyframes[i], keyframes[i + 1]))
            return;
}

std::vector<KeyframePtr> BasicEffect::controlPointsInRange(const plat::MediaTimeRange &range) const
{
    std::vector<KeyframePtr> points;
    const plat::MediaTime end = range.end();
    iterateControlPoints([&](const KeyframePtr &left, const KeyframePtr &) {
        const plat::MediaTime time = left->cmTime();
        if (time.compare(end) > 0)
            return false;
        if (time.compare(range.start()) > 0)
            points.push_back(left);
        return true;
    });
    return points;
}

KeyframePtr BasicEffect::keyframeImmediatelyLeftOf(const plat::MediaTime &time) const
{
    KeyframePtr found;
    for (const KeyframePtr &keyframe : sortedKeyframes()) {
        if (keyframe->cmTime().compare(time) > 0)
            break;
        found = keyframe;
    }
    return found;
}

KeyframePtr BasicEffect::keyframeImmediatelyRightOf(const plat::MediaTime &time) const
{
    for (const KeyframePtr &keyframe : sortedKeyframes())
        if (keyframe->cmTime().compare(time) > 0)
            return keyframe;
    return nullptr;
}

QVariant BasicEffect::splitAtTime(const plat::MediaTime &time, BasicEffect &right)
{
    const QVariant value = getValueForTime(time.seconds());
    const double v = value.toDouble();
    std::vector<KeyframePtr> kept;
    std::vector<KeyframePtr> moved = {Keyframe::doubleKeyframe(v, 0)};
    for (const KeyframePtr &keyframe : sortedKeyframes()) {
        if (keyframe->cmTime().compare(time) >= 0) {
            MutableKeyframePtr retimed = keyframe->copy();
            retimed->setCmTime(keyframe->cmTime() - time);
            moved.push_back(std::move(retimed));
        } else {
            kept.push_back(keyframe);
        }
    }
    kept.push_back(Keyframe::doubleKeyframe(v, time.seconds()));
    sortByTime(moved);
    sortByTime(kept);
    right.setKeyframes(right.paddedToFour(std::move(moved)));
    setKeyframes(paddedToFour(std::move(kept)));
    return value;
}

std::vector<KeyframePtr> BasicEffect::paddedToFour(std::vector<KeyframePtr> sorted) const
{
    if (sorted.size() >= 4)
        return sorted;
    const KeyframePtr last = sorted.empty() ? defaultValue() : sorted.back();
    const double value = last ? last->numberValue().toDouble() : 0.0;
    const double end = ownerDurationSeconds();
    while (sorted.size() < 4)
        sorted.push_back(Keyframe::doubleKeyframe(value, end));
    sortByTime(sorted);
    return sorted;
}

void BasicEffect::padEffectToFourKeyframes()
{
    std::vector<KeyframePtr> keyframes = sortedKeyframes();
    if (keyframes.size() < 4)
        setKeyframes(paddedToFour(std::move(keyframes)));
}

QString BasicEffect::effectTypeDescription() const
{
    const QString name = plat::ArchiveClassRegistry::shared().classNameForType(std::type_index(typeid(*this)));
    return name.isEmpty() ? kClassName : name;
}

QString BasicEffect::describeEffectKeyframes() const
{
    QStringList parts;
    for (const KeyframePtr &keyframe : sortedKeyframes())
        parts << keyframe->description();
    return parts.join(QLatin1Char(','));
}

QString BasicEffect::description() const
{
    return QStringLiteral("%1-[%2]").arg(effectTypeDescription(), describeEffectKeyframes());
}

std::shared_ptr<KeyframeContainerImpl> BasicEffect::makeEmptyContainer() const
{
    return std::make_shared<BasicEffect>();
}

std::shared_ptr<BasicEffect> BasicEffect::copyEffect() const
{
    auto effect = std::dynamic_pointer_cast<BasicEffect>(copy());
    effect->setName(name());
    const auto value = defaultValue();
    {
        // Stored without setDefaultValue(): nobody reads the new copy yet, and
        // it keeps sharing this effect's keyframe list.
        std::lock_guard lock(effect->m_fieldsMutex);
        effect->m_defaultValue = value ? Keyframe::objectKeyframe(KeyframeValues::copy(value->value()),
                                                                  value->timeInSeconds())
                                       : nullptr;
    }
    const auto shape = ramp();
    effect->setRamp(shape ? shape->copy() : nullptr);
    effect->setOwner(std::weak_ptr<BasicSegment>(owner()));
    effect->setType(type());
    return effect;
}

bool BasicEffect::isEqualToEffect(const BasicEffect *other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    if (!other->segmentKindMatches(*this) || other->name() != name())
        return false;
    const auto mine = sortedKeyframes();
    const auto theirs = other->sortedKeyframes();
    if (mine.size() != theirs.size())
        return false;
    for (std::size_t i = 0; i < mine.size(); ++i)
        if (!mine[i]->isEqual(theirs[i].get()))
            return false;
    return true;
}

std::uint64_t BasicEffect::effectHash() const
{
    std::uint64_t h = KeyframeContainerImpl::hash();
    h = 31 * h + ContentHash::text(type());
    std::uint64_t timing = 0;
    if (const auto segment = owner()) {
        // Folded exactly: start and duration as rational values, so every move
        // or trim changes the hash (a truncated float would miss sub-ms edits
        // and negative starts would wrap).
        const plat::MediaTimeRange range = segment->targetTimeRange();
        timing = range.start().hash() * 31 + range.duration().hash();
    }
    return 31 * h + timing;
}

void BasicEffect::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    KeyframeContainerImpl::encodeWithCoder(coder);
    coder.encodeString(name(), kBasicEffectNameKey);
    coder.encodeObject(ramp(), kRampKey);
    coder.encodeString(type(), kTypeKey);
    coder.encodeObject(defaultValue(), kDefaultValueKey);
}

bool BasicEffect::initWithCoder(plat::KeyedUnarchiver &coder)
{
    if (!KeyframeContainerImpl::initWithCoder(coder))
        return false;
    setName(coder.decodeString(kBasicEffectNameKey));
    setRamp(coder.decodeObjectOfClass<SimpleEffectRamp>(kRampKey));
    setType(coder.decodeString(kTypeKey));
    setDefaultValue(coder.decodeObjectOfClass<Keyframe>(kDefaultValueKey));
    return true;
}

const plat::PropertyTable *BasicEffect::propertyTable() const
{
    static const plat::PropertyTable table = [] {
        plat::PropertyTable t;
        t.add<BasicEffect>(QStringLiteral("name"), [](const BasicEffect &e) { return QVariant(e.name()); })
            .add<BasicEffect>(QStringLiteral("type"), [](const BasicEffect &e) { return QVariant(e.type()); })
            .add<BasicEffect>(QStringLiteral("defaultValue"),
                              [](const BasicEffect &e) {
                                  return plat::variantFromObject(std::const_pointer_cast<Keyframe>(e.defaultValue()));
                              })
            .add<BasicEffect>(QStringLiteral("keyframes"),
                              [](const BasicEffect &e) {
                                  QVariantList keyframes;
                                  for (const KeyframePtr &keyframe : e.keyframes())
                                      keyframes.append(
                                          plat::variantFromObject(std::const_pointer_cast<Keyframe>(keyframe)));
                                  return QVariant(keyframes);
                              })
            .add<BasicEffect>(QStringLiteral("ramp"),
                              [](const BasicEffect &e) { return plat::variantFromObject(e.ramp()); })
            .add<BasicEffect>(QStringLiteral("inDuration"),
                              [](const BasicEffect &e) {
                                  const auto r = e.ramp();
                                  return QVariant(r ? r->inDuration() : 0.0);
                              })
            .add<BasicEffect>(QStringLiteral("outDuration"),
                              [](const BasicEffect &e) {
                                  const auto r = e.ramp();
                                  return QVariant(r ? r->outDuration() : 0.0);
                              })
            .add<BasicEffect>(QStringLiteral("positionAndScaleRamp"),
                              [](const BasicEffect &e) { return plat::variantFromObject(e.ramp()); });
        return t;
    }();
    return &table;
}

// --- PanZoomEffect --------------------------------------------------------------------------

std::shared_ptr<PanZoomEffect> PanZoomEffect::effectWithName(const QString &name,
                                                             const std::weak_ptr<BasicSegment> &owner)
{
    return BasicEffect::effectWithName<PanZoomEffect>(name, kEffectTypePanZoom, owner, nullptr);
}

void PanZoomEffect::setDefaultValues()
{
    BasicEffect::setDefaultValues();
    setRamp(SimpleEffectRamp::identityWithDefaultStartValue<PositionScaleRamp>(
        KeyframeValues::fromPositionAndScale(PositionAndScale::identity()),
        KeyframeValues::fromPositionAndScale(PositionAndScale::positionWithScale(QPointF(0.1, 0.1), 2.0)),
        std::weak_ptr<BasicSegment>(owner())));
}

std::shared_ptr<PositionScaleRamp> PanZoomEffect::positionAndScaleRamp() const
{
    return std::dynamic_pointer_cast<PositionScaleRamp>(ramp());
}

plat::MediaTime PanZoomEffect::inDuration() const
{
    const auto r = ramp();
    return plat::MediaTime::makeWithSeconds(r ? r->inDuration() : 0.0, 1000);
}

void PanZoomEffect::setInDuration(const plat::MediaTime &duration)
{
    if (const auto r = ramp())
        r->setInDuration(duration.seconds());
}

plat::MediaTime PanZoomEffect::outDuration() const
{
    const auto r = ramp();
    return plat::MediaTime::makeWithSeconds(r ? r->outDuration() : 0.0, 1000);
}

void PanZoomEffect::setOutDuration(const plat::MediaTime &duration)
{
    if (const auto r = ramp())
        r->setOutDuration(duration.seconds());
}

void PanZoomEffect::takeValuesFrom(const BasicEffect &other)
{
    if (!other.segmentKindMatches(*this))
        plat::Exception::raise(kCantTakeValuesException, "Effect given (%@) isn't of the expected type: %@",
                               other.effectTypeDescription(), effectTypeDescription());
    BasicEffect::takeValuesFrom(other);
}

QStringList PanZoomEffect::keysChangesByTakingValues() const
{
    QStringList keys = BasicEffect::keysChangesByTakingValues();
    keys << QStringLiteral("inDuration") << QStringLiteral("outDuration") << QStringLiteral("positionAndScaleRamp");
    return keys;
}

QString PanZoomEffect::description() const
{
    const auto r = positionAndScaleRamp();
    const auto text = [](const std::shared_ptr<PositionAndScale> &ps) {
        return KeyframeValues::description(KeyframeValues::fromPositionAndScale(ps));
    };
    return QStringLiteral("Zoom to %1, move to %2, zoom out to %3")
        .arg(text(r ? r->inEndPS() : nullptr), text(r ? r->outStartPS() : nullptr), text(r ? r->outEndPS() : nullptr));
}

std::shared_ptr<KeyframeContainerImpl> PanZoomEffect::makeEmptyContainer() const
{
    return std::make_shared<PanZoomEffect>();
}
