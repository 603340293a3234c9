// Archiving, copying, hashing, comparing and describing segments, and the
// segment's clipboard form.
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Model/ContentHash.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/SegmentContentEpoch.h"
#include "QLXSharedEditing/Source/Model/SegmentArchiveValues.h"
#include "QLXSharedEditing/Source/Track View/SegmentColor.h"

#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Colour Correction/ColourSpace.h"
#include "QLXSharedModern/Keyframing/FrameInputsEpoch.h"
#include "QLXSharedModern/Keyframing/Keyframe.h"
#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/Vector/PositionAndScale.h"
#include "QLXSharedModern/Vector/QLXVector3.h"
#include "QLXSharedModern/ZephroGeometry/ZephroRect.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ChangeScope.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Media/MediaTimeCoding.h"

#include <utility>

#include <QtCore/QRegularExpression>

const QString BasicSegment::kPasteboardTypeArrayOfSegments = QStringLiteral("com.quillobrantex.arrayOfSegments");

namespace {

const QString kUIDKey = QStringLiteral("kSegmentUIDKey");
const QString kNameKey = QStringLiteral("kNameKey");
const QString kPropertiesKey = QStringLiteral("kPropertiesKey");

[[maybe_unused]] const bool kBasicSegmentRegistered = plat::registerArchiveClassWhenLoaded<BasicSegment>(
    QStringLiteral("BasicSegment"));

// The object classes a bag may hold. Guarded by bagClassesMutex().
std::mutex &bagClassesMutex()
{
    static std::mutex mutex;
    return mutex;
}

QStringList &bagClasses()
{
    static QStringList classes = {
        QStringLiteral("QLXVector3"),
        QStringLiteral("ZephroGeometry"),
        QStringLiteral("KeyframeContainerImpl"),
        QStringLiteral("Keyframe"),
        QStringLiteral("SimpleEffectRamp"),
        QStringLiteral("PositionAndScale"),
        QStringLiteral("SegmentMarker"),
        QStringLiteral("SegmentCollection"),
        // The project keeps its versions and its completed recording in its bag.
        QStringLiteral("Version"),
        QStringLiteral("CompletedRecording"),
        // A gesture segment keeps its gesture in its bag.
        QStringLiteral("Gesture"),
    };
    return classes;
}

// How many bytes of a number, read as an unsigned 64-bit word.
quint64 foldTime(const plat::MediaTime &time)
{
    // value and timescale reduced to lowest terms by MediaTime::hash(), so
    // equal times fold alike and any change of value folds differently.
    return static_cast<quint64>(time.hash());
}

quint64 foldRange(const plat::MediaTimeRange &range)
{
    return foldTime(range.start()) * 1000003u + foldTime(range.duration());
}

quint64 hashOfValue(const QVariant &value)
{
    if (const auto effect = plat::objectFromVariant<BasicEffect>(value))
        return effect->effectHash();
    if (const auto size = plat::objectFromVariant<ZephroSize>(value)) {
        const QSizeF p = size->sizeInPixels();
        return ContentHash::real(p.width()) * 31 + ContentHash::real(p.height()) * 7
               + ContentHash::real(size->backingScale());
    }
    // By its colours, never its address: the hash must match after a reload.
    if (const auto colour = plat::objectFromVariant<SegmentColor>(value))
        return quint64(colour->innerColour().rgba64()) * 31 + colour->innerTop().rgba64();
    if (value.metaType() == QMetaType::fromType<plat::MediaTimeRange>())
        return foldRange(value.value<plat::MediaTimeRange>());
    if (value.metaType() == QMetaType::fromType<plat::MediaTime>())
        return foldTime(value.value<plat::MediaTime>());
    if (value.metaType() == QMetaType::fromType<QByteArray>())
        return ContentHash::bytes(value.toByteArray());
    if (value.metaType() == QMetaType::fromType<QString>())
        return ContentHash::text(value.toString());
    if (value.metaType() == QMetaType::fromType<QSizeF>())
        return ContentHash::real(value.toSizeF().width()) * 31 + ContentHash::real(value.toSizeF().height());
    if (value.metaType() == QMetaType::fromType<QRectF>()) {
        const QRectF r = value.toRectF();
        return ((ContentHash::real(r.x()) * 31 + ContentHash::real(r.y())) * 31 + ContentHash::real(r.width())) * 31
               + ContentHash::real(r.height());
    }
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        quint64 h = 0;
        for (const QVariant &member : value.toList())
            h = 31 * h + hashOfValue(member);
        return h;
    }
    return KeyframeValues::hash(value);
}

