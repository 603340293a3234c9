#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"

#include "Platform/Foundation/VariantNumber.h"
#include "QLXSharedModern/Keyframing/KeyframeEasing.h"
#include "QLXSharedModern/Keyframing/FrameInputsEpoch.h"
#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/PropertyAnimation/PropertyInterpolator.h"
#include "QLXSharedModern/PropertyAnimation/PropertyInterpolatorFactory.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiveError.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

const QString KeyframeContainerImpl::kClassName = QStringLiteral("KeyframeContainerImpl");
const QString KeyframeContainerImpl::kKeyframesKey = QStringLiteral("self.keyframes");
const QString KeyframeContainerImpl::kMotionTypeKey = QStringLiteral("motionType");
const QString KeyframeContainerImpl::kJSONMotionTypeKey = QStringLiteral("motionType");
const QString KeyframeContainerImpl::kJSONKeyframesKey = QStringLiteral("keyframes");
const QString KeyframeContainerImpl::kCantAddNilException = QStringLiteral("CantAddNil");
const QString KeyframeContainerImpl::kBadKeyframesException = QStringLiteral("Huh?");
const QString KeyframeContainerImpl::kBoomException = QStringLiteral("Boom");

namespace {

[[maybe_unused]] const bool kKeyframeContainerImplRegistered =
    plat::registerArchiveClassWhenLoaded<KeyframeContainerImpl>(KeyframeContainerImpl::kClassName);

// Times in seconds in ascending order; times that are not numbers (invalid
// or indefinite) go last, keeping the order a strict weak ordering.
bool isEarlier(const KeyframePtr &a, const KeyframePtr &b)
{
    const double secondsA = a->timeInSeconds();
    const double secondsB = b->timeInSeconds();
    if (std::isnan(secondsA))
        return false;
    if (std::isnan(secondsB))
        return true;
    return secondsA < secondsB;
}

// The 32-bit motion type of a JSON member: numbers and numeric text, cut to
// an integer and wrapped into 32 bits as the stored unsigned form expects;
// anything else 0.
std::int32_t jsonMotionType(const QJsonValue &value)
{
    double number = 0;
    if (value.isDouble())
        number = value.toDouble();
    else if (value.isString())
        number = value.toString().trimmed().toDouble();
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(number)));
}

// One interpolator serves a container: every keyframe must hold a value of
// the first one's kind.
bool holdsOneKindOfValue(const std::vector<KeyframePtr> &keyframes)
{
    if (keyframes.empty())
        return true;
    const KeyframeValues::Kind first = KeyframeValues::kindOf(keyframes.front()->value());
    return std::all_of(keyframes.begin(), keyframes.end(), [first](const KeyframePtr &keyframe) {
        return KeyframeValues::kindOf(keyframe->value()) == first;
    });
}

// "double, QLXVector3" for the message of a mixed container.
QString describeKinds(const std::vector<KeyframePtr> &keyframes)
{
    QStringList names;
    for (const KeyframePtr &keyframe : keyframes) {
        const QString name = KeyframeValues::className(keyframe->value());
        if (!names.contains(name))
            names << name;
    }
    return names.join(QStringLiteral(", "));
}

[[noreturn]] void raiseBadKeyframes(const QVariant &decoded)
{
    plat::Exception::raise(KeyframeContainerImpl::kBadKeyframesException,
                           "Can't decode keyframes - how do I turn %@ into an array?", decoded);
}

} // namespace

KeyframeContainerImpl::KeyframeContainerImpl()
    : KeyframeContainerImpl(KeyframeEasing::kMotionTypeLinear)
{}

KeyframeContainerImpl::KeyframeContainerImpl(std::int32_t motionType)
    : m_motionType(motionType)
{
    std::lock_guard lock(m_mutex);
    publishLocked(makeListLocked({}), false);
}

KeyframeContainerImpl::~KeyframeContainerImpl() = default;

// --- JSON -------------------------------------------------------------------

