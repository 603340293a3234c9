// Copies of a group's members and of the group, and the undo snapshots that
// bring a group back to an earlier state.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/AssetUser.h"
#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/GapSegment.h"
#include "QLXSharedEditing/Source/Model/GestureSegment.h"
#include "QLXSharedEditing/Source/Model/KeypressSegment.h"
#include "QLXSharedEditing/Source/Model/ModelLock.h"
#include "QLXSharedEditing/Source/Model/PanZoomSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/Model/ShapeSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"

#include <algorithm>
#include <iterator>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>

namespace {

// Kinds whose whole state is what the segment base copies and counts in its
// content revision: they are copied from the base's state alone, and undo
// snapshots share their unchanged copies. The others (media, text, pictures,
// key-press links, crop areas, transitions, groups) keep state of their own
// and are copied whole for every snapshot; so is a segment joined to
// transitions, whose copy is linked to the transitions' copies of its own
// snapshot.
bool holdsOnlyBaseState(const BasicSegment &segment)
{
    static const std::type_index kinds[] = {typeid(BasicSegment), typeid(ShapeSegment), typeid(GapSegment),
                                            typeid(GestureSegment), typeid(PanZoomSegment)};
    const std::type_index type(typeid(segment));
    return std::find(std::begin(kinds), std::end(kinds), type) != std::end(kinds);
}

// Kinds whose undo snapshots share a copy while the member is unchanged
// (see UndoSnapshot): the base-state kinds, and movie and sound segments,
// whose own state (the asset, the source range, the tracks) counts in the
// content revision like the base's. A member of another kind is copied
// whole for every snapshot.
bool sharesSnapshotCopies(const BasicSegment &segment)
{
    if (holdsOnlyBaseState(segment))
        return true;
    const std::type_index type(typeid(segment));
    return type == typeid(AudioVisualSegment) || type == typeid(AssetSegment);
}

// Whether a member and a copy agree in what a media segment holds beyond
// the base's state (true for two segments of no media).
bool sameMediaState(const BasicSegment &member, const BasicSegment &copy)
{
    const auto *memberMedia = dynamic_cast<const AssetSegment *>(&member);
    const auto *copyMedia = dynamic_cast<const AssetSegment *>(&copy);
    if (!memberMedia || !copyMedia)
        return !memberMedia && !copyMedia;
    if (memberMedia->asset() != copyMedia->asset() || memberMedia->sourceTimeRange() != copyMedia->sourceTimeRange())
        return false;
    const auto *memberTracks = dynamic_cast<const AudioVisualSegment *>(&member);
    const auto *copyTracks = dynamic_cast<const AudioVisualSegment *>(&copy);
    return !memberTracks || !copyTracks
           || (memberTracks->videoAVAssetTracks() == copyTracks->videoAVAssetTracks()
               && memberTracks->audioAVAssetTracks() == copyTracks->audioAVAssetTracks());
}

} // namespace

