#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"
#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/Vector/PositionAndScale.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <algorithm>
#include <cmath>

const QString SimpleEffectRamp::kClassName = QStringLiteral("SimpleEffectRamp");
const QString SimpleEffectRamp::kBadCallException = QStringLiteral("BadCall");
const QString SimpleEffectRamp::kCantHandleMaxValueException = QStringLiteral("CantHandleMaxValue");
const QString PositionScaleRamp::kClassName = QStringLiteral("PositionScaleRamp");

namespace {

const QString kInDurationKey = QStringLiteral("self.inDuration");
const QString kInStartValueKey = QStringLiteral("self.inStartValue");
const QString kInEndValueKey = QStringLiteral("self.inEndValue");
const QString kOutDurationKey = QStringLiteral("self.outDuration");
const QString kOutStartValueKey = QStringLiteral("self.outStartValue");
const QString kOutEndValueKey = QStringLiteral("self.outEndValue");
const QString kSymmetricKey = QStringLiteral("self.symmetric");
const QString kEnabledKey = QStringLiteral("self.enabled");

constexpr double kMinimumPart = 0.0001;

bool rampIsNumber(const QVariant &value) { return KeyframeValues::kindOf(value) == KeyframeValues::Kind::Number; }
double doubleOf(const QVariant &value) { return rampIsNumber(value) ? value.toDouble() : 0.0; }
double atLeastMinimum(double seconds) { return std::isnan(seconds) ? kMinimumPart : std::max(kMinimumPart, seconds); }

// Values a ramp may hold in an archive: numbers and framings.
const QStringList &allowedValueClasses()
{
    static const QStringList classes = {PositionAndScale::kClassName};
    return classes;
}

[[maybe_unused]] const bool kRampRegistered = plat::registerArchiveClassWhenLoaded<SimpleEffectRamp>(
    SimpleEffectRamp::kClassName);
[[maybe_unused]] const bool kPositionRampRegistered = plat::registerArchiveClassWhenLoaded<PositionScaleRamp>(
    PositionScaleRamp::kClassName, SimpleEffectRamp::kClassName);

} // namespace

SimpleEffectRamp::SimpleEffectRamp() = default;
SimpleEffectRamp::~SimpleEffectRamp() = default;

void SimpleEffectRamp::initIdentity(const QVariant &start, const QVariant &end,
                                    const std::weak_ptr<BasicSegment> &owner)
{
    setOwner(owner);
    setOutDuration(1.0);
    setInDuration(1.0);
    setSymmetric(true);
    setEnabled(true);
    setInStartValue(KeyframeValues::copy(start));
    setInEndValue(KeyframeValues::copy(end));
    setOutStartValue(KeyframeValues::copy(end));
    setOutEndValue(KeyframeValues::copy(start));
}

QString SimpleEffectRamp::className() const
{
    const QString name = plat::ArchiveClassRegistry::shared().classNameForType(std::type_index(typeid(*this)));
    return name.isEmpty() ? kClassName : name;
}

std::shared_ptr<BasicSegment> SimpleEffectRamp::owner() const
{
    std::lock_guard lock(m_ownerMutex);
    return m_owner.lock();
}

void SimpleEffectRamp::setOwner(const std::weak_ptr<BasicSegment> &owner)
{
    std::lock_guard lock(m_ownerMutex);
    m_owner = owner;
}

// --- Values --------------------------------------------------------------------------

void SimpleEffectRamp::setDuration(double &field, double seconds)
{
    // A NaN always counts as a change.
    if (!std::isnan(seconds) && !std::isnan(field) && field == seconds)
        return;
    field = seconds;
    sendEffectRampChangedNotification();
}

void SimpleEffectRamp::setValue(QVariant &field, const QVariant &value)
{
    if (field.isValid() && KeyframeValues::isEqual(field, value))
        return;
    field = value;
    sendEffectRampChangedNotification();
}