std::shared_ptr<KeyframeContainerImpl> KeyframeContainerImpl::objectFromQLXJSONRepresentation(const QJsonValue &json)
{
    const QJsonObject object = json.toObject();
    const QJsonValue keyframes = object.value(kJSONKeyframesKey);
    if (!json.isObject() || !keyframes.isArray())
        return nullptr;
    std::vector<KeyframePtr> read;
    for (const QJsonValue &entry : keyframes.toArray()) {
        if (KeyframePtr keyframe = Keyframe::objectFromQLXJSONRepresentation(entry))
            read.push_back(std::move(keyframe));
    }
    auto container = std::make_shared<KeyframeContainerImpl>(jsonMotionType(object.value(kJSONMotionTypeKey)));
    container->setKeyframes(std::move(read));
    return container;
}

QJsonValue KeyframeContainerImpl::qlxJSONRepresentation() const
{
    QJsonArray array;
    for (const KeyframePtr &keyframe : keyframes())
        array.append(keyframe->qlxJSONRepresentation());
    QJsonObject object;
    object.insert(kJSONMotionTypeKey, static_cast<double>(static_cast<std::uint32_t>(motionType())));
    object.insert(kJSONKeyframesKey, array);
    return object;
}

// --- The list -------------------------------------------------------------------

