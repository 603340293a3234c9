// Nested groups: gathering members into a group with its own zero-based
// timeline, moving segments between groups, sharing the parent's observers
// and dissolving a group into its parent. Every one of these either
// completes or leaves the model as it was.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/Model/ModelLock.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/Subject Observer/SubjectObserver.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>

namespace {

// Where a segment was before it moved, to put it back.
struct FormerPlace
{
    GroupSegment::SegmentPtr segment;
    std::shared_ptr<GroupSegment> owner;
    int zOrder;
    plat::MediaTimeRange targetTimeRange;
};

std::vector<FormerPlace> recordPlaces(const GroupSegment::SegmentList &segments)
{
    std::vector<FormerPlace> places;
    for (const auto &segment : segments)
        places.push_back({segment, segment->owningGroup(), segment->zOrder(), segment->targetTimeRange()});
    return places;
}

// Puts every segment back with its former owner, track and range.
void restorePlaces(const std::vector<FormerPlace> &places)
{
    for (const FormerPlace &place : places) {
        if (auto owner = place.segment->owningGroup(); owner && owner != place.owner)
            owner->removeSegment(place.segment, false);
        if (place.segment->targetTimeRange() != place.targetTimeRange)
            place.segment->setTargetTimeRange(place.targetTimeRange);
        place.segment->setZOrderWithoutNotification(place.zOrder);
        if (place.owner && !place.segment->owningGroup()) {
            plat::ErrorPtr error;
            if (!place.owner->addSegment(place.segment, place.zOrder, QLX_REDRAW_REASON(kRedrawUndo), &error))
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot put %@ back into %@: %@", place.segment->description(),
                       place.owner->description(), error ? error->description() : QString());
        }
    }
}

QString nestingHoldLabel(const char *method, int line, const char *text)
{
    return plat::format("%s:%d (%s) - %@", __FILE__, line, method, QString::fromLatin1(text));
}

} // namespace

bool GroupSegment::moveSegmentsIntoGroup(const SegmentList &segments, const RedrawReasonPtr &reason,
                                         plat::ErrorPtr *error)
{
    if (segments.empty())
        return true;
    ModelLockGuard lock;
    const std::vector<FormerPlace> places = recordPlaces(segments);
    for (const SegmentPtr &segment : segments) {
        if (auto owner = segment->owningGroup())
            owner->removeSegment(segment);
    }
    if (addSegments(segments, reason, error))
        return true;
    restorePlaces(places);
    return false;
}

void GroupSegment::inheritObserversOfParent()
{
    auto parent = owningGroup();
    if (!parent)
        throw plat::Exception(
            QStringLiteral("CantInherit"),
            QStringLiteral("Cannot inherit properties from the parent - no parent instance has been set"));
    m_subjectObserver->addObserversOf(*parent->m_subjectObserver);
}

