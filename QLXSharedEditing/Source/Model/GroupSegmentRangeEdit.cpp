// Splits, cuts and ripples undone as commands: the old ranges of the members
// they changed and the members they added and removed, put back in one go.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/AssetUser.h"
#include "QLXSharedEditing/Source/Model/ModelLock.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/RangeEdit.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Observable.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QHash>

#include <algorithm>

namespace {

QString rangeEditHoldLabel(int line, const char *text)
{
    return plat::format("%s:%d (%s) - %@", __FILE__, line, "applyRangeEdit", QString::fromLatin1(text));
}

} // namespace

GroupSegment::EditRecording::EditRecording(GroupSegment &group, RangeEdit *edit)
    : m_group(group)
{
    ModelLockGuard lock;
    m_previous = m_group.m_recordingEdit;
    m_previousThread = m_group.m_recordingThread;
    m_group.m_recordingEdit = edit;
    m_group.m_recordingThread = std::this_thread::get_id();
}

GroupSegment::EditRecording::~EditRecording()
{
    ModelLockGuard lock;
    m_group.m_recordingEdit = m_previous;
    m_group.m_recordingThread = m_previousThread;
}

RangeEdit *GroupSegment::recordingEditLocked() const
{
    return m_recordingEdit && m_recordingThread == std::this_thread::get_id() ? m_recordingEdit : nullptr;
}

void GroupSegment::placeMembersAt(const std::vector<std::pair<std::size_t, SegmentPtr>> &places)
{
    ModelLockGuard lock;
    m_selectionFound.reset();
    for (auto entry = places.rbegin(); entry != places.rend(); ++entry) {
        const auto &[place, segment] = *entry;
        const auto at = std::find(m_allSegments.begin(), m_allSegments.end(), segment);
        if (at == m_allSegments.end())
            continue;
        const std::size_t from = std::size_t(at - m_allSegments.begin());
        const std::size_t to = std::min(place, m_allSegments.size() - 1);
        if (from > to)
            std::rotate(m_allSegments.begin() + std::ptrdiff_t(to), at, at + 1);
        else if (from < to)
            std::rotate(at, at + 1, m_allSegments.begin() + std::ptrdiff_t(to) + 1);
    }
}

