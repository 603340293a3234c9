// Range copies, the split of segments at a time and the cut of a time range
// with ripple delete. Every one of these either completes or leaves the
// group as it was.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/Model/ModelLock.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/RangeEdit.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace {

// A piece of the segment over the target range, its media following.
bool restrictTo(BasicSegment &segment, const plat::MediaTimeRange &target, plat::ErrorPtr *error)
{
    const plat::MediaTimeRange source = segment.convertTimeRangeFromTargetToSource(target);
    return segment.setTargetRange(target, source, error);
}

} // namespace

GroupSegment::SegmentPtr GroupSegment::rangeCopyOfSegment(const SegmentPtr &segment, const plat::MediaTimeRange &range,
                                                          plat::ErrorPtr *error)
{
    if (!segment)
        return nullptr;
    const plat::MediaTimeRange overlap = segment->targetTimeRange().intersectionWith(range);
    if (!overlap.isValid() || overlap.duration() == plat::MediaTime::zero())
        return nullptr;
    const bool whole = overlap == segment->targetTimeRange();
    if (std::dynamic_pointer_cast<GroupSegment>(segment) && !whole)
        return nullptr;
    auto copy = copyOfSegment(segment);
    if (!copy) {
        ErrorDomain::setError(error, "Cannot copy %@", segment->description());
        return nullptr;
    }
    copy->setUid(generateUuidString());
    if (auto group = std::dynamic_pointer_cast<GroupSegment>(copy)) {
        for (const SegmentPtr &member : group->segments())
            member->setUid(generateUuidString());
        group->memberIdentifiersChanged();
    }
    if (!whole && !restrictTo(*copy, overlap, error))
        return nullptr;
    return copy;
}

GroupSegment::SegmentPtr GroupSegment::splitSegmentAtTargetTime(const SegmentPtr &segment, const plat::MediaTime &time,
                                                                const plat::MediaTime &spacing, plat::ErrorPtr *error)
{
    if (!segment || segment->locked() || segment->isNeverCutOrSplit())
        return nullptr;
    if (!time.isNumeric()) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Invalid time");
        return nullptr;
    }
    if (time < plat::MediaTime::zero()) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Negative time not allowed");
        return nullptr;
    }
    const plat::MediaTimeRange target = segment->targetTimeRange();
    if (time == target.start()) {
        if (spacing.isNumeric() && spacing != plat::MediaTime::zero()) {
            plat::ErrorPtr moveError;
            if (!segment->moveTargetOffsetBy(spacing, true, &moveError))
                ErrorDomain::setErrorCausedBy(error, moveError, "Unable to move %@ by the spacing",
                                              segment->description());
        }
        return nullptr;
    }
    if (!target.containsTime(time) || std::dynamic_pointer_cast<GroupSegment>(segment))
        return nullptr;
    auto right = copyOfSegment(segment);
    if (!right) {
        ErrorDomain::setError(error, "Cannot copy %@", segment->description());
        return nullptr;
    }
    right->setUid(generateUuidString());
    const plat::MediaTimeRange rightTarget = plat::MediaTimeRange::makeFromTimeToTime(time, target.end());
    if (!restrictTo(*right, rightTarget, error))
        return nullptr;
    if (spacing.isNumeric() && spacing != plat::MediaTime::zero() && !right->moveTargetOffsetBy(spacing, true, error))
        return nullptr;
    if (!restrictTo(*segment, plat::MediaTimeRange::makeFromTimeToTime(target.start(), time), error))
        return nullptr;
    right->unselect();
    return right;
}

std::optional<GroupSegment::SegmentList> GroupSegment::copyWithRange(const plat::MediaTimeRange &range,
                                                                     plat::ErrorPtr *error) const
{
    const plat::MediaTimeRange content(plat::MediaTime::zero(), durationOfSegments());
    const plat::MediaTimeRange clamped = range.intersectionWith(content);
    if (!isValidTimeRange(clamped)) {
        ErrorDomain::setError(error, kErrorInvalidTimeRange);
        return std::nullopt;
    }
    SegmentList copies;
    for (const SegmentPtr &member : segments()) {
        plat::ErrorPtr copyError;
        if (auto copy = rangeCopyOfSegment(member, clamped, &copyError))
            copies.push_back(copy);
        if (copyError) {
            if (error)
                *error = copyError;
            return std::nullopt;
        }
    }
    return copies;
}

