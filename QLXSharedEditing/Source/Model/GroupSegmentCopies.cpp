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
#include <limits>
#include <numeric>
#include <typeindex>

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

// Whether a member and a record are of one class (one object counts).
bool sameClass(const BasicSegment &member, const GroupSegment::SnapshotRecord &record)
{
    return &member == record.state.get() || std::type_index(typeid(member)) == record.type
           || member.segmentClassName() == record.state->segmentClassName();
}

// Whether a record's state has the record's ranges.
bool stateHasRecordRanges(const GroupSegment::SnapshotRecord &record)
{
    return record.state->targetTimeRange() == record.target && record.state->sourceTimeRange() == record.source;
}

// A copy of the record's state with the record's ranges (null if it cannot
// be made).
GroupSegment::SegmentPtr copyWithRecordRanges(const GroupSegment::SnapshotRecord &record)
{
    GroupSegment::SegmentPtr copy = GroupSegment::copyOfSegment(record.state);
    if (!copy || stateHasRecordRanges(record))
        return copy;
    plat::ErrorPtr error;
    const bool ranged = std::dynamic_pointer_cast<AssetSegment>(copy)
                            ? copy->setTargetRange(record.target, record.source, &error)
                            : copy->setTargetTimeRange(record.target, &error);
    if (!ranged) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot give the copy of %@ its recorded ranges: %@",
               record.state->description(), error ? error->description() : QString());
        return nullptr;
    }
    return copy;
}

// The segment that brings back the member of a record no member matches:
// the state itself when only this snapshot holds it and its ranges are the
// record's, else a copy of its own, so the other snapshots keep theirs.
GroupSegment::SegmentPtr memberFromRecord(const GroupSegment::SnapshotRecord &record)
{
    if (record.state->snapshotHolders() <= 1 && stateHasRecordRanges(record))
        return record.state;
    return copyWithRecordRanges(record);
}