void SimpleEffectRamp::setInDuration(double seconds) { setDuration(m_inDuration, seconds); }
void SimpleEffectRamp::setOutDuration(double seconds) { setDuration(m_outDuration, seconds); }
void SimpleEffectRamp::setInStartValue(const QVariant &value) { setValue(m_inStartValue, value); }
void SimpleEffectRamp::setInEndValue(const QVariant &value) { setValue(m_inEndValue, value); }
void SimpleEffectRamp::setOutStartValue(const QVariant &value) { setValue(m_outStartValue, value); }
void SimpleEffectRamp::setOutEndValue(const QVariant &value) { setValue(m_outEndValue, value); }

void SimpleEffectRamp::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    sendEffectRampChangedNotification();
}

double SimpleEffectRamp::inStartDoubleValue() const { return doubleOf(m_inStartValue); }
double SimpleEffectRamp::inEndDoubleValue() const { return doubleOf(m_inEndValue); }
double SimpleEffectRamp::outStartDoubleValue() const { return doubleOf(m_outStartValue); }
double SimpleEffectRamp::outEndDoubleValue() const { return doubleOf(m_outEndValue); }

void SimpleEffectRamp::setRamp(double inDuration, const QVariant &inStart, const QVariant &inEnd, double outDuration,
                               const QVariant &outStart, const QVariant &outEnd)
{
    setInDuration(inDuration);
    setInStartValue(inStart);
    setInEndValue(inEnd);
    setOutDuration(outDuration);
    setOutStartValue(outStart);
    setOutEndValue(outEnd);
}

QVariant SimpleEffectRamp::getRampObjectValueForIndex(int index) const
{
    switch (index) {
    case 0: return m_inStartValue;
    case 1: return m_inEndValue;
    case 2: return m_outStartValue;
    default: return m_outEndValue;
    }
}

// --- Change reporting -------------------------------------------------------------------

void SimpleEffectRamp::sendEffectRampChangedNotification()
{
    m_changeCount.fetch_add(1, std::memory_order_acq_rel);
    if (m_bulkChangeCounter != 0) {
        m_haveReceivedChangeInBulkChangeMode = true;
        return;
    }
    if (const auto segment = owner())
        segment->effectsPropertiesChanged(this);
}

void SimpleEffectRamp::bulkChangeBegin() { ++m_bulkChangeCounter; }

void SimpleEffectRamp::bulkChangeEnd()
{
    if (m_bulkChangeCounter > 0)
        --m_bulkChangeCounter;
    if (m_bulkChangeCounter == 0 && m_haveReceivedChangeInBulkChangeMode) {
        m_haveReceivedChangeInBulkChangeMode = false;
        sendEffectRampChangedNotification();
    }
}

void SimpleEffectRamp::takeValuesFrom(const SimpleEffectRamp &other)
{
    bulkChangeBegin();
    setInStartValue(other.m_inStartValue);
    setInEndValue(other.m_inEndValue);
    setOutStartValue(other.m_outStartValue);
    setOutEndValue(other.m_outEndValue);
    setInDuration(other.m_inDuration);
    setOutDuration(other.m_outDuration);
    setOwner(std::weak_ptr<BasicSegment>(other.owner()));
    bulkChangeEnd();
}

// --- Keyframes ------------------------------------------------------------------------------