bool valuesEqual(const QVariant &a, const QVariant &b)
{
    const auto effectA = plat::objectFromVariant<BasicEffect>(a);
    const auto effectB = plat::objectFromVariant<BasicEffect>(b);
    if (effectA || effectB)
        return effectA && effectA->isEqualToEffect(effectB.get());
    const auto sizeA = plat::objectFromVariant<ZephroSize>(a);
    const auto sizeB = plat::objectFromVariant<ZephroSize>(b);
    if (sizeA || sizeB)
        return sizeA && sizeB && sizeA->sizeInPixels() == sizeB->sizeInPixels()
               && sizeA->sizeInPoints() == sizeB->sizeInPoints();
    if (a.metaType() == QMetaType::fromType<plat::CodingPtr>()
        || b.metaType() == QMetaType::fromType<plat::CodingPtr>())
        return KeyframeValues::isEqual(a, b);
    if (a.metaType() == QMetaType::fromType<plat::MediaTimeRange>()
        || a.metaType() == QMetaType::fromType<plat::MediaTime>())
        return KeyframeValues::isEqual(a, b);
    return a == b;
}

QString textOf(const QVariant &value)
{
    if (KeyframeValues::kindOf(value) != KeyframeValues::Kind::None)
        return KeyframeValues::description(value);
    return value.toString();
}

} // namespace

// --- Bag classes --------------------------------------------------------------------------

QStringList BasicSegment::bagValueClasses()
{
    std::lock_guard lock(bagClassesMutex());
    return bagClasses();
}

void BasicSegment::registerBagValueClass(const QString &className)
{
    if (className.isEmpty())
        return;
    std::lock_guard lock(bagClassesMutex());
    if (!bagClasses().contains(className))
        bagClasses().append(className);
}

// --- Writing and reading --------------------------------------------------------------------

void BasicSegment::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    coder.encodeString(uid(), kUIDKey);
    coder.encodeString(name(), kNameKey);
    coder.encodeInt32(zOrder(), kZOrderKey);
    QVariantMap effects;
    const auto snapshot = effectsMap();
    for (const auto &[effectName, effect] : *snapshot)
        effects.insert(effectName, plat::variantFromObject(effect));
    coder.encodeVariantMap(effects, kEffectsKey);
    plat::encodeMediaTimeRange(coder, targetTimeRange(), kTargetTimeRangeKey);
    coder.encodeVariantMap(copyOfProperties(), kPropertiesKey);
    encodeCollection(coder);
    if (const auto space = colorSpace(); space && space->colourProfile())
        coder.encodeData(space->colourProfile()->iccData(), kSegmentColorSpace);
    if (const auto in = inTransition())
        coder.encodeObject(in, kSegmentInTransition);
    if (const auto out = outTransition())
        coder.encodeObject(out, kSegmentOutTransition);
}

