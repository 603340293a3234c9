#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/ModelLock.h"
#include "QLXSharedEditing/Source/Model/RangeEdit.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/Model/SegmentCollection.h"
#include "QLXSharedEditing/Source/Model/SegmentContentEpoch.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Subject Observer/SubjectObserver.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ChangeScope.h"
#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiveError.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

const QString kGroupSegmentsChanged = QStringLiteral("kGroupSegmentsChanged");
const QString kGroupSegmentsProperty = QStringLiteral("segments");
const QString kChangeNotificationKeyName = QStringLiteral("kChangeNotificationKeyName");
const QString kChangeNotificationObject = QStringLiteral("kChangeNotificationObject");
const QString kChangeNotificationChange = QStringLiteral("kChangeNotificationChange");

const QString GroupSegment::kClassName = QStringLiteral("GroupSegment");
const QString GroupSegment::kUidKey = QStringLiteral("uid");
const QString GroupSegment::kSegmentsKey = QStringLiteral("kSegmentsKey");
const QString GroupSegment::kCollectionsKey = QStringLiteral("collections");

GroupSegment::GroupSegment() { commonGroupInit(); }

GroupSegment::~GroupSegment() = default;

std::shared_ptr<GroupSegment> GroupSegment::groupWithTimeRange(const plat::MediaTimeRange &range)
{
    return BasicSegment::segmentWithTimeRange<GroupSegment>(range);
}

void GroupSegment::initWithTimeRange(const plat::MediaTimeRange &range)
{
    BasicSegment::initWithTimeRange(range);
    commonGroupInit();
}

void GroupSegment::commonGroupInit()
{
    ModelLockGuard lock;
    m_cachedTargetTimeRange = plat::MediaTimeRange::invalid();
    setUid(generateUuidString());
    m_allSegments.clear();
    invalidateIndexesLocked();
    m_bulkChanges.clear();
    if (!m_subjectObserver)
        m_subjectObserver = std::make_shared<SubjectObserver>();
}

void GroupSegment::cleanUp()
{
    BasicSegment::cleanUp();
    for (const SegmentPtr &segment : segments())
        removeObserver(segment.get());
}

std::shared_ptr<GroupSegment> GroupSegment::sharedGroup()
{
    return std::static_pointer_cast<GroupSegment>(shared_from_this());
}

std::shared_ptr<const GroupSegment> GroupSegment::sharedGroup() const
{
    return std::static_pointer_cast<const GroupSegment>(shared_from_this());
}

// --- Archive ---------------------------------------------------------------------

namespace {

void failGroupDecoding(plat::KeyedUnarchiver &coder, const QString &why)
{
    coder.failWithError(plat::makeKeyedArchiveError(plat::KeyedArchiveError::CorruptArchive, why));
}

} // namespace

void GroupSegment::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    BasicSegment::encodeWithCoder(coder);
    ModelLockGuard lock;
    coder.encodeString(uid(), kUidKey);
    // The crop context's temporary segment is never saved: the editor saves
    // on a timer, also while a crop area is being edited.
    SegmentList saved;
    saved.reserve(m_allSegments.size());
    for (const SegmentPtr &member : m_allSegments)
        if (!isKindOf(member, QStringLiteral("SetCropAreaSegment")))
            saved.push_back(member);
    coder.encodeObjectArray(saved, kSegmentsKey);
    coder.encodeObjectArray(m_segmentCollections, kCollectionsKey);
}

bool GroupSegment::initWithCoder(plat::KeyedUnarchiver &coder)
{
    if (!BasicSegment::initWithCoder(coder))
        return false;
    commonGroupInit();
    const QString decodedUid = coder.decodeString(kUidKey);
    setUid(decodedUid.isEmpty() ? generateUuidString() : decodedUid);
    CollectionList collections;
    for (const auto &collection : coder.decodeObjectArrayOfClass<SegmentCollection>(kCollectionsKey)) {
        if (collection)
            collections.push_back(collection);
    }
    SegmentList decoded;
    std::unordered_set<const BasicSegment *> seen;
    for (const auto &member : coder.decodeObjectArrayOfClass<BasicSegment>(kSegmentsKey)) {
        if (coder.error())
            return false;
        // A damaged archive may hold holes: drop them. A member that is the
        // group itself or one of the groups it lies in (still being decoded)
        // would make every walk over the members endless; a member listed
        // twice would be drawn and edited twice. Both refuse the archive.
        if (!member)
            continue;
        if (coder.isBeingDecoded(member.get())) {
            failGroupDecoding(coder, QStringLiteral("A group lies inside itself"));
            return false;
        }
        if (!seen.insert(member.get()).second) {
            failGroupDecoding(coder, QStringLiteral("A group lists the same segment twice"));
            return false;
        }
        decoded.push_back(member);
    }
    if (coder.error())
        return false;
    for (const SegmentPtr &member : decoded) {
        const auto owner = member->owningGroup();
        if (owner && owner.get() != this) {
            failGroupDecoding(coder, QStringLiteral("A segment lies in two groups"));
            return false;
        }
    }
    {
        ModelLockGuard lock;
        m_allSegments = decoded;
        m_segmentCollections = collections;
        invalidateIndexesLocked();
    }
    auto self = sharedGroup();
    for (const SegmentPtr &member : decoded)
        member->setOwningGroup(self);
    unselectAllSegments();
    // Legacy crop-area segments and key-press displays that shadow nothing
    // are dropped.
    for (const SegmentPtr &member : decoded) {
        const auto keypress = std::dynamic_pointer_cast<KeypressSegment>(member);
        if (isKindOf(member, QStringLiteral("SetCropAreaSegment")) || (keypress && !keypress->shadowedSegment()))
            removeSegment(member);
    }
    return true;
}

namespace {

bool isTransition(const GroupSegment::SegmentPtr &segment)
{
    return dynamic_cast<const TransitionSegment *>(segment.get()) != nullptr;
}

} // namespace

// --- Comparison ---------------------------------------------------------------------

quint64 GroupSegment::stableHash(const QString &text)
{
    quint64 hash = 1469598103934665603ull;
    for (QChar c : text) {
        hash ^= c.unicode();
        hash *= 1099511628211ull;
    }
    return hash;
}

bool GroupSegment::isEqualToGroup(const GroupSegment &other) const
{
    if (this == &other)
        return true;
    const SegmentList mine = segments();
    const SegmentList theirs = other.segments();
    if (mine.size() != theirs.size())
        return false;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const auto &a = mine[i];
        const auto &b = theirs[i];
        if (a == b)
            continue;
        if (!a || !b || a->segmentClassName() != b->segmentClassName() || a->uid() != b->uid())
            return false;
    }
    return true;
}