// Gives the member what its record holds. A member whose present state is
// the record's equals it but for the range: it takes the range alone (and
// keeps its effect objects, equal to the state's). Others take the whole
// state, with the record's ranges (a media segment its source range too: an
// undone trim or split plays the media it played before). A member given
// the state's values and ranges stands for the state in later snapshots
// where it can (adoptAsSnapshotCopy()).
bool restoreMemberFromRecord(const GroupSegment::SegmentPtr &member, const GroupSegment::SnapshotRecord &record,
                             const BasicSegment *presentState, plat::ErrorPtr *error)
{
    const GroupSegment::SegmentPtr &state = record.state;
    if (presentState == state.get()) {
        if (!member->setTargetTimeRange(record.target, error))
            return false;
        if (stateHasRecordRanges(record))
            member->adoptSnapshotCopyIfRangeIs(state, record.target);
        return true;
    }
    const bool ownRanges = stateHasRecordRanges(record);
    const GroupSegment::SegmentPtr source = ownRanges ? state : copyWithRecordRanges(record);
    if (!source)
        return plat::fail(error, plat::Error::make(v3AppErrorDomain, 0,
                                                   QStringLiteral("A segment of the undo step could not be copied")));
    const auto *mediaSource = dynamic_cast<const AssetSegment *>(source.get());
    if (const auto media = std::dynamic_pointer_cast<AssetSegment>(member);
        media && mediaSource && media->sourceTimeRange() != mediaSource->sourceTimeRange()
        && !media->setTargetRange(source->targetTimeRange(), mediaSource->sourceTimeRange(), error))
        return false;
    if (!member->copySegmentPropertiesFrom(*source, std::nullopt, error))
        return false;
    if (ownRanges)
        adoptAsSnapshotCopy(member, state);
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

GroupSegment::SnapshotRecord GroupSegment::recordOfCopy(const SegmentPtr &copy)
{
    return {copy->uid(), typeid(*copy), copy->zOrder(), copy->targetTimeRange(), copy->sourceTimeRange(), copy};
}

std::vector<GroupSegment::SnapshotRecord> GroupSegment::recordsForUndoSnapshot(const SegmentList &members) const
{
    std::vector<SnapshotRecord> records(members.size());
    // Only whole copies (screencasts, transitions) link to other copies.
    bool wholeCopies = false;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const SegmentPtr &member = members[i];
        SegmentPtr state;
        plat::MediaTimeRange target;
        if (sharesSnapshotCopies(*member)) {
            BasicSegment::SnapshotCopyState copyState = member->snapshotCopyState();
            state = copyState.unchanged ? std::move(copyState.unchanged) : std::move(copyState.movedFrom);
            target = copyState.range;
            if (!state) {
                // The revisions are read before copying (the content's
                // first): a change made meanwhile makes the next snapshot
                // copy again.
                const quint64 revision = member->contentRevision();
                const quint64 rangeRevision = member->rangeRevision();
                state = copyOfSegment(member);
                if (!state)
                    continue;
                member->setLastSnapshotCopy({state, revision, state->contentRevision(), rangeRevision});
                target = state->targetTimeRange();
            }
        } else {
            state = copyOfSegment(member);
            if (!state)
                continue;
            target = state->targetTimeRange();
            wholeCopies = true;
        }
        state->noteHeldBySnapshot();
        records[i] = {state->uid(),     typeid(*state), state->zOrder(), target, state->sourceTimeRange(),
                      std::move(state), member.get()};
    }
    if (wholeCopies) {
        SegmentList copies;
        copies.reserve(records.size());
        for (const SnapshotRecord &record : records) {
            if (record.state)
                copies.push_back(record.state);
        }
        linkCopiesAmongThemselves(copies);
    }
    return records;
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
        std::vector<SnapshotRecord> records = recordsForUndoSnapshot(segments());
        const std::size_t members = records.size();
        std::erase_if(records, [](const SnapshotRecord &record) { return !record.state; });
        snapshot.complete = records.size() == members;
        snapshot.records = std::move(records);
    }
    snapshot.animateReinsertions = animateReinsertions;
    if (preparation)
        preparation(snapshot);
    snapshot.collections = segmentCollectionsWithDeepCopy();
    for (const QString &key : ignoring) {
        if (key == QStringLiteral("projectSegments"))
            snapshot.records.clear();
        else if (key == QStringLiteral("animate.reinsertions"))
            snapshot.animateReinsertions = false;
        else if (key == QStringLiteral("collections"))
            snapshot.collections.reset();
        else
            snapshot.extra.remove(key);
    }
    return snapshot;
}