KeyframeContainerImpl::ListPtr KeyframeContainerImpl::makeListLocked(std::vector<KeyframePtr> keyframes,
                                                                     bool sort) const
{
    auto made = std::make_shared<List>();
    std::vector<Sample> samples;
    samples.reserve(keyframes.size());
    for (const KeyframePtr &keyframe : keyframes)
        samples.push_back(Sample {keyframe->cmTime(), keyframe->value()});
    if (sort) {
        // As isEarlier() orders them, from the times just read: a list
        // already in order (a keyframe added at the end, one moved within
        // its neighbours) is only checked.
        std::vector<double> seconds(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            seconds[i] = samples[i].time.seconds();
        const auto earlier = [&seconds](std::size_t a, std::size_t b) {
            if (std::isnan(seconds[a]))
                return false;
            return std::isnan(seconds[b]) || seconds[a] < seconds[b];
        };
        bool ordered = true;
        for (std::size_t i = 1; i < seconds.size() && ordered; ++i)
            ordered = !earlier(i, i - 1);
        if (!ordered) {
            std::vector<std::size_t> order(samples.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::stable_sort(order.begin(), order.end(), earlier);
            std::vector<KeyframePtr> sortedKeyframes;
            std::vector<Sample> sortedSamples;
            sortedKeyframes.reserve(order.size());
            sortedSamples.reserve(order.size());
            for (const std::size_t i : order) {
                sortedKeyframes.push_back(std::move(keyframes[i]));
                sortedSamples.push_back(std::move(samples[i]));
            }
            keyframes = std::move(sortedKeyframes);
            samples = std::move(sortedSamples);
        }
    }
    made->m_samples = std::move(samples);
    // Stored as given: search only a list that is in order, walk it otherwise.
    for (std::size_t i = 1; i < made->m_samples.size() && made->m_ordered; ++i)
        made->m_ordered = made->m_samples[i - 1].time.compare(made->m_samples[i].time) <= 0;
    made->m_motionType = m_motionType;
    // The interpolator a query would choose now (it is kept once chosen).
    made->m_blender = m_interpolator;
    if (!made->m_blender && !keyframes.empty()) {
        try {
            made->m_blender = PropertyInterpolatorFactory::interpolatorFor(keyframes.front()->value());
        } catch (const plat::Exception &) {
            // Values no interpolator takes: a query that needs to blend them
            // raises, as it always has.
        }
    }
    made->m_keyframes = std::move(keyframes);
    return made;
}

KeyframeContainerImpl::ListPtr KeyframeContainerImpl::publishLocked(ListPtr list, bool counted)
{
    m_listAddress.store(list.get(), std::memory_order_release);
    std::swap(m_list, list);
    if (counted)
        frameinputs::noteChanged();
    return list;
}

KeyframeContainerImpl::ListPtr KeyframeContainerImpl::list() const
{
    std::lock_guard lock(m_mutex);
    return m_list;
}

void KeyframeContainerImpl::edit(const std::function<bool(std::vector<KeyframePtr> &)> &change, bool sort)
{
    changingKeyframes([&] {
        ListPtr replaced;
        std::lock_guard lock(m_mutex);
        std::vector<KeyframePtr> keyframes = m_list->keyframes();
        if (change(keyframes))
            replaced = publishLocked(makeListLocked(std::move(keyframes), sort));
    });
}

KeyframeContainerImpl::ListPtr KeyframeContainerImpl::storeKeyframes(std::vector<KeyframePtr> keyframes,
                                                                     bool madeFromCountedInputs)
{
    std::erase(keyframes, nullptr);
    ListPtr replaced;
    std::lock_guard lock(m_mutex);
    replaced = publishLocked(makeListLocked(std::move(keyframes)), !madeFromCountedInputs);
    return m_list;
}

void KeyframeContainerImpl::republishList()
{
    ListPtr replaced;
    std::lock_guard lock(m_mutex);
    replaced = publishLocked(makeListLocked(m_list->keyframes()));
}

// --- Adding and reading keyframes --------------------------------------------

KeyframePtr KeyframeContainerImpl::addDoubleKeyframeWithTime(const plat::MediaTime &time, double value)
{
    return addDoubleKeyframe(time.seconds(), value);
}

KeyframePtr KeyframeContainerImpl::addDoubleKeyframe(double seconds, double value)
{
    KeyframePtr keyframe = Keyframe::doubleKeyframe(value, seconds);
    addKeyframe(keyframe);
    return keyframe;
}

void KeyframeContainerImpl::addKeyframe(const KeyframePtr &keyframe)
{
    if (!keyframe)
        throw plat::Exception(kCantAddNilException, QStringLiteral("Cannot add nil keyframe to collection"));
    edit(
        [&](std::vector<KeyframePtr> &keyframes) {
            keyframes.push_back(keyframe);
            return true;
        },
        true);
}

void KeyframeContainerImpl::sortKeyframes()
{
    edit([](std::vector<KeyframePtr> &) { return true; }, true);
}

bool KeyframeContainerImpl::replaceKeyframe(const KeyframePtr &old, const KeyframePtr &replacement)
{
    if (!replacement)
        throw plat::Exception(kCantAddNilException, QStringLiteral("Cannot add nil keyframe to collection"));
    bool replaced = false;
    edit(
        [&](std::vector<KeyframePtr> &keyframes) {
            for (KeyframePtr &keyframe : keyframes) {
                if (old && keyframe->isEqual(old.get())) {
                    keyframe = replacement;
                    replaced = true;
                }
            }
            return replaced;
        },
        true);
    return replaced;
}

void KeyframeContainerImpl::sortByTime(std::vector<KeyframePtr> &keyframes)
{
    std::stable_sort(keyframes.begin(), keyframes.end(), isEarlier);
}

std::vector<KeyframePtr> KeyframeContainerImpl::sortedKeyframes() const { return keyframes(); }

std::vector<KeyframePtr> KeyframeContainerImpl::keyframes() const { return list()->keyframes(); }

void KeyframeContainerImpl::setKeyframes(std::vector<KeyframePtr> keyframes)
{
    changingKeyframes([&] { storeKeyframes(std::move(keyframes)); });
}

KeyframePtr KeyframeContainerImpl::firstKeyframe() const
{
    const ListPtr held = list();
    return held->keyframes().empty() ? nullptr : held->keyframes().front();
}

KeyframePtr KeyframeContainerImpl::lastKeyframe() const
{
    const ListPtr held = list();
    return held->keyframes().empty() ? nullptr : held->keyframes().back();
}

unsigned KeyframeContainerImpl::numberOfControlPoints() const
{
    return static_cast<unsigned>(list()->keyframes().size());
}

void KeyframeContainerImpl::iterateCopyOfKeyframes(const PairVisitor &visitor) const
{
    if (!visitor)
        return;
    const ListPtr held = list();
    const std::vector<KeyframePtr> &keyframes = held->keyframes();
    for (std::size_t i = 0; i < keyframes.size(); ++i) {
        const KeyframePtr next = i + 1 < keyframes.size() ? keyframes[i + 1] : nullptr;
        if (!visitor(keyframes[i], next))
            return;
    }
}

void KeyframeContainerImpl::copyKeyframesFrom(const KeyframeContainer &other)
{
    if (&other == this)
        return;
    setKeyframes(other.sortedKeyframes());
}

// --- Removing keyframes --------------------------------------------------------

void KeyframeContainerImpl::removeAllKeyframes()
{
    edit([](std::vector<KeyframePtr> &keyframes) {
        keyframes.clear();
        return true;
    });
}

void KeyframeContainerImpl::removeEqualTo(const std::vector<KeyframePtr> &matches)
{
    if (matches.empty())
        return;
    edit([&](std::vector<KeyframePtr> &keyframes) {
        return std::erase_if(keyframes,
                             [&](const KeyframePtr &keyframe) {
                                 return std::any_of(matches.begin(), matches.end(), [&](const KeyframePtr &match) {
                                     return keyframe->isEqual(match.get());
                                 });
                             })
               > 0;
    });
}

void KeyframeContainerImpl::removeKeyframesMatching(const KeyframeTest &test)
{
    if (!test)
        return;
    std::vector<KeyframePtr> matches;
    const ListPtr held = list();
    for (const KeyframePtr &keyframe : held->keyframes()) {
        if (test(keyframe))
            matches.push_back(keyframe);
    }
    removeEqualTo(matches);
}

void KeyframeContainerImpl::removeKeyframe(const KeyframePtr &keyframe)
{
    if (keyframe)
        removeEqualTo({keyframe});
}

void KeyframeContainerImpl::removeKeyframesWithinRange(const plat::MediaTimeRange &range)
{
    const double start = range.start().seconds();
    const double end = range.end().seconds();
    removeKeyframesMatching([start, end](const KeyframePtr &keyframe) {
        const double seconds = keyframe->timeInSeconds();
        return seconds >= start && seconds <= end;
    });
}

void KeyframeContainerImpl::removeKeyframesWithBlock(const std::function<bool(const KeyframePtr &, std::size_t)> &test)
{
    if (!test)
        return;
    const ListPtr held = list();
    const std::vector<KeyframePtr> &keyframes = held->keyframes();
    std::vector<KeyframePtr> matches;
    for (std::size_t i = 0; i < keyframes.size(); ++i) {
        if (test(keyframes[i], i))
            matches.push_back(keyframes[i]);
    }
    removeEqualTo(matches);
}

void KeyframeContainerImpl::optimizeOutDuplicates()
{
    edit([](std::vector<KeyframePtr> &sorted) {
        if (sorted.size() < 3)
            return false;
        std::vector<const Keyframe *> marked;
        KeyframePtr anchor = sorted[0];
        KeyframePtr middle = sorted[1];
        for (std::size_t i = 2; i < sorted.size(); ++i) {
            const KeyframePtr &current = sorted[i];
            const QVariant middleValue = middle->value();
            if (KeyframeValues::isEqual(anchor->value(), middleValue)
                && KeyframeValues::isEqual(middleValue, current->value())) {
                marked.push_back(middle.get());
                middle = current;
            } else {
                anchor = middle;
                middle = current;
            }
        }
        if (marked.empty())
            return false;
        std::erase_if(sorted, [&](const KeyframePtr &keyframe) {
            return std::find(marked.begin(), marked.end(), keyframe.get()) != marked.end();
        });
        return true;
    });
}

// --- Values at a time --------------------------------------------------------------

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

} // namespace

KeyframeContainerImpl::Neighbours KeyframeContainerImpl::walk(const std::vector<Sample> &samples,
                                                              const plat::MediaTime &query)
{
    Neighbours found {0, kNone, false};
    plat::MediaTime leftTime = samples.front().time;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const plat::MediaTime &time = samples[i].time;
        if (time.compare(query) <= 0 && time.compare(leftTime) >= 0) {
            found.left = i;
            leftTime = time;
        } else if (time.compare(query) > 0) {
            found.right = i;
            break;
        }
    }
    return found;
}