namespace {

// After a restore gave the member the properties of the snapshot's copy,
// the member equals that copy (when the parts a restore does not give, the
// name and colour space, and the range its kind took agree): later
// snapshots hold that copy instead of making another.
void adoptAsSnapshotCopy(const GroupSegment::SegmentPtr &member, const GroupSegment::SegmentPtr &source)
{
    if (!sharesSnapshotCopies(*member) || member->unchangedSnapshotCopy() == source)
        return; // not a kind whose copies are shared, or adopted already
    if (typeid(*member) != typeid(*source) || member->inTransition() || member->outTransition() || source->owningGroup()
        || member->name() != source->name() || member->colorSpace() != source->colorSpace()
        || member->targetTimeRange() != source->targetTimeRange() || !sameMediaState(*member, *source))
        return;
    member->setLastSnapshotCopy(
        {source, member->contentRevision(), source->contentRevision(), member->rangeRevision()});
}

// Gives the member the properties of a snapshot's copy. A member whose every
// change since its own last snapshot copy was made stored its range, given
// back that very copy, equals it but for the range: it takes the range alone
// (and keeps its effect objects, equal to the copy's). Given all the copy's
// properties, the member then stands for the copy in later snapshots where
// it can (adoptAsSnapshotCopy()).
bool restoreMemberFrom(const GroupSegment::SegmentPtr &member, const GroupSegment::SegmentPtr &source,
                       const std::optional<QStringList> &onlyKeyPaths, plat::ErrorPtr *error)
{
    if (!onlyKeyPaths && sharesSnapshotCopies(*member) && member->snapshotCopyChangedOnlyInRange() == source) {
        const plat::MediaTimeRange range = source->targetTimeRange();
        if (!member->setTargetTimeRange(range, error))
            return false;
        // Equal to its own copy again, when its kind took the range as it
        // is: the copy stands for it in later snapshots.
        member->adoptSnapshotCopyIfRangeIs(source, range);
        return true;
    }
    // A media segment takes the source range with the target range: an
    // undone trim or split plays the media it played before.
    const auto *mediaSource = dynamic_cast<const AssetSegment *>(source.get());
    if (const auto media = std::dynamic_pointer_cast<AssetSegment>(member);
        !onlyKeyPaths && media && mediaSource && media->sourceTimeRange() != mediaSource->sourceTimeRange()
        && !media->setTargetRange(source->targetTimeRange(), mediaSource->sourceTimeRange(), error))
        return false;
    if (!member->copySegmentPropertiesFrom(*source, onlyKeyPaths, error))
        return false;
    if (!onlyKeyPaths)
        adoptAsSnapshotCopy(member, source);
    return true;
}

} // namespace

GroupSegment::SegmentPtr GroupSegment::copyOfSegment(const SegmentPtr &segment)
{
    std::shared_ptr<BasicSegment> copy;
    try {
        copy = !segment                       ? nullptr
               : holdsOnlyBaseState(*segment) ? segment->copySegmentOfBaseState()
                                              : segment->copySegment();
    } catch (const plat::Exception &exception) {
        // A kind that cannot be copied fails the edit that needed the copy,
        // never half way through it.
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot copy %@: %@", segment->description(), exception.reason());
        return nullptr;
    }
    if (!copy)
        return nullptr;
    // The media and the source range travel with a media segment's copy.
    if (auto media = std::dynamic_pointer_cast<AssetSegment>(copy)) {
        media->copyAssetPropertiesFrom(*segment);
        plat::ErrorPtr error;
        if (!copy->setTargetRange(segment->targetTimeRange(), segment->sourceTimeRange(), &error))
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot give the copy of %@ its ranges: %@", segment->description(),
                   error ? error->description() : QString());
    }
    return copy;
}

GroupSegment::SegmentList GroupSegment::segmentsWithDeepCopy() const
{
    SegmentList copies;
    for (const SegmentPtr &member : segments()) {
        if (auto copy = copyOfSegment(member))
            copies.push_back(copy);
    }
    linkCopiesAmongThemselves(copies);
    return copies;
}

void GroupSegment::linkCopiesAmongThemselves(const SegmentList &copies)
{
    for (const SegmentPtr &copy : copies) {
        auto screen = std::dynamic_pointer_cast<ScreencastSegment>(copy);
        if (!screen || screen->keypressUID().isEmpty())
            continue;
        auto keypress = std::dynamic_pointer_cast<KeypressSegment>(findSegmentWithUID(screen->keypressUID(), copies));
        if (keypress) {
            screen->linkToKeypressSegment(keypress);
            QLXLogInArea(kLoggingSegmentModifications, kQLXLogFlagInfo, kQLXLogAsync, "Linked %@ to %@ in new copy",
                         screen->description(), keypress->description());
        } else {
            QLXLog(kQLXLogFlagError, kQLXLogAsync,
                   "Unable to find the segment with UID %@ in new collection. Bad graph state.", screen->keypressUID());
        }
    }
    relinkTransitionsAmongCopies(copies);
}