std::optional<GroupSegment::SegmentList> GroupSegment::segmentsFromMinusTargetTimeRange(
    const SegmentPtr &segment, const plat::MediaTimeRange &range, plat::ErrorPtr *error)
{
    SegmentList pieces;
    const plat::MediaTimeRange target = segment->targetTimeRange();
    const plat::MediaTimeRange overlap = target.intersectionWith(range);
    if (!overlap.isValid() || overlap.duration() == plat::MediaTime::zero())
        return pieces;
    if (range.start() > target.start()) {
        plat::ErrorPtr copyError;
        auto before = rangeCopyOfSegment(
            segment, plat::MediaTimeRange::makeFromTimeToTime(target.start(), range.start()), &copyError);
        if (copyError)
            return error ? (*error = copyError, std::nullopt) : std::nullopt;
        if (before)
            pieces.push_back(before);
    }
    if (range.end() < target.end()) {
        plat::ErrorPtr copyError;
        auto after = rangeCopyOfSegment(segment, plat::MediaTimeRange::makeFromTimeToTime(range.end(), target.end()),
                                        &copyError);
        if (copyError)
            return error ? (*error = copyError, std::nullopt) : std::nullopt;
        if (after)
            pieces.push_back(after);
    }
    return pieces;
}

std::optional<GroupSegment::SegmentList> GroupSegment::splitSegments(const SegmentList &segments,
                                                                     const plat::MediaTime &time,
                                                                     const plat::MediaTime &spacing,
                                                                     const RedrawReasonPtr &reason, bool registerUndo,
                                                                     plat::ErrorPtr *error)
{
    SegmentList rights;
    // Only segments that hold the time or start at it are split or moved;
    // the others are passed over before the sort (which keeps the order).
    SegmentList touched;
    if (time.isNumeric() && time >= plat::MediaTime::zero()) {
        for (const SegmentPtr &segment : segments) {
            const plat::MediaTimeRange target = segment ? segment->targetTimeRange() : plat::MediaTimeRange::invalid();
            if (target.containsTime(time) || target.start() == time)
                touched.push_back(segment);
        }
    } else {
        touched = segments;
    }
    const SegmentList ordered = filterOutSegmentsThatAreNeverCutOrSplit(sortSegmentsByZOrder(touched));
    // The way back (the undo step, and the way back when the split cannot
    // finish): the split as a command when every segment it splits changes
    // only in its ranges, else the state before it.
    const bool asCommand = RangeEdit::canSplitWithoutSnapshot(ordered);
    const auto edit = std::make_shared<RangeEdit>();
    std::optional<UndoSnapshot> before;
    if (!asCommand)
        before = prepareUndoState({}, false, {QStringLiteral("playheadPosition")});
    // The observers of the split segments, of their pieces and of the group
    // are told once the whole split is done (or undone), never with some
    // segments split and others not.
    const plat::Observable::ChangeBatch observerCalls;
    // The pieces and the transitions remade for them are noted as they join
    // (and the transitions they replace as they leave).
    std::optional<EditRecording> recording;
    recording.emplace(*this, edit.get());
    for (const SegmentPtr &segment : ordered) {
        if (segment)
            edit->noteRangeChange(*segment);
        plat::ErrorPtr splitError;
        const SegmentPtr right = splitSegmentAtTargetTime(segment, time, spacing, &splitError);
        bool failed = bool(splitError);
        if (!failed && right && !addSegment(right, reason, &splitError)) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error adding new segment (%@) after splitting %@: %@",
                   right->description(), segment->description(), splitError ? splitError->description() : QString());
            failed = true;
        }
        if (failed) {
            recording.reset();
            if (before)
                performUndoUsingPreviousState(*before);
            else
                applyRangeEdit(*edit, nullptr);
            if (error)
                *error = splitError;
            return std::nullopt;
        }
        if (right) {
            rights.push_back(right);
            repositionTransitionSegmentsForSplitSegment(segment, right, false);
        }
    }
    recording.reset();
    if (registerUndo) {
        if (auto manager = undoManager()) {
            std::weak_ptr<GroupSegment> weakSelf = sharedGroup();
            if (before) {
                manager->registerUndo(this, [weakSelf, state = *before] {
                    if (auto self = weakSelf.lock())
                        self->undoSplit(state);
                });
            } else {
                std::shared_ptr<const RangeEdit> command = edit;
                manager->registerUndo(this, [weakSelf, command] {
                    if (auto self = weakSelf.lock())
                        self->undoRangeEdit(command);
                });
            }
            manager->setActionName(QCoreApplication::translate("GroupSegment", "Split"));
        }
    }
    return rights;
}