quint64 GroupSegment::membersHash() const
{
    // Groups that compare equal have the same members' uids in the same
    // order, so this is what they share (the group's own uid is left out).
    quint64 hash = 17;
    for (const SegmentPtr &member : segments())
        hash = hash * 31 + stableHash(member->uid());
    return hash;
}

quint64 GroupSegment::complexHash() const
{
    // Every member's content hash is mixed in order, so any change of a
    // member, of the order or of the count changes the hash.
    quint64 hash = 0;
    for (const SegmentPtr &member : segments())
        hash = hash * 31 + member->complexHash();
    return hash * 31 + stableHash(uid());
}

// --- Member lists ---------------------------------------------------------------------

GroupSegment::SegmentList GroupSegment::membersLocked() const { return m_allSegments; }

std::size_t GroupSegment::numSegments() const
{
    ModelLockGuard lock;
    return m_allSegments.size();
}

GroupSegment::SegmentList GroupSegment::segments() const
{
    ModelLockGuard lock;
    return m_allSegments;
}

GroupSegment::SegmentList GroupSegment::filteredMembers(const SegmentPredicate &keep) const
{
    SegmentList result;
    for (const SegmentPtr &segment : segments()) {
        if (keep(segment))
            result.push_back(segment);
    }
    return result;
}

bool GroupSegment::isKindOf(const SegmentPtr &segment, const QString &className)
{
    return segment && segment->segmentClassHierarchy().contains(className);
}

GroupSegment::SegmentList GroupSegment::segmentsExcludingTransitions() const
{
    return filterOutTransitionSegments(segments());
}

GroupSegment::SegmentList GroupSegment::draggedSegments() const
{
    // Asked on every redraw of the timeline: with no segment dragged
    // anywhere there is no member to look for.
    if (!segmentcontent::anyBeingDragged())
        return {};
    return filteredMembers([](const SegmentPtr &s) { return s->segmentIsBeingDragged(); });
}

GroupSegment::SegmentList GroupSegment::selectedSegments() const
{
    // Read before the members: a selection changed meanwhile counts after
    // it, so the answer kept below is found again next time.
    const std::uint64_t epoch = segmentcontent::epoch();
    ModelLockGuard lock;
    if (m_selectionFound && m_selectionFound->contentEpoch == epoch)
        return m_selectionFound->selected;
    SegmentList selected;
    for (const SegmentPtr &segment : m_allSegments) {
        if (segment->selected())
            selected.push_back(segment);
    }
    m_selectionFound = SelectionFound {epoch, selected};
    return selected;
}

GroupSegment::SegmentList GroupSegment::selectedSegmentsInSelectionDateOrder() const
{
    SegmentList result = selectedSegments();
    std::stable_sort(result.begin(), result.end(),
                     [](const SegmentPtr &a, const SegmentPtr &b) { return a->selectionDate() < b->selectionDate(); });
    return result;
}

GroupSegment::SegmentList GroupSegment::lockedSegments() const
{
    return filteredMembers([](const SegmentPtr &s) { return s->locked(); });
}

std::vector<std::shared_ptr<GroupSegment>> GroupSegment::groupSegments() const
{
    std::vector<std::shared_ptr<GroupSegment>> result;
    for (const SegmentPtr &segment : segments()) {
        if (auto group = std::dynamic_pointer_cast<GroupSegment>(segment))
            result.push_back(group);
    }
    return result;
}

std::vector<std::shared_ptr<GroupSegment>> GroupSegment::groupsIncludingUs()
{
    auto result = groupSegments();
    result.push_back(sharedGroup());
    return result;
}

bool GroupSegment::groupOwnsSegment(const SegmentPtr &segment) const
{
    if (!segment)
        return false;
    ModelLockGuard lock;
    return std::any_of(m_allSegments.begin(), m_allSegments.end(), [&](const SegmentPtr &member) {
        return member == segment || (member->uid() == segment->uid() && segment->isSameKindOfSegmentAs(*member));
    });
}

GroupSegment::SegmentPtr GroupSegment::findSegmentWithUID(const QString &uid) const
{
    ModelLockGuard lock;
    ensureIndexesLocked();
    auto found = m_uidIndex.constFind(uid);
    if (found == m_uidIndex.constEnd())
        return nullptr;
    if (found.value()->uid() == uid)
        return found.value();
    // A member's uid changed without the group being told: look again.
    m_uidIndexValid = false;
    ensureIndexesLocked();
    return m_uidIndex.value(uid);
}

bool GroupSegment::memberUidsAreDistinct() const
{
    ModelLockGuard lock;
    ensureIndexesLocked();
    return std::size_t(m_uidIndex.size()) == m_allSegments.size() && !m_uidIndex.contains(QString());
}

void GroupSegment::invalidateIndexesLocked()
{
    noteMemberChange();
    m_selectionFound.reset();
    m_deferredMembers.clear();
    m_trackIndexValid = false;
    m_uidIndexValid = false;
    m_transitionCountValid = false;
}

std::size_t GroupSegment::transitionMemberCountLocked() const
{
    if (!m_transitionCountValid) {
        m_transitionMemberCount = std::size_t(std::count_if(
            m_allSegments.begin(), m_allSegments.end(), [](const SegmentPtr &member) { return isTransition(member); }));
        m_transitionCountValid = true;
    }
    return m_transitionMemberCount;
}

void GroupSegment::ensureIndexesLocked() const
{
    applyDeferredMemberChangesLocked();
    if (!m_trackIndexValid) {
        m_trackIndex.rebuild(m_allSegments);
        m_trackIndexValid = true;
    }
    if (!m_uidIndexValid) {
        m_uidIndex.clear();
        for (const SegmentPtr &member : m_allSegments)
            m_uidIndex.insert(member->uid(), member);
        m_uidIndexValid = true;
    }
}

void GroupSegment::memberPlacementChanged(const SegmentPtr &segment)
{
    noteMemberChange();
    ModelLockGuard lock;
    if (!segment || !m_trackIndexValid)
        return;
    if (isInMassEditOnThisThread()) {
        m_deferredMembers.push_back(segment.get());
        return;
    }
    applyDeferredMemberChangesLocked();
    if (segment->owningGroup().get() == this)
        m_trackIndex.update(segment.get());
}