// The two parts never get shorter than 0.1 ms; when they do not fit, the in
// part is scaled into what is left after a 0.1 ms margin and the out part
// takes the rest; a range too short for that gets no fades at all.
void SimpleEffectRamp::clampWantedIn(double wantedIn, double wantedOut, const plat::MediaTime &duration, double *inOut,
                                     double *outOut)
{
    if (!inOut || !outOut)
        plat::Exception::raise(kBadCallException, "Both in/out duration out ptrs are required");
    const double total = duration.seconds();
    const double in = atLeastMinimum(wantedIn);
    const double out = atLeastMinimum(wantedOut);
    if (in + out <= total) {
        *inOut = in;
        *outOut = out;
        return;
    }
    if (!(total >= 2 * kMinimumPart)) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Effect %@ has a tiny duration (< 0.0002). In/Out durations set to 0.",
               kClassName);
        *inOut = 0;
        *outOut = 0;
        return;
    }
    QLXLogInArea(kLoggingDebug | kLoggingSegmentModifications, kQLXLogFlagVerbose, kQLXLogAsync,
                 "Effect %@ has an In + Out time totalling:%f, target time total is %f, Must reduce.", kClassName,
                 in + out, total);
    const double scaledIn = atLeastMinimum((total - kMinimumPart) * in / (in + out));
    const double scaledOut = atLeastMinimum(total - scaledIn);
    if (scaledIn + scaledOut > total) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
               "Effect STILL %@ has an In + Out time totalling:%f, target time total is %f. That's a darn small "
               "segment. In/Out durations set to 0.",
               kClassName, scaledIn + scaledOut, total);
        *inOut = 0;
        *outOut = 0;
        return;
    }
    *inOut = scaledIn;
    *outOut = scaledOut;
}

std::vector<KeyframePtr> SimpleEffectRamp::keyframesOverTimeRange(const plat::MediaTimeRange &range,
                                                                  const QVariant &max) const
{
    if (!rampIsNumber(max))
        plat::Exception::raise(kCantHandleMaxValueException,
                               "This method only knows how to handle double values - you passed at %@",
                               KeyframeValues::className(max));
    const double total = range.duration().seconds();
    if (!(total > 0))
        return {};
    const double m = max.toDouble();
    double in = 0;
    double out = 0;
    clampWantedIn(m_inDuration, m_outDuration, range.duration(), &in, &out);
    std::vector<KeyframePtr> keyframes = {
        Keyframe::doubleKeyframe(inStartDoubleValue() * m, 0),
        Keyframe::doubleKeyframe(inEndDoubleValue() * m, in),
        Keyframe::doubleKeyframe(outStartDoubleValue() * m, total - out),
        Keyframe::doubleKeyframe(outEndDoubleValue() * m, total),
    };
    std::stable_sort(keyframes.begin(), keyframes.end(),
                     [](const KeyframePtr &a, const KeyframePtr &b) { return a->cmTime() < b->cmTime(); });
    return keyframes;
}

void SimpleEffectRamp::createKeyframesOnRamp(KeyframeContainerImpl &container, const plat::MediaTimeRange &range,
                                             const QVariant &max) const
{
    container.setKeyframes(keyframesOverTimeRange(range, max));
}

void SimpleEffectRamp::createSimpleFlatKeyframes(KeyframeContainerImpl &container, const QVariant &value)
{
    container.setKeyframes({Keyframe::objectKeyframe(value, 0)});
}

void SimpleEffectRamp::adjustRampsWithSplitTime(const plat::MediaTime &splitTime, const QVariant &value,
                                                SimpleEffectRamp &left, SimpleEffectRamp &right,
                                                const plat::MediaTime &originalDuration) const
{
    const auto original = copy();
    const plat::MediaTime inEnd = plat::MediaTime::makeWithSeconds(original->inDuration(), 1000);
    const plat::MediaTime outStart = originalDuration - plat::MediaTime::makeWithSeconds(original->outDuration(), 1000);
    const double t = splitTime.seconds();
    left.bulkChangeBegin();
    right.bulkChangeBegin();
    if (splitTime.compare(inEnd) < 0) {
        left.setRamp(t, original->inStartValue(), value, 0, value, value);
        right.setRamp(original->inDuration() - t, value, original->inEndValue(), original->outDuration(),
                      original->outStartValue(), original->outEndValue());
    } else if (splitTime.compare(outStart) <= 0) {
        left.setOutEndValue(value);
        left.setOutStartValue(value);
        left.setOutDuration(0);
        right.setInEndValue(value);
        right.setInStartValue(value);
        right.setInDuration(0);
    } else {
        const double d = t - outStart.seconds();
        left.setRamp(original->inDuration(), original->inStartValue(), original->inEndValue(), d,
                     original->outStartValue(), value);
        right.setRamp(0, value, value, original->outDuration() - d, value, original->outEndValue());
    }
    left.bulkChangeEnd();
    right.bulkChangeEnd();
}

