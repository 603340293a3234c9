#include "QLXSharedEditing/Source/Visualization/KeyboardAnimationManager.h"

#include "QLXSharedModern/Keyframing/Keyframe.h"
#include "QLXSharedModern/Keyframing/KeyframeContainerImpl.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>

#include <algorithm>
#include <cmath>

const QString KeyboardAnimationManager::kSerializerName = QStringLiteral("com.qlx.v3.keypresses");

KeypressDisplayOptions::~KeypressDisplayOptions() = default;

QVariantMap KeypressDisplayOptions::options() const
{
    return {{QStringLiteral("ignoreDuplicates"), ignoreDuplicates()},
            {QStringLiteral("restrictToSingleChar"), restrictToSingleChar()}};
}

namespace {
std::int64_t keypressBucketKey(double seconds) { return static_cast<std::int64_t>(std::trunc(seconds)); }
} // namespace

KeyboardAnimationManager::KeyboardAnimationManager(MetadataRecorderPtr metadata,
                                                   std::shared_ptr<const KeypressDisplayOptions> options)
    : m_metadata(std::move(metadata))
    , m_associatedOptions(std::move(options))
    , m_serializer(Serializer::serializerWithQueueName(kSerializerName))
    , m_rebuildQueue(plat::DispatchQueue::createSerial(QStringLiteral("com.qlx.v3.keypresses.rebuild")))
    , m_opacityAnimationKeyframes(std::make_shared<KeyframeContainerImpl>())
{}

KeyboardAnimationManager::~KeyboardAnimationManager()
{
    std::lock_guard lock(m_propertyMutex);
    if (m_currentCancel)
        m_currentCancel->store(true);
}

std::shared_ptr<KeyboardAnimationManager> KeyboardAnimationManager::managerWithMetadata(
    MetadataRecorderPtr metadata, std::shared_ptr<const KeypressDisplayOptions> options)
{
    std::shared_ptr<KeyboardAnimationManager> manager(
        new KeyboardAnimationManager(std::move(metadata), std::move(options)));
    manager->setMaximumStringLength(100);
    return manager;
}

void KeyboardAnimationManager::setMaximumStringLength(int length)
{
    if (m_maximumStringLength.exchange(length) != length)
        reconstructKeypressStrings();
}

void KeyboardAnimationManager::waitUntilRebuildsFinish()
{
    m_rebuildQueue->sync([] {});
}

void KeyboardAnimationManager::reconstructKeypressStrings()
{
    std::shared_ptr<std::atomic<bool>> running;
    {
        std::lock_guard lock(m_propertyMutex);
        running = m_currentCancel;
    }
    if (running) {
        QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagInfo, kQLXLogAsync,
                     "Cancelling existing keypress construction, starting again...");
        running->store(true);
        waitUntilRebuildsFinish();
    }
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(m_propertyMutex);
        m_currentCancel = cancel;
    }
    const std::weak_ptr<KeyboardAnimationManager> weakSelf = weak_from_this();
    m_rebuildQueue->async([weakSelf, cancel] {
        const auto self = weakSelf.lock();
        if (!self || cancel->load())
            return;
        self->performActualReconstruction(cancel.get());
        std::lock_guard lock(self->m_propertyMutex);
        if (self->m_currentCancel == cancel)
            self->m_currentCancel.reset();
    });
}

std::vector<MetadataRecorderEventPtr> KeyboardAnimationManager::sortedKeypressesOnly() const
{
    std::vector<MetadataRecorderEventPtr> keys;
    if (!m_metadata)
        return keys;
    const auto events = m_metadata->copyOfEvents();
    if (!events)
        return keys;
    for (const MetadataRecorderEventPtr &event : *events) {
        if (event && includeKeyEventInKeypressData(*event))
            keys.push_back(event);
    }
    return keys;
}

bool KeyboardAnimationManager::includeKeyEventInKeypressData(const MetadataRecorderEvent &event)
{
    return event.type() == 10 || event.type() == 11 || event.type() == 12;
}