std::optional<GroupSegment::SegmentList> GroupSegment::splitAllAtTime(const plat::MediaTime &time,
                                                                      const plat::MediaTime &spacing,
                                                                      const RedrawReasonPtr &reason,
                                                                      plat::ErrorPtr *error)
{
    return splitSegments(segments(), time, spacing, reason, true, error);
}

void GroupSegment::undoSplit(const UndoSnapshot &state)
{
    // The redo's snapshot is the one the restore takes of the present (one
    // walk over the members, not two), without the playhead.
    UndoSnapshot present;
    if (!performUndoUsingPreviousState(state, {}, {}, &present)) {
        abandonRunningUndoStep();
        return;
    }
    present.extra.remove(QStringLiteral("playheadPosition"));
    present.segmentsToAdd.clear();
    if (auto manager = undoManager()) {
        std::weak_ptr<GroupSegment> weakSelf = sharedGroup();
        manager->registerUndo(this, [weakSelf, present = std::move(present)] {
            if (auto self = weakSelf.lock())
                self->undoSplit(present);
        });
    }
}

namespace {

// Whether a cut of the clamped range splits or removes the segment (of its
// cut list): it overlaps the range or lies inside it.
bool cutMeets(const plat::MediaTimeRange &clamped, const plat::MediaTimeRange &target)
{
    // One that starts after the range's end neither overlaps it nor lies inside it.
    return !(clamped.end() < target.start())
           && (GroupSegment::overlapByPositiveDuration(target, clamped) || clamped.containsTimeRange(target));
}

// Whether a cut may take the member apart: neither one that is never cut
// nor a locked one.
bool takesPartInCuts(const GroupSegment::SegmentPtr &segment)
{
    return segment && !segment->isNeverCutOrSplit() && !segment->locked();
}

} // namespace

GroupSegment::SegmentList GroupSegment::membersMeetingCutLocked(const plat::MediaTimeRange &clamped,
                                                                std::size_t &cuttable, bool *anyAudio) const
{
    // The members filterdSegmentsForCutOperaton() lists, read in place.
    SegmentList meeting;
    cuttable = 0;
    for (const SegmentPtr &segment : m_allSegments) {
        if (!takesPartInCuts(segment))
            continue;
        ++cuttable;
        if (anyAudio && !*anyAudio)
            *anyAudio = segment->containsAudio();
        if (cutMeets(clamped, segment->targetTimeRange()))
            meeting.push_back(segment);
    }
    return meeting;
}

bool GroupSegment::canCutWithoutSnapshot(const plat::MediaTimeRange &range) const
{
    const plat::MediaTimeRange clamped = range.intersectionWith(
        plat::MediaTimeRange(plat::MediaTime::zero(), durationOfSegments()));
    ModelLockGuard lock;
    std::size_t cuttable = 0;
    return RangeEdit::canSplitWithoutSnapshot(membersMeetingCutLocked(clamped, cuttable, nullptr));
}

GroupSegment::SegmentList GroupSegment::filterOutLockedSegments(const SegmentList &segments)
{
    SegmentList result;
    for (const SegmentPtr &segment : segments) {
        if (!segment || !segment->locked())
            result.push_back(segment);
    }
    return result;
}