void GroupSegment::memberRangeChanged(const SegmentPtr &segment)
{
    noteMemberChange();
    ModelLockGuard lock;
    applyDeferredMemberChangesLocked();
    // The content range follows a member's move without a walk over every
    // member, unless the member's old range defined one of its ends.
    const std::optional<plat::MediaTimeRange> old = m_trackIndexValid ? m_trackIndex.indexedRange(segment.get())
                                                                      : std::nullopt;
    const plat::MediaTimeRange now = segment->targetTimeRange();
    // A move is told twice (before it is announced and with the
    // announcement): the second time finds the member in place.
    if (old && *old == now && m_trackIndex.holdsAt(segment.get(), segment->zOrder(), now)
        && !segment->isIgnoredForZOrderOverlap())
        return;
    bool keep = m_cachedTargetTimeRange.isValid() && old && old->isValid() && now.isValid();
    const plat::MediaTimeRange cache = m_cachedTargetTimeRange;
    if (keep) {
        const bool startStays = old->start() > cache.start() || cache.start() == plat::MediaTime::zero();
        // The end stays known when the member did not end there, reaches it
        // still, or was one of several members ending there.
        const bool endStays = old->end() < cache.end() || now.end() >= cache.end()
                              || (old->end() == cache.end() && m_cachedRangeEndHolders > 1);
        keep = startStays && endStays;
    }
    if (keep) {
        m_cachedTargetTimeRange = cache.unionWith(now);
        if (m_cachedTargetTimeRange.end() > cache.end()) {
            m_cachedRangeEndHolders = 1;
        } else if (m_cachedRangeEndHolders > 0) {
            if (old->end() == cache.end())
                --m_cachedRangeEndHolders;
            if (now.end() == cache.end())
                ++m_cachedRangeEndHolders;
        }
    } else {
        m_cachedTargetTimeRange = plat::MediaTimeRange::invalid();
    }
    if (m_trackIndexValid && segment->owningGroup().get() == this)
        m_trackIndex.update(segment.get());
}

void GroupSegment::memberIdentifiersChanged()
{
    ModelLockGuard lock;
    m_uidIndexValid = false;
}

GroupSegment::SegmentPtr GroupSegment::findSegmentWithUID(const QString &uid, const SegmentList &within)
{
    for (const SegmentPtr &segment : within) {
        if (segment && segment->uid() == uid)
            return segment;
    }
    return nullptr;
}

bool GroupSegment::iterateSegmentsRecursively(const RecursiveVisitor &visitor)
{
    if (!visitor)
        return true;
    auto self = sharedGroup();
    for (const SegmentPtr &segment : segments()) {
        if (auto nested = std::dynamic_pointer_cast<GroupSegment>(segment)) {
            if (!nested->iterateSegmentsRecursively(visitor))
                return false;
        } else if (!visitor(self, segment)) {
            return false;
        }
    }
    return true;
}

GroupSegment::SegmentPtr GroupSegment::findSegmentWithUIDAtAnyDepth(const QString &uid)
{
    SegmentPtr found = findSegmentWithUID(uid);
    if (!found) {
        iterateSegmentsRecursively([&](const std::shared_ptr<GroupSegment> &, const SegmentPtr &member) {
            if (member->uid() != uid)
                return true;
            found = member;
            return false;
        });
    }
    return found;
}

// --- Adding ---------------------------------------------------------------------------

bool GroupSegment::expectSegmentToHaveValidTargetTimeRange(const SegmentPtr &segment) const
{
    return !isKindOf(segment, QStringLiteral("KeypressSegment"));
}

bool GroupSegment::addSegment(const SegmentPtr &segment, const RedrawReasonPtr &reason, plat::ErrorPtr *error)
{
    if (!segment)
        return ErrorDomain::setError(error, kErrorNilArgument) && false;
    ModelLockGuard lock;
    return addSegmentLocked(segment, reason, error);
}

bool GroupSegment::addSegment(const SegmentPtr &segment, int zOrder, const RedrawReasonPtr &reason,
                              plat::ErrorPtr *error)
{
    if (segment)
        segment->setZOrderWithoutNotification(zOrder);
    return addSegment(segment, reason, error);
}

bool GroupSegment::addSegmentWithZOrder(const SegmentPtr &segment, int zOrder, plat::ErrorPtr *error)
{
    return addSegment(segment, zOrder, QLX_REDRAW_REASON(kRedrawSegmentInsertedInitial), error);
}

bool GroupSegment::addSegment(const SegmentPtr &segment, plat::ErrorPtr *error)
{
    return addSegment(segment, QLX_REDRAW_REASON(kRedrawSegmentInsertedInitial), error);
}

bool GroupSegment::addSegmentLocked(const SegmentPtr &segment, const RedrawReasonPtr &reason, plat::ErrorPtr *error)
{
    auto self = sharedGroup();
    if (segment.get() == this)
        plat::Exception::raise(QStringLiteral("BadAddOp"), "Cannot add segment %@ to itself", description());
    // A segment refused below is handed back without a group.
    auto refuse = [&segment]() {
        segment->setOwningGroup(std::weak_ptr<GroupSegment>());
        return false;
    };
    if (!assignGroupReference(segment, error))
        return false;
    if (!segment->sourceTimeRange().isValid())
        return ErrorDomain::setError(error, kErrorInvalidSourceTimeRange) && refuse();
    if (expectSegmentToHaveValidTargetTimeRange(segment) && !segment->targetTimeRange().isValid())
        return ErrorDomain::setError(error, kErrorInvalidTargetTimeRange) && refuse();
    if (!verifyThatWeDontAlreadyHaveSegmentWithThisUID(segment->uid(), error))
        return refuse();

    const plat::MediaTimeRange previousDuration = durationOfSegmentsAsRange();
    determineNextValidSegmentZOrder(segment, segment->zOrder());
    m_allSegments.push_back(segment);
    noteMemberChange();
    m_selectionFound.reset();
    if (m_trackIndexValid)
        m_trackIndex.insert(segment.get());
    if (m_uidIndexValid)
        m_uidIndex.insert(segment->uid(), segment);
    if (m_transitionCountValid && isTransition(segment))
        ++m_transitionMemberCount;
    if (RangeEdit *edit = recordingEditLocked())
        edit->noteAdded(segment);
    bindTransitionsLocked(segment);
    // The content range grows by the new member's range.
    const plat::MediaTimeRange added = segment->targetTimeRange();
    if (m_cachedTargetTimeRange.isValid() && added.isValid()) {
        const plat::MediaTime end = m_cachedTargetTimeRange.end();
        m_cachedTargetTimeRange = m_cachedTargetTimeRange.unionWith(added);
        if (added.end() > end)
            m_cachedRangeEndHolders = 1;
        else if (added.end() == end && m_cachedRangeEndHolders > 0)
            ++m_cachedRangeEndHolders;
    } else if (added.isValid() || !m_cachedTargetTimeRange.isValid())
        m_cachedTargetTimeRange = plat::MediaTimeRange::invalid();
    sendSegmentsChangedNotification(kGroupSegmentsProperty, {}, self);
    signalChange(kGroupSegmentsProperty);
    listenToSegment(segment);
    notifyObserversOfAddedSegments({segment}, reason ? reason : QLX_REDRAW_REASON(kRedrawSegmentInsertedInitial));
    sendDurationChangedNotificationBasedOnPreviousRange(previousDuration);
    return true;
}