std::shared_ptr<GroupSegment> GroupSegment::addNewGroupSegmentWithSegments(const SegmentList &segments,
                                                                           plat::ErrorPtr *error)
{
    if (segments.empty())
        throw plat::Exception(QStringLiteral("NoSegments"), QStringLiteral("Cannot create group with no segments"));
    ModelLockGuard lock;
    SegmentList chosen;
    int lowest = 2147483647;
    for (const SegmentPtr &segment : segments) {
        if (!segment || segment->owningGroup().get() != this)
            plat::Exception::raise(QStringLiteral("CantAdd"),
                                   "Cannot add %@ to a new group, it doesn't exist in the media group",
                                   segment ? segment->description() : QStringLiteral("(null)"));
        if (isSegmentValidInGroup(segment)) {
            chosen.push_back(segment);
            lowest = std::min(lowest, segment->zOrder());
        }
    }
    if (chosen.empty()) {
        QStringList names;
        for (const SegmentPtr &segment : segments)
            names << segment->description();
        ErrorDomain::setError(error,
                              "No group was created because non of the segments %@ were valid (validity in this case "
                              "meaning 'owned by %@)",
                              names.join(QStringLiteral(", ")), description());
        return nullptr;
    }

    RedrawQueue::defaultRedrawQueue()->incrementCoalesceCount(
        nestingHoldLabel(__func__, __LINE__, "Grouping segments"));
    const std::vector<FormerPlace> places = recordPlaces(chosen);
    auto fail = [&]() -> std::shared_ptr<GroupSegment> {
        restorePlaces(places);
        RedrawQueue::defaultRedrawQueue()->decrementCoalesceCount(
            nestingHoldLabel(__func__, __LINE__, "Finished grouping segments"));
        return nullptr;
    };

    const plat::MediaTimeRange range = targetTimeRangeOfSegments(chosen);
    const plat::MediaTime shift = minimumTargetTimeRangeStart(chosen);
    auto nested = GroupSegment::groupWithTimeRange(range);
    nested->setAssetManager(assetManagerWithNoExceptions());
    nested->setUndoManager(m_undoManager);
    if (!nested->moveSegmentsIntoGroup(chosen, QLX_REDRAW_REASON(kRedrawSegmentInsertedInitial), error))
        return fail();
    plat::ErrorPtr moveError;
    if (!nested->moveOffsetOfAllSegmentsInGroupBy(shift, false, &moveError)) {
        // The members cannot be made zero-relative: give them back, then
        // report the fault.
        fail();
        plat::Exception::raise(QStringLiteral("CantMoveSegmentsInsideGroup"),
                               "Unable to make the segments for this group zero-relative by moving left by %@, error: "
                               "%@",
                               shift.description(), moveError ? moveError->description() : QString());
    }
    if (!addSegment(nested, error)) {
        nested->removeAllSegments();
        return fail();
    }
    nested->inheritObserversOfParent();
    int z = lowest;
    const std::size_t limit = numSegments() + 1;
    for (std::size_t tries = 0; tries <= limit && !verifySegment(nested, z, {}); ++tries)
        ++z;
    if (!verifySegment(nested, z, {}, error)) {
        removeSegment(nested, false);
        nested->removeAllSegments();
        return fail();
    }
    if (z != nested->zOrder())
        nested->setZOrderWithNoValidation(z);
    RedrawQueue::defaultRedrawQueue()->decrementCoalesceCount(
        nestingHoldLabel(__func__, __LINE__, "Finished grouping segments"));
    return nested;
}

bool GroupSegment::ungroup(plat::ErrorPtr *error)
{
    auto parent = owningGroup();
    if (!parent)
        plat::Exception::raise(QStringLiteral("Cant Move"), "Cannot ungroup %@, this group has no parent",
                               description());
    ModelLockGuard lock;
    RedrawQueue::defaultRedrawQueue()->incrementCoalesceCount(
        nestingHoldLabel(__func__, __LINE__, "Ungrouping segments"));
    const SegmentList members = segments();
    const std::vector<FormerPlace> places = recordPlaces(members);
    bool result = true;
    for (const SegmentPtr &segment : members) {
        plat::ErrorPtr rangeError;
        const plat::MediaTimeRange inParent = parent->convertTimeRangeFromGroup(segment->targetTimeRange(),
                                                                                sharedGroup());
        if (!segment->setTargetTimeRange(inParent, &rangeError)) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error setting TTR during ungroup, %@",
                   rangeError ? rangeError->description() : QString());
            if (error && !*error)
                *error = rangeError;
            result = false;
        }
    }
    if (result)
        result = parent->moveSegmentsIntoGroup(members, QLX_REDRAW_REASON(kRedrawSegmentsMoved), error);
    if (!result)
        restorePlaces(places);
    RedrawQueue::defaultRedrawQueue()->decrementCoalesceCount(
        nestingHoldLabel(__func__, __LINE__, "Finished ungrouping segments"));
    return result;
}

std::optional<GroupSegment::SegmentList> GroupSegment::addContentsOfGroup(const std::shared_ptr<GroupSegment> &group,
                                                                          const plat::MediaTime &time,
                                                                          plat::ErrorPtr *error)
{
    if (!group) {
        ErrorDomain::setError(error, kErrorInvalidArgument);
        return std::nullopt;
    }
    const SegmentList members = group->segments();
    for (const SegmentPtr &member : members) {
        if (member->targetTimeRange().start() < plat::MediaTime::zero()) {
            ErrorDomain::setError(error, kErrorInvalidTime);
            return std::nullopt;
        }
    }
    return pasteSegments(members, time, error);
}