bool BasicSegment::initWithCoder(plat::KeyedUnarchiver &coder)
{
    commonInit();
    const QVariantMap bag = coder.decodeVariantMap(kPropertiesKey, bagValueClasses());
    {
        std::lock_guard lock(m_bagLock);
        replacePropertiesLocked(bag);
    }
    setName(coder.decodeString(kNameKey));
    const QString archivedUid = coder.decodeString(kUIDKey);
    setUid(archivedUid.isEmpty() ? generateUuidString() : archivedUid);
    setZOrderWithoutNotification(coder.decodeInt32(kZOrderKey));

    const plat::MediaTimeRange range = plat::decodeMediaTimeRange(coder, kTargetTimeRangeKey);
    if (range.isValid()) {
        plat::ErrorPtr error;
        if (!setTargetTimeRange(range, &error)) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to set TTR while initializing object, %@",
                   error ? error->description() : QString());
            throw plat::Exception(kBadTTRException, error ? error->localizedDescription() : QString());
        }
    } else {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "*** Warning: Segment %@ doesn't have a valid target time range",
               description());
    }

    auto effects = std::make_shared<EffectsMap>();
    const QVariantMap archivedEffects = coder.decodeVariantMap(kEffectsKey, {BasicEffect::kClassName});
    for (auto it = archivedEffects.cbegin(); it != archivedEffects.cend(); ++it)
        if (const auto effect = plat::objectFromVariant<BasicEffect>(it.value()))
            effects->emplace(it.key(), effect);
    setEffectsMap(std::move(effects));

    decodeCollection(coder);
    // The colour space comes back from its ICC profile; a profile that cannot
    // be read leaves the generic space commonInit set.
    if (const QByteArray icc = coder.decodeData(kSegmentColorSpace); !icc.isEmpty())
        if (const auto profile = ColourProfile::createWithData(icc))
            setColorSpace(ColourSpace::colourSpaceWithProfile(profile));
    for (const QString &key : {kSegmentDraggerRotation, kSegmentTranslation, kSegmentScale})
        if (!getVectorProperty(key))
            setDefaultForKey(key);
    setInTransition(coder.decodeObjectOfClass<BasicSegment>(kSegmentInTransition));
    setOutTransition(coder.decodeObjectOfClass<BasicSegment>(kSegmentOutTransition));
    return true;
}

plat::CodingPtr BasicSegment::awakeAfterDecoding(plat::KeyedUnarchiver &)
{
    lockVectors(locked());
    setDependentKeyObservers();
    upgradeObjectPropertiesAfterInitWithCoder();
    adoptMarkers();
    if (!getObjectProperty(kSegmentColorKey).isValid())
        setColor(SegmentColor::colourForSegment(*this));
    if (!effectHavingName(kEffectNameOpacity))
        setDefaultForKey(kSegmentOpacityEffect);
    setProperty(kSegmentIsBeingCreated, 0);
    return nullptr;
}

void BasicSegment::upgradeObjectPropertiesAfterInitWithCoder()
{
    if (!hasProperty(kSegmentSelectable))
        setProperty(kSegmentSelectable, 1);
}

// --- Copies ------------------------------------------------------------------------------------------

std::atomic<std::uint64_t> segmentcontent::gEpoch {0};

void BasicSegment::noteContentChanged()
{
    m_contentRevision.fetch_add(1, std::memory_order_relaxed);
    segmentcontent::gEpoch.fetch_add(1, std::memory_order_release);
    frameinputs::noteChanged();
}

quint64 BasicSegment::contentRevision() const { return m_contentRevision.load(std::memory_order_relaxed); }

BasicSegment::SnapshotCopy BasicSegment::lastSnapshotCopy() const
{
    std::lock_guard lock(m_bagLock);
    return m_lastSnapshotCopy;
}

void BasicSegment::setLastSnapshotCopy(SnapshotCopy copy)
{
    SnapshotCopy previous;
    {
        std::lock_guard lock(m_bagLock);
        previous = std::exchange(m_lastSnapshotCopy, std::move(copy));
    }
    // The copy it replaces may be the last hold on it: let it go outside the lock.
}