GroupSegment::SegmentList GroupSegment::filterdSegmentsForCutOperaton() const
{
    // filterOutLockedSegments(filterOutSegmentsThatAreNeverCutOrSplit(segments())) in one pass.
    SegmentList cuttable;
    ModelLockGuard lock;
    cuttable.reserve(m_allSegments.size());
    for (const SegmentPtr &segment : m_allSegments) {
        if (takesPartInCuts(segment))
            cuttable.push_back(segment);
    }
    return cuttable;
}

GroupSegment::SegmentList GroupSegment::filterToLockedSegmentsInRange(const plat::MediaTimeRange &range) const
{
    // The segments iterateSegmentInTimeRange() visits, in its order; the lock,
    // cheaper to read than the range, is asked first.
    SegmentList locked;
    for (const SegmentPtr &segment : segments()) {
        if (segment->locked() && overlapByPositiveDuration(segment->targetTimeRange(), range))
            locked.push_back(segment);
    }
    return locked;
}

plat::MediaTime GroupSegment::maximumAllowableRangeForRippleLeft(const plat::MediaTimeRange &range) const
{
    const auto top = project();
    return maximumAllowableRangeForRippleLeft(range, top ? top->filterToLockedSegmentsInRange(range)
                                                         : filterToLockedSegmentsInRange(range));
}

plat::MediaTime GroupSegment::maximumAllowableRangeForRippleLeft(const plat::MediaTimeRange &range,
                                                                 const SegmentList &locked)
{
    if (locked.empty())
        return range.duration();
    const plat::MediaTimeRange covered = targetTimeRangeOfSegments(locked).intersectionWith(range);
    return covered.isValid() ? range.duration() - covered.duration() : range.duration();
}