GroupSegment::SegmentList GroupSegment::segmentsForUndoSnapshot(std::vector<MovedMember> *moved,
                                                                const SegmentList *ofMembers,
                                                                std::vector<CopiesOfMember> *found) const
{
    const SegmentList members = ofMembers ? *ofMembers : segments();
    SegmentList copies;
    copies.reserve(members.size());
    if (moved)
        moved->reserve(members.size());
    if (found)
        found->assign(members.size(), {});
    // Only whole copies (screencasts, transitions) link to other copies.
    bool wholeCopies = false;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const SegmentPtr &member = members[i];
        if (!sharesSnapshotCopies(*member)) {
            if (auto copy = copyOfSegment(member)) {
                copies.push_back(copy);
                wholeCopies = true;
            }
            continue;
        }
        SegmentPtr copy;
        if (moved) {
            BasicSegment::SnapshotCopyState state = member->snapshotCopyState();
            if (state.movedFrom) {
                if (found)
                    (*found)[i].movedFrom = state.movedFrom.get();
                moved->push_back({std::move(state.movedFrom), state.range});
                continue;
            }
            copy = std::move(state.unchanged);
        } else {
            copy = member->unchangedSnapshotCopy();
        }
        if (!copy) {
            // The revisions are read before copying (the content's first): a
            // change made meanwhile makes the next snapshot copy again.
            const quint64 revision = member->contentRevision();
            const quint64 rangeRevision = member->rangeRevision();
            copy = copyOfSegment(member);
            if (!copy)
                continue;
            member->setLastSnapshotCopy({copy, revision, copy->contentRevision(), rangeRevision});
        }
        copy->noteHeldBySnapshot();
        if (found)
            (*found)[i].unchanged = copy.get();
        copies.push_back(copy);
    }
    if (wholeCopies)
        linkCopiesAmongThemselves(copies);
    return copies;
}

std::shared_ptr<BasicSegment> GroupSegment::copySegment() const
{
    auto copy = std::dynamic_pointer_cast<GroupSegment>(BasicSegment::copySegment());
    if (!copy)
        return nullptr;
    const SegmentList members = segmentsWithDeepCopy();
    {
        ModelLockGuard lock;
        copy->m_allSegments = members;
        copy->invalidateIndexesLocked();
        copy->m_cachedTargetTimeRange = plat::MediaTimeRange::invalid();
        copy->m_segmentCollections.clear();
    }
    copy->createSegmentCollectionsFrom(segmentCollections(), true);
    return copy;
}

GroupSegment::UndoSnapshot GroupSegment::prepareUndoState(const SnapshotPreparation &preparation,
                                                          bool animateReinsertions, const QStringList &ignoring) const
{
    UndoSnapshot snapshot;
    // A snapshot that ignores the members (one of a project's own values)
    // copies none.
    if (!ignoring.contains(QStringLiteral("projectSegments"))) {
        snapshot.projectSegments = segmentsForUndoSnapshot();
        snapshot.complete = snapshot.projectSegments.size() == numSegments();
    }
    snapshot.animateReinsertions = animateReinsertions;
    if (preparation)
        preparation(snapshot);
    snapshot.collections = segmentCollectionsWithDeepCopy();
    for (const QString &key : ignoring) {
        if (key == QStringLiteral("projectSegments"))
            snapshot.projectSegments.clear();
        else if (key == QStringLiteral("animate.reinsertions"))
            snapshot.animateReinsertions = false;
        else if (key == QStringLiteral("collections"))
            snapshot.collections.reset();
        else
            snapshot.extra.remove(key);
    }
    return snapshot;
}