void BasicSegment::adoptSnapshotCopyIfRangeIs(const std::shared_ptr<BasicSegment> &copy,
                                              const plat::MediaTimeRange &range)
{
    SnapshotCopy previous;
    {
        std::lock_guard lock(m_bagLock);
        if (!(m_hotTargetRange == range))
            return;
        previous = std::exchange(m_lastSnapshotCopy,
                                 SnapshotCopy {copy, contentRevision(), copy->contentRevision(), rangeRevision()});
    }
    // The copy it replaces may be the last hold on it: let it go outside the lock.
}

std::shared_ptr<BasicSegment> BasicSegment::unchangedSnapshotCopy() const
{
    std::lock_guard lock(m_bagLock);
    const SnapshotCopy &last = m_lastSnapshotCopy;
    if (!last.copy || m_inTransition || m_outTransition || last.revision != contentRevision()
        || last.copy->contentRevision() != last.copyRevision)
        return nullptr;
    return last.copy;
}

quint64 BasicSegment::rangeRevision() const { return m_rangeRevision.load(std::memory_order_relaxed); }

std::shared_ptr<BasicSegment> BasicSegment::snapshotCopyChangedOnlyInRange() const
{
    std::lock_guard lock(m_bagLock);
    const SnapshotCopy &last = m_lastSnapshotCopy;
    if (!last.copy || m_inTransition || m_outTransition || last.copy->contentRevision() != last.copyRevision)
        return nullptr;
    // The counts were read content first: a store between the two reads
    // makes the changes outnumber the range stores, never the reverse.
    const quint64 changes = contentRevision() - last.revision;
    const quint64 rangeStores = rangeRevision() - last.rangeRevision;
    return changes == rangeStores ? last.copy : nullptr;
}

BasicSegment::SnapshotCopyState BasicSegment::snapshotCopyState() const
{
    std::lock_guard lock(m_bagLock);
    SnapshotCopyState state;
    state.range = m_hotTargetRange;
    const SnapshotCopy &last = m_lastSnapshotCopy;
    if (!last.copy || m_inTransition || m_outTransition || last.copy->contentRevision() != last.copyRevision)
        return state;
    // As unchangedSnapshotCopy() and snapshotCopyChangedOnlyInRange().
    const quint64 content = contentRevision();
    if (last.revision == content)
        state.unchanged = last.copy;
    else if (content - last.revision == rangeRevision() - last.rangeRevision)
        state.movedFrom = last.copy;
    return state;
}

int BasicSegment::snapshotHolders() const { return m_snapshotHolders.load(std::memory_order_relaxed); }

void BasicSegment::noteHeldBySnapshot() { m_snapshotHolders.fetch_add(1, std::memory_order_relaxed); }

QVariant BasicSegment::deepCopyValue(const QVariant &value)
{
    if (const auto effect = plat::objectFromVariant<BasicEffect>(value))
        return plat::variantFromObject(effect->copyEffect());
    if (const auto size = plat::objectFromVariant<ZephroSize>(value))
        return plat::variantFromObject(size->copy());
    if (const auto colour = plat::objectFromVariant<SegmentColor>(value))
        return plat::variantFromObject(colour->copy());
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        // Arrays are copied; their objects (markers) are shared.
        return QVariant(value.toList());
    }
    return KeyframeValues::copy(value);
}

QVariantMap BasicSegment::deepCopyDictionary(const QVariantMap &dictionary)
{
    QVariantMap copy;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        if (it.value().isValid())
            copy.insert(it.key(), deepCopyValue(it.value()));
    return copy;
}

namespace {

// A copy of `source` keeping its uid, made by its class's factory. A full
// copy first gives the copy a new segment's defaults; a base-state copy skips
// them (every one is then replaced) and needs the exact class.
std::shared_ptr<BasicSegment> copyOf(const BasicSegment &source, bool baseStateOnly)
{
    const auto info = plat::ArchiveClassRegistry::shared().classInfo(source.segmentClassName());
    auto copy = info && info->factory ? std::dynamic_pointer_cast<BasicSegment>(info->factory()) : nullptr;
    if (!copy || (baseStateOnly && typeid(*copy) != typeid(source))) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot copy %@: its class cannot be made", source.description());
        return nullptr;
    }
    if (!baseStateOnly)
        copy->initWithTimeRange(plat::MediaTimeRange::zero());
    copy->setUid(source.uid());
    plat::ErrorPtr error;
    if (!copy->deepCopyAllPropertiesFromSegmentIncludingUID(source, &error)) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot copy %@: %@", source.description(),
               error ? error->localizedDescription() : QString());
        return nullptr;
    }
    return copy;
}

} // namespace