namespace {

QString holdLabel(const char *method, int line, const char *text)
{
    return plat::format("%s:%d (%s) - %@", __FILE__, line, method, QString::fromLatin1(text));
}

constexpr std::size_t kNoRecord = std::numeric_limits<std::size_t>::max();

// The join of a snapshot's records and the members on uid: the record each
// member takes (kNoRecord: the member leaves), whether a record has a member
// (else it comes back), and each record's rank in the member order the
// snapshot describes (the place of the last record of its uid).
struct RecordJoin
{
    std::vector<std::size_t> recordOfMember;
    std::vector<char> recordHasMember;
    std::vector<std::size_t> rankOfRecord;
};

// The uid a member is joined on: its present record's, read with its state.
QString joinedUid(const BasicSegment &member, const GroupSegment::SnapshotRecord &present)
{
    return present.state ? present.uid : member.uid();
}

// Joins these members and these records on uid: the last record of a uid
// wins; a member takes it when of its class; a record has a member when the
// last member of its uid that stays is of its class.
void joinOnUid(const GroupSegment::SegmentList &members, const std::vector<GroupSegment::SnapshotRecord> &present,
               const std::vector<GroupSegment::SnapshotRecord> &wanted, const std::vector<std::size_t> &someMembers,
               const std::vector<std::size_t> &someRecords, RecordJoin &join)
{
    QHash<QString, std::size_t> wantedByUid;
    wantedByUid.reserve(qsizetype(someRecords.size()));
    for (const std::size_t r : someRecords)
        wantedByUid.insert(wanted[r].uid, r);
    for (const std::size_t r : someRecords)
        join.rankOfRecord[r] = wantedByUid.value(wanted[r].uid);
    QHash<QString, const BasicSegment *> keptByUid;
    keptByUid.reserve(qsizetype(someMembers.size()));
    for (const std::size_t m : someMembers) {
        const QString uid = joinedUid(*members[m], present[m]);
        const auto found = wantedByUid.constFind(uid);
        if (found == wantedByUid.cend() || !sameClass(*members[m], wanted[found.value()]))
            continue;
        join.recordOfMember[m] = found.value();
        keptByUid.insert(uid, members[m].get());
    }
    for (const std::size_t r : someRecords) {
        const auto member = keptByUid.constFind(wanted[r].uid);
        if (member != keptByUid.cend() && sameClass(*member.value(), wanted[r]))
            join.recordHasMember[r] = 1;
    }
}

// The same join, found mostly without looking uids up: each member is paired
// with the record taken from it when their uids agree (the same state, or
// equal uids) and their classes do; only the members and records left over
// are joined on uid. That is the whole join when no uid is shared on either
// side and no uid left over names a paired member; false (nothing decided)
// otherwise.
bool joinByTakenFrom(const GroupSegment &group, const GroupSegment::SegmentList &members,
                     const std::vector<GroupSegment::SnapshotRecord> &present,
                     const std::vector<GroupSegment::SnapshotRecord> &wanted, RecordJoin &join)
{
    if (!group.memberUidsAreDistinct())
        return false;
    // The records are in the member order of their snapshot, so the next
    // record is most often the one taken from the next member; a few records
    // on (the members an edit removed) is the next most often.
    constexpr std::size_t kLookAhead = 64;
    std::size_t next = 0;
    std::optional<QHash<const BasicSegment *, std::size_t>> byTakenFrom;
    const auto recordTakenFrom = [&](const BasicSegment *member) {
        for (std::size_t r = next; r < wanted.size() && r < next + kLookAhead; ++r) {
            if (wanted[r].takenFrom == member)
                return r;
        }
        if (!byTakenFrom) {
            byTakenFrom.emplace();
            byTakenFrom->reserve(qsizetype(wanted.size()));
            for (std::size_t r = 0; r < wanted.size(); ++r) {
                if (wanted[r].takenFrom)
                    byTakenFrom->insert(wanted[r].takenFrom, r);
            }
        }
        return byTakenFrom->value(member, kNoRecord);
    };
    std::vector<char> paired(wanted.size());
    std::vector<std::size_t> restMembers;
    // Whether every record before `next` is paired: a member met after the
    // last record then has none taken from it.
    bool inOrder = true;
    for (std::size_t m = 0; m < members.size(); ++m) {
        const BasicSegment *member = members[m].get();
        const GroupSegment::SnapshotRecord &now = present[m];
        const std::size_t r = inOrder && next == wanted.size() ? kNoRecord : recordTakenFrom(member);
        if (r == kNoRecord || paired[r] || !sameClass(*member, wanted[r])
            || !((now.state && now.state == wanted[r].state) || joinedUid(*member, now) == wanted[r].uid)) {
            restMembers.push_back(m);
            continue;
        }
        paired[r] = 1;
        join.recordOfMember[m] = r;
        join.recordHasMember[r] = 1;
        join.rankOfRecord[r] = r;
        if (r != next)
            inOrder = false;
        next = std::max(next, r + 1);
    }
    std::vector<std::size_t> restRecords;
    for (std::size_t r = 0; r < wanted.size(); ++r) {
        if (!paired[r])
            restRecords.push_back(r);
    }
    // A uid left over that names a paired member would join that member
    // again: only the whole join decides then.
    std::vector<const BasicSegment *> leftOver;
    leftOver.reserve(restMembers.size());
    for (const std::size_t m : restMembers)
        leftOver.push_back(members[m].get());
    std::sort(leftOver.begin(), leftOver.end());
    const auto namesAPairedMember = [&](const QString &uid, const BasicSegment *self) {
        const GroupSegment::SegmentPtr named = group.findSegmentWithUID(uid);
        return named && named.get() != self && !std::binary_search(leftOver.begin(), leftOver.end(), named.get());
    };
    for (const std::size_t r : restRecords) {
        if (namesAPairedMember(wanted[r].uid, nullptr))
            return false;
    }
    for (const std::size_t m : restMembers) {
        if (namesAPairedMember(joinedUid(*members[m], present[m]), members[m].get()))
            return false;
    }
    joinOnUid(members, present, wanted, restMembers, restRecords, join);
    return true;
}

RecordJoin joinRecordsAndMembers(const GroupSegment &group, const GroupSegment::SegmentList &members,
                                 const std::vector<GroupSegment::SnapshotRecord> &present,
                                 const std::vector<GroupSegment::SnapshotRecord> &wanted)
{
    const auto fresh = [&] {
        return RecordJoin {std::vector<std::size_t>(members.size(), kNoRecord), std::vector<char>(wanted.size()),
                           std::vector<std::size_t>(wanted.size(), kNoRecord)};
    };
    RecordJoin join = fresh();
    if (joinByTakenFrom(group, members, present, wanted, join))
        return join;
    join = fresh();
    std::vector<std::size_t> allMembers(members.size());
    std::iota(allMembers.begin(), allMembers.end(), std::size_t(0));
    std::vector<std::size_t> allRecords(wanted.size());
    std::iota(allRecords.begin(), allRecords.end(), std::size_t(0));
    joinOnUid(members, present, wanted, allMembers, allRecords, join);
    return join;
}

// The places of the re-inserted segments among the group's segments now
// (the members that stayed, then the re-inserted ones): each segment's place
// in the records' order, as placeMembersAt() takes them (the last first).
std::vector<std::pair<std::size_t, GroupSegment::SegmentPtr>> placesOfReinserted(
    const GroupSegment::SegmentList &now, const GroupSegment::SegmentList &members, const RecordJoin &join,
    const GroupSegment::SegmentList &toAdd, const std::vector<std::size_t> &rankOfAdded,
    const std::vector<GroupSegment::SnapshotRecord> &wanted)
{
    // The members that stayed and the re-inserted segments are met in their
    // order; another segment (or one out of order) is looked up.
    std::size_t nextMember = 0;
    std::size_t nextAdded = 0;
    std::optional<QHash<const BasicSegment *, std::size_t>> rankByPointer;
    std::optional<QHash<QString, std::size_t>> rankByUid;
    const auto rankOf = [&](const GroupSegment::SegmentPtr &segment) {
        while (nextMember < members.size() && join.recordOfMember[nextMember] == kNoRecord)
            ++nextMember;
        if (nextMember < members.size() && members[nextMember] == segment)
            return join.recordOfMember[nextMember++];
        if (nextAdded < toAdd.size() && toAdd[nextAdded] == segment)
            return rankOfAdded[nextAdded++];
        if (!rankByPointer) {
            rankByPointer.emplace();
            for (std::size_t m = 0; m < members.size(); ++m) {
                if (join.recordOfMember[m] != kNoRecord)
                    rankByPointer->insert(members[m].get(), join.recordOfMember[m]);
            }
            for (std::size_t a = 0; a < toAdd.size(); ++a)
                rankByPointer->insert(toAdd[a].get(), rankOfAdded[a]);
        }
        if (const auto found = rankByPointer->constFind(segment.get()); found != rankByPointer->cend())
            return found.value();
        // A segment the restore did not bring: ranked by its uid.
        if (!rankByUid) {
            rankByUid.emplace();
            for (std::size_t r = 0; r < wanted.size(); ++r)
                rankByUid->insert(wanted[r].uid, r);
        }
        return rankByUid->value(segment->uid(), wanted.size());
    };
    std::vector<std::pair<const BasicSegment *, GroupSegment::SegmentPtr>> added;
    added.reserve(toAdd.size());
    for (const GroupSegment::SegmentPtr &segment : toAdd)
        added.emplace_back(segment.get(), segment);
    std::sort(added.begin(), added.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // A segment's key is its rank, then its place now (the records' order
    // keeps the present order among equal ranks). A re-inserted segment's
    // place is the number of segments of a lower key, counted in one pass:
    // each segment counts for the re-inserted ones of higher keys.
    using Key = std::pair<std::size_t, std::size_t>;
    std::vector<Key> keys;
    keys.reserve(now.size());
    struct Reinserted
    {
        Key key;
        GroupSegment::SegmentPtr segment;
    };
    std::vector<Reinserted> reinserted;
    for (std::size_t i = 0; i < now.size(); ++i) {
        keys.emplace_back(rankOf(now[i]), i);
        const auto found = std::lower_bound(
            added.begin(), added.end(), now[i].get(),
            [](const auto &entry, const BasicSegment *key) { return entry.first < key; });
        if (found != added.end() && found->first == now[i].get())
            reinserted.push_back({keys.back(), found->second});
    }
    std::sort(reinserted.begin(), reinserted.end(), [](const auto &a, const auto &b) { return a.key < b.key; });
    std::vector<std::size_t> counted(reinserted.size() + 1);
    for (const Key &key : keys) {
        const auto higher = std::upper_bound(reinserted.begin(), reinserted.end(), key,
                                             [](const Key &k, const Reinserted &entry) { return k < entry.key; });
        ++counted[std::size_t(higher - reinserted.begin())];
    }
    std::vector<std::pair<std::size_t, GroupSegment::SegmentPtr>> places;
    places.reserve(reinserted.size());
    std::size_t place = 0;
    for (std::size_t j = 0; j < reinserted.size(); ++j) {
        place += counted[j];
        places.emplace_back(place, reinserted[j].segment);
    }
    // Placed from the first place on (placeMembersAt() takes them last first).
    std::reverse(places.begin(), places.end());
    return places;
}

} // namespace

bool GroupSegment::performUndoUsingPreviousState(const UndoSnapshot &snapshot, const SnapshotPreparation &preparation,
                                                 const RestoreCompletion &completion, UndoSnapshot *presentOut)
{
    const auto cannotCopy = [] {
        Project::presentError(plat::Error::make(
            v3AppErrorDomain, 0, QStringLiteral("This change cannot be undone: a segment could not be copied")));
        return false;
    };
    if (!snapshot.complete)
        return cannotCopy();
    // The present records, one for each member: what tells the members the
    // snapshot already describes, what puts the group back if the restore
    // fails, and the records of the snapshot of the present.
    const SegmentList members = segments();
    std::vector<SnapshotRecord> presentRecords = recordsForUndoSnapshot(members);
    UndoSnapshot present;
    if (presentOut || preparation)
        present = prepareUndoState(preparation, false, {QStringLiteral("projectSegments")});

    // One join on uid (see RecordJoin): a member with no record of its class
    // leaves, a member whose record holds its present state and range is
    // left alone, the others take their record; a record no member of its
    // class matches comes back.
    const std::vector<SnapshotRecord> &wanted = snapshot.records;
    for (const SnapshotRecord &record : wanted) {
        if (record.uid.isEmpty())
            throw plat::Exception(QStringLiteral("No UID"),
                                  QStringLiteral("Trying to create a segment lookup with no UID."));
    }
    const RecordJoin join = joinRecordsAndMembers(*this, members, presentRecords, wanted);
    struct Restore
    {
        SegmentPtr member;
        const SnapshotRecord *record = nullptr;
        const SnapshotRecord *present = nullptr;
    };
    std::vector<Restore> toRestore;
    SegmentList toDelete;
    SegmentList kept;
    for (std::size_t m = 0; m < members.size(); ++m) {
        const SegmentPtr &member = members[m];
        if (join.recordOfMember[m] == kNoRecord) {
            toDelete.push_back(member);
            continue;
        }
        const SnapshotRecord &now = presentRecords[m];
        const SnapshotRecord &record = wanted[join.recordOfMember[m]];
        kept.push_back(member);
        if (now.state == record.state && now.target == record.target)
            continue; // the record holds the member as it is
        // A member that could not be copied could not be put back.
        if (!now.state)
            return cannotCopy();
        toRestore.push_back({member, &record, &now});
    }
    SegmentList toAdd;
    // The rank of each segment of toAdd (see RecordJoin).
    std::vector<std::size_t> rankOfAdded;
    for (std::size_t r = 0; r < wanted.size(); ++r) {
        const SnapshotRecord &record = wanted[r];
        if (join.recordHasMember[r] || isKindOf(record.state, QStringLiteral("DraggedTransitionSegment")))
            continue;
        SegmentPtr segment = memberFromRecord(record);
        if (!segment)
            return cannotCopy();
        toAdd.push_back(std::move(segment));
        rankOfAdded.push_back(join.rankOfRecord[r]);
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

    const auto queue = RedrawQueue::defaultRedrawQueue();
    queue->incrementCoalesceCount(holdLabel(__func__, __LINE__, "Begin Undo"));
    queue->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawUndo));
    struct Release
    {
        RedrawQueuePtr queue;
        ~Release() { queue->decrementCoalesceCount(holdLabel(__func__, __LINE__, "End of Undo")); }
    } release {queue};