bool GroupSegment::addSegments(const SegmentList &segments, const RedrawReasonPtr &reason, plat::ErrorPtr *error)
{
    ModelLockGuard lock;
    for (const SegmentPtr &segment : sortSegmentsForAdditionToGroup(segments)) {
        if (!addSegment(segment, segment ? segment->zOrder() : 0, reason, error))
            return false;
    }
    return true;
}

GroupSegment::SegmentList GroupSegment::sortSegmentsForAdditionToGroup(const SegmentList &segments)
{
    SegmentList sorted = segments;
    const QString keypress = QStringLiteral("KeypressSegment");
    std::stable_sort(sorted.begin(), sorted.end(), [&](const SegmentPtr &a, const SegmentPtr &b) {
        const bool aKey = isKindOf(a, keypress);
        const bool bKey = isKindOf(b, keypress);
        if (aKey || bKey)
            return aKey && !bKey;
        const QString aName = a ? a->segmentClassName() : QString();
        const QString bName = b ? b->segmentClassName() : QString();
        return QString::compare(aName, bName, Qt::CaseSensitive) < 0;
    });
    return sorted;
}

bool GroupSegment::verifyThatWeDontAlreadyHaveSegmentWithThisUID(const QString &uid, plat::ErrorPtr *error) const
{
    if (!findSegmentWithUID(uid))
        return true;
    ErrorDomain::setError(error, "A segment with ID %@ already exists in the GroupSegment.", uid);
    return false;
}

// --- Removing -------------------------------------------------------------------------

GroupSegment::SegmentList GroupSegment::segmentsToBeRemovedWith(const SegmentPtr &segment)
{
    SegmentList result;
    if (auto in = segment->inTransition())
        result.push_back(in);
    if (auto out = segment->outTransition())
        result.push_back(out);
    // A screen recording's key-press display leaves with it.
    if (auto screencast = std::dynamic_pointer_cast<ScreencastSegment>(segment)) {
        if (auto keypress = screencast->keypressSegment())
            result.push_back(keypress);
    }
    return result;
}

GroupSegment::SegmentList GroupSegment::removeSegment(const SegmentPtr &segment, bool sendChangeNotification)
{
    if (!segment)
        return {};
    const bool wasSelected = anySegmentSelected({segment});
    SegmentList removal {segment};
    for (const SegmentPtr &companion : segmentsToBeRemovedWith(segment)) {
        if (std::find(removal.begin(), removal.end(), companion) == removal.end())
            removal.push_back(companion);
    }
    bool hadAudio = false;
    {
        ModelLockGuard lock;
        const plat::MediaTimeRange previousDuration = durationOfSegmentsAsRange();
        hadAudio = segment->containsAudio();
        RangeEdit *edit = recordingEditLocked();
        for (const SegmentPtr &leaving : removal) {
            // A command being recorded notes the member with its place and
            // selection before the removal loses them.
            if (edit) {
                const auto at = std::find(m_allSegments.begin(), m_allSegments.end(), leaving);
                if (at != m_allSegments.end())
                    edit->noteRemoved(leaving, std::size_t(at - m_allSegments.begin()), leaving->selected());
            }
            leaving->unselect();
            leaving->setOwningGroup(std::weak_ptr<GroupSegment>());
            QLXLogInArea(kLoggingSegmentModifications, kQLXLogFlagInfo, kQLXLogAsync, "Removing seg %@ from group",
                         leaving->description());
            const auto erased = std::erase_if(m_allSegments,
                                              [&](const SegmentPtr &member) { return member == leaving; });
            noteMemberChange();
            m_selectionFound.reset();
            if (m_transitionCountValid && erased && isTransition(leaving))
                m_transitionMemberCount -= std::min<std::size_t>(erased, m_transitionMemberCount);
            m_trackIndex.erase(leaving.get());
            if (m_uidIndexValid && m_uidIndex.value(leaving->uid()) == leaving)
                m_uidIndex.remove(leaving->uid());
            // The content range stays unless the member defined one of its ends.
            const plat::MediaTimeRange range = leaving->targetTimeRange();
            if (m_cachedTargetTimeRange.isValid() && range.isValid()) {
                const bool startStays = range.start() > m_cachedTargetTimeRange.start()
                                        || m_cachedTargetTimeRange.start() == plat::MediaTime::zero();
                if (!(startStays && range.end() < m_cachedTargetTimeRange.end()))
                    m_cachedTargetTimeRange = plat::MediaTimeRange::invalid();
            }
            stopListeningToSegment(leaving);
            unbindTransitionLocked(leaving);
        }
        sendDurationChangedNotificationBasedOnPreviousRange(previousDuration);
    }
    if (sendChangeNotification) {
        if (hadAudio)
            RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
                QLX_REDRAW_REASON(kRedrawAudioTracksModified));
        sendSegmentsChangedNotification(kGroupSegmentsProperty, {}, sharedGroup());
        notifyObserversOfRemovedSegments(removal, wasSelected, QLX_REDRAW_REASON(kRedrawSegmentRemoved));
        signalChange(kGroupSegmentsProperty);
    }
    return removal;
}

GroupSegment::SegmentList GroupSegment::removeSegments(const SegmentList &segments, bool sendChangeNotification)
{
    if (segments.empty())
        return {};
    const bool anySelected = anySegmentSelected(segments);
    SegmentList collected;
    for (const SegmentPtr &segment : segments) {
        if (!segment)
            continue;
        for (const SegmentPtr &removed : removeSegment(segment, sendChangeNotification)) {
            if (std::find(collected.begin(), collected.end(), removed) == collected.end())
                collected.push_back(removed);
        }
    }
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawSegmentRemoved));
    if (sendChangeNotification)
        sendSegmentsChangedNotification(kGroupSegmentsProperty, {}, sharedGroup());
    notifyObserversOfRemovedSegments(collected, anySelected, QLX_REDRAW_REASON(kRedrawSegmentRemoved));
    return collected;
}

GroupSegment::SegmentList GroupSegment::removeSegmentsWithBlock(const SegmentPredicate &predicate)
{
    if (!predicate)
        return {};
    SegmentList result;
    ModelLockGuard lock;
    SegmentList matching;
    for (const SegmentPtr &member : membersLocked()) {
        if (predicate(member))
            matching.push_back(member);
    }
    for (const SegmentPtr &member : matching) {
        for (const SegmentPtr &removed : removeSegment(member, false))
            result.push_back(removed);
    }
    if (!matching.empty())
        sendSegmentsChangedNotification(kGroupSegmentsProperty, {}, sharedGroup());
    return result;
}