std::shared_ptr<BasicSegment> BasicSegment::copySegment() const { return copyOf(*this, false); }

std::shared_ptr<BasicSegment> BasicSegment::copySegmentOfBaseState() const { return copyOf(*this, true); }

bool BasicSegment::deepCopyAllPropertiesFromSegmentIncludingUID(const BasicSegment &source, plat::ErrorPtr *error)
{
    removeDependentKeyObservers();
    setUid(source.uid());
    const QVariantMap bag = deepCopyDictionary(source.copyOfProperties());
    {
        std::lock_guard lock(m_bagLock);
        replacePropertiesLocked(bag);
    }
    setName(source.name());
    const int copiedTrack = zOrder();
    setProperty(kZOrderKey, copiedTrack + 1);
    setZOrderWithNoValidation(copiedTrack);
    auto effects = std::make_shared<EffectsMap>();
    const auto snapshot = source.effectsMap();
    for (const auto &[effectName, effect] : *snapshot)
        effects->emplace(effectName, effect->copyEffect());
    setEffectsMap(effects);
    if (!setTargetTimeRange(getTimeRangeProperty(kTargetTimeRangeKey), error)) {
        setDependentKeyObservers();
        return false;
    }
    for (const auto &[effectName, effect] : *effects)
        effect->reassignToNewOwner(weak_from_this());
    if (const auto space = source.colorSpace(); space && space->colourProfile())
        setColorSpace(space);
    lockVectors(locked());
    setDependentKeyObservers();
    return true;
}

void BasicSegment::deepCopyWritablePropertiesFromSegment(const BasicSegment &source, const QSet<QString> &excluding)
{
    removeDependentKeyObservers();
    const QVariantMap theirs = source.copyOfProperties();
    QVariantMap bag;
    for (auto it = theirs.cbegin(); it != theirs.cend(); ++it)
        if (!excluding.contains(it.key()) && it.value().isValid())
            bag.insert(it.key(), deepCopyValue(it.value()));
    {
        std::lock_guard lock(m_bagLock);
        replacePropertiesLocked(bag);
    }
    lockVectors(locked());
    setDependentKeyObservers();
}

bool BasicSegment::smartCopyTargetTimeRange(const BasicSegment *source, const QStringList &paths, plat::ErrorPtr *error)
{
    const plat::MediaTimeRange theirs = source ? source->targetTimeRange() : plat::MediaTimeRange::zero();
    plat::MediaTimeRange range = targetTimeRange();
    if (paths.contains(QStringLiteral("targetTimeRange.start")))
        range.setStart(theirs.start());
    if (paths.contains(QStringLiteral("targetTimeRange.duration")))
        range.setDuration(theirs.duration());
    if (paths.contains(kSegmentTargetTimeRange))
        range = theirs;
    return setTargetTimeRange(range, error);
}