KeyframeContainerImpl::Neighbours KeyframeContainerImpl::search(const std::vector<Sample> &samples,
                                                                const plat::MediaTime &query)
{
    // The first keyframe after the query; the one before it is the last at or
    // before the query (the first keyframe is at or before it here).
    std::size_t low = 0;
    std::size_t high = samples.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (samples[middle].time.compare(query) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    Neighbours found {kNone, kNone, false};
    if (low == 0)
        return found;
    found.left = low - 1;
    if (low < samples.size())
        found.right = low;
    return found;
}

KeyframeContainerImpl::Neighbours KeyframeContainerImpl::around(const std::vector<Sample> &samples, bool ordered,
                                                                const plat::MediaTime &query)
{
    if (query.compare(samples.front().time) < 0)
        return Neighbours {0, kNone, true};
    if (query.compare(samples.back().time) > 0)
        return Neighbours {samples.size() - 1, kNone, true};
    Neighbours found = ordered ? search(samples, query) : walk(samples, query);
    if (found.left == kNone)
        throw plat::Exception(kBoomException,
                              QStringLiteral("Couldn't find left side of pair for interpolation. Something is very "
                                             "wrong."));
    if (found.right == kNone)
        found.right = found.left;
    return found;
}

QVariant KeyframeContainerImpl::getObjectValueForTime(double seconds)
{
    ListPtr held;
    {
        std::lock_guard lock(m_mutex);
        held = m_list;
        // The interpolator chosen on first need is kept for later lists.
        if (!m_interpolator)
            m_interpolator = held->m_blender;
    }
    return held->objectValueForTime(seconds);
}

QVariant KeyframeContainerImpl::List::objectValueForTime(double seconds) const
{
    if (m_samples.empty())
        return {};
    const plat::MediaTime query = plat::MediaTime::makeWithSeconds(seconds, 1000);
    const Neighbours found = around(m_samples, m_ordered, query);
    const Sample &left = m_samples[found.left];
    if (found.outside)
        return left.value;
    const Sample &right = m_samples[found.right];
    const double leftSeconds = left.time.seconds();
    const float span = static_cast<float>(right.time.seconds() - leftSeconds);
    if (span == 0.0f)
        return right.value;
    const float progress = static_cast<float>((query.seconds() - leftSeconds) / static_cast<double>(span));
    const float eased = KeyframeEasing::easedFraction(m_motionType, progress);
    const std::shared_ptr<PropertyInterpolator> blender = m_blender ? m_blender
                                                                    : PropertyInterpolatorFactory::interpolatorFor(
                                                                        m_samples.front().value);
    return blender->interpolateBetween(left.value, right.value, eased);
}

QVariant KeyframeContainerImpl::List::valueForTime(double seconds) const
{
    const QVariant value = objectValueForTime(seconds);
    return plat::variantIsNumber(value) ? value : QVariant(0);
}

QVariant KeyframeContainerImpl::getValueForTime(double seconds)
{
    const QVariant value = getObjectValueForTime(seconds);
    return plat::variantIsNumber(value) ? value : QVariant(0);
}

QVariant KeyframeContainerImpl::interpolateBetween(const QVariant &left, const QVariant &right, float percentage)
{
    std::shared_ptr<PropertyInterpolator> blender = interpolator();
    if (!blender)
        blender = PropertyInterpolatorFactory::interpolatorFor(left);
    return blender->interpolateBetween(left, right, percentage);
}

std::shared_ptr<PropertyInterpolator> KeyframeContainerImpl::interpolator()
{
    std::lock_guard lock(m_mutex);
    if (!m_interpolator && !m_list->keyframes().empty())
        m_interpolator = m_list->m_blender
                             ? m_list->m_blender
                             : PropertyInterpolatorFactory::interpolatorFor(m_list->keyframes().front()->value());
    return m_interpolator;
}

void KeyframeContainerImpl::setInterpolator(std::shared_ptr<PropertyInterpolator> interpolator)
{
    ListPtr replaced;
    std::lock_guard lock(m_mutex);
    m_interpolator = std::move(interpolator);
    replaced = publishLocked(makeListLocked(m_list->keyframes()));
}

std::int32_t KeyframeContainerImpl::motionType() const
{
    std::lock_guard lock(m_mutex);
    return m_motionType;
}

void KeyframeContainerImpl::setMotionType(std::int32_t motionType)
{
    ListPtr replaced;
    std::lock_guard lock(m_mutex);
    m_motionType = motionType;
    replaced = publishLocked(makeListLocked(m_list->keyframes()));
}

// --- Copies, equality, text ------------------------------------------------------

std::shared_ptr<KeyframeContainerImpl> KeyframeContainerImpl::makeEmptyContainer() const
{
    return std::make_shared<KeyframeContainerImpl>();
}

std::shared_ptr<KeyframeContainerImpl> KeyframeContainerImpl::copy() const
{
    auto copy = makeEmptyContainer();
    ListPtr held;
    {
        std::lock_guard lock(m_mutex);
        held = m_list;
    }
    // The copy shares the list until either of them changes. Its own
    // interpolator is chosen anew (the list keeps the one it was made with).
    std::lock_guard lock(copy->m_mutex);
    copy->m_motionType = held->motionType();
    copy->publishLocked(std::move(held), false);
    return copy;
}

KeyframeContainerPtr KeyframeContainerImpl::copyContainer() const { return copy(); }

bool KeyframeContainerImpl::isEqual(const KeyframeContainerImpl *other) const
{
    if (other == this)
        return true;
    if (!other || typeid(*other) != typeid(*this))
        return false;
    return isEqualToContainer(other);
}

bool KeyframeContainerImpl::isEqualToContainer(const KeyframeContainerImpl *other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    const std::vector<KeyframePtr> mine = keyframes();
    const std::vector<KeyframePtr> theirs = other->keyframes();
    const bool sameKeyframes = std::equal(
        mine.begin(), mine.end(), theirs.begin(), theirs.end(),
        [](const KeyframePtr &a, const KeyframePtr &b) { return a == b || a->isEqual(b.get()); });
    return sameKeyframes && motionType() == other->motionType();
}

std::uint64_t KeyframeContainerImpl::hash() const
{
    std::uint64_t arrayHash = 0;
    for (const KeyframePtr &keyframe : keyframes())
        arrayHash = arrayHash * 31u + keyframe->hash();
    return arrayHash * 31u + static_cast<std::uint32_t>(motionType());
}

QString KeyframeContainerImpl::description() const
{
    const std::vector<KeyframePtr> sorted = sortedKeyframes();
    QStringList texts;
    for (std::size_t i = 0; i < sorted.size() && i < 10; ++i)
        texts << sorted[i]->description();
    return QStringLiteral("<Keyframes: (") + texts.join(QStringLiteral(", ")) + QStringLiteral(")>");
}

// --- Archiving -----------------------------------------------------------------------

void KeyframeContainerImpl::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    // The archiver only reads them.
    std::vector<plat::CodingPtr> written;
    for (const KeyframePtr &keyframe : keyframes())
        written.push_back(std::const_pointer_cast<Keyframe>(keyframe));
    coder.encodeObjectArray(written, kKeyframesKey);
    coder.encodeInt32(motionType(), kMotionTypeKey);
}

bool KeyframeContainerImpl::initWithCoder(plat::KeyedUnarchiver &coder)
{
    const QVariant decoded = coder.decodeObjectOfClasses(kKeyframesKey, {Keyframe::kClassName});
    std::vector<KeyframePtr> read;
    if (decoded.isValid()) {
        if (decoded.metaType() != QMetaType::fromType<QVariantList>())
            raiseBadKeyframes(decoded);
        for (const QVariant &member : decoded.toList()) {
            if (member.isNull())
                continue;
            KeyframePtr keyframe = plat::objectFromVariant<Keyframe>(member);
            if (!keyframe)
                raiseBadKeyframes(decoded);
            read.push_back(std::move(keyframe));
        }
    }
    if (!holdsOneKindOfValue(read)) {
        coder.failWithError(plat::makeKeyedArchiveError(
            plat::KeyedArchiveError::WrongValueType,
            plat::format("The keyframes of one animated value hold values of different kinds: %@",
                         describeKinds(read))));
        return false;
    }
    const std::int32_t motionType = coder.decodeInt32(kMotionTypeKey);
    ListPtr replaced;
    std::lock_guard lock(m_mutex);
    m_motionType = motionType;
    replaced = publishLocked(makeListLocked(std::move(read), true));
    return true;
}