GroupSegment::SegmentList GroupSegment::removeAllSegments()
{
    const SegmentList before = segments();
    const bool anySelected = anySegmentSelected(before);
    {
        ModelLockGuard lock;
        const plat::MediaTimeRange previousDuration = durationOfSegmentsAsRange();
        // Every member leaves, so no member keeps a transition to unbind.
        for (const SegmentPtr &leaving : membersLocked()) {
            leaving->unselect();
            leaving->setOwningGroup(std::weak_ptr<GroupSegment>());
            QLXLogInArea(kLoggingSegmentModifications, kQLXLogFlagInfo, kQLXLogAsync, "Removing seg %@ from group",
                         leaving->description());
            stopListeningToSegment(leaving);
        }
        {
            const plat::ChangeScope change(*this, QStringLiteral("allSegments"));
            m_allSegments.clear();
            invalidateIndexesLocked();
            m_cachedTargetTimeRange = plat::MediaTimeRange::invalid();
        }
        sendDurationChangedNotificationBasedOnPreviousRange(previousDuration);
    }
    sendSegmentsChangedNotification(kGroupSegmentsProperty, {}, sharedGroup());
    notifyObserversOfRemovedSegments(before, anySelected, QLX_REDRAW_REASON(kRedrawSegmentRemoved));
    signalChange(kGroupSegmentsProperty);
    return before;
}

void GroupSegment::unbindTransitionLocked(const SegmentPtr &leaving)
{
    // Only transitions are members' in- and out-transitions.
    if (!isTransition(leaving))
        return;
    const QString leavingUid = leaving->uid();
    for (const SegmentPtr &member : m_allSegments) {
        if (auto in = member->inTransition(); in && in->uid() == leavingUid)
            member->setInTransition(nullptr);
        if (auto out = member->outTransition(); out && out->uid() == leavingUid)
            member->setOutTransition(nullptr);
    }
}

// --- Time ranges ----------------------------------------------------------------------

plat::MediaTimeRange GroupSegment::targetTimeRangeOfSegmentsFromZero(const SegmentList &segments)
{
    plat::MediaTimeRange range = plat::MediaTimeRange::zero();
    for (const SegmentPtr &segment : segments) {
        const plat::MediaTimeRange target = segment ? segment->targetTimeRange() : plat::MediaTimeRange::invalid();
        if (target.isValid())
            range = range.unionWith(target);
    }
    return range.isValid() ? range : plat::MediaTimeRange::zero();
}

plat::MediaTimeRange GroupSegment::targetTimeRangeOfGroup() const
{
    ModelLockGuard lock;
    if (!m_cachedTargetTimeRange.isValid()) {
        // As targetTimeRangeOfSegmentsFromZero(), counting the members that
        // end where the range ends.
        // The union of the zero range and the members' ranges, kept as its
        // two ends until all are seen: read off the track index when it
        // holds every member as it is, else found by a walk.
        plat::MediaTime start = plat::MediaTime::zero();
        plat::MediaTime end = plat::MediaTime::zero();
        std::size_t holders = 1; // the range from zero
        const bool indexed = m_trackIndexValid && m_deferredMembers.empty()
                             && m_trackIndex.size() == m_allSegments.size()
                             && m_trackIndex.contentEnds(start, end, holders);
        if (!indexed) {
            start = plat::MediaTime::zero();
            end = plat::MediaTime::zero();
            holders = 1;
        }
        static const SegmentList kNone;
        for (const SegmentPtr &segment : indexed ? kNone : m_allSegments) {
            const plat::MediaTimeRange target = segment ? segment->targetTimeRange() : plat::MediaTimeRange::invalid();
            if (!target.isValid())
                continue;
            const plat::MediaTime targetEnd = target.end();
            if (target.start() < start)
                start = target.start();
            if (targetEnd > end) {
                end = targetEnd;
                holders = 1;
            } else if (targetEnd == end) {
                ++holders;
            }
        }
        const plat::MediaTimeRange range = plat::MediaTimeRange::makeFromTimeToTime(start, end);
        m_cachedTargetTimeRange = range.isValid() ? range : plat::MediaTimeRange::zero();
        m_cachedRangeEndHolders = range.isValid() ? holders : 0;
    }
    return m_cachedTargetTimeRange;
}

plat::MediaTime GroupSegment::durationOfSegments(const SegmentList &segments)
{
    return targetTimeRangeOfSegmentsFromZero(segments).duration();
}

plat::MediaTime GroupSegment::durationOfSegments() const { return targetTimeRangeOfGroup().duration(); }

plat::MediaTimeRange GroupSegment::durationOfSegmentsAsRange() const
{
    const plat::MediaTime duration = durationOfSegments();
    return plat::MediaTimeRange(plat::MediaTime::make(0, duration.isNumeric() ? duration.timescale() : 1), duration);
}

plat::MediaTime GroupSegment::clampTimeToBeWithinSegments(const plat::MediaTime &time) const
{
    const plat::MediaTimeRange range = targetTimeRangeOfGroup();
    if (range.isEmpty())
        return range.start();
    return range.clampTime(time);
}

void GroupSegment::invalidateCachedTimeRange()
{
    ModelLockGuard lock;
    m_cachedTargetTimeRange = plat::MediaTimeRange::invalid();
}

void GroupSegment::sendDurationChangedNotificationBasedOnPreviousRange(const plat::MediaTimeRange &previous)
{
    // A mass edit compares the ranges once, when it ends.
    if (isInMassEditOnThisThread())
        return;
    // A member that is moving asks before its change is announced: take its
    // new range into account first.
    SegmentPtr moving;
    {
        ModelLockGuard lock;
        moving = std::move(m_memberChangingRange);
        m_memberChangingRange.reset();
    }
    if (moving)
        memberRangeChanged(moving);
    if (durationOfSegmentsAsRange() == previous)
        return;
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        QLX_REDRAW_REASON(kRedrawTimelineDurationChanged));
}

// --- Notifications and observers ---------------------------------------------------------

void GroupSegment::signalChange(const QString &key)
{
    // Observers of the group's keys run outside the model lock (a group no
    // shared pointer owns yet, being made, announces at once).
    auto self = std::static_pointer_cast<GroupSegment>(weak_from_this().lock());
    if (!self) {
        plat::ChangeScope::announce(*this, key);
        return;
    }
    runOutsideModelLock([self, key] { plat::ChangeScope::announce(*self, key); });
}

void GroupSegment::sendSegmentsChangedNotification(const QString &propertyName, const QVariantMap &change,
                                                   const plat::CodingPtr &changedObject)
{
    {
        ModelLockGuard lock;
        if (holdBackForBulkChangeLocked())
            return;
    }
    if (propertyName.isEmpty()) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "No property name specified - won't sent notification");
        return;
    }
    if (!changedObject) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "No changed object specified for %@, won't send notification",
               propertyName);
        return;
    }
    QVariantMap userInfo {{kChangeNotificationKeyName, propertyName},
                          {kChangeNotificationObject, QVariant::fromValue(changedObject)}};
    if (!change.isEmpty())
        userInfo.insert(kChangeNotificationChange, change);
    runOutsideModelLock([self = sharedGroup(), userInfo] {
        plat::NotificationCenter::defaultCenter().post(kGroupSegmentsChanged, self, userInfo);
    });
}