std::optional<GroupSegment::SegmentList> GroupSegment::cutWithRange(
    const plat::MediaTimeRange &range, bool rippleDelete, plat::ErrorPtr *error,
    const std::function<void(const SegmentList &)> &preAction,
    const std::function<void(const RippleOperation &)> &postAction, const std::shared_ptr<RangeEdit> &record)
{
    const plat::MediaTimeRange content(plat::MediaTime::zero(), durationOfSegments());
    const plat::MediaTimeRange clamped = range.intersectionWith(content);
    if (!isValidTimeRange(clamped)) {
        if (clamped.isValid() && clamped.duration() != plat::MediaTime::zero())
            ErrorDomain::setError(error, kErrorInvalidTimeRange);
        return std::nullopt;
    }
    // The observers of what the cut changes (split segments, their pieces,
    // the group, and the segments the ripple moves when it runs now) are
    // told once it is all done, never with the range half cut. A ripple
    // left to the caller runs after they have been told of the cut.
    RippleOperation ripple;
    SegmentList removed;
    bool hadAudio = false;
    std::shared_ptr<RangeEdit> edit;
    std::optional<UndoSnapshot> before;
    {
        const plat::Observable::ChangeBatch observerCalls;
        bool failed = false;
        {
            // Pieces, remade transitions and removals (with what leaves along)
            // are noted as they are made.
            std::optional<EditRecording> recording;
            std::optional<ModelLockGuard> lock(std::in_place);
            // Only segments that meet the range can be split at its ends or lie
            // inside it; with the pieces made of them, in the order the group
            // then lists them (pieces join at the end), they are what the cut
            // list taken afresh would offer for removal. The one walk that
            // finds them also tells the way back when a piece cannot be
            // added: the cut so far as a command when it can be one, else
            // the state before the cut.
            std::size_t cuttable = 0;
            SegmentList meeting = membersMeetingCutLocked(clamped, cuttable, &hadAudio);
            const bool asCommand = RangeEdit::canSplitWithoutSnapshot(meeting);
            if (record && !asCommand) {
                ErrorDomain::setError(error, "The cut of %@ cannot be recorded as a range edit", clamped.description());
                return std::nullopt;
            }
            if (!asCommand) {
                // Taken outside the model lock, as before any cut; the group
                // is walked again after it.
                lock.reset();
                before = prepareUndoState();
                lock.emplace();
                hadAudio = false;
                meeting = membersMeetingCutLocked(clamped, cuttable, &hadAudio);
            } else {
                edit = record ? record : std::make_shared<RangeEdit>();
                recording.emplace(*this, edit.get());
            }
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Beginning cut of %@ (%d/%d) on %@", clamped.description(),
                   int(cuttable), int(numSegments()), description());
            SegmentList pieces;
            for (const SegmentPtr &segment : meeting) {
                if (edit)
                    edit->noteRangeChange(*segment);
                for (const plat::MediaTime &at : {clamped.end(), clamped.start()}) {
                    plat::ErrorPtr splitError;
                    const SegmentPtr piece = splitSegmentAtTargetTime(segment, at, plat::MediaTime::zero(),
                                                                      &splitError);
                    if (splitError)
                        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Woa - can't cut up the segment at time %@, %@",
                               at.description(), splitError->description());
                    if (piece && !addSegment(piece, QLX_REDRAW_REASON(kRedrawSegmentInsertDueToCut), error)) {
                        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Couldn't add the right segment %@ into the project, %@",
                               piece->description(), error && *error ? (*error)->description() : QString());
                        failed = true;
                        break;
                    }
                    if (piece) {
                        pieces.push_back(piece);
                        repositionTransitionSegmentsForSplitSegment(segment, piece, true);
                    }
                }
                if (failed)
                    break;
            }
            if (!failed) {
                meeting.insert(meeting.end(), pieces.begin(), pieces.end());
                for (const SegmentPtr &segment :
                     filterOutLockedSegments(filterOutSegmentsThatAreNeverCutOrSplit(meeting))) {
                    if (segment->owningGroup().get() == this && clamped.containsTimeRange(segment->targetTimeRange()))
                        removed.push_back(segment);
                }
                if (preAction)
                    preAction(removed);
                QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Cutting %d segments", int(removed.size()));
                removeSegments(removed);
            }
        }
        if (failed) {
            // Outside the model lock: the restore may wait for the main thread.
            if (before)
                performUndoUsingPreviousState(*before);
            else if (applyRangeEdit(*edit, nullptr))
                *edit = RangeEdit(); // put back: nothing is left to undo
            return SegmentList();
        }

        if (rippleDelete) {
            // Locked segments in the range close up to its start (their hull
            // keeps its length); everything after the range moves by the amount.
            const SegmentList lockedInRange = filterToLockedSegmentsInRange(clamped);
            // The amount counts the locked segments of the whole project: the
            // same ones when this group is the project or in none.
            const auto top = project();
            const plat::MediaTime amount = !top || top.get() == this
                                               ? maximumAllowableRangeForRippleLeft(clamped, lockedInRange)
                                               : maximumAllowableRangeForRippleLeft(clamped);
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Rippling everything >= %@ left by %@", clamped.end().description(),
                   amount.description());
            const plat::MediaTimeRange hull = targetTimeRangeOfSegments(lockedInRange);
            const plat::MediaTime lockedShift = hull.isValid()
                                                    ? std::min(amount, std::max(plat::MediaTime::zero(),
                                                                                hull.start() - clamped.start()))
                                                    : amount;
            std::weak_ptr<GroupSegment> weakSelf = sharedGroup();
            // The moves join the record, whenever the ripple runs.
            ripple = [weakSelf, clamped, amount, lockedShift, lockedInRange, record]() -> bool {
                auto self = weakSelf.lock();
                if (!self)
                    return false;
                auto inRange = [&](const SegmentPtr &s) {
                    return std::find(lockedInRange.begin(), lockedInRange.end(), s) != lockedInRange.end();
                };
                if (lockedShift != plat::MediaTime::zero()
                    && !self->moveOffsetOfAllSegmentsInGroupBy(lockedShift, false, nullptr, [&](const SegmentPtr &s) {
                           if (!inRange(s))
                               return false;
                           if (record)
                               record->noteRangeChange(*s);
                           return true;
                       }))
                    return false;
                return self->moveMembersStartingFromBack(clamped.end(), amount, lockedInRange, record.get());
            };
            if (!postAction)
                ripple();
        }
    }
    if (postAction)
        postAction(ripple);
    if (hadAudio)
        RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
            QLX_REDRAW_REASON(kRedrawAudioTracksModified));
    sendSegmentsChangedNotification(kGroupSegmentsProperty, {}, sharedGroup());
    return removed;
}