void KeyboardAnimationManager::performActualReconstruction(const std::atomic<bool> *cancelled)
{
    QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagInfo, kQLXLogAsync,
                 "Beginning construction of keypress data ... ");
    {
        std::lock_guard lock(m_propertyMutex);
        m_orderedStringBucketKeys.reset();
    }
    auto curve = std::make_shared<KeyframeContainerImpl>();
    const std::vector<MetadataRecorderEventPtr> events = sortedKeypressesOnly();
    std::shared_ptr<const BucketKeys> keys;
    m_serializer->serialize([&] {
        m_stringBuckets.clear();
        KeypressStringConstuctor builder(m_metadata ? m_metadata->startTimeOfRecording() : 0.0,
                                         m_associatedOptions && m_associatedOptions->ignoreDuplicates(),
                                         m_associatedOptions && m_associatedOptions->restrictToSingleChar());
        builder.setConstructionHandler([&](const QString &string, bool updated, double time) {
            if (string.isNull())
                return;
            (*bucketForTimeOnQueue(time))[time] = string;
            QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagInfo, kQLXLogAsync, "[u:%d] %2.2fs - %d characters",
                         updated ? 1 : 0, time, static_cast<int>(string.size()));
            addOpacityFullKeyFrameAtTime(*curve, time);
        });
        for (const MetadataRecorderEventPtr &event : events) {
            builder.processNextKeypressEvent(*event);
            if (cancelled && cancelled->load()) {
                QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagWarning, kQLXLogAsync,
                             "Stopped creating keypress strings, cancelled...");
                break;
            }
        }
        if (cancelled && cancelled->load()) {
            QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagInfo, kQLXLogAsync,
                         "Was cancelled - didn't construct opacity keyframes");
            return;
        }
        auto ordered = std::make_shared<BucketKeys>();
        for (const auto &entry : m_stringBuckets)
            ordered->push_back(entry.first);
        keys = std::move(ordered);
        addFadeOutKeyframes(*curve);
    });
    {
        std::lock_guard lock(m_propertyMutex);
        m_opacityAnimationKeyframes = curve;
        m_orderedStringBucketKeys = keys;
    }
    QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagInfo, kQLXLogAsync,
                 "Completed construction of keypress data.");
    QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagVerbose, kQLXLogAsync,
                 "The completed strings are: %d seconds with strings", keys ? static_cast<int>(keys->size()) : 0);
    QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagVerbose, kQLXLogAsync, "The related opacity keyframes: %@",
                 curve->description());
}

void KeyboardAnimationManager::addOpacityFullKeyFrameAtTime(KeyframeContainerImpl &curve, double seconds) const
{
    if (curve.numberOfControlPoints() == 0) {
        curve.addDoubleKeyframe(0.0, 0.0);
        curve.addDoubleKeyframe(seconds - 0.001, 0.0);
    }
    curve.addDoubleKeyframe(seconds, 1.0);
}

void KeyboardAnimationManager::addFadeOutKeyframes(KeyframeContainerImpl &curve) const
{
    const double pause = m_clearStringAfterInactivityPeriod;
    const std::vector<KeyframePtr> keyframes = curve.sortedKeyframes();
    for (std::size_t i = 0; i < keyframes.size(); ++i) {
        const KeyframePtr &k = keyframes[i];
        const double h = k->timeInSeconds() + pause * 0.5;
        const double e = h + kFadeDurationSeconds;
        if (i + 1 == keyframes.size()) {
            curve.addDoubleKeyframe(h, 1.0);
            curve.addDoubleKeyframe(e, 0.0);
            continue;
        }
        const double next = keyframes[i + 1]->timeInSeconds();
        if (!(next > h) || k->doubleValue() != 1.0)
            continue;
        curve.addDoubleKeyframe(h, 1.0);
        if (e < next) {
            curve.addDoubleKeyframe(e, 0.0);
            curve.addDoubleKeyframe(next - 0.001, 0.0);
        } else {
            curve.addDoubleKeyframe(next - 0.001, 1.0 - (next - h) / kFadeDurationSeconds);
        }
    }
    curve.optimizeOutDuplicates();
}

KeyboardAnimationManager::Bucket *KeyboardAnimationManager::bucketForTimeOnQueue(double seconds)
{
    return &m_stringBuckets[keypressBucketKey(seconds)];
}

KeyboardAnimationManager::Bucket KeyboardAnimationManager::bucketForTime(double seconds)
{
    Bucket bucket;
    m_serializer->serialize([&] { bucket = *bucketForTimeOnQueue(seconds); });
    return bucket;
}

QString KeyboardAnimationManager::findStringAfterTime(double seconds, const Bucket &bucket, double *timeOfNextString)
{
    const auto it = bucket.upper_bound(seconds);
    if (it == bucket.end())
        return QString();
    if (timeOfNextString)
        *timeOfNextString = it->first;
    return it->second;
}

std::optional<KeyboardAnimationManager::Bucket> KeyboardAnimationManager::nextBucketAfter(double seconds,
                                                                                          double *timeOfBucket)
{
    const auto keys = orderedStringBucketKeys();
    if (!keys)
        return std::nullopt;
    const auto it = std::find(keys->begin(), keys->end(), keypressBucketKey(seconds));
    if (it == keys->end() || it + 1 == keys->end())
        return std::nullopt;
    if (timeOfBucket)
        *timeOfBucket = static_cast<double>(*(it + 1));
    return bucketForTime(static_cast<double>(*(it + 1)));
}