GroupSegment::BulkChange *GroupSegment::bulkChangeOnThisThreadLocked()
{
    const std::thread::id self = std::this_thread::get_id();
    for (BulkChange &change : m_bulkChanges) {
        if (change.thread == self)
            return &change;
    }
    return nullptr;
}

bool GroupSegment::holdBackForBulkChangeLocked()
{
    BulkChange *change = bulkChangeOnThisThreadLocked();
    if (!change)
        return false;
    change->owed = true;
    return true;
}

void GroupSegment::beginBulkChange()
{
    ModelLockGuard lock;
    if (BulkChange *change = bulkChangeOnThisThreadLocked())
        ++change->depth;
    else
        m_bulkChanges.push_back({std::this_thread::get_id(), 1, false});
}

void GroupSegment::endBulkChange()
{
    bool owed = false;
    {
        ModelLockGuard lock;
        BulkChange *change = bulkChangeOnThisThreadLocked();
        if (!change) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "A bulk change of %@ ended that this thread did not begin",
                   description());
            return;
        }
        if (--change->depth > 0)
            return;
        owed = change->owed;
        std::erase_if(m_bulkChanges, [](const BulkChange &c) { return c.depth == 0; });
    }
    if (owed)
        sendSegmentsChangedNotification(kGroupSegmentsProperty, {}, sharedGroup());
}

bool GroupSegment::performingBulkChange() const
{
    ModelLockGuard lock;
    const std::thread::id self = std::this_thread::get_id();
    return std::any_of(m_bulkChanges.begin(), m_bulkChanges.end(),
                       [&](const BulkChange &change) { return change.thread == self; });
}

void GroupSegment::addMediaGroupObserver(const std::shared_ptr<GroupSegmentNotification> &observer)
{
    m_subjectObserver->addSubjectObserver(observer);
}

void GroupSegment::removeMediaGroupObserver(const std::shared_ptr<GroupSegmentNotification> &observer)
{
    m_subjectObserver->removeSubjectObserver(observer);
}

namespace {

// The observers are called from a snapshot of the list, outside the list's
// own lock, on the changing thread.
template <class Call> void forEachGroupObserver(SubjectObserver &list, Call call)
{
    for (const auto &observer : list.observers())
        call(std::static_pointer_cast<GroupSegmentNotification>(observer));
}

} // namespace

// Observers are called outside the model lock (runOutsideModelLock()), from
// the list as it is when they are called.
void GroupSegment::notifyObserversOfAddedSegments(const SegmentList &segments, const RedrawReasonPtr &reason)
{
    runOutsideModelLock([self = sharedGroup(), segments, reason] {
        forEachGroupObserver(*self->m_subjectObserver, [&](const std::shared_ptr<GroupSegmentNotification> &observer) {
            observer->mediaGroupSegmentsAdded(segments, self, reason);
        });
        if (anySegmentSelected(segments))
            self->signalChange(QStringLiteral("selectedSegments"));
    });
}

void GroupSegment::notifyObserversOfRemovedSegments(const SegmentList &segments, bool fireSelectionNotification,
                                                    const RedrawReasonPtr &reason)
{
    runOutsideModelLock([self = sharedGroup(), segments, fireSelectionNotification, reason] {
        forEachGroupObserver(*self->m_subjectObserver, [&](const std::shared_ptr<GroupSegmentNotification> &observer) {
            observer->mediaGroupSegmentsRemoved(segments, self, reason);
        });
        if (fireSelectionNotification)
            self->signalChange(QStringLiteral("selectedSegments"));
    });
}

void GroupSegment::notifyObserversOfModifiedZOrders(const SegmentList &segments, const RedrawReasonPtr &reason)
{
    runOutsideModelLock([self = sharedGroup(), segments, reason] {
        forEachGroupObserver(*self->m_subjectObserver, [&](const std::shared_ptr<GroupSegmentNotification> &observer) {
            observer->mediaGroupSegmentZOrderModified(segments, self, reason);
        });
    });
}

bool GroupSegment::anySegmentSelected(const SegmentList &segments)
{
    return std::any_of(segments.begin(), segments.end(), [](const SegmentPtr &s) { return s && s->selected(); });
}

void GroupSegment::unselectAllSegments()
{
    for (const SegmentPtr &segment : segments())
        segment->unselect();
}

// --- Observation of members -----------------------------------------------------------------

namespace {

std::mutex g_schedulerMutex;
std::shared_ptr<RedrawScheduler> g_modelScheduler; // guarded by g_schedulerMutex

} // namespace

void GroupSegment::setModelScheduler(std::shared_ptr<RedrawScheduler> scheduler)
{
    std::lock_guard lock(g_schedulerMutex);
    g_modelScheduler = std::move(scheduler);
}

std::shared_ptr<RedrawScheduler> GroupSegment::modelScheduler()
{
    std::lock_guard lock(g_schedulerMutex);
    return g_modelScheduler ? g_modelScheduler : RedrawScheduler::systemScheduler();
}

QStringList GroupSegment::pathsToObserveOnSegments()
{
    return {kSegmentSelected, kEffectsKey, kSegmentTargetTimeRangeStartOnly, kSegmentSnappedTargetTimeRangeStartOnly};
}

namespace {

// The paths a group follows on any member.
const QStringList &followedMemberPaths()
{
    static const QStringList paths = [] {
        QStringList all {kSegmentZOrder, kSegmentTargetTimeRange, kEffectsKey, kSegmentSelected};
        all << GroupSegment::pathsToObserveOnSegments();
        all.removeDuplicates();
        return all;
    }();
    return paths;
}

// Whether the segment's kind keeps a drag state; asking makes it.
bool keepsDragState(const BasicSegment &segment)
{
    plat::ErrorPtr noDragState;
    return segment.valueForKey(QStringLiteral("dragState"), &noDragState).isValid() || !noDragState;
}

} // namespace

QStringList GroupSegment::observablePathsOnSegment(const SegmentPtr &segment) const
{
    QStringList paths = followedMemberPaths();
    // A path the segment cannot answer (its kind keeps no drag state) is
    // left out instead of failing on every change.
    if (segment && !keepsDragState(*segment))
        paths.removeAll(kSegmentSnappedTargetTimeRangeStartOnly);
    return paths;
}

bool GroupSegment::isPathHeardOnMembers(const QString &keyPath) { return followedMemberPaths().contains(keyPath); }