bool GroupSegment::applyPropertiesOfSegmentsToGroup(const SegmentList &sources,
                                                    const std::optional<QStringList> &onlyKeyPaths,
                                                    plat::ErrorPtr *error)
{
    bool applied = true;
    // The sources by uid (the last of a uid wins), as
    // createSegmentLookupBySegmentUID() makes them, in a hash.
    QHash<QString, SegmentPtr> lookup;
    lookup.reserve(qsizetype(sources.size()));
    for (const SegmentPtr &source : sources) {
        if (!source)
            continue;
        const QString uid = source->uid();
        if (uid.isEmpty())
            throw plat::Exception(QStringLiteral("No UID"),
                                  QStringLiteral("Trying to create a segment lookup with no UID."));
        lookup.insert(uid, source);
    }
    const MemberMassEdit massEdit(*this);
    for (const SegmentPtr &member : segments()) {
        const auto found = lookup.constFind(member->uid());
        if (found == lookup.cend()) {
            QLXLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync,
                         "Wont/Can't fix %@. No source segment matches it", member->description());
            continue;
        }
        // The member's own snapshot copy, with neither changed since it was
        // made, holds the member's values already.
        if (member->unchangedSnapshotCopy() == found.value())
            continue;
        plat::ErrorPtr memberError;
        if (!restoreMemberFrom(member, found.value(), onlyKeyPaths, &memberError)) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot restore %@: %@", member->description(),
                   memberError ? memberError->description() : QString());
            if (applied)
                plat::fail(error, memberError);
            applied = false;
        }
    }
    return applied;
}

namespace {

// Positions or other small values by object, in one array (no allocation
// per entry, as an undo of a whole project looks up every member). Keys are
// never null; an erased entry leaves a marker that lookups pass over.
template <class Value> class PointerMap
{
public:
    explicit PointerMap(std::size_t expected)
    {
        // Kept at most half full: a lookup then meets an empty slot soon.
        std::size_t capacity = 16;
        while (capacity < expected * 2)
            capacity *= 2;
        m_slots.resize(capacity);
        m_mask = capacity - 1;
    }
    // Adds the key with the value unless the key is there already.
    void insert(const void *key, Value value)
    {
        Slot &slot = m_slots[probe(key, true)];
        if (slot.key == key)
            return;
        slot.key = key;
        slot.value = std::move(value);
    }
    const Value *find(const void *key) const
    {
        const Slot &slot = m_slots[probe(key, false)];
        return slot.key == key ? &slot.value : nullptr;
    }
    void erase(const void *key)
    {
        Slot &slot = m_slots[probe(key, false)];
        if (slot.key != key)
            return;
        slot.key = erasedKey();
        slot.value = Value();
    }

private:
    struct Slot
    {
        const void *key = nullptr; // or erasedKey()
        Value value {};
    };
    // No object lives at address 1.
    static const void *erasedKey() { return reinterpret_cast<const void *>(quintptr(1)); }
    // The key's slot, else the slot where it would go (the first erased one
    // on the way, when inserting).
    std::size_t probe(const void *key, bool forInsert) const
    {
        std::size_t i = (std::size_t(reinterpret_cast<quintptr>(key) >> 4) * 0x9E3779B97F4A7C15ull) & m_mask;
        std::optional<std::size_t> reusable;
        for (;;) {
            const Slot &slot = m_slots[i];
            if (slot.key == key)
                return i;
            if (!slot.key)
                return forInsert && reusable ? *reusable : i;
            if (slot.key == erasedKey() && !reusable)
                reusable = i;
            i = (i + 1) & m_mask;
        }
    }
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
};

// Members and snapshot copies are equal when they are one object, or of one
// class with one uid. The segments of one list by uid find the equal ones of
// another without comparing every pair.
class EqualSegments
{
public:
    explicit EqualSegments(const GroupSegment::SegmentList &list)
    {
        m_byUid.reserve(qsizetype(list.size()));
        for (const auto &segment : list)
            m_byUid.insert(segment->uid(), segment.get());
    }

    bool containsEqual(const BasicSegment &segment, const QString &uid) const
    {
        for (auto it = m_byUid.constFind(uid); it != m_byUid.cend() && it.key() == uid; ++it) {
            const BasicSegment *other = it.value();
            if (other == &segment || typeid(*other) == typeid(segment)
                || other->segmentClassName() == segment.segmentClassName())
                return true;
        }
        return false;
    }

private:
    QMultiHash<QString, const BasicSegment *> m_byUid;
};

QString holdLabel(const char *method, int line, const char *text)
{
    return plat::format("%s:%d (%s) - %@", __FILE__, line, method, QString::fromLatin1(text));
}

} // namespace