// --- Copies, equality, text ---------------------------------------------------------------

std::shared_ptr<SimpleEffectRamp> SimpleEffectRamp::makeEmpty() const { return std::make_shared<SimpleEffectRamp>(); }

std::shared_ptr<SimpleEffectRamp> SimpleEffectRamp::copy() const
{
    auto ramp = makeEmpty();
    ramp->setInDuration(m_inDuration);
    ramp->setInStartValue(KeyframeValues::copy(m_inStartValue));
    ramp->setInEndValue(KeyframeValues::copy(m_inEndValue));
    ramp->setOutDuration(m_outDuration);
    ramp->setOutStartValue(KeyframeValues::copy(m_outStartValue));
    ramp->setOutEndValue(KeyframeValues::copy(m_outEndValue));
    ramp->setSymmetric(m_symmetric);
    ramp->setOwner(std::weak_ptr<BasicSegment>(owner()));
    ramp->setEnabled(m_enabled);
    return ramp;
}

bool SimpleEffectRamp::isEqual(const SimpleEffectRamp *other) const
{
    if (other == this)
        return true;
    if (!other || typeid(*other) != typeid(*this))
        return false;
    return isEqualToRamp(*other);
}

bool SimpleEffectRamp::isEqualToRamp(const SimpleEffectRamp &other) const
{
    return m_symmetric == other.m_symmetric && m_enabled == other.m_enabled && m_inDuration == other.m_inDuration
           && KeyframeValues::isEqual(m_inStartValue, other.m_inStartValue)
           && KeyframeValues::isEqual(m_inEndValue, other.m_inEndValue) && m_outDuration == other.m_outDuration
           && KeyframeValues::isEqual(m_outStartValue, other.m_outStartValue)
           && KeyframeValues::isEqual(m_outEndValue, other.m_outEndValue);
}

std::uint64_t SimpleEffectRamp::hash() const
{
    const auto number = [](double value) { return KeyframeValues::hash(QVariant(value)); };
    const auto value = [](const QVariant &v) { return v.isValid() ? KeyframeValues::hash(v) : std::uint64_t {0}; };
    std::uint64_t h = number(m_inDuration);
    for (const std::uint64_t x :
         {value(m_inStartValue), value(m_inEndValue), number(m_outDuration), number(m_symmetric ? 1 : 0),
          number(m_enabled ? 1 : 0), value(m_outStartValue), value(m_outEndValue)})
        h = 31 * h + x;
    return h;
}

QString SimpleEffectRamp::description() const
{
    return QStringLiteral("<%1: self.inDuration=%2, self.inStartValue=%3, self.inEndValue=%4, self.outDuration=%5, "
                          "self.outStartValue=%6, self.outEndValue=%7, self.symmetric=%8, self.enabled=%9>")
        .arg(className())
        .arg(m_inDuration, 0, 'f', 6)
        .arg(KeyframeValues::description(m_inStartValue), KeyframeValues::description(m_inEndValue))
        .arg(m_outDuration, 0, 'f', 6)
        .arg(KeyframeValues::description(m_outStartValue), KeyframeValues::description(m_outEndValue))
        .arg(m_symmetric ? 1 : 0)
        .arg(m_enabled ? 1 : 0);
}