bool BasicSegment::copySegmentPropertiesFrom(const BasicSegment &source, const std::optional<QStringList> &onlyKeyPaths,
                                             plat::ErrorPtr *error)
{
    // A range equal to this segment's is not set again (nor announced).
    const bool rangeTaken = onlyKeyPaths ? smartCopyTargetTimeRange(&source, *onlyKeyPaths, error)
                                         : targetTimeRange() == source.targetTimeRange()
                                               || setTargetTimeRange(source.targetTimeRange(), error);
    if (!rangeTaken)
        return false;
    setZOrderWithNoValidation(source.zOrder());

    {
        const plat::ChangeScopes change(*this, effectPropertyNames());
        auto effects = std::make_shared<EffectsMap>();
        const auto snapshot = source.effectsMap();
        for (const auto &[effectName, effect] : *snapshot) {
            auto copy = effect->copyEffect();
            copy->reassignToNewOwner(weak_from_this());
            effects->emplace(effectName, copy);
        }
        setEffectsMap(effects);
    }

    // The range and track just taken stay: the bag copy must not bring the
    // source's stored range back behind the time model's back.
    const plat::MediaTimeRange keptRange = targetTimeRange();
    const QVariantMap theirs = source.copyOfProperties();
    const QVariantMap mine = copyOfProperties();
    QVariantMap bag;
    // A vector equal to the one this segment holds stays the same object,
    // observed as it is; the other values are copied.
    QStringList keptVectors;
    for (auto it = theirs.cbegin(); it != theirs.cend(); ++it) {
        if (!it.value().isValid())
            continue;
        const bool vectorKey = it.key() == kSegmentTranslation || it.key() == kSegmentScale
                               || it.key() == kSegmentDraggerRotation;
        const auto own = vectorKey ? plat::objectFromVariant<QLXVector3>(mine.value(it.key())) : nullptr;
        const auto other = own ? plat::objectFromVariant<QLXVector3>(it.value()) : nullptr;
        if (own && other && *own == *other) {
            bag.insert(it.key(), mine.value(it.key()));
            keptVectors.append(it.key());
        } else {
            bag.insert(it.key(), deepCopyValue(it.value()));
        }
    }
    bag.insert(kTargetTimeRangeKey, QVariant::fromValue(keptRange));
    // Keys that leave, keys that arrive and keys whose value changes are
    // announced, each once; a key keeping an equal value of the same type is
    // not (a restore of a moved segment changes its range and little else).
    const auto unchanged = [&](const QString &key) {
        const auto old = mine.constFind(key);
        const auto now = bag.constFind(key);
        return old != mine.cend() && now != bag.cend() && old.value().metaType() == now.value().metaType()
               && old.value() == now.value();
    };
    QStringList changedKeys;
    for (auto it = mine.cbegin(); it != mine.cend(); ++it)
        if (!unchanged(it.key()))
            changedKeys.append(it.key());
    for (auto it = bag.cbegin(); it != bag.cend(); ++it)
        if (!mine.contains(it.key()))
            changedKeys.append(it.key());
    const plat::ChangeScopes change(*this, changedKeys);
    for (const QString &key : {kSegmentTranslation, kSegmentScale, kSegmentDraggerRotation})
        if (!keptVectors.contains(key))
            stopObservingVector(key);
    {
        std::lock_guard lock(m_bagLock);
        replacePropertiesLocked(bag);
    }
    lockVectors(locked());
    for (const QString &key : {kSegmentTranslation, kSegmentScale, kSegmentDraggerRotation})
        if (!keptVectors.contains(key))
            observeVector(key);
    return true;
}

void BasicSegment::copySegmentPropertiesFrom(const BasicSegment &source)
{
    plat::ErrorPtr error;
    if (!copySegmentPropertiesFrom(source, std::nullopt, &error))
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to copy the properties from %@ to %@, %@", source.description(),
               description(), error ? error->localizedDescription() : QString());
}

QSet<QString> BasicSegment::propertiesToExcludeWhenSplitting()
{
    return {QStringLiteral("kSegmentUIDKey"),
            kSegmentSourceTimeRange,
            kSegmentTargetTimeRange,
            kSegmentColorKey,
            kSegmentSnappedTargetTimeRange,
            kSegmentSnappedTargetTimeRangeStartOnly,
            kSegmentDraggingOffsetInPixels,
            kSegmentIsBeingCreated,
            kSegmentIsBeingDragged,
            kSegmentIsBeingResized,
            kSegmentThumbnailImage};
}