bool GroupSegment::applyRangeEdit(const RangeEdit &edit, RangeEdit *inverse, plat::ErrorPtr *error)
{
    // Everything the command names is found first: one that no longer fits
    // the group changes nothing.
    SegmentList leaving;
    QHash<QString, SegmentPtr> returningByUid;
    std::vector<std::pair<SegmentPtr, const RangeEdit::OldRanges *>> ranged;
    std::vector<std::pair<SegmentPtr, const RangeEdit::OldRanges *>> returningRanged;
    {
        ModelLockGuard lock;
        leaving.reserve(edit.added().size());
        for (const SegmentPtr &added : edit.added()) {
            SegmentPtr member = findSegmentWithUID(added->uid());
            if (!member)
                return ErrorDomain::setError(error, "This change cannot be undone: %@ is no longer in the project",
                                             added->description())
                       && false;
            leaving.push_back(member);
        }
        for (const RangeEdit::Removed &removed : edit.removed()) {
            const QString uid = removed.segment->uid();
            if (removed.segment->owningGroup() || findSegmentWithUID(uid))
                return ErrorDomain::setError(error, "This change cannot be undone: %@ is in the project again",
                                             removed.segment->description())
                       && false;
            returningByUid.insert(uid, removed.segment);
        }
        ranged.reserve(edit.oldRanges().size());
        for (const RangeEdit::OldRanges &old : edit.oldRanges()) {
            SegmentPtr member = std::const_pointer_cast<BasicSegment>(old.object.lock());
            if (!member || member->owningGroup().get() != this || member->uid() != old.uid)
                member = findSegmentWithUID(old.uid);
            if (member)
                ranged.emplace_back(std::move(member), &old);
            else if (SegmentPtr returning = returningByUid.value(old.uid))
                returningRanged.emplace_back(std::move(returning), &old);
            else
                return ErrorDomain::setError(error, "This change cannot be undone: the segment %@ is gone", old.uid)
                       && false;
        }
    }

    // The media come next: a command that cannot have them changes nothing.
    if (const auto manager = assetManagerWithNoExceptions()) {
        std::vector<AssetUser *> users;
        for (const auto &list : {ranged, returningRanged}) {
            for (const auto &entry : list) {
                if (auto *user = dynamic_cast<AssetUser *>(entry.first.get()))
                    users.push_back(user);
            }
        }
        for (const RangeEdit::Removed &removed : edit.removed()) {
            if (auto *user = dynamic_cast<AssetUser *>(removed.segment.get()))
                users.push_back(user);
        }
        if (!users.empty() && !manager->resolveAssetsForSegments(users, false, error))
            return false;
    }

    const auto queue = RedrawQueue::defaultRedrawQueue();
    queue->incrementCoalesceCount(rangeEditHoldLabel(__LINE__, "Begin range edit"));
    queue->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawUndo));
    struct Release
    {
        RedrawQueuePtr queue;
        ~Release() { queue->decrementCoalesceCount(rangeEditHoldLabel(__LINE__, "End of range edit")); }
    } release {queue};
    // The observers of the members are told once each when the whole edit
    // is done (members back in their places, those that return returned).
    const plat::Observable::ChangeBatch observerCalls;

    // The command going back: the ranges as they are now, the segments that
    // return leaving again and those leaving (with what leaves along with
    // them, as the removal notes it) returning, to their places.
    RangeEdit back;
    {
        std::vector<RangeEdit::OldRanges> present;
        present.reserve(ranged.size());
        for (const auto &[member, old] : ranged)
            present.push_back({old->uid, member->targetTimeRange(), member->sourceTimeRange(), member});
        back.setOldRanges(std::move(present));
        SegmentList returning;
        returning.reserve(edit.removed().size());
        for (const RangeEdit::Removed &removed : edit.removed())
            returning.push_back(removed.segment);
        back.setAdded(std::move(returning));
    }

    // Gives the first `count` members of the list the ranges of `entries`
    // (the old ones or, putting the group back, the present ones).
    auto giveRanges = [&](std::size_t count, const std::vector<RangeEdit::OldRanges> *present,
                          plat::ErrorPtr *rangeError) -> std::size_t {
        const MemberMassEdit massEdit(*this);
        MassEditMoves moves(*this);
        // As in moveMembersStartingFromBack(): the members a few steps on
        // are fetched meanwhile.
        constexpr std::size_t kFetchAhead = 8;
        for (std::size_t i = 0; i < count; ++i) {
            if (i + kFetchAhead < count)
                ranged[i + kFetchAhead].first->prefetchForMassEdit();
            if (i + kFetchAhead / 2 < count)
                ranged[i + kFetchAhead / 2].first->prefetchForChange();
            const auto &[member, old] = ranged[i];
            const RangeEdit::OldRanges &ranges = present ? (*present)[i] : *old;
            // A member that only moved (its media range as it was) takes its
            // place alone, without the checks of a new media range.
            const bool sameSource = member->sourceTimeRange() == ranges.source;
            if (sameSource && moves.batched()) {
                const auto step = member->storeTargetInMassEdit(moves.group(), ranges.target);
                if (step == BasicSegment::MassEditStep::Stored)
                    moves.add(member.get());
                if (step != BasicSegment::MassEditStep::AsEver)
                    continue;
                moves.flush();
            }
            // A member already in place is left alone: its observers hear
            // nothing that did not change.
            if (sameSource && member->targetTimeRange() == ranges.target)
                continue;
            if (!(sameSource ? member->setTargetTimeRange(ranges.target, rangeError)
                             : member->setTargetRange(ranges.target, ranges.source, rangeError)))
                return i;
        }
        return count;
    };
    auto returnMembers = [&](const std::vector<RangeEdit::Removed> &entries, plat::ErrorPtr *addError) -> bool {
        bool added = true;
        Serializer::dispatchSyncOnMainIfRequired([&] {
            std::vector<std::pair<std::size_t, SegmentPtr>> places;
            places.reserve(entries.size());
            for (const RangeEdit::Removed &entry : entries) {
                if (!addSegment(entry.segment, QLX_REDRAW_REASON(kRedrawUndo), addError)) {
                    added = false;
                    break;
                }
                places.emplace_back(entry.position, entry.segment);
                if (entry.selected)
                    entry.segment->select();
            }
            placeMembersAt(places);
        });
        return added;
    };

    {
        const EditRecording recording(*this, &back);
        removeSegments(leaving);
    }
    plat::ErrorPtr stepError;
    const std::size_t given = giveRanges(ranged.size(), nullptr, &stepError);
    bool done = given == ranged.size();
    if (done) {
        for (const auto &[segment, old] : returningRanged) {
            if (segment->targetTimeRange() == old->target && segment->sourceTimeRange() == old->source)
                continue;
            if (!segment->setTargetRange(old->target, old->source, &stepError)) {
                done = false;
                break;
            }
        }
    }
    if (done && !returnMembers(edit.removed(), &stepError)) {
        SegmentList returned;
        for (const RangeEdit::Removed &removed : edit.removed()) {
            if (removed.segment->owningGroup().get() == this)
                returned.push_back(removed.segment);
        }
        removeSegments(returned);
        done = false;
    }
    if (!done) {
        // Back as it was: the present ranges, the segments that left return.
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot apply the range edit to %@: %@", description(),
               stepError ? stepError->description() : QString());
        plat::ErrorPtr putBackError;
        giveRanges(given, &back.oldRanges(), &putBackError);
        if (!returnMembers(back.removed(), &putBackError))
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot put back the segments a range edit removed: %@",
                   putBackError ? putBackError->description() : QString());
        if (error)
            *error = stepError;
        return false;
    }
    sendSegmentsChangedNotification(kGroupSegmentsProperty, {}, sharedGroup());
    if (inverse)
        *inverse = std::move(back);
    return true;
}

void GroupSegment::undoRangeEdit(const std::shared_ptr<const RangeEdit> &edit)
{
    if (!edit)
        return;
    auto back = std::make_shared<RangeEdit>();
    plat::ErrorPtr error;
    if (!applyRangeEdit(*edit, back.get(), &error)) {
        Project::presentError(error);
        abandonRunningUndoStep();
        return;
    }
    if (auto manager = undoManager()) {
        std::weak_ptr<GroupSegment> weakSelf = sharedGroup();
        std::shared_ptr<const RangeEdit> going = back;
        manager->registerUndo(this, [weakSelf, going] {
            if (auto self = weakSelf.lock())
                self->undoRangeEdit(going);
        });
    }
}