void SimpleEffectRamp::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeDouble(m_inDuration, kInDurationKey);
    coder.encodeVariant(m_inStartValue, kInStartValueKey);
    coder.encodeVariant(m_inEndValue, kInEndValueKey);
    coder.encodeDouble(m_outDuration, kOutDurationKey);
    coder.encodeVariant(m_outStartValue, kOutStartValueKey);
    coder.encodeVariant(m_outEndValue, kOutEndValueKey);
    coder.encodeBool(m_symmetric, kSymmetricKey);
    coder.encodeBool(m_enabled, kEnabledKey);
}

bool SimpleEffectRamp::initWithCoder(plat::KeyedUnarchiver &coder)
{
    setInDuration(coder.decodeDouble(kInDurationKey));
    setInStartValue(coder.decodeObjectOfClasses(kInStartValueKey, allowedValueClasses()));
    setInEndValue(coder.decodeObjectOfClasses(kInEndValueKey, allowedValueClasses()));
    setOutDuration(coder.decodeDouble(kOutDurationKey));
    setOutStartValue(coder.decodeObjectOfClasses(kOutStartValueKey, allowedValueClasses()));
    setOutEndValue(coder.decodeObjectOfClasses(kOutEndValueKey, allowedValueClasses()));
    setSymmetric(coder.decodeBool(kSymmetricKey));
    setEnabled(coder.containsValueForKey(kEnabledKey) ? coder.decodeBool(kEnabledKey) : true);
    return true;
}

// --- PositionScaleRamp ------------------------------------------------------------------------

std::shared_ptr<SimpleEffectRamp> PositionScaleRamp::makeEmpty() const { return std::make_shared<PositionScaleRamp>(); }

std::shared_ptr<PositionAndScale> PositionScaleRamp::inStartPS() const
{
    return KeyframeValues::positionAndScaleValue(inStartValue());
}
std::shared_ptr<PositionAndScale> PositionScaleRamp::inEndPS() const
{
    return KeyframeValues::positionAndScaleValue(inEndValue());
}
std::shared_ptr<PositionAndScale> PositionScaleRamp::outStartPS() const
{
    return KeyframeValues::positionAndScaleValue(outStartValue());
}
std::shared_ptr<PositionAndScale> PositionScaleRamp::outEndPS() const
{
    return KeyframeValues::positionAndScaleValue(outEndValue());
}
void PositionScaleRamp::setInStartPS(const std::shared_ptr<PositionAndScale> &value)
{
    setInStartValue(KeyframeValues::fromPositionAndScale(value));
}
void PositionScaleRamp::setInEndPS(const std::shared_ptr<PositionAndScale> &value)
{
    setInEndValue(KeyframeValues::fromPositionAndScale(value));
}
void PositionScaleRamp::setOutStartPS(const std::shared_ptr<PositionAndScale> &value)
{
    setOutStartValue(KeyframeValues::fromPositionAndScale(value));
}
void PositionScaleRamp::setOutEndPS(const std::shared_ptr<PositionAndScale> &value)
{
    setOutEndValue(KeyframeValues::fromPositionAndScale(value));
}

std::vector<KeyframePtr> PositionScaleRamp::keyframesOverTimeRange(const plat::MediaTimeRange &range,
                                                                   const QVariant &) const
{
    std::vector<KeyframePtr> keyframes;
    if (inDuration() > 0)
        keyframes.push_back(Keyframe::objectKeyframe(inStartValue(), 0));
    keyframes.push_back(Keyframe::objectKeyframe(inEndValue(), inDuration()));
    const double total = range.duration().seconds();
    if (outDuration() != 0 || std::isnan(outDuration()))
        keyframes.push_back(Keyframe::objectKeyframe(outStartValue(), total - outDuration()));
    keyframes.push_back(Keyframe::objectKeyframe(outEndValue(), total));
    std::stable_sort(keyframes.begin(), keyframes.end(),
                     [](const KeyframePtr &a, const KeyframePtr &b) { return a->cmTime() < b->cmTime(); });
    return keyframes;
}