    // Puts the group back as it was before this restore: the segments added
    // leave, the members given a record (the one that failed included) take
    // their present records back, and only then do the deleted members
    // return, into the places those values free. A member that cannot
    // return is reported: the group then lacks it.
    std::size_t attempted = 0;
    auto putBack = [&](const SegmentList &added) {
        removeSegments(added);
        {
            const MemberMassEdit massEdit(*this);
            for (std::size_t i = 0; i < attempted; ++i) {
                plat::ErrorPtr valuesError;
                if (!restoreMemberFromRecord(toRestore[i].member, *toRestore[i].present, nullptr, &valuesError)) {
                    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot put back %@: %@", toRestore[i].member->description(),
                           valuesError ? valuesError->description() : QString());
                    Project::presentError(valuesError);
                }
            }
        }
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
    bool restored = true;
    plat::ErrorPtr restoreError;
    {
        const MemberMassEdit massEdit(*this);
        for (const Restore &entry : toRestore) {
            ++attempted;
            if (!restoreMemberFromRecord(entry.member, *entry.record, entry.present->state.get(), &restoreError)) {
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot restore %@: %@", entry.member->description(),
                       restoreError ? restoreError->description() : QString());
                restored = false;
                break;
            }
        }
    }
    if (!restored) {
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
            for (const SegmentPtr &segment : toAdd) {
                if (segment->owningGroup().get() == this)
                    added.push_back(segment);
            }
            putBack(added);
            Project::presentError(error);
            return false;
        }
        // The members re-inserted go back to their places among the others,
        // in the records' order (the others keep theirs).
        placeMembersAt(placesOfReinserted(segments(), members, join, toAdd, rankOfAdded, wanted));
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
    if (presentOut) {
        // The snapshot of the present takes the present records rather than
        // walking the members again.
        const std::size_t count = presentRecords.size();
        std::erase_if(presentRecords, [](const SnapshotRecord &record) { return !record.state; });
        present.complete = presentRecords.size() == count;
        present.records = std::move(presentRecords);
        *presentOut = std::move(present);
    }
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
    for (const SnapshotRecord &record : snapshot.records) {
        if (!record.state->selected())
            continue;
        if (auto member = findSegmentWithUID(record.uid))
            member->select();
    }
}