QString KeyboardAnimationManager::nextStringAfterKey(double seconds, double *nextStringTime)
{
    QString found = findStringAfterTime(seconds, bucketForTime(seconds), nextStringTime);
    double cursor = seconds;
    while (found.isNull()) {
        double bucketTime = 0.0;
        const std::optional<Bucket> bucket = nextBucketAfter(cursor, &bucketTime);
        if (!bucket)
            return QString();
        found = findStringAfterTime(bucketTime, *bucket, nextStringTime);
        cursor = bucketTime;
    }
    return found;
}

QString KeyboardAnimationManager::keypressesForTime(const plat::MediaTime &time, double *timeOfLastKeypress)
{
    if (!orderedStringBucketKeys()) {
        QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagWarning, kQLXLogAsync,
                     "Not ready to search... returning nothing");
        return QString();
    }
    const double pause = m_clearStringAfterInactivityPeriod;
    const double t = time.seconds();
    double lo = t - pause;
    if (lo < 0.0 || std::isnan(lo))
        lo = 0.0;
    const double hi = t + pause;
    if (timeOfLastKeypress)
        *timeOfLastKeypress = -1.0;
    QString candidate;
    double candidateTime = 0.0;
    m_serializer->serialize([&] {
        for (std::int64_t second = keypressBucketKey(lo); static_cast<double>(second) < hi; ++second) {
            const auto bucket = m_stringBuckets.find(second);
            if (bucket == m_stringBuckets.end())
                continue;
            for (const auto &[x, string] : bucket->second) {
                if (lo <= x && x < t) {
                    candidate = string;
                    candidateTime = x;
                }
            }
        }
    });
    if (candidate.isNull())
        return QString();
    QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagVerbose, kQLXLogAsync, "Candidate for time %2.2f is %2.2f", t,
                 candidateTime);
    if (t - candidateTime < pause) {
        if (timeOfLastKeypress)
            *timeOfLastKeypress = candidateTime;
        return candidate;
    }
    QLXLogInArea(kLoggingKeyboardCompositing, kQLXLogFlagVerbose, kQLXLogAsync,
                 "No keystring returned distance from key is %2.2f. Key was at %2.2f", t - candidateTime,
                 candidateTime);
    return QString();
}

QString KeyboardAnimationManager::createDerivedKPManageKey(const KeypressDisplayOptions &options)
{
    QStringList parts;
    const QVariantMap map = options.options(); // ordered by key
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString value = it->typeId() == QMetaType::Bool ? QString::number(it->toBool() ? 1 : 0) : it->toString();
        parts << QStringLiteral("%1=%2").arg(it.key(), value);
    }
    return parts.join(QStringLiteral(", "));
}

std::shared_ptr<KeyboardAnimationManager> KeyboardAnimationManager::createDerivedManagerUsingOptions(
    const std::shared_ptr<const KeypressDisplayOptions> &options)
{
    if (!options || !(options->restrictToSingleChar() || options->ignoreDuplicates()))
        return shared_from_this();
    // Built here at once; no background rebuild is queued as well, since its
    // start would hide the strings again until it completes.
    std::shared_ptr<KeyboardAnimationManager> derived(new KeyboardAnimationManager(m_metadata, options));
    derived->m_maximumStringLength = 100;
    derived->performActualReconstruction(nullptr);
    return derived;
}

std::shared_ptr<KeyboardAnimationManager> KeyboardAnimationManager::managerForOptions(
    const std::shared_ptr<const KeypressDisplayOptions> &options)
{
    if (!options)
        return shared_from_this();
    const QString key = createDerivedKPManageKey(*options);
    {
        std::lock_guard lock(m_propertyMutex);
        const auto it = m_derivedManagers.constFind(key);
        if (it != m_derivedManagers.constEnd())
            return *it ? *it : shared_from_this();
    }
    auto made = createDerivedManagerUsingOptions(options);
    std::lock_guard lock(m_propertyMutex);
    const auto it = m_derivedManagers.constFind(key);
    if (it != m_derivedManagers.constEnd())
        return *it ? *it : shared_from_this();
    m_derivedManagers.insert(key, made.get() == this ? nullptr : made);
    return made;
}

std::shared_ptr<KeyframeContainerImpl> KeyboardAnimationManager::opacityAnimationKeyframes() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_opacityAnimationKeyframes;
}

std::shared_ptr<const KeyboardAnimationManager::BucketKeys> KeyboardAnimationManager::orderedStringBucketKeys() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_orderedStringBucketKeys;
}

double KeyboardAnimationManager::clampDoubleClickInterval(std::optional<double> seconds)
{
    return std::clamp(seconds.value_or(0.457), 0.2, 0.75);
}

double KeyboardAnimationManager::doubleClickInterval()
{
    std::optional<double> seconds;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        seconds = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    return clampDoubleClickInterval(seconds);
}