void GroupSegment::listenToSegment(const SegmentPtr &segment)
{
    if (!segment)
        return;
    // The snapped start is followed through the segment's drag state: a
    // kind that keeps one makes it now, so that it reports from the start.
    keepsDragState(*segment);
    // One listening group per segment: listening again changes nothing, and
    // a segment heard by another group is heard by this one from now on.
    segment->setListeningGroup(sharedGroup());
}

void GroupSegment::listenToSegments()
{
    for (const SegmentPtr &segment : segments())
        listenToSegment(segment);
}

void GroupSegment::stopListeningToSegment(const SegmentPtr &segment)
{
    if (segment)
        segment->stopListeningGroup(this);
}

bool GroupSegment::noteMemberChangeInMassEdit(BasicSegment *segment, const QString &keyPath)
{
    // Noted for the end of the mass edit (as memberRangeChanged() and
    // memberPlacementChanged() note it), and held back by its bulk change.
    ModelLockGuard lock;
    noteMemberChange();
    if (keyPath == kSegmentTargetTimeRange)
        m_cachedTargetTimeRange = plat::MediaTimeRange::invalid();
    if (m_trackIndexValid)
        m_deferredMembers.push_back(segment);
    return holdBackForBulkChangeLocked();
}

void GroupSegment::memberPathChanged(const SegmentPtr &segment, const QString &keyPath, bool prior)
{
    const bool massEdit = isInMassEditOnThisThread();
    if (massEdit && !prior && (keyPath == kSegmentTargetTimeRange || keyPath == kSegmentZOrder)) {
        if (!noteMemberChangeInMassEdit(segment.get(), keyPath))
            forwardMemberChange(segment, keyPath);
        return;
    }
    if (prior) {
        if (keyPath == kSegmentTargetTimeRange && !massEdit) {
            ModelLockGuard lock;
            m_memberChangingRange = segment;
        }
        return;
    }
    if (keyPath == kSegmentSelected) {
        // Selection changes of many segments fold into one "selectedSegments"
        // change, announced on the main thread 1/30 s after the first.
        if (m_selectionChangePending.exchange(true))
            return;
        std::weak_ptr<GroupSegment> weakSelf = sharedGroup();
        modelScheduler()->runOnMainAfter(1.0 / 30.0, [weakSelf] {
            if (auto self = weakSelf.lock()) {
                self->m_selectionChangePending = false;
                self->signalChange(QStringLiteral("selectedSegments"));
            }
        });
        return;
    }
    if (keyPath == kEffectsKey) {
        signalChange(QStringLiteral("effectsChanged"));
        return;
    }
    if (keyPath == kSegmentTargetTimeRange)
        memberRangeChanged(segment);
    else if (keyPath == kSegmentZOrder)
        memberPlacementChanged(segment);
    forwardMemberChange(segment, keyPath);
}

void GroupSegment::forwardMemberChange(const SegmentPtr &segment, const QString &keyPath)
{
    noteMemberChange();
    {
        ModelLockGuard lock;
        if (holdBackForBulkChangeLocked())
            return;
    }
    QVariantMap changeInfo;
    if (const QVariant value = segment->valueForKeyPath(keyPath); value.isValid())
        changeInfo.insert(QStringLiteral("new"), value);
    sendSegmentsChangedNotification(keyPath, changeInfo, segment);
}

bool GroupSegment::isInMassEditOnThisThread() const
{
    return m_massEditThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

GroupSegment::MemberMassEdit::MemberMassEdit(GroupSegment &group)
    : m_group(group)
{
    std::thread::id none;
    if (group.isInMassEditOnThisThread())
        return; // an outer scope of this thread finishes
    m_previousRange = group.durationOfSegmentsAsRange();
    // Another thread's mass edit of the group: this one goes member by member.
    if (!group.m_massEditThread.compare_exchange_strong(none, std::this_thread::get_id()))
        return;
    m_engaged = true;
    m_ownBulkChange = !group.performingBulkChange();
    if (m_ownBulkChange)
        group.beginBulkChange();
}

bool GroupSegment::noteAudioChangeInMassEdit()
{
    if (!isInMassEditOnThisThread())
        return false;
    m_massEditChangedAudio = true;
    return true;
}

GroupSegment::MemberMassEdit::~MemberMassEdit()
{
    if (!m_engaged)
        return;
    bool changedAudio = false;
    {
        ModelLockGuard lock;
        m_group.m_massEditThread.store(std::thread::id());
        m_group.applyDeferredMemberChangesLocked();
        changedAudio = std::exchange(m_group.m_massEditChangedAudio, false);
    }
    if (changedAudio)
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
            QLX_REDRAW_REASON(kRedrawAudioTracksModified));
    if (m_group.durationOfSegmentsAsRange() != m_previousRange)
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
            QLX_REDRAW_REASON(kRedrawTimelineDurationChanged));
    if (m_ownBulkChange)
        m_group.endBulkChange();
}

GroupSegment::MassEditMoves::MassEditMoves(GroupSegment &group)
    : m_group(group)
    , m_self(group.sharedGroup())
    , m_batched(group.isInMassEditOnThisThread())
{}

void GroupSegment::MassEditMoves::add(BasicSegment *member)
{
    // The audio-tracks redraw is owed once: one member with sound tells it.
    if (!m_audio)
        m_audio = member->containsAudio();
    m_stored.push_back(member);
    m_group.noteMemberChange();
    // Noted in steps, so the track index is never far behind the members
    // for a query on another thread.
    constexpr std::size_t kStep = 256;
    if (m_stored.size() >= kStep)
        flush();
}

void GroupSegment::MassEditMoves::flush()
{
    if (m_stored.empty())
        return;
    bool heldBack = false;
    {
        ModelLockGuard lock;
        m_group.m_cachedTargetTimeRange = plat::MediaTimeRange::invalid();
        if (m_group.m_trackIndexValid)
            m_group.m_deferredMembers.insert(m_group.m_deferredMembers.end(), m_stored.begin(), m_stored.end());
        heldBack = m_group.holdBackForBulkChangeLocked();
    }
    if (m_audio && !m_group.noteAudioChangeInMassEdit())
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
            QLX_REDRAW_REASON(kRedrawAudioTracksModified));
    if (!heldBack) {
        for (BasicSegment *member : m_stored)
            m_group.forwardMemberChange(member->shared_from_this(), kSegmentTargetTimeRange);
    }
    m_stored.clear();
}

void GroupSegment::applyDeferredMemberChangesLocked() const
{
    if (m_deferredMembers.empty())
        return;
    const std::vector<BasicSegment *> changed = std::move(m_deferredMembers);
    m_deferredMembers.clear();
    if (!m_trackIndexValid)
        return;
    // One pass over the members noted, each track put back in order once.
    // A member that left meanwhile left the index too, and the index reads
    // only the members it holds (alive: the group holds them), so a member
    // freed meanwhile is never read.
    m_trackIndex.updateHeld(changed);
}