void BasicSegment::copySegmentPropertiesForSplitIntoPartsFrom(const BasicSegment &source)
{
    // Each part keeps its own range: the bag's stored range is not taken over.
    const plat::MediaTimeRange ownRange = targetTimeRange();
    QSet<QString> excluded = propertiesToExcludeWhenSplitting();
    deepCopyWritablePropertiesFromSegment(source, excluded);
    setProperty(kTargetTimeRangeKey, ownRange);
    setColor(SegmentColor::colourForSegment(*this));
}

bool BasicSegment::copySegmentPropertiesForFreezeFrameFrom(const BasicSegment *source,
                                                           const plat::MediaTimeRange &range, plat::ErrorPtr *error)
{
    if (!source)
        return false;
    const auto ownSize = size();
    deepCopyWritablePropertiesFromSegment(*source);
    if (!setTargetTimeRange(range, error))
        return false;
    const auto theirSize = const_cast<BasicSegment *>(source)->size();
    if (theirSize)
        setSize(ZephroSize::sizeWithPoints(theirSize->sizeInPoints(),
                                           ownSize ? ownSize->sizeInPixels() : theirSize->sizeInPixels()));
    const int track = source->zOrder();
    setProperty(kZOrderKey, track + 1);
    setZOrderWithNoValidation(track);
    return true;
}

std::vector<std::shared_ptr<BasicSegment>> BasicSegment::segmentsToBeRemovedUponRemoval() const
{
    std::vector<std::shared_ptr<BasicSegment>> segments;
    if (const auto in = inTransition())
        segments.push_back(in);
    if (const auto out = outTransition())
        segments.push_back(out);
    return segments;
}

void BasicSegment::doAnythingImportantAfterPaste() {}

// --- Identity and change hash ---------------------------------------------------------------

std::size_t BasicSegment::hash() const { return qHash(uid()); }

bool BasicSegment::isEqual(const BasicSegment *other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    return other->segmentClassHierarchy().contains(segmentClassName()) && other->uid() == uid();
}

quint64 BasicSegment::complexHash() const
{
    const auto effects = effectsMap();
    quint64 h = 0;
    for (const auto &[effectName, effect] : *effects)
        h = 31 * h + ContentHash::text(effectName);
    quint64 bagSum = 0;
    const QVariantMap bag = copyOfProperties();
    for (auto it = bag.cbegin(); it != bag.cend(); ++it)
        bagSum += hashOfValue(it.value()) * 31 + ContentHash::text(it.key());
    h = 31 * h + bagSum;
    quint64 effectSum = 0;
    for (const auto &[effectName, effect] : *effects)
        effectSum += effect->effectHash();
    h = 31 * h + effectSum;
    h = 31 * h + ContentHash::text(uid());
    h = 31 * h + collectionHash();
    h = 31 * h + ContentHash::text(name());
    h = 31 * h + foldRange(sourceTimeRange());
    h = 31 * h + foldRange(targetTimeRange());
    return h;
}

// --- Texts ------------------------------------------------------------------------------------------

QString BasicSegment::description() const
{
    const plat::MediaTimeRange range = targetTimeRange();
    const auto drag = dragStateIfMade();
    const int snappedTrack = drag ? drag->snappedZOrder() : zOrder();
    return QStringLiteral("%1 - %2(%3, %4 z:%5, sz:%6): Target(start: %7s dur: %8s)")
        .arg(uid(), segmentClassName(), name(), locked() ? QStringLiteral("L") : QString())
        .arg(zOrder())
        .arg(snappedTrack)
        .arg(range.start().seconds(), 0, 'f', 2)
        .arg(range.duration().seconds(), 0, 'f', 2);
}

QString BasicSegment::shortDescription() const
{
    const plat::MediaTimeRange range = targetTimeRange();
    return QStringLiteral("%1(%2, %3s with dur %4s)")
        .arg(segmentClassName(), name())
        .arg(range.start().seconds(), 0, 'f', 2)
        .arg(range.duration().seconds(), 0, 'f', 2);
}