bool GroupSegment::performUndoUsingPreviousState(const UndoSnapshot &snapshot, const SnapshotPreparation &preparation,
                                                 const RestoreCompletion &completion, UndoSnapshot *presentOut)
{
    if (!snapshot.complete) {
        Project::presentError(plat::Error::make(
            v3AppErrorDomain, 0, QStringLiteral("This change cannot be undone: a segment could not be copied")));
        return false;
    }
    // The present state, to put the group back if the restore fails. Unless
    // the caller wants it whole, a member that only moved since its last
    // snapshot copy is noted with that copy and its range instead of copied;
    // the copy is made only if the group is put back.
    std::vector<MovedMember> moved;
    UndoSnapshot present;
    SegmentList members;
    // The members' copies as the present state found them, when it did.
    std::optional<std::vector<CopiesOfMember>> copiesOfMembers;
    if (presentOut || preparation) {
        present = prepareUndoState(preparation);
        members = segments();
    } else {
        members = segments();
        copiesOfMembers.emplace();
        present.projectSegments = segmentsForUndoSnapshot(&moved, &members, &*copiesOfMembers);
    }
    const auto queue = RedrawQueue::defaultRedrawQueue();
    queue->incrementCoalesceCount(holdLabel(__func__, __LINE__, "Begin Undo"));
    queue->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawUndo));
    struct Release
    {
        RedrawQueuePtr queue;
        ~Release() { queue->decrementCoalesceCount(holdLabel(__func__, __LINE__, "End of Undo")); }
    } release {queue};

    const SegmentList &wanted = snapshot.projectSegments;
    SegmentList toDelete;
    SegmentList toAdd;
    SegmentList kept;
    // Members whose own unchanged snapshot copy is in the snapshot: equal to
    // it and holding its values already; and members that only moved since
    // their own copy in the snapshot, given back their range. Both are found
    // by pointer; everything else is matched by uid as below. (Only when the
    // members' uids are distinct, so that a member's uid names no other
    // member's copy.)
    struct MatchedByPointer
    {
        std::size_t copyIndex = 0; // in the snapshot
        bool moved = false;
    };
    PointerMap<MatchedByPointer> matchedByPointer(members.size());
    // The snapshot's copies to take properties from, by uid (the last of a
    // uid wins); with unchanged members, only the copies they do not match.
    std::optional<QHash<QString, SegmentPtr>> sources;
    if (memberUidsAreDistinct()) {
        PointerMap<std::size_t> positions(wanted.size());
        for (std::size_t i = 0; i < wanted.size(); ++i)
            positions.insert(wanted[i].get(), i);
        std::vector<SegmentPtr> matchedMember(wanted.size());
        SegmentList unmatchedMembers;
        for (std::size_t m = 0; m < members.size(); ++m) {
            const SegmentPtr &member = members[m];
            SegmentPtr asked; // a copy asked of the member here, held while it is looked at
            const BasicSegment *copy = nullptr;
            if (copiesOfMembers) {
                copy = (*copiesOfMembers)[m].unchanged;
            } else {
                asked = member->unchangedSnapshotCopy();
                copy = asked.get();
            }
            const std::size_t *found = copy ? positions.find(copy) : nullptr;
            if (found && !matchedMember[*found]) {
                matchedMember[*found] = member;
                matchedByPointer.insert(member.get(), {*found, false});
                continue;
            }
            if (!copy) {
                if (!copiesOfMembers)
                    asked = member->snapshotCopyChangedOnlyInRange();
                if (const BasicSegment *earlier = copiesOfMembers ? (*copiesOfMembers)[m].movedFrom : asked.get()) {
                    const std::size_t *moved = positions.find(earlier);
                    if (moved && !matchedMember[*moved]) {
                        matchedMember[*moved] = member;
                        matchedByPointer.insert(member.get(), {*moved, true});
                        continue;
                    }
                }
            }
            unmatchedMembers.push_back(member);
        }
        SegmentList unmatchedCopies;
        std::vector<QString> unmatchedUids(wanted.size());
        std::vector<SegmentPtr> memberWithUid(wanted.size());
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (matchedMember[i])
                continue;
            unmatchedCopies.push_back(wanted[i]);
            unmatchedUids[i] = wanted[i]->uid();
            memberWithUid[i] = findSegmentWithUID(unmatchedUids[i]);
            // Another copy of an unchanged or moved member's uid: that member
            // takes the properties of the last of them, as any other member.
            if (memberWithUid[i]) {
                matchedByPointer.erase(memberWithUid[i].get());
            }
        }
        const EqualSegments unmatchedByUid(unmatchedCopies);
        for (const SegmentPtr &member : unmatchedMembers) {
            if (!unmatchedByUid.containsEqual(*member, member->uid()))
                toDelete.push_back(member);
        }
        sources.emplace();
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const SegmentPtr &copy = wanted[i];
            if (const SegmentPtr &member = matchedMember[i]) {
                kept.push_back(member);
                if (!matchedByPointer.find(member.get()))
                    sources->insert(copy->uid(), copy);
                continue;
            }
            const SegmentPtr &member = memberWithUid[i];
            const bool equal = member
                               && (member == copy || typeid(*member) == typeid(*copy)
                                   || member->segmentClassName() == copy->segmentClassName());
            if (!equal && !isKindOf(copy, QStringLiteral("DraggedTransitionSegment")))
                toAdd.push_back(copy);
            if (member)
                kept.push_back(member);
            if (unmatchedUids[i].isEmpty())
                throw plat::Exception(QStringLiteral("No UID"),
                                      QStringLiteral("Trying to create a segment lookup with no UID."));
            sources->insert(unmatchedUids[i], copy);
        }
    } else {
        const EqualSegments wantedByUid(wanted);
        const EqualSegments membersByUid(members);
        for (const SegmentPtr &member : members) {
            if (!wantedByUid.containsEqual(*member, member->uid()))
                toDelete.push_back(member);
        }
        for (const SegmentPtr &copy : wanted) {
            const QString uid = copy->uid();
            if (!membersByUid.containsEqual(*copy, uid) && !isKindOf(copy, QStringLiteral("DraggedTransitionSegment")))
                toAdd.push_back(copy);
            if (auto member = findSegmentWithUID(uid))
                kept.push_back(member);
        }
    }
    // A copy other snapshots hold too stays as they took it: its own copy
    // comes back instead.
    for (SegmentPtr &copy : toAdd) {
        if (copy->snapshotHolders() > 1) {
            if (auto own = copyOfSegment(copy))
                copy = own;
        }
    }

    // The assets come first: a restore that cannot have them changes nothing.
    if (!toAdd.empty() || !kept.empty()) {
        if (const auto manager = assetManagerWithNoExceptions()) {
            std::vector<AssetUser *> users;
            for (const auto &list : {toAdd, kept}) {
                for (const SegmentPtr &segment : list) {
                    if (auto *user = dynamic_cast<AssetUser *>(segment.get()))
                        users.push_back(user);
                }
            }
            plat::ErrorPtr error;
            if (!users.empty() && !manager->resolveAssetsForSegments(users, false, &error)) {
                Project::presentError(error);
                return false;
            }
        }
    }

    // Puts the group back as it was before this restore: the copies added
    // leave, the members take their present values back, and only then do
    // the deleted members return, into the places those values free. A
    // member that cannot return is reported: the group then lacks it.
    plat::ErrorPtr restoreError;
    auto putBack = [&](const SegmentList &added) {
        removeSegments(added);
        SegmentList previous = present.projectSegments;
        for (const MovedMember &entry : moved) {
            if (auto copy = copyOfSegment(entry.copy); copy && copy->setTargetTimeRange(entry.range))
                previous.push_back(copy);
        }
        plat::ErrorPtr valuesError;
        if (!applyPropertiesOfSegmentsToGroup(previous, std::nullopt, &valuesError))
            Project::presentError(valuesError);
        plat::ErrorPtr returnError;
        if (!toDelete.empty() && !addSegments(toDelete, QLX_REDRAW_REASON(kRedrawUndo), &returnError)) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot put back the %ld segments an undo removed: %@",
                   long(toDelete.size()), returnError ? returnError->description() : QString());
            Project::presentError(returnError);
        }
    };

    if (!toDelete.empty()) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Undo will delete %ld segments", long(toDelete.size()));
        removeSegments(toDelete);
        present.segmentsToAdd = toDelete;
    }
    if (sources) {
        const MemberMassEdit massEdit(*this);
        // The members now: those above but the ones just deleted.
        PointerMap<bool> deleted(toDelete.size());
        for (const SegmentPtr &member : toDelete)
            deleted.insert(member.get(), true);
        for (const SegmentPtr &member : members) {
            if (deleted.find(member.get()))
                continue;
            const MatchedByPointer *byPointer = matchedByPointer.find(member.get());
            if (byPointer && !byPointer->moved)
                continue;
            SegmentPtr source;
            if (byPointer) {
                source = wanted[byPointer->copyIndex];
            } else if (const auto found = sources->constFind(member->uid()); found != sources->cend()) {
                source = found.value();
            } else {
                QLXLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync,
                             "Wont/Can't fix %@. No source segment matches it", member->description());
                continue;
            }
            if (!restoreMemberFrom(member, source, std::nullopt, &restoreError)) {
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot restore %@: %@", member->description(),
                       restoreError ? restoreError->description() : QString());
                break;
            }
        }
    } else {
        applyPropertiesOfSegmentsToGroup(wanted, std::nullopt, &restoreError);
    }
    if (restoreError) {
        putBack({});
        Project::presentError(restoreError);
        return false;
    }

    bool reinserted = true;
    if (!toAdd.empty()) {
        plat::ErrorPtr error;
        auto reinsert = [&] {
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Undo will re-insert %ld segments", long(toAdd.size()));
            reinserted = addSegments(toAdd,
                                     RedrawReason::reasonWithFlags(kRedrawUndo, snapshot.animateReinsertions,
                                                                   QStringLiteral("performUndoUsingPreviousState"),
                                                                   __FILE__, __LINE__),
                                     &error);
        };
        Serializer::dispatchSyncOnMainIfRequired(reinsert);
        if (!reinserted) {
            SegmentList added;
            for (const SegmentPtr &copy : toAdd) {
                if (copy->owningGroup().get() == this)
                    added.push_back(copy);
            }
            putBack(added);
            Project::presentError(error);
            return false;
        }
    }
    // Collections compare by identity, so only two empty lists are equal.
    const CollectionList wantedCollections = snapshot.collections.value_or(CollectionList());
    const CollectionList presentCollections = segmentCollections();
    if (!(wantedCollections.empty() && presentCollections.empty())) {
        {
            ModelLockGuard lock;
            m_segmentCollections.clear();
        }
        createSegmentCollectionsFrom(wantedCollections, true);
    }
    performUndoUsingPreviousStateLastStep(snapshot);
    if (presentOut)
        *presentOut = present;
    if (completion)
        completion(toAdd, toDelete);
    return true;
}

void GroupSegment::abandonRunningUndoStep() const
{
    const auto manager = undoManager();
    if (manager && (manager->isUndoing() || manager->isRedoing()))
        manager->abandonRunningStep();
}

void GroupSegment::performUndoSelectingPreviouslySelectedSegments(const UndoSnapshot &snapshot)
{
    unselectAllSegments();
    for (const SegmentPtr &copy : snapshot.projectSegments) {
        if (!copy->selected())
            continue;
        if (auto member = findMatchingSegment(copy))
            member->select();
    }
}