// --- Tracks -------------------------------------------------------------------------------

namespace {

GroupSegment::SegmentList keepIf(const GroupSegment::SegmentList &segments,
                                 const std::function<bool(const GroupSegment::SegmentPtr &)> &keep)
{
    GroupSegment::SegmentList result;
    for (const auto &segment : segments) {
        if (segment && keep(segment))
            result.push_back(segment);
    }
    return result;
}

} // namespace

GroupSegment::SegmentList GroupSegment::filterOutInvisibleSegments(const SegmentList &segments)
{
    return keepIf(segments, [](const SegmentPtr &s) { return !s->isInvisibleInTrackView(); });
}

GroupSegment::SegmentList GroupSegment::filterOutSegmentsThatDoNotPartitipateInZOrderOverlap(
    const SegmentList &segments)
{
    return keepIf(segments, [](const SegmentPtr &s) { return !s->isIgnoredForZOrderOverlap(); });
}

GroupSegment::SegmentList GroupSegment::filterOutSegmentsThatAreNeverCutOrSplit(const SegmentList &segments)
{
    return keepIf(segments, [](const SegmentPtr &s) { return !s->isNeverCutOrSplit(); });
}

GroupSegment::SegmentList GroupSegment::filterToBeSegmentsThatAreExtendedInFreezeFrame(const SegmentList &segments)
{
    return keepIf(segments, [](const SegmentPtr &s) { return s->isExtendedInFreezeFrame(); });
}

GroupSegment::SegmentList GroupSegment::filterOutSpecials(const SegmentList &segments)
{
    return keepIf(segments, [](const SegmentPtr &s) { return !s->isSpecial(); });
}

GroupSegment::SegmentList GroupSegment::filterOutTransitionSegments(const SegmentList &segments)
{
    return keepIf(segments, [](const SegmentPtr &s) { return !isKindOf(s, QStringLiteral("TransitionSegment")); });
}

GroupSegment::SegmentList GroupSegment::sortSegmentsByZOrder(const SegmentList &segments)
{
    // Each track is read once, not at every comparison.
    std::vector<std::pair<int, SegmentPtr>> keyed;
    keyed.reserve(segments.size());
    for (const SegmentPtr &segment : segments)
        keyed.emplace_back(segment->zOrder(), segment);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    SegmentList sorted;
    sorted.reserve(keyed.size());
    for (auto &entry : keyed)
        sorted.push_back(std::move(entry.second));
    return sorted;
}

bool GroupSegment::verifySegment(const SegmentPtr &segment, int zOrder, const SegmentSet &ignoring,
                                 plat::ErrorPtr *error) const
{
    if (!segment || segment->isIgnoredForZOrderOverlap())
        return true;
    const plat::MediaTimeRange tested = segment->targetTimeRange();
    ModelLockGuard lock;
    ensureIndexesLocked();
    const BasicSegment *inTheWay = nullptr;
    m_trackIndex.forEachCandidate(zOrder, tested, [&](BasicSegment *member) {
        if (member == segment.get() || ignoring.count(SegmentPtr(SegmentPtr(), member)))
            return true;
        const plat::MediaTimeRange overlap = member->targetTimeRange().intersectionWith(tested);
        if (overlap.isValid() && overlap.duration() == plat::MediaTime::zero())
            return true;
        inTheWay = member;
        return false;
    });
    if (!inTheWay)
        return true;
    ErrorDomain::setError(error, "Cannot assign zOrder %d to %@, it overlaps with %@", zOrder, segment->description(),
                          inTheWay->description());
    return false;
}

GroupSegment::MinMaxZOrder GroupSegment::minMaxZOrderOf(const SegmentList &segments)
{
    MinMaxZOrder result;
    for (const SegmentPtr &segment : segments) {
        if (!segment)
            continue;
        result.minZOrder = std::min(result.minZOrder, segment->zOrder());
        result.maxZOrder = std::max(result.maxZOrder, segment->zOrder());
        result.found = true;
    }
    return result;
}

bool GroupSegment::determineNextValidSegmentZOrder(const SegmentPtr &segment, int startingAtZOrder)
{
    // Each failing track is one that a member occupies, so the search ends
    // within (members + 1) tracks.
    int z = startingAtZOrder;
    const std::size_t limit = numSegments() + 1;
    for (std::size_t tries = 0; tries <= limit && !verifySegment(segment, z, {}); ++tries)
        ++z;
    segment->setZOrderWithoutNotification(z);
    return true;
}

int GroupSegment::nextValidZThatWillAccept(const SegmentList &candidates, int startingAt) const
{
    const SegmentSet ignoring(candidates.begin(), candidates.end());
    const std::size_t limit = numSegments() + 1;
    int z = startingAt;
    for (std::size_t tries = 0; tries <= limit; ++tries, ++z) {
        const bool fits = std::all_of(candidates.begin(), candidates.end(),
                                      [&](const SegmentPtr &s) { return verifySegment(s, z, ignoring); });
        if (fits)
            return z;
    }
    return z;
}

int GroupSegment::nextAvailableZOrderThatWillAccept(const SegmentList &candidates, int startingAtZ) const
{
    if (candidates.empty())
        return startingAtZ;
    MinMaxZOrder minMax = minMaxZOrderOf(candidates);
    if (!minMax.found) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "Unable to find minimum z-order for segments. Using 0, which may have unpleasant results.");
        minMax.minZOrder = 0;
    }
    const SegmentSet ignoring(candidates.begin(), candidates.end());
    // Each failing step has a member on some candidate's shifted track, so
    // at most members x candidates steps fail.
    const std::size_t limit = numSegments() * candidates.size() + 1;
    int n = 0;
    for (std::size_t tries = 0; tries <= limit; ++tries, ++n) {
        const bool fits = std::all_of(candidates.begin(), candidates.end(), [&](const SegmentPtr &s) {
            return verifySegment(s, s->zOrder() + (startingAtZ - minMax.minZOrder) + n, ignoring);
        });
        if (fits)
            break;
    }
    return startingAtZ + n;
}

int GroupSegment::zOrderAppropriateToBeAbleToSeeNewObjectPlacedAt(const plat::MediaTimeRange &range) const
{
    const SegmentList sorted = sortSegmentsByZOrder(filterOutSpecials(segments()));
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        const plat::MediaTimeRange overlap = (*it)->targetTimeRange().intersectionWith(range);
        if (!overlap.isValid() || overlap.duration() != plat::MediaTime::zero())
            return (*it)->zOrder() + 1;
    }
    return defaultZOrderForSegments;
}