QString BasicSegment::statsSummary() const
{
    QString kind = segmentClassName();
    static const QRegularExpression endsWithSegment(QStringLiteral("^.*Segment$"));
    if (endsWithSegment.match(kind).hasMatch())
        kind.chop(7);
    return QStringLiteral("%1, sc: %2, s:%3->t:%4")
        .arg(kind)
        .arg(uniformScale(), 2, 'f', 2)
        .arg(StringCMTimeAdditions::niceStringTimeToTimeWithRange(sourceTimeRangeIncludingTransitions(), 4),
             StringCMTimeAdditions::niceStringTimeToTimeWithRange(targetTimeRangeIncludingTransitions(), 4));
}

QString BasicSegment::statsWindowDescription() const
{
    const auto group = owningGroup();
    const auto project = group ? group->project() : nullptr;
    if (!project)
        return QStringLiteral("<resolving>");
    const auto drag = dragStateIfMade();
    return QStringLiteral("%1, z:%2, sz:%3").arg(name()).arg(zOrder()).arg(drag ? drag->snappedZOrder() : zOrder());
}

// --- Deep comparison -----------------------------------------------------------------------------------

QSet<QString> BasicSegment::propertiesAffectingDeepCompare()
{
    // Computed once from a fresh segment's bag, so every kind compares the same keys.
    static const QSet<QString> keys = [] {
        const auto fresh = BasicSegment::segment();
        QSet<QString> result;
        for (const QString &key : fresh->copyOfProperties().keys())
            result.insert(key);
        result.remove(kSegmentSelected);
        // The timeline colour follows the kind; it is not content.
        result.remove(kSegmentColorKey);
        return result;
    }();
    return keys;
}

bool BasicSegment::deepCompareSegmentPropertiesWith(const BasicSegment &other) const
{
    const QSet<QString> compared = propertiesAffectingDeepCompare();
    const QVariantMap mine = copyOfProperties();
    const QVariantMap theirs = other.copyOfProperties();
    QStringList differences;
    for (auto it = mine.cbegin(); it != mine.cend(); ++it) {
        if (!compared.contains(it.key()))
            continue;
        const QVariant their = theirs.value(it.key());
        if (!valuesEqual(it.value(), their))
            differences << QStringLiteral("%1: %2 != %3").arg(it.key(), textOf(it.value()), textOf(their));
    }
    bool same = differences.isEmpty();
    if (!same)
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "- deep compare: properties of %@ don't match with those from %@, %@",
               description(), other.description(), differences.join(QStringLiteral(", ")));
    if (!(sourceTimeRange() == other.sourceTimeRange())) {
        same = false;
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
               "- deep compare: source time range of %@ doesnt't match with that from %@", description(),
               other.description());
    }
    if (!(targetTimeRange() == other.targetTimeRange())) {
        same = false;
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
               "- deep compare: target time range of %@ doesnt't match with that from %@", description(),
               other.description());
    }
    return same;
}

// --- Clipboard --------------------------------------------------------------------------------------------

QStringList BasicSegment::readableTypesForPasteboard() { return {kPasteboardTypeArrayOfSegments}; }

QStringList BasicSegment::writableTypesForPasteboard() const { return {kPasteboardTypeArrayOfSegments}; }

QByteArray BasicSegment::pasteboardPropertyListForType(const QString &type) const
{
    if (type != kPasteboardTypeArrayOfSegments)
        return {};
    return plat::KeyedArchiver::archivedDataWithRootObject(selfPtr());
}

std::shared_ptr<BasicSegment> BasicSegment::segmentFromPasteboardPropertyList(const QByteArray &data,
                                                                              plat::ErrorPtr *error)
{
    // Only segments (of any kind) at the root; their own decoders admit what they hold.
    const QVariant root = plat::KeyedUnarchiver::unarchivedObjectOfClasses({kClassName}, data, error);
    return plat::objectFromVariant<BasicSegment>(root);
}
